#pragma once
// Polled string-keyed state machines. The current state's Update or OnEvent returns the name of
// the next state ("" to stay); the machine then calls Exit on the current state, looks the name
// up and calls Enter on the found state (also when it is the same state). A name that no state was
// added under throws std::out_of_range after Exit has run, leaving the old state current.
// `SimpleFsm` needs a current state for every operation; `SimpleFsm2` (simple_fsm2.h) quietly
// does nothing without one. Not re-entrant: a state must not drive its own machine.
#include <map>
#include <memory>
#include <string>

namespace Tarsk {

class SimpleState {
 public:
  virtual ~SimpleState() = default;
  virtual std::string GetName() = 0;
  virtual void Enter() = 0;
  virtual void Exit() = 0;
  virtual std::string Update(float tm) = 0;
  virtual std::string OnEvent(const std::string& ev_name, const std::string& ev_param) = 0;
};

class SimpleFsm {
 public:
  // Keyed by GetName(), replacing a state of that name; does not call Enter.
  // Throws std::invalid_argument when state is null.
  void AddState(std::shared_ptr<SimpleState> state, bool is_default);
  // These throw std::logic_error when there is no current state.
  std::string GetCurrentState() const;
  void Enter();
  void Exit();
  void Update(float tm);
  void OnEvent(const std::string& ev_name, const std::string& ev_param);

 private:
  SimpleState& Require(const char* operation) const;
  void SwitchTo(const std::string& next);

  std::map<std::string, std::shared_ptr<SimpleState>> MapState;
  std::shared_ptr<SimpleState> Current;
};

}  // namespace Tarsk
