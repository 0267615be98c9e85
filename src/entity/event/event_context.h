#pragma once
// EventContext: one event bus. Per event name (the simple class name of an event class) it keeps the
// set of listeners in subscription order and a first-in first-out pool of broadcast events.
//  - GenEvent<T>() hands out the oldest pooled event of T's name unchanged (field values of its last
//    use), or a new T bound to this bus. The bus owns every event it made; a sender fills it and
//    broadcasts it once.
//  - Broadcast walks a snapshot of the set, so listeners may subscribe, unsubscribe and broadcast from
//    inside HandleEvent; then the event joins its pool. A listener that throws ends the broadcast: the
//    listeners after it are not called and the event is not pooled.
//  - A listener object is in a set at most once; an equal callable (same Delegate identity) is
//    subscribed once. A callable unsubscribed during a broadcast is not called any more.
// Steady-state broadcasts allocate nothing: the snapshot is shared until someone changes the set.
// Main thread only.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/simple_name.h"
#include "entity/delegate.h"
#include "entity/event/event.h"
#include "entity/event/event_listener.h"

namespace Tarsk {

// Two event classes share a simple name and the bus met the other one.
class EventTypeError : public std::bad_cast {
 public:
  explicit EventTypeError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

namespace detail {

using FastCall = void (*)(const void* state, Event& ev);

// One subscription. A wrapped callable's fast call is copied here, so a broadcast walks one array.
struct ListenerEntry {
  FastCall fast_call = nullptr;  // for events of exactly class fast_type; null: call the listener
  const std::type_info* fast_type = nullptr;
  alignas(void*) unsigned char fast_state[3 * sizeof(void*)] = {};
  EventListenerDelegate* delegate = nullptr;  // the same object when it is a wrapper, else null
  std::shared_ptr<EventListener> listener;
};

// A callable for a bus wrapper: `checked` tests the event's class first (the wrapper's Action).
// For a small callable that a call cannot change, `fast_call` on a copy of it in `fast_state` is
// the same call for events of exactly class `type`, without the test.
struct TypedAction {
  Delegate<void(Event&)> checked;
  const std::type_info* type = nullptr;
  FastCall fast_call = nullptr;
  alignas(void*) unsigned char fast_state[3 * sizeof(void*)] = {};
};

// A listener set shared by the bus and the broadcasts walking it (copy on write).
struct ListenerList {
  std::size_t refs = 1;
  // Set when the bus replaced this set by a changed copy while a broadcast walked it: a wrapper in
  // it may have been deleted since, so walks check each wrapper before calling.
  bool stale = false;
  // The class every entry's fast call takes, when they all have one and it is the same; else null.
  const std::type_info* uniform_type = nullptr;
  std::vector<ListenerEntry> items;
  // Where a walk of an event of class uniform_type stops making fast calls without checks: the end
  // of items, or their start when uniform_type is null or the set is stale.
  const ListenerEntry* fast_end = nullptr;
};

// First-in first-out ring of events; grows, never shrinks.
class EventRing {
 public:
  bool Empty() const { return size_ == 0; }
  std::size_t Size() const { return size_; }
  Event* Front() const { return buf_[head_]; }
  void PopFront() {
    head_ = (head_ + 1) & mask_;
    --size_;
  }
  void PushBack(Event* ev) {
    if (size_ == capacity_) Grow();
    buf_[(head_ + size_) & mask_] = ev;
    ++size_;
  }

 private:
  void Grow();
  std::size_t mask_ = 0;      // capacity - 1; the capacity is a power of two
  std::size_t capacity_ = 0;  // buf_.size()
  std::vector<Event*> buf_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

struct EventChannel {
  explicit EventChannel(EventContext* owner_bus, std::string ev_name)
      : bus(owner_bus), name(std::move(ev_name)) {}
  ~EventChannel();
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  EventContext* bus;
  std::string name;
  ListenerList* listeners = nullptr;  // none until the first subscription under this name
  bool has_pool = false;              // the pool exists from the first broadcast under this name
  // The class of every event the pool has held; null before the first, MixedTypes() once it has held
  // events of more than one class.
  const std::type_info* pooled_type = nullptr;
  static const std::type_info* MixedTypes() { return &typeid(void); }
  EventRing pool;
};

// The event class of a member handler void (C::*)(T&).
template <class M>
struct MemberEvent;
template <class C, class T>
struct MemberEvent<void (C::*)(T&)> {
  using type = T;
};

// Per event class, its slot in a bus's channel cache, from 1 (0: not given yet, never cached).
template <class T>
inline std::atomic<std::size_t> event_type_slot{0};

std::size_t NextEventTypeSlot();

template <class T>
std::size_t EventTypeSlot() {
  std::size_t slot = event_type_slot<T>.load(std::memory_order_relaxed);
  if (slot != 0) return slot;
  std::size_t fresh = NextEventTypeSlot();
  // Another thread may have given one first: keep that.
  return event_type_slot<T>.compare_exchange_strong(slot, fresh, std::memory_order_relaxed) ? fresh : slot;
}

[[noreturn]] void ThrowEventTypeMismatch(const std::string& ev_name, const std::type_info& wanted,
                                         const std::type_info& found);

}  // namespace detail

class EventContext {
 public:
  EventContext();
  ~EventContext();
  EventContext(const EventContext&) = delete;
  EventContext& operator=(const EventContext&) = delete;

  // An event of class T bound to this bus; owned by the bus.
  template <class T>
  [[gnu::always_inline]] inline T& GenEvent();

  // Subscribes a listener object to T's name; its ListBindEvent gets the name every time.
  template <class T>
  void ListenEvent(const std::shared_ptr<EventListener>& listener) {
    Subscribe(ChannelOf<T>(), listener);
  }
  // The same for a listener held by a shared_ptr somewhere (throws std::bad_weak_ptr otherwise).
  template <class T>
  void ListenEvent(EventListener& listener) {
    Subscribe(ChannelOf<T>(), listener.shared_from_this());
  }
  // Subscribes a callable taking a T, unless an equal one is already subscribed under T's name.
  template <class T>
  void ListenEvent(const Delegate<void(T&)>& action) {
    SubscribeAction(ChannelOf<T>(), ToTypedAction(action));
  }
  // A lambda or other function object: always a new subscription (a fresh identity). Keep a
  // Delegate<void(T&)> instead to unsubscribe it later.
  template <class T, class F>
    requires(!IsDelegate<std::decay_t<F>>::value && !std::is_pointer_v<std::decay_t<F>> &&
             !std::is_convertible_v<F, std::shared_ptr<EventListener>> &&
             !std::is_base_of_v<EventListener, std::remove_cvref_t<F>> && std::is_invocable_v<std::decay_t<F>&, T&>)
  void ListenEvent(F&& action) {
    SubscribeAction(ChannelOf<T>(), MakeTypedAction<T>(DelegateIdentity::Fresh(), std::forward<F>(action)));
  }
  // A free function taking a T.
  template <class T>
  void ListenEvent(void (*action)(T&)) {
    ListenEvent<T>(Delegate<void(T&)>(action));
  }
  // A member function taking a T: equal to Delegate<void(T&)>(obj, member), called without the
  // extra indirection of a wrapped Delegate.
  template <class T, class C>
  void ListenEvent(C* obj, void (C::*member)(T&)) {
    SubscribeAction(ChannelOf<T>(), MemberAction(obj, member));
  }

  // The same with the member known at compile time: ListenEvent<&C::OnHit>(obj). The call is
  // direct (no member pointer read at dispatch).
  template <auto Member, class C>
    requires std::is_member_function_pointer_v<decltype(Member)>
  void ListenEvent(C* obj) {
    using T = typename detail::MemberEvent<decltype(Member)>::type;
    SubscribeAction(ChannelOf<T>(), MemberAction<Member>(obj));
  }

  // Removes the subscription of an equal callable under T's name (or under the given name).
  template <class T>
  void UnListenEvent(const Delegate<void(T&)>& action) {
    UnListenEvent(Engine::SimpleName<T>(), action.Identity());
  }
  template <class Sig>
  void UnListenEvent(const std::string& type_name, const Delegate<Sig>& action) {
    UnListenEvent(type_name, action.Identity());
  }
  void UnListenEvent(const std::string& type_name, const DelegateIdentity& action);

  // Removes the listener from every name in its ListBindEvent (which stays as it is).
  void UnListenAllEvent(EventListener& listener);

  // Dispatches ev to the listeners of ev_name and pools it. Event::Broadcast calls this.
  void _broadcastEvent(const std::string& ev_name, Event& ev);

  // A callable taking a T as a callable taking an Event (a type error when the event is no T),
  // with the same identity.
  template <class T>
  static Delegate<void(Event&)> ToEventAction(const Delegate<void(T&)>& action) {
    return ToTypedAction(action).checked;
  }
  template <class T>
  static detail::TypedAction ToTypedAction(const Delegate<void(T&)>& action);
  // Member function of obj taking a T, with the identity of Delegate<void(T&)>(obj, member). Weak,
  // as that delegate is, when obj is owned by a shared_ptr: alive during the call, skipped once gone.
  template <class T, class C>
  static detail::TypedAction MemberAction(C* obj, void (C::*member)(T&)) {
    if (!obj || !member) throw std::invalid_argument("EventContext.ListenEvent: null object or member");
    const DelegateIdentity id = DelegateIdentity::OfCode(DelegateIdentity::Kind::Member, obj, member);
    if constexpr (requires { obj->weak_from_this(); }) {
      std::weak_ptr<const void> weak = obj->weak_from_this();
      if (!weak.expired())
        return MakeTypedAction<T>(id, [weak = std::move(weak), obj, member](T& ev) {
          if (const std::shared_ptr<const void> keep = weak.lock()) (obj->*member)(ev);
        });
    }
    return MakeTypedAction<T>(id, [obj, member](T& ev) { (obj->*member)(ev); });
  }
  template <auto Member, class C>
  static detail::TypedAction MemberAction(C* obj) {
    using T = typename detail::MemberEvent<decltype(Member)>::type;
    if (!obj) throw std::invalid_argument("EventContext.ListenEvent: null object");
    const DelegateIdentity id = DelegateIdentity::OfCode(DelegateIdentity::Kind::Member, obj, Member);
    if constexpr (requires { obj->weak_from_this(); }) {
      std::weak_ptr<const void> weak = obj->weak_from_this();
      if (!weak.expired())
        return MakeTypedAction<T>(id, [weak = std::move(weak), obj](T& ev) {
          if (const std::shared_ptr<const void> keep = weak.lock()) (obj->*Member)(ev);
        });
    }
    return MakeTypedAction<T>(id, [obj](T& ev) { (obj->*Member)(ev); });
  }
  template <class T, class F>
  static detail::TypedAction MakeTypedAction(const DelegateIdentity& id, F&& f);

  // Inspection: whether a name has a listener set / a pool, its listeners in set order, its pool size.
  bool HasListenerSet(const std::string& ev_name) const;
  std::vector<std::shared_ptr<EventListener>> GetListeners(const std::string& ev_name) const;
  bool HasPool(const std::string& ev_name) const;
  std::size_t PoolSize(const std::string& ev_name) const;

 private:
  friend class Event;

  // GenEvent's other cases: a new channel or event, a pool that has held other classes.
  template <class T>
  __attribute__((noinline)) T& GenEventSlow();

  detail::EventChannel& ChannelNamed(const std::string& ev_name);
  detail::EventChannel* FindChannel(const std::string& ev_name) const;
  template <class T>
  detail::EventChannel& ChannelOf() {
    std::size_t slot = detail::EventTypeSlot<T>();
    if (slot < by_slot_.size() && by_slot_[slot]) return *by_slot_[slot];
    return CacheSlot(slot, Engine::SimpleName<T>());
  }
  detail::EventChannel& CacheSlot(std::size_t slot, const std::string& ev_name);

  void Subscribe(detail::EventChannel& channel, const std::shared_ptr<EventListener>& listener);
  void SubscribeAction(detail::EventChannel& channel, detail::TypedAction action);
  // The channel's set, created when none, unshared from running broadcasts so it can be changed.
  detail::ListenerList& MutableListeners(detail::EventChannel& channel);
  // Hidden: the library's own callers may inline it (an exported one could be interposed).
  __attribute__((visibility("hidden"))) static void Dispatch(detail::EventChannel& channel, Event& ev, bool pool);
  friend void detail::DispatchPooled(detail::EventChannel& channel, Event& ev);

  std::unordered_map<std::string, std::unique_ptr<detail::EventChannel>> channels_;
  std::vector<detail::EventChannel*> by_slot_;
  std::vector<std::shared_ptr<Event>> kept_;  // every event this bus made or pooled for others
};

template <class T>
T& EventContext::GenEvent() {
  static_assert(std::is_base_of_v<Event, T>, "GenEvent<T>: T must derive from Event");
  // The steady state: the channel is cached and its pool holds events of T only. Slot 0 (no slot
  // yet) is never cached.
  const std::size_t slot = detail::event_type_slot<T>.load(std::memory_order_relaxed);
  if (slot < by_slot_.size()) {
    detail::EventChannel* channel = by_slot_[slot];
    if (channel && !channel->pool.Empty() && channel->pooled_type == &typeid(T)) {
      Event* ev = channel->pool.Front();
      channel->pool.PopFront();
      return static_cast<T&>(*ev);
    }
  }
  return GenEventSlow<T>();
}

template <class T>
T& EventContext::GenEventSlow() {
  detail::EventChannel& channel = ChannelOf<T>();
  if (!channel.pool.Empty()) {
    Event* ev = channel.pool.Front();
    T* typed = channel.pooled_type == &typeid(T) || typeid(*ev) == typeid(T)
                   ? static_cast<T*>(ev)
                   : dynamic_cast<T*>(ev);
    if (!typed) detail::ThrowEventTypeMismatch(channel.name, typeid(T), typeid(*ev));
    channel.pool.PopFront();
    return *typed;
  }
  auto made = std::make_shared<T>();
  T& ev = *made;
  ev.context_ = this;
  ev.keeper_ = this;
  ev.channel_ = &channel;
  kept_.push_back(std::move(made));
  return ev;
}

template <class T>
detail::TypedAction EventContext::ToTypedAction(const Delegate<void(T&)>& action) {
  if constexpr (std::is_same_v<T, Event>) {
    return {action};
  } else {
    static_assert(std::is_base_of_v<Event, T>, "ListenEvent<T>: T must derive from Event");
    if (!action) return {};
    detail::TypedAction out = MakeTypedAction<T>(action.Identity(), action);
    // A plain member binding: the fast call is the member's own call, not one through the delegate.
    typename Delegate<void(T&)>::DirectState state;
    if (detail::FastCall direct = action.template Direct<Event>(state)) {
      static_assert(sizeof(state) <= sizeof(out.fast_state));
      out.fast_call = direct;
      std::memcpy(out.fast_state, state.data(), sizeof(state));
    }
    return out;
  }
}

template <class T, class F>
detail::TypedAction EventContext::MakeTypedAction(const DelegateIdentity& id, F&& f) {
  static_assert(std::is_base_of_v<Event, T>, "ListenEvent<T>: T must derive from Event");
  using Fn = std::decay_t<F>;
  detail::TypedAction out;
  if constexpr (sizeof(Fn) <= sizeof(out.fast_state) && alignof(Fn) <= alignof(void*) &&
                std::is_trivially_copyable_v<Fn> && std::is_invocable_v<const Fn&, T&>) {
    ::new (static_cast<void*>(out.fast_state)) Fn(f);
    out.fast_call = [](const void* state, Event& ev) {
      (*std::launder(static_cast<const Fn*>(state)))(static_cast<T&>(ev));
    };
    out.type = &typeid(T);
  }
  auto checked = [](auto& fn, Event& ev) {
    if (typeid(ev) != typeid(T) && !dynamic_cast<T*>(&ev))
      detail::ThrowEventTypeMismatch(Engine::SimpleName<T>(), typeid(T), typeid(ev));
    fn(static_cast<T&>(ev));
  };
  if constexpr (std::is_invocable_v<const Fn&, T&>) {
    if (!out.fast_call) {
      // Too big to copy: one shared copy, reached from the fast call through its address.
      auto shared = std::make_shared<const Fn>(std::forward<F>(f));
      const Fn* raw = shared.get();
      std::memcpy(out.fast_state, &raw, sizeof(raw));
      out.fast_call = [](const void* state, Event& ev) {
        const Fn* fn;
        std::memcpy(&fn, state, sizeof(fn));
        (*fn)(static_cast<T&>(ev));
      };
      out.type = &typeid(T);
      out.checked = Delegate<void(Event&)>::WithIdentity(
          id, [shared = std::move(shared), checked](Event& ev) { checked(*shared, ev); });
      return out;
    }
    out.checked = Delegate<void(Event&)>::WithIdentity(
        id, [f = Fn(std::forward<F>(f)), checked](Event& ev) { checked(f, ev); });
  } else {
    out.checked = Delegate<void(Event&)>::WithIdentity(
        id, [f = Fn(std::forward<F>(f)), checked](Event& ev) mutable { checked(f, ev); });
  }
  return out;
}

}  // namespace Tarsk
