/*
 * Implements the bus that delivers events by name. Each name owns a channel with a
 * reference-counted listener set and a pool of used events. Subscribing and removing edit the set
 * through MutableListeners, which copies it first if a broadcast is walking it, while Dispatch
 * walks the set it started with and then pools the event. Events reach Dispatch either directly
 * through their cached channel or through _broadcastEvent, which looks the channel up by name.
 */
#include "entity/event/event_context.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

namespace Tarsk {

namespace detail {

namespace {

// Holds one reference to a listener set for the length of a scope, so the set outlives a walk even
// if the channel moves on to a copy. Copying is disabled because a copied guard would release a
// reference it never took.
class ListenerListRef {
 public:
  explicit ListenerListRef(ListenerList* list) : list_(list) {
    if (list_) ++list_->refs;
  }
  ~ListenerListRef() { Release(list_); }
  ListenerListRef(const ListenerListRef&) = delete;
  ListenerListRef& operator=(const ListenerListRef&) = delete;

  // Static so that a channel can also drop its own reference without a guard. Null is accepted,
  // and the last release deletes the set.
  static void Release(ListenerList* list) {
    if (list && --list->refs == 0) delete list;
  }

 private:
  ListenerList* list_;
};

// Marks how far Dispatch may run unchecked fast calls. With three entries of one type it is data()
// + 3; for a mixed or stale set it is data(), so that loop does not run. Call it after any change
// to items, since the vector may have moved its buffer.
void RefreshFastEnd(ListenerList& set) {
  set.fast_end = set.items.data() + (set.uniform_type && !set.stale ? set.items.size() : 0);
}

// The class all fast calls of the set take, or null.
void RefreshUniformType(ListenerList& set) {
  // A full rescan is needed after a removal, because dropping the odd entry can make the rest
  // uniform again. Types A, B, A give null; once B is removed, A, A give A.
  set.uniform_type = set.items.empty() ? nullptr : set.items.front().fast_type;
  for (const ListenerEntry& entry : set.items)
    if (entry.fast_type != set.uniform_type) set.uniform_type = nullptr;
  RefreshFastEnd(set);
}

// Updates the type without a rescan: an added entry can break uniformity but cannot restore it,
// except as the first entry of an empty set.
void Append(ListenerList& set, ListenerEntry entry) {
  const std::type_info* type = entry.fast_type;
  set.items.push_back(std::move(entry));
  if (set.items.size() == 1)
    set.uniform_type = type;
  else if (set.uniform_type != type)
    set.uniform_type = nullptr;
  RefreshFastEnd(set);
}

}  // namespace

// Capacity goes 4, 8, 16 and so on, staying a power of two so that "& mask_" works as a modulo.
// Elements are unrolled to start at 0: with capacity 4, head 3 and size 4, old positions 3, 0, 1,
// 2 become 0, 1, 2, 3. The mask may change only after this copy, which still needs the old one.
void EventRing::Grow() {
  std::vector<Event*> grown(buf_.empty() ? 4 : buf_.size() * 2, nullptr);
  for (std::size_t i = 0; i < size_; ++i) grown[i] = buf_[(head_ + i) & mask_];
  buf_ = std::move(grown);
  capacity_ = buf_.size();
  mask_ = capacity_ - 1;
  head_ = 0;
}

EventChannel::~EventChannel() { ListenerListRef::Release(listeners); }

// Numbers start at 1 and are shared by the whole process. Relaxed order is enough because callers
// need distinct numbers, not ordering of other memory.
std::size_t NextEventTypeSlot() {
  static std::atomic<std::size_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void ThrowEventTypeMismatch(const std::string& ev_name, const std::type_info& wanted,
                            const std::type_info& found) {
  throw EventTypeError("event name " + ev_name + ": wanted " + Engine::DemangledName(wanted) + ", found " +
                       Engine::DemangledName(found));
}

}  // namespace detail

void ThrowSelfEventWithoutEntity() {
  throw std::logic_error("SelfEvent.Broadcast: the event has no entity");
}

namespace detail {
void DispatchPooled(EventChannel& channel, Event& ev) { EventContext::Dispatch(channel, ev, true); }
}  // namespace detail

// Taken when the event has no cached channel or is bound to a bus other than its keeper. The name
// comes from the dynamic type, so a call through an Event reference still reaches the listeners of
// the derived class.
void Event::BroadcastOther() {
  if (!context_) throw std::logic_error("Event.Broadcast: the event has no EventContext");
  context_->_broadcastEvent(Engine::SimpleName(typeid(*this)), *this);
}

EventContext::EventContext() = default;
EventContext::~EventContext() = default;

detail::EventChannel* EventContext::FindChannel(const std::string& ev_name) const {
  auto it = channels_.find(ev_name);
  return it == channels_.end() ? nullptr : it->second.get();
}

// Creates the channel on first use. It lives behind a unique_ptr, so its address survives changes
// to the map; by_slot_ and the channel_ pointers in events rely on that.
detail::EventChannel& EventContext::ChannelNamed(const std::string& ev_name) {
  auto& slot = channels_[ev_name];
  if (!slot) slot = std::make_unique<detail::EventChannel>(this, ev_name);
  return *slot;
}

detail::EventChannel& EventContext::CacheSlot(std::size_t slot, const std::string& ev_name) {
  detail::EventChannel& channel = ChannelNamed(ev_name);
  // Gaps are filled with null: slot 5 in a table of 2 resizes it to 6 and leaves 2 to 4 null.
  if (slot >= by_slot_.size()) by_slot_.resize(slot + 1, nullptr);
  by_slot_[slot] = &channel;
  return channel;
}

// Every edit of a set must go through here. The returned set may be a different object from the
// one the channel had before, though a copy keeps the order, so an index found earlier still fits.
detail::ListenerList& EventContext::MutableListeners(detail::EventChannel& channel) {
  if (!channel.listeners) {
    channel.listeners = new detail::ListenerList;
  } else if (channel.listeners->refs > 1) {
    // A broadcast is walking this set: leave it its snapshot and change a copy.
    auto* copy = new detail::ListenerList;
    copy->items = channel.listeners->items;
    copy->uniform_type = channel.listeners->uniform_type;
    detail::RefreshFastEnd(*copy);
    // Set stale before refreshing: the refresh then pulls fast_end back to the start, which makes
    // the running walk leave its unchecked loop and test each later delegate.
    channel.listeners->stale = true;
    detail::RefreshFastEnd(*channel.listeners);
    detail::ListenerListRef::Release(channel.listeners);
    channel.listeners = copy;
  }
  return *channel.listeners;
}

void EventContext::Subscribe(detail::EventChannel& channel, const std::shared_ptr<EventListener>& listener) {
  if (!listener) throw std::invalid_argument("EventContext.ListenEvent: listener is null");
  detail::ListenerList& set = MutableListeners(channel);
  // Records the name on the listener, which is where UnListenAllEvent learns what to remove.
  listener->_addBindEvent(channel.name);
  for (const auto& entry : set.items)
    if (entry.listener == listener) return;
  detail::ListenerEntry entry;
  // Null for a listener that is not a delegate; Dispatch then calls its HandleEvent.
  entry.delegate = dynamic_cast<EventListenerDelegate*>(listener.get());
  entry.listener = listener;
  detail::Append(set, std::move(entry));
}

void EventContext::SubscribeAction(detail::EventChannel& channel, detail::TypedAction action) {
  detail::ListenerList* current = channel.listeners;
  if (current) {
    // Compare before action.checked is moved into the wrapper below. Returning here also spares a
    // duplicate subscription from copying a set that is being walked.
    for (const auto& entry : current->items)
      if (entry.delegate && entry.delegate->Action == action.checked) return;
  }
  detail::ListenerList& set = MutableListeners(channel);
  auto wrapper = std::make_shared<EventListenerDelegate>(std::move(action.checked));
  wrapper->_addBindEvent(channel.name);
  detail::ListenerEntry entry;
  if (action.fast_call) {
    entry.fast_call = action.fast_call;
    entry.fast_type = action.type;
    std::memcpy(entry.fast_state, action.fast_state, sizeof(action.fast_state));
  }
  // Take the raw pointer before the move, which leaves wrapper empty. The entry's listener keeps
  // the object alive for it.
  entry.delegate = wrapper.get();
  entry.listener = std::move(wrapper);
  detail::Append(set, std::move(entry));
}

void EventContext::UnListenEvent(const std::string& type_name, const DelegateIdentity& action) {
  detail::EventChannel* channel = FindChannel(type_name);
  if (!channel || !channel->listeners) return;
  const auto& items = channel->listeners->items;
  std::size_t index = 0;
  for (; index < items.size(); ++index)
    if (items[index].delegate && items[index].delegate->Action.Identity() == action) break;
  if (index == items.size()) return;
  // Keep the wrapper alive until it is out of the set, then clear it for broadcasts under way.
  std::shared_ptr<EventListener> keep = items[index].listener;
  items[index].delegate->Delete();
  // Suppose A, B, C are subscribed and A removes B during its call. The channel gets the copy A,
  // C, while the walk continues on the old set, now stale, where B has an empty Action and is
  // skipped and C is still called.
  detail::ListenerList& set = MutableListeners(*channel);
  set.items.erase(set.items.begin() + static_cast<std::ptrdiff_t>(index));
  detail::RefreshUniformType(set);
}

void EventContext::UnListenAllEvent(EventListener& listener) {
  // Copy: a name list is small, and removal must not depend on the listener's own list staying put.
  const std::vector<std::string> names = listener._getAllBindEvent();
  for (const std::string& name : names) {
    detail::EventChannel* channel = FindChannel(name);
    // A recorded name may have no channel or set on this bus, so it is passed over.
    if (!channel || !channel->listeners) continue;
    const auto& items = channel->listeners->items;
    std::size_t index = 0;
    // Stopping at the first match is enough, since Subscribe keeps a listener at most once per
    // name.
    for (; index < items.size(); ++index)
      if (items[index].listener.get() == &listener) break;
    if (index == items.size()) continue;
    detail::ListenerList& set = MutableListeners(*channel);
    set.items.erase(set.items.begin() + static_cast<std::ptrdiff_t>(index));
    detail::RefreshUniformType(set);
  }
}

void EventContext::_broadcastEvent(const std::string& ev_name, Event& ev) {
  detail::EventChannel& channel = ChannelNamed(ev_name);
  if (ev.keeper_ != this) {
    // Not made here: pool it only when it is shared-owned, so that the bus can keep it alive.
    std::shared_ptr<Event> holder = ev.weak_from_this().lock();
    if (!holder) {
      Dispatch(channel, ev, false);
      return;
    }
    // The pool stores bare pointers, so the bus must own the event before it is pooled. Setting
    // the keeper and channel lets the next Broadcast on this bus skip the name lookup.
    kept_.push_back(std::move(holder));
    ev.keeper_ = this;
    ev.channel_ = &channel;
  }
  Dispatch(channel, ev, true);
}

// Runs in two stages: unchecked fast calls while all entries take exactly this event's type, then
// a checked loop for whatever is left. A listener added during the walk lands in the copy and
// first hears the next broadcast.
void EventContext::Dispatch(detail::EventChannel& channel, Event& ev, bool pool) {
  const std::type_info* ev_type = &typeid(ev);
  if (detail::ListenerList* snapshot = channel.listeners) {
    detail::ListenerListRef hold(snapshot);
    // The walk holds the set, so the bus changes a copy of it meanwhile and the entries stay put.
    const detail::ListenerEntry* it = snapshot->items.data();
    const detail::ListenerEntry* const end = it + snapshot->items.size();
    // fast_end drops to the start once a call of this walk makes the set stale.
    if (snapshot->uniform_type == ev_type)
      for (; it < snapshot->fast_end; ++it) it->fast_call(it->fast_state, ev);
    for (; it != end; ++it) {
      if (EventListenerDelegate* d = it->delegate) {
        // Empty: deleted, possibly by an earlier listener of this broadcast (the set is stale then).
        if (snapshot->stale && !d->Action) continue;
        // The fast call is valid just for the exact type it was made for; another type under the
        // same name goes through the checked Action.
        if (it->fast_call && it->fast_type == ev_type)
          it->fast_call(it->fast_state, ev);
        else if (d->Action)
          d->Action(ev);
      } else {
        it->listener->HandleEvent(ev);
      }
    }
  }
  // Set even when the event itself is not pooled, so HasPool can be true while PoolSize is 0.
  channel.has_pool = true;
  if (!pool) return;
  // The first type is remembered, and a different one turns the mark to mixed for good: A, then B,
  // then A gives A, mixed, mixed.
  if (channel.pooled_type != ev_type)
    channel.pooled_type = channel.pooled_type ? detail::EventChannel::MixedTypes() : ev_type;
  // Pooled after the listeners have run, so this broadcast does not offer the event for reuse
  // while they still read it.
  channel.pool.PushBack(&ev);
}

// Stays true after the last listener is removed, because removal empties the set but does not drop
// it.
bool EventContext::HasListenerSet(const std::string& ev_name) const {
  const detail::EventChannel* channel = FindChannel(ev_name);
  return channel && channel->listeners;
}

std::vector<std::shared_ptr<EventListener>> EventContext::GetListeners(const std::string& ev_name) const {
  std::vector<std::shared_ptr<EventListener>> out;
  const detail::EventChannel* channel = FindChannel(ev_name);
  if (channel && channel->listeners)
    for (const auto& entry : channel->listeners->items) out.push_back(entry.listener);
  // The result shares ownership of the listeners and is unaffected by later edits of the set.
  return out;
}

bool EventContext::HasPool(const std::string& ev_name) const {
  const detail::EventChannel* channel = FindChannel(ev_name);
  return channel && channel->has_pool;
}

std::size_t EventContext::PoolSize(const std::string& ev_name) const {
  const detail::EventChannel* channel = FindChannel(ev_name);
  return channel ? channel->pool.Size() : 0;
}

}  // namespace Tarsk
