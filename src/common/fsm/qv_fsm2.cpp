/*
 * Runs a state machine on posted events: ProcessEvent wraps a name, Post queues it, and _rattleOn
 * drains the queue through the actions bound in the current state. The mRattleOn flag keeps a
 * second drain from starting inside the first, so an event raised by an action waits until the
 * switch in progress is done. An initial state has to be added before EnterInitState is called or
 * events are posted.
 */
#include "common/fsm/qv_fsm2.h"

#include <stdexcept>

namespace Tarsk {

std::string QvAction2::HandleAction(const IQvEvent& ev) {
  if (!Handler) throw std::logic_error("QvAction2.HandleAction: no handler for event \"" + ev.name + "\"");
  return Handler(ev);
}

void QvState2::_bindAction(const std::string& event_name, std::shared_ptr<IQvAction2> act) {
  if (!act) throw std::invalid_argument("QvState2._bindAction: null action for event \"" + event_name + "\"");
  MapAction[event_name] = std::move(act);
}

void QvState2::_bindAction(const std::string& event_name, QvAction2::DelegateSignature handler) {
  if (!handler) throw std::invalid_argument("QvState2._bindAction: empty handler for event \"" + event_name + "\"");
  _bindAction(event_name, std::make_shared<QvAction2>(std::move(handler)));
}

bool QvState2::_isBindEvent(const std::string& event_name) const { return MapAction.count(event_name) != 0; }

std::string QvState2::_onEvent(const IQvEvent& ev) {
  auto it = MapAction.find(ev.name);
  if (it == MapAction.end()) return "";
  return it->second->HandleAction(ev);
}

QvFsm2& QvFsm2::AddState(std::shared_ptr<QvState2> state, bool is_init_state) {
  if (!state) throw std::invalid_argument("QvFsm2.AddState: null state");
  // The name is read here once, so _defState has to run before AddState; a later rename does not
  // move the key.
  MapState[state->StateName()] = state;
  if (is_init_state) mCurrentState = std::move(state);
  return *this;
}

void QvFsm2::EnterInitState() {
  if (!mCurrentState) throw std::logic_error("QvFsm2.EnterInitState: no initial state was added");
  mCurrentState->Enter();
}

void QvFsm2::ExitCurrentState() {
  if (mCurrentState) mCurrentState->Exit();
}

void QvFsm2::ProcessEvent(const std::string& ev_name) { Post(std::make_shared<QvEvent0>(ev_name)); }

void QvFsm2::Post(std::shared_ptr<IQvEvent> ev) {
  QueEvent.push_back(std::move(ev));
  _rattleOn();
}

void QvFsm2::_rattleOn() {
  if (mRattleOn) return;  // the run under way takes the event
  mRattleOn = true;
  // Whatever escapes, the next ProcessEvent runs the queue again.
  struct Clear {
    bool* flag;
    ~Clear() { *flag = false; }
  } clear{&mRattleOn};
  while (!QueEvent.empty()) {
    // Tested before the pop, so the event stays queued.
    if (!mCurrentState) throw std::logic_error("QvFsm2.ProcessEvent: no current state");
    std::shared_ptr<IQvEvent> ev = std::move(QueEvent.front());
    // Popped before the action runs, so an event whose action throws is not tried again.
    QueEvent.pop_front();
    std::shared_ptr<QvState2> s = mCurrentState;
    if (!s->_isBindEvent(ev->name)) continue;
    const std::string next = s->_onEvent(*ev);
    if (next.empty()) continue;
    auto it = MapState.find(next);
    if (it == MapState.end() || it->second == s) continue;
    std::shared_ptr<QvState2> target = it->second;
    s->Exit();
    // Set between Exit and Enter: a throwing Exit leaves the old state current, a throwing Enter
    // the new one.
    mCurrentState = target;
    target->Enter();
  }
}

}  // namespace Tarsk
