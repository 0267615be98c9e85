/*
 * Polls the current state and hands the name it returns to SwitchTo, with events that carry one
 * string, one std::any or two of them. The argument types pick the overload on the machine, which
 * calls the same form on the state.
 */
#include "common/fsm/simple_fsm2.h"

#include <stdexcept>

namespace Tarsk {

std::string SimpleState2::OnEvent(const std::string&, const std::string&) { return ""; }
std::string SimpleState2::OnEvent(const std::string&, const std::any&) { return ""; }
std::string SimpleState2::OnEvent(const std::string&, const std::any&, const std::any&) { return ""; }

void SimpleFsm2::AddState(std::shared_ptr<SimpleState2> state, bool is_default) {
  if (!state) throw std::invalid_argument("SimpleFsm2.AddState: null state");
  // Re-adding the name of the current state without is_default changes the map alone; the old
  // object stays current until the next switch.
  MapState[state->GetName()] = state;
  if (is_default) Current = std::move(state);
}

std::string SimpleFsm2::GetCurrentState() const {
  if (!Current) throw std::logic_error("SimpleFsm2.GetCurrentState: no current state");
  return Current->GetName();
}

void SimpleFsm2::Enter() {
  if (Current) Current->Enter();
}

void SimpleFsm2::Exit() {
  if (Current) Current->Exit();
}

void SimpleFsm2::Update(float tm) {
  // The local copy holds the old state until the switch is done, although SwitchTo overwrites
  // Current.
  if (auto state = Current) SwitchTo(state->Update(tm));
}

void SimpleFsm2::OnEvent(const std::string& ev_name, const std::string& ev_param) {
  if (auto state = Current) SwitchTo(state->OnEvent(ev_name, ev_param));
}

void SimpleFsm2::OnEvent(const std::string& ev_name, const std::any& ev_param) {
  if (auto state = Current) SwitchTo(state->OnEvent(ev_name, ev_param));
}

void SimpleFsm2::OnEvent(const std::string& ev_name, const std::any& ev_param1, const std::any& ev_param2) {
  if (auto state = Current) SwitchTo(state->OnEvent(ev_name, ev_param1, ev_param2));
}

void SimpleFsm2::SwitchTo(const std::string& next) {
  if (next.empty()) return;
  // Relies on a non-null Current, which the callers have tested.
  Current->Exit();
  auto it = MapState.find(next);
  if (it == MapState.end()) throw std::out_of_range("SimpleFsm2: no state named \"" + next + "\"");
  Current = it->second;
  Current->Enter();
}

}  // namespace Tarsk
