#pragma once
// The engine-side twin of `SimpleFsm` (see simple_fsm.h): the same switching, extra event forms
// carrying objects, and Enter, Exit, Update and OnEvent do nothing while no state is current.
#include <any>
#include <map>
#include <memory>
#include <string>

namespace Tarsk {

class SimpleState2 {
 public:
  virtual ~SimpleState2() = default;
  virtual std::string GetName() = 0;
  virtual void Enter() = 0;
  virtual void Exit() = 0;
  virtual std::string Update(float tm) = 0;
  // The event forms keep the state by default.
  virtual std::string OnEvent(const std::string& ev_name, const std::string& ev_param);
  virtual std::string OnEvent(const std::string& ev_name, const std::any& ev_param);
  virtual std::string OnEvent(const std::string& ev_name, const std::any& ev_param1, const std::any& ev_param2);
};

class SimpleFsm2 {
 public:
  // Keyed by GetName(), replacing a state of that name; does not call Enter.
  // Throws std::invalid_argument when state is null.
  void AddState(std::shared_ptr<SimpleState2> state, bool is_default);
  // Throws std::logic_error when there is no current state.
  std::string GetCurrentState() const;
  void Enter();
  void Exit();
  void Update(float tm);
  void OnEvent(const std::string& ev_name, const std::string& ev_param);
  void OnEvent(const std::string& ev_name, const char* ev_param) { OnEvent(ev_name, std::string(ev_param)); }
  void OnEvent(const std::string& ev_name, const std::any& ev_param);
  void OnEvent(const std::string& ev_name, const std::any& ev_param1, const std::any& ev_param2);

 private:
  void SwitchTo(const std::string& next);

  std::map<std::string, std::shared_ptr<SimpleState2>> MapState;
  std::shared_ptr<SimpleState2> Current;
};

}  // namespace Tarsk
