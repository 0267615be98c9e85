#pragma once
// Listeners of a bus: objects derived from EventListener (components, views), or plain callables,
// which the bus wraps in an EventListenerDelegate. Listeners are shared objects: a bus holds every
// listener it has subscribed until it is removed.
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "entity/delegate.h"
#include "entity/event/event.h"

namespace Tarsk {

class EventListener : public std::enable_shared_from_this<EventListener> {
 public:
  EventListener() = default;
  virtual ~EventListener() = default;
  EventListener(const EventListener&) = delete;
  EventListener& operator=(const EventListener&) = delete;

  // Receives one bus event. The event must not be kept beyond the call.
  virtual void HandleEvent(Event& ev) = 0;

  // The bus this listener works with (the bus itself never reads or writes it). Held weakly: the bus
  // holds its listeners, so a strong reference back would keep both alive forever.
  std::shared_ptr<EventContext> GetEventContext() const { return event_context_.lock(); }
  void SetEventContext(std::weak_ptr<EventContext> event_context) { event_context_ = std::move(event_context); }

  // One entry per subscription under a name, duplicates included.
  void _addBindEvent(const std::string& ev_name) { list_bind_event_.push_back(ev_name); }
  std::vector<std::string>& _getAllBindEvent() { return list_bind_event_; }
  const std::vector<std::string>& _getAllBindEvent() const { return list_bind_event_; }
  void _clearAllBindEvent() { list_bind_event_.clear(); }

 private:
  std::weak_ptr<EventContext> event_context_;
  std::vector<std::string> list_bind_event_;
};

// Wraps a callable that takes the event. Once the bus unsubscribes it, the callable is cleared, so a
// broadcast under way that still holds this wrapper in its snapshot calls nothing.
class EventListenerDelegate final : public EventListener {
 public:
  using ActionType = Delegate<void(Event&)>;

  EventListenerDelegate(ActionType action) : Action(std::move(action)) {}  // implicit on purpose

  void HandleEvent(Event& ev) override {
    if (Action) Action(ev);
  }

  ActionType Action;

 private:
  friend class EventContext;
  // Unsubscribed by the bus: a broadcast under way skips the wrapper from now on.
  void Delete() { Action = nullptr; }
};

}  // namespace Tarsk
