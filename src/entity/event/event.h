#pragma once
// Bus events and entity-local events.
// An Event is taken from a bus (EventContext::GenEvent<T>), filled by the sender and broadcast to every
// listener of its name, the simple class name of its own class; afterwards it waits in the bus's pool
// for the next GenEvent<T> of that name and keeps its field values. Events are not copyable: the bus
// tracks the objects themselves.
// A SelfEvent is not sent over a bus but to the components of one entity, and is never pooled.
#include <memory>

namespace Tarsk {

class EventContext;
class Entity;
class Event;

namespace detail {
struct EventChannel;
// Calls the listeners of the channel and pools the event (a bus-made event on its own bus).
void DispatchPooled(EventChannel& channel, Event& ev);
}  // namespace detail

class Event : public std::enable_shared_from_this<Event> {
 public:
  Event() = default;
  virtual ~Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // A Delegate(obj, &C::OnE) taking an event class lets the bus call the member directly.
  using DelegateCallBase = Event;

  EventContext* GetEventContext() const { return context_; }
  // Binds the event to a bus. An event that this bus did not make is pooled on broadcast only when it
  // is held by a shared_ptr (the bus then keeps it); otherwise it is dispatched and left to its owner.
  void SetEventContext(EventContext* event_context) { context_ = event_context; }

  // Dispatches the event on its bus and puts it into that bus's pool.
  // Throws std::logic_error when the event has no bus.
  void Broadcast() {
    // The steady state: an event that its own bus keeps, sent on that bus.
    if (channel_ && keeper_ == context_) {
      detail::DispatchPooled(*channel_, *this);
      return;
    }
    BroadcastOther();
  }

 private:
  friend class EventContext;
  void BroadcastOther();
  EventContext* context_ = nullptr;
  // The bus that keeps this object alive, and the channel of its name on that bus.
  EventContext* keeper_ = nullptr;
  detail::EventChannel* channel_ = nullptr;
};

class SelfEvent {
 public:
  SelfEvent() = default;
  virtual ~SelfEvent() = default;

  const std::weak_ptr<Entity>& GetEt() const { return et_; }
  void SetEntity(std::weak_ptr<Entity> et) { et_ = std::move(et); }

  // Hands the event to Entity::_HandleSelfEvent of its entity, which calls HandleSelfEvent of each of
  // its components. Throws std::logic_error when the event has no (living) entity. A template only so
  // that it is compiled where Entity is complete; call it as ev.Broadcast().
  template <class E = Entity>
  void Broadcast();

 private:
  std::weak_ptr<Entity> et_;
};

[[noreturn]] void ThrowSelfEventWithoutEntity();

template <class E>
void SelfEvent::Broadcast() {
  std::shared_ptr<E> et = et_.lock();
  if (!et) ThrowSelfEventWithoutEntity();
  et->_HandleSelfEvent(*this);
}

}  // namespace Tarsk
