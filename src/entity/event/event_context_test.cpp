/*
 * Drives a real EventContext through its public calls and checks who was called, in which order,
 * and which event objects come back from the pools. Nearly every test follows one path: subscribe,
 * take an event with GenEvent, broadcast it, then compare the log, a counter or the event's
 * address. The fixture gives each test a new bus and an empty log, so pools and listener sets
 * start out empty. Listeners that act from inside HandleEvent cover changes to the set and nested
 * broadcasts while a walk is under way.
 */
#include "entity/event/event_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tarsk {
namespace TestEvents {
struct EvHit : Event {
  int Damage = 0;
};
struct EvOther : Event {};
}  // namespace TestEvents
namespace TestEventsTwin {
// Unrelated to the other EvHit, so a cast from one to the other fails; the type error tests need
// that.
struct EvHit : Event {  // same simple name as TestEvents::EvHit
  std::string Text;
};
}  // namespace TestEventsTwin

namespace {

using TestEvents::EvHit;
using TestEvents::EvOther;
using HitFn = Delegate<void(EvHit&)>;

// Records what it receives into a shared log.
class Recorder : public EventListener {
 public:
  Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  // The name is logged before the hook runs, so whatever a nested broadcast logs comes after it,
  // and a hook that throws still leaves its name behind.
  void HandleEvent(Event& ev) override {
    log_->push_back(name_);
    if (on_event) on_event(ev);
  }
  // Empty unless a test sets it; the recorder then just logs. It runs inside the broadcast, so it
  // can change the set being walked.
  std::function<void(Event&)> on_event;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

class EventContextTest : public ::testing::Test {
 protected:
  // Recorders have to be owned by a shared_ptr, since subscribing by reference goes through
  // shared_from_this.
  std::shared_ptr<Recorder> MakeRecorder(const std::string& name) {
    return std::make_shared<Recorder>(name, &log);
  }
  EventContext bus;
  std::vector<std::string> log;
};

TEST_F(EventContextTest, UnheardEventIsPooledAndComesBackWithItsValues) {
  EvHit& first = bus.GenEvent<EvHit>();
  EXPECT_EQ(first.GetEventContext(), &bus);
  // Making an event does not create the pool; the first broadcast under the name does, even with
  // no listener set.
  EXPECT_FALSE(bus.HasPool("EvHit"));
  first.Damage = 9;
  first.Broadcast();
  EXPECT_FALSE(bus.HasListenerSet("EvHit"));
  EXPECT_TRUE(bus.HasPool("EvHit"));
  EXPECT_EQ(bus.PoolSize("EvHit"), 1u);
  EvHit& again = bus.GenEvent<EvHit>();
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again.Damage, 9);
  EXPECT_EQ(bus.PoolSize("EvHit"), 0u);
}

TEST_F(EventContextTest, PoolIsFirstInFirstOut) {
  EvHit& a = bus.GenEvent<EvHit>();
  EvHit& b = bus.GenEvent<EvHit>();
  EXPECT_NE(&a, &b);
  b.Broadcast();
  a.Broadcast();
  // b was broadcast first, so it comes back first although a was made first.
  EXPECT_EQ(&bus.GenEvent<EvHit>(), &b);
  EXPECT_EQ(&bus.GenEvent<EvHit>(), &a);
  // Both pooled events are in use again, so the pool is empty and the bus has to make a third one.
  EvHit& fresh = bus.GenEvent<EvHit>();
  EXPECT_NE(&fresh, &a);
  EXPECT_NE(&fresh, &b);
}

TEST_F(EventContextTest, BroadcastingTwiceQueuesTwice) {
  EvHit& a = bus.GenEvent<EvHit>();
  a.Broadcast();
  a.Broadcast();
  // The ring now holds the same pointer twice, so two calls in a row hand out one object.
  EXPECT_EQ(&bus.GenEvent<EvHit>(), &a);
  EXPECT_EQ(&bus.GenEvent<EvHit>(), &a);
}

TEST_F(EventContextTest, PoolRingKeepsOrderWhileGrowing) {
  std::vector<EvHit*> made;
  // All 25 are taken before the first broadcast; otherwise the pool would hand the same object out
  // again.
  for (int i = 0; i < 25; ++i) made.push_back(&bus.GenEvent<EvHit>());
  made[0]->Broadcast();
  made[1]->Broadcast();
  EXPECT_EQ(&bus.GenEvent<EvHit>(), made[0]);  // the head moves, so the ring wraps while it grows
  // One event is left in the pool here and 23 more join it, so 24 are queued, and they must come
  // out as made[1] to made[24].
  for (std::size_t i = 2; i < made.size(); ++i) made[i]->Broadcast();
  for (std::size_t i = 1; i < made.size(); ++i) EXPECT_EQ(&bus.GenEvent<EvHit>(), made[i]) << i;
}

TEST_F(EventContextTest, CallableReceivesTypedEventAndIsSubscribedOnce) {
  int total = 0;
  // Kept as a named delegate because its copies share one identity; passing the bare lambda twice
  // would give two subscriptions.
  HitFn add = [&total](EvHit& ev) { total += ev.Damage; };
  bus.ListenEvent<EvHit>(add);
  bus.ListenEvent<EvHit>(add);
  EXPECT_EQ(bus.GetListeners("EvHit").size(), 1u);
  EvHit& ev = bus.GenEvent<EvHit>();
  ev.Damage = 4;
  ev.Broadcast();
  EXPECT_EQ(total, 4);
  bus.UnListenEvent<EvHit>(add);
  EXPECT_TRUE(bus.HasListenerSet("EvHit"));  // sets are never removed
  EXPECT_TRUE(bus.GetListeners("EvHit").empty());
  // The pooled event still carries Damage 4, so a callable left in the set would raise total to 8.
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(total, 4);
  bus.UnListenEvent<EvHit>(add);  // not subscribed: nothing
  bus.UnListenEvent("NoSuchEvent", add);
}

TEST_F(EventContextTest, MemberCallablesCompareByObjectAndMember) {
  struct Target {
    void On(EvHit&) { ++calls; }
    int calls = 0;
  } one, two;
  bus.ListenEvent<EvHit>(HitFn(&one, &Target::On));
  bus.ListenEvent<EvHit>(HitFn(&one, &Target::On));
  bus.ListenEvent<EvHit>(HitFn(&two, &Target::On));
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(one.calls, 1);
  EXPECT_EQ(two.calls, 1);
  // This overload takes the event name as a string and ends up in the same removal by identity.
  bus.UnListenEvent("EvHit", HitFn(&one, &Target::On));
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(one.calls, 1);
  EXPECT_EQ(two.calls, 2);
  // The direct member form has the same identity as the member delegate.
  bus.ListenEvent<EvHit>(&one, &Target::On);
  bus.ListenEvent<EvHit>(HitFn(&one, &Target::On));
  bus.ListenEvent<EvHit>(&two, &Target::On);
  // Three subscriptions in two different forms leave two entries, one per object.
  EXPECT_EQ(bus.GetListeners("EvHit").size(), 2u);
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(one.calls, 2);
  EXPECT_EQ(two.calls, 3);
  bus.UnListenEvent<EvHit>(HitFn(&one, &Target::On));
  bus.UnListenEvent<EvHit>(HitFn(&two, &Target::On));
  EXPECT_TRUE(bus.GetListeners("EvHit").empty());
  // And so has the form with the member known at compile time.
  bus.ListenEvent<&Target::On>(&one);
  bus.ListenEvent<EvHit>(&one, &Target::On);
  EXPECT_EQ(bus.GetListeners("EvHit").size(), 1u);
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(one.calls, 3);
  bus.UnListenEvent<EvHit>(HitFn(&one, &Target::On));
  EXPECT_TRUE(bus.GetListeners("EvHit").empty());
}

// Member delegates of every shape reach the right object: a virtual member called on a second base
// of its object, a delegate that owns its object, a weak one.
TEST_F(EventContextTest, MemberDelegatesCallTheirOwnObject) {
  // A first base with data of its own puts Base at a non-zero offset inside Derived, so a call
  // that failed to adjust the object pointer would reach the wrong address.
  struct Pad {
    virtual ~Pad() = default;
    long pad = 0;
  };
  struct Base {
    virtual ~Base() = default;
    virtual void On(EvHit& ev) { log->push_back("base " + std::to_string(ev.Damage)); }
    std::vector<std::string>* log = nullptr;
  };
  struct Derived : Pad, Base {
    void On(EvHit& ev) override { log->push_back("derived " + std::to_string(ev.Damage)); }
  };
  struct Owned : std::enable_shared_from_this<Owned> {
    void On(EvHit& ev) { log->push_back("owned " + std::to_string(ev.Damage)); }
    std::vector<std::string>* log = nullptr;
  };
  Derived derived;
  derived.log = &log;
  Base* as_base = &derived;
  auto held = std::make_shared<Owned>();
  held->log = &log;
  auto weak = std::make_shared<Owned>();
  weak->log = &log;
  bus.ListenEvent<EvHit>(HitFn(as_base, &Base::On));
  // Built from the shared_ptr, this delegate owns its object; the next one gets a raw pointer to
  // an object that a shared_ptr owns, and so holds it weakly.
  bus.ListenEvent<EvHit>(HitFn(held, &Owned::On));
  bus.ListenEvent<EvHit>(HitFn(weak.get(), &Owned::On));
  held.reset();  // the delegate keeps it
  auto send = [&](int damage) {
    EvHit& ev = bus.GenEvent<EvHit>();
    ev.Damage = damage;
    ev.Broadcast();
  };
  send(1);
  weak.reset();  // gone: skipped
  send(2);
  // The first send reaches all three targets. In the second the weak one is gone, so "owned 2"
  // appears once, from the object its delegate keeps alive.
  EXPECT_EQ(log, (std::vector<std::string>{"derived 1", "owned 1", "owned 1", "derived 2", "owned 2"}));
}

TEST_F(EventContextTest, ListenerObjectIsInTheSetOnceButBindsEveryTime) {
  auto r = MakeRecorder("r");
  bus.ListenEvent<EvHit>(r);
  bus.ListenEvent<EvHit>(*r);
  bus.ListenEvent<EvOther>(r);
  EXPECT_EQ(bus.GetListeners("EvHit").size(), 1u);
  // The bind list counts calls, not set entries: two subscriptions under EvHit leave one entry in
  // the set but two names here.
  EXPECT_EQ(r->_getAllBindEvent(), (std::vector<std::string>{"EvHit", "EvHit", "EvOther"}));
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(log, std::vector<std::string>{"r"});
  bus.UnListenAllEvent(*r);
  EXPECT_TRUE(bus.GetListeners("EvHit").empty());
  EXPECT_TRUE(bus.GetListeners("EvOther").empty());
  EXPECT_EQ(r->_getAllBindEvent().size(), 3u);  // only _clearAllBindEvent empties it
  r->_clearAllBindEvent();
  EXPECT_TRUE(r->_getAllBindEvent().empty());
}

TEST_F(EventContextTest, UnListenAllEventLeavesCallablesAndStrangersAlone) {
  auto r = MakeRecorder("r");
  int calls = 0;
  bus.ListenEvent<EvHit>(r);
  bus.ListenEvent<EvHit>(HitFn([&calls](EvHit&) { ++calls; }));
  auto stranger = MakeRecorder("stranger");
  // The stranger never subscribed, so its bind list is empty and there is no name to remove it
  // from.
  bus.UnListenAllEvent(*stranger);
  bus.UnListenAllEvent(*r);
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(calls, 1);
}

TEST_F(EventContextTest, DispatchFollowsSubscriptionOrder) {
  auto a = MakeRecorder("a"), b = MakeRecorder("b"), c = MakeRecorder("c");
  // Subscribed in neither alphabetical nor creation order, with a callable in between, to show
  // that objects and callables share one sequence.
  bus.ListenEvent<EvHit>(b);
  bus.ListenEvent<EvHit>(HitFn([this](EvHit&) { log.push_back("fn"); }));
  bus.ListenEvent<EvHit>(a);
  bus.ListenEvent<EvHit>(c);
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "fn", "a", "c"}));
}

TEST_F(EventContextTest, ListenerAddedDuringDispatchWaitsForTheNextBroadcast) {
  auto first = MakeRecorder("first"), late = MakeRecorder("late");
  // The hook runs in both broadcasts; the second time late is already in the set, so it is not
  // added again and is logged once.
  first->on_event = [&](Event&) { bus.ListenEvent<EvHit>(late); };
  bus.ListenEvent<EvHit>(first);
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  log.clear();
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

TEST_F(EventContextTest, CallableRemovedDuringDispatchIsNotCalled) {
  bool called = false;
  HitFn victim = [&called](EvHit&) { called = true; };
  auto remover = MakeRecorder("remover");
  // Unsubscribing clears the wrapper's Action, so the running walk finds nothing to call although
  // its snapshot still holds the wrapper. The remover must be subscribed before the victim for
  // this to be tested.
  remover->on_event = [&](Event&) { bus.UnListenEvent<EvHit>(victim); };
  bus.ListenEvent<EvHit>(remover);
  bus.ListenEvent<EvHit>(victim);
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_FALSE(called);
}

// A set of callables only is walked without looking at the wrappers until the set changes: a
// removal by an earlier callable, directly or from a nested broadcast of the same name, still counts.
TEST_F(EventContextTest, CallableRemovedDuringDispatchAmongCallablesIsNotCalled) {
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested" : "direct");
    // A bus per round, so that the second round does not start with the callables of the first.
    EventContext local;
    bool called = false;
    int depth = 0;
    HitFn victim = [&called](EvHit&) { called = true; };
    HitFn remover = [&](EvHit&) {
      // In the nested round the outer call sees depth 0 and broadcasts again; the inner call sees
      // 1 and unsubscribes. Both walks then still have the victim ahead of them and must skip it.
      if (nested && depth++ == 0)
        local.GenEvent<EvHit>().Broadcast();
      else
        local.UnListenEvent<EvHit>(victim);
    };
    local.ListenEvent<EvHit>(remover);
    local.ListenEvent<EvHit>([](EvHit&) {});
    local.ListenEvent<EvHit>(victim);
    local.GenEvent<EvHit>().Broadcast();
    EXPECT_FALSE(called);
    EXPECT_EQ(local.GetListeners("EvHit").size(), 2u);
  }
}

TEST_F(EventContextTest, PlainListenerRemovedDuringDispatchStillGetsTheCurrentEvent) {
  auto remover = MakeRecorder("remover");
  auto victim = MakeRecorder("victim");
  std::weak_ptr<Recorder> watch = victim;
  remover->on_event = [&](Event&) {
    // Unlike a callable, a plain listener has no wrapper to clear, so the snapshot still calls it.
    // The pointer from lock() is gone by the end of this statement and does not keep the victim
    // alive.
    bus.UnListenAllEvent(*watch.lock());
    victim.reset();  // the snapshot is now the only holder
  };
  bus.ListenEvent<EvHit>(remover);
  bus.ListenEvent<EvHit>(victim);
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(log, (std::vector<std::string>{"remover", "victim"}));
  // The snapshot is released when the broadcast ends, and the last reference goes with it.
  EXPECT_TRUE(watch.expired());
}

TEST_F(EventContextTest, NestedBroadcastRunsAtOnce) {
  auto outer = MakeRecorder("outer"), inner = MakeRecorder("inner"), after = MakeRecorder("after");
  outer->on_event = [&](Event&) { bus.GenEvent<EvOther>().Broadcast(); };
  bus.ListenEvent<EvHit>(outer);
  bus.ListenEvent<EvOther>(inner);
  bus.ListenEvent<EvHit>(after);
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner", "after"}));
}

TEST_F(EventContextTest, ReentrantBroadcastOfTheSameNameWhileTheSetChanges) {
  auto a = MakeRecorder("a"), b = MakeRecorder("b");
  int depth = 0;
  a->on_event = [&](Event&) {
    // The depth test stops the nested broadcast from starting another. That one runs while b is
    // out of the set, so it logs just "a"; with b still in, the log would be a, a, b, b.
    if (depth++ == 0) {
      bus.UnListenAllEvent(*b);
      bus.GenEvent<EvHit>().Broadcast();
      bus.ListenEvent<EvHit>(b);
    }
  };
  bus.ListenEvent<EvHit>(a);
  bus.ListenEvent<EvHit>(b);
  bus.GenEvent<EvHit>().Broadcast();
  // outer: a (nested: a), then b from the outer snapshot
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "b"}));
}

TEST_F(EventContextTest, ThrowingListenerEndsTheBroadcastAndTheEventIsNotPooled) {
  auto thrower = MakeRecorder("thrower"), later = MakeRecorder("later");
  thrower->on_event = [](Event&) { throw std::runtime_error("boom"); };
  bus.ListenEvent<EvHit>(thrower);
  bus.ListenEvent<EvHit>(later);
  EvHit& ev = bus.GenEvent<EvHit>();
  EXPECT_THROW(ev.Broadcast(), std::runtime_error);
  EXPECT_EQ(log, std::vector<std::string>{"thrower"});
  EXPECT_EQ(bus.PoolSize("EvHit"), 0u);
  // The bus still owns the event that was not pooled, so its address cannot be reused and a
  // different address proves a new object.
  EXPECT_NE(&bus.GenEvent<EvHit>(), &ev);
  // The set is usable afterwards (the snapshot was released).
  bus.UnListenAllEvent(*thrower);
  log.clear();
  bus.GenEvent<EvHit>().Broadcast();
  EXPECT_EQ(log, std::vector<std::string>{"later"});
}

TEST_F(EventContextTest, ClassesWithTheSameSimpleNameShareListenersAndPool) {
  auto r = MakeRecorder("r");
  bus.ListenEvent<EvHit>(r);
  TestEventsTwin::EvHit& twin = bus.GenEvent<TestEventsTwin::EvHit>();
  twin.Broadcast();
  EXPECT_EQ(log, std::vector<std::string>{"r"});
  // The pool's front event is of the other class. The type check comes before the event is taken
  // out, so it stays queued and the next line still gets it.
  EXPECT_THROW(bus.GenEvent<EvHit>(), EventTypeError);
  EXPECT_EQ(&bus.GenEvent<TestEventsTwin::EvHit>(), &twin);
}

TEST_F(EventContextTest, CallableOfOneClassMeetingItsTwinIsATypeError) {
  // A recorder takes any Event, but this callable needs its own class, so the mismatch surfaces as
  // an exception out of Broadcast.
  bus.ListenEvent<EvHit>(HitFn([](EvHit&) {}));
  EXPECT_THROW(bus.GenEvent<TestEventsTwin::EvHit>().Broadcast(), EventTypeError);
}

TEST_F(EventContextTest, EventWithoutBusCannotBeBroadcast) {
  EvHit loose;
  EXPECT_THROW(loose.Broadcast(), std::logic_error);
}

TEST_F(EventContextTest, ForeignEventsArePooledOnlyWhenTheBusCanKeepThem) {
  auto r = MakeRecorder("r");
  bus.ListenEvent<EvHit>(r);
  // No shared_ptr owns this event, so the bus cannot keep it: listeners are called, but a pooled
  // pointer would dangle once the test returns.
  EvHit on_stack;
  on_stack.SetEventContext(&bus);
  on_stack.Broadcast();
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(bus.PoolSize("EvHit"), 0u);

  std::weak_ptr<EvHit> watch;
  {
    auto shared = std::make_shared<EvHit>();
    watch = shared;
    shared->SetEventContext(&bus);
    shared->Damage = 3;
    shared->Broadcast();
  }
  EXPECT_EQ(log.size(), 2u);
  // The local shared_ptr is gone, so the event is alive because the bus took a share when pooling
  // it.
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(&bus.GenEvent<EvHit>(), watch.lock().get());

  EventContext other;
  EvHit& made_there = other.GenEvent<EvHit>();
  // Rebinding decides where the event goes: it reaches the listeners of this bus and joins its
  // pool, although another bus made it. The pool was emptied by the GenEvent above, so it is next
  // in line.
  made_there.SetEventContext(&bus);
  made_there.Broadcast();
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(&bus.GenEvent<EvHit>(), &made_there);
}

TEST_F(EventContextTest, EmptyCallableIsSubscribedOnceAndCallsNothing) {
  // Empty delegates compare equal, so the second adds nothing, and the broadcast passes over the
  // entry instead of calling an empty callable.
  bus.ListenEvent<EvHit>(HitFn());
  bus.ListenEvent<EvHit>(HitFn());
  EXPECT_EQ(bus.GetListeners("EvHit").size(), 1u);
  bus.GenEvent<EvHit>().Broadcast();
}

}  // namespace
}  // namespace Tarsk
