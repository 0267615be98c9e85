/*
 * Drives a machine whose current state is polled through Update and OnEvent. Both pass the
 * returned name to SwitchTo, which makes the change, while Require guards the operations that need
 * a current state. The owner adds a default state first and then calls Enter itself, as AddState
 * does not.
 */
#include "common/fsm/simple_fsm.h"

#include <stdexcept>

namespace Tarsk {

void SimpleFsm::AddState(std::shared_ptr<SimpleState> state, bool is_default) {
  if (!state) throw std::invalid_argument("SimpleFsm.AddState: null state");
  MapState[state->GetName()] = state;
  if (is_default) Current = std::move(state);
}

SimpleState& SimpleFsm::Require(const char* operation) const {
  if (!Current) throw std::logic_error(std::string("SimpleFsm.") + operation + ": no current state");
  return *Current;
}

std::string SimpleFsm::GetCurrentState() const { return Require("GetCurrentState").GetName(); }

void SimpleFsm::Enter() { Require("Enter").Enter(); }

void SimpleFsm::Exit() { Require("Exit").Exit(); }

void SimpleFsm::Update(float tm) {
  Require("Update");
  auto state = Current;  // alive for the whole call
  SwitchTo(state->Update(tm));
}

void SimpleFsm::OnEvent(const std::string& ev_name, const std::string& ev_param) {
  Require("OnEvent");
  auto state = Current;
  SwitchTo(state->OnEvent(ev_name, ev_param));
}

// Current changes between the two calls, so when the new state's Enter throws, that state is
// already current.
void SimpleFsm::SwitchTo(const std::string& next) {
  if (next.empty()) return;
  Current->Exit();
  auto it = MapState.find(next);
  if (it == MapState.end()) throw std::out_of_range("SimpleFsm: no state named \"" + next + "\"");
  Current = it->second;
  Current->Enter();
}

}  // namespace Tarsk
