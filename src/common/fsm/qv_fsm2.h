#pragma once
// An event-driven, string-keyed state machine. States bind event names to actions; events are
// queued in a FIFO and run one after the other, each against the state current when its turn
// comes. Events raised while the queue runs (from an action, Enter or Exit) wait behind it.
// An action's result names the next state; "", unknown names and the current state keep it.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Tarsk {

class IQvEvent {
 public:
  explicit IQvEvent(std::string ev_name) : name(std::move(ev_name)) {}
  virtual ~IQvEvent() = default;
  std::string name;
};

class QvEvent0 : public IQvEvent {
 public:
  explicit QvEvent0(std::string ev_name) : IQvEvent(std::move(ev_name)) {}
};

template <class T>
class QvEvent1 : public IQvEvent {
 public:
  QvEvent1(std::string ev_name, T p1) : IQvEvent(std::move(ev_name)), param1(std::move(p1)) {}
  T param1;
};

template <class T1, class T2>
class QvEvent2 : public IQvEvent {
 public:
  QvEvent2(std::string ev_name, T1 p1, T2 p2)
      : IQvEvent(std::move(ev_name)), param1(std::move(p1)), param2(std::move(p2)) {}
  T1 param1;
  T2 param2;
};

template <class T1, class T2, class T3>
class QvEvent3 : public IQvEvent {
 public:
  QvEvent3(std::string ev_name, T1 p1, T2 p2, T3 p3)
      : IQvEvent(std::move(ev_name)), param1(std::move(p1)), param2(std::move(p2)), param3(std::move(p3)) {}
  T1 param1;
  T2 param2;
  T3 param3;
};

template <class T1, class T2, class T3, class T4>
class QvEvent4 : public IQvEvent {
 public:
  QvEvent4(std::string ev_name, T1 p1, T2 p2, T3 p3, T4 p4)
      : IQvEvent(std::move(ev_name)),
        param1(std::move(p1)), param2(std::move(p2)), param3(std::move(p3)), param4(std::move(p4)) {}
  T1 param1;
  T2 param2;
  T3 param3;
  T4 param4;
};

template <class T1, class T2, class T3, class T4, class T5>
class QvEvent5 : public IQvEvent {
 public:
  QvEvent5(std::string ev_name, T1 p1, T2 p2, T3 p3, T4 p4, T5 p5)
      : IQvEvent(std::move(ev_name)),
        param1(std::move(p1)), param2(std::move(p2)), param3(std::move(p3)), param4(std::move(p4)),
        param5(std::move(p5)) {}
  T1 param1;
  T2 param2;
  T3 param3;
  T4 param4;
  T5 param5;
};

class IQvAction2 {
 public:
  virtual ~IQvAction2() = default;
  // The name of the state to go to; "" to stay.
  virtual std::string HandleAction(const IQvEvent& ev) = 0;
};

class QvAction2 : public IQvAction2 {
 public:
  using DelegateSignature = std::function<std::string(const IQvEvent& ev)>;
  QvAction2() = default;
  explicit QvAction2(DelegateSignature handler) : Handler(std::move(handler)) {}
  // Throws std::logic_error when Handler is empty.
  std::string HandleAction(const IQvEvent& ev) override;
  DelegateSignature Handler;
};

class QvState2 {
 public:
  virtual ~QvState2() = default;
  virtual void Enter() {}
  virtual void Exit() {}

  const std::string& StateName() const { return mStateName; }

  void _defState(std::string state_name) { mStateName = std::move(state_name); }
  // Replaces an earlier binding of that name. Throws std::invalid_argument when act is null.
  void _bindAction(const std::string& event_name, std::shared_ptr<IQvAction2> act);
  void _bindAction(const std::string& event_name, QvAction2::DelegateSignature handler);
  bool _isBindEvent(const std::string& event_name) const;
  // The bound action's result, "" when the name is not bound.
  std::string _onEvent(const IQvEvent& ev);

 protected:
  std::map<std::string, std::shared_ptr<IQvAction2>> MapAction;

 private:
  std::string mStateName;
};

class QvFsm2 {
 public:
  // Keyed by the state's StateName, replacing a state of that name; does not call Enter.
  // Throws std::invalid_argument when state is null.
  QvFsm2& AddState(std::shared_ptr<QvState2> state, bool is_init_state);
  // Throws std::logic_error when no initial state was added.
  void EnterInitState();
  void ExitCurrentState();

  // Queue the event and run the queue (unless a run is already under way). When an action or
  // state throws, the exception reaches the caller, and the events still queued stay queued and
  // run first at the next ProcessEvent.
  void ProcessEvent(const std::string& ev_name);
  template <class T>
  void ProcessEvent(const std::string& ev_name, T p1) {
    Post(std::make_shared<QvEvent1<T>>(ev_name, std::move(p1)));
  }
  template <class T1, class T2>
  void ProcessEvent(const std::string& ev_name, T1 p1, T2 p2) {
    Post(std::make_shared<QvEvent2<T1, T2>>(ev_name, std::move(p1), std::move(p2)));
  }
  template <class T1, class T2, class T3>
  void ProcessEvent(const std::string& ev_name, T1 p1, T2 p2, T3 p3) {
    Post(std::make_shared<QvEvent3<T1, T2, T3>>(ev_name, std::move(p1), std::move(p2), std::move(p3)));
  }
  template <class T1, class T2, class T3, class T4>
  void ProcessEvent(const std::string& ev_name, T1 p1, T2 p2, T3 p3, T4 p4) {
    Post(std::make_shared<QvEvent4<T1, T2, T3, T4>>(ev_name, std::move(p1), std::move(p2), std::move(p3),
                                                    std::move(p4)));
  }
  template <class T1, class T2, class T3, class T4, class T5>
  void ProcessEvent(const std::string& ev_name, T1 p1, T2 p2, T3 p3, T4 p4, T5 p5) {
    Post(std::make_shared<QvEvent5<T1, T2, T3, T4, T5>>(ev_name, std::move(p1), std::move(p2), std::move(p3),
                                                        std::move(p4), std::move(p5)));
  }

  const std::shared_ptr<QvState2>& CurrentState() const { return mCurrentState; }
  bool RattleOn() const { return mRattleOn; }
  std::size_t QueuedEventCount() const { return QueEvent.size(); }

 private:
  void Post(std::shared_ptr<IQvEvent> ev);
  void _rattleOn();

  std::shared_ptr<QvState2> mCurrentState;
  std::map<std::string, std::shared_ptr<QvState2>> MapState;
  std::deque<std::shared_ptr<IQvEvent>> QueEvent;
  bool mRattleOn = false;
};

}  // namespace Tarsk
