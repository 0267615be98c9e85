/*
 * Drives three state machines with states that write their calls into a trace, so a test can
 * compare one list of strings with the exact order of exits, entries and handlers it expects. The
 * QvFsm2 tests share a fixture that has already entered state A. SimpleFsm and SimpleFsm2 run the
 * same typed tests through Machine, and separate tests pin where the two differ. States hold the
 * trace by reference, so it is declared ahead of them and outlives them.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/fsm/qv_fsm2.h"
#include "common/fsm/simple_fsm.h"
#include "common/fsm/simple_fsm2.h"

namespace {

using Trace = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// QvFsm2

class TracedState : public Tarsk::QvState2 {
 public:
  TracedState(std::string name, Trace& trace) : mTrace(trace) { _defState(std::move(name)); }
  void Enter() override {
    // Recorded before the hook runs, so whatever OnEnter adds comes after this entry.
    mTrace.push_back(StateName() + ".Enter");
    if (OnEnter) OnEnter();
  }
  void Exit() override { mTrace.push_back(StateName() + ".Exit"); }
  // Binds ev_name to an action that records the event and answers next.
  void Go(const std::string& ev_name, std::string next) {
    // next is copied because the parameter ends with Go, while this is captured bare, so the state
    // must outlive the action.
    _bindAction(ev_name, [this, next](const Tarsk::IQvEvent& ev) {
      mTrace.push_back(StateName() + ":" + ev.name);
      return next;
    });
  }
  // Optional; when left empty, Enter only records.
  std::function<void()> OnEnter;

 private:
  Trace& mTrace;
};

struct QvFsm2Fixture : ::testing::Test {
  Trace trace;
  Tarsk::QvFsm2 fsm;
  std::shared_ptr<TracedState> a = std::make_shared<TracedState>("A", trace);
  std::shared_ptr<TracedState> b = std::make_shared<TracedState>("B", trace);
  void SetUp() override {
    fsm.AddState(a, true).AddState(b, false);
    fsm.EnterInitState();
    // Drops the "A.Enter" of the start, so each test begins with A current and an empty trace.
    trace.clear();
  }
};

using QvFsm2Test = QvFsm2Fixture;

TEST_F(QvFsm2Test, TransitionsAndWhatKeepsTheState) {
  // Three answers that must leave A in place: the empty text, A's own name and a name no state
  // has. The event "unbound" is the fourth case, with no action at all.
  a->Go("stay", "");
  a->Go("self", "A");
  a->Go("nowhere", "Z");
  a->Go("go", "B");
  for (const char* ev : {"unbound", "stay", "self", "nowhere"}) fsm.ProcessEvent(ev);
  EXPECT_EQ(fsm.CurrentState(), a);
  // "unbound" is absent because only a bound action records an event.
  EXPECT_EQ(trace, (Trace{"A:stay", "A:self", "A:nowhere"}));  // no Exit, no Enter
  fsm.ProcessEvent("go");
  EXPECT_EQ(fsm.CurrentState(), b);
  EXPECT_EQ(trace, (Trace{"A:stay", "A:self", "A:nowhere", "A:go", "A.Exit", "B.Enter"}));
  fsm.ExitCurrentState();
  EXPECT_EQ(trace.back(), "B.Exit");
}

TEST_F(QvFsm2Test, EventsRaisedDuringARunAreQueuedBehindIt) {
  a->Go("go", "B");
  b->Go("back", "A");
  // This hook runs while "go" is still being processed. The nested call must return without
  // running "back", which the marker proves by landing ahead of "B:back".
  b->OnEnter = [this] {
    fsm.ProcessEvent("back");
    trace.push_back("after nested ProcessEvent");
  };
  fsm.ProcessEvent("go");
  EXPECT_EQ(trace, (Trace{"A:go", "A.Exit", "B.Enter", "after nested ProcessEvent", "B:back", "B.Exit", "A.Enter"}));
  EXPECT_EQ(fsm.CurrentState(), a);
  EXPECT_FALSE(fsm.RattleOn());
}

TEST_F(QvFsm2Test, EventParametersArriveTyped) {
  std::string seen;
  a->_bindAction("p3", [&](const Tarsk::IQvEvent& ev) {
    // A cast to a reference throws std::bad_cast on a mismatch, so the event's parameter types
    // must be exactly these.
    const auto& e = dynamic_cast<const Tarsk::QvEvent3<int, std::string, float>&>(ev);
    seen = std::to_string(e.param1) + e.param2 + std::to_string(e.param3);
    return std::string();
  });
  a->_bindAction("p5", [&](const Tarsk::IQvEvent& ev) {
    const auto& e = dynamic_cast<const Tarsk::QvEvent5<int, int, int, int, int>&>(ev);
    seen = std::to_string(e.param1 + e.param2 + e.param3 + e.param4 + e.param5);
    return std::string();
  });
  fsm.ProcessEvent("p3", 7, std::string("x"), 0.5f);
  // std::to_string prints a float with six decimals, so 0.5 becomes 0.500000.
  EXPECT_EQ(seen, "7x0.500000");
  fsm.ProcessEvent("p5", 1, 2, 3, 4, 5);
  EXPECT_EQ(seen, "15");
}

TEST_F(QvFsm2Test, AddingReplacesByNameAndLaterInitialWins) {
  auto a2 = std::make_shared<TracedState>("A", trace);
  fsm.AddState(a2, false);
  b->Go("go", "A");
  // b is added a second time, now as the initial state, and becomes current without another
  // EnterInitState.
  fsm.AddState(b, true);
  EXPECT_EQ(fsm.CurrentState(), b);
  fsm.ProcessEvent("go");
  // The answer "A" is looked up by name, so it reaches the replacement and not the fixture's a.
  EXPECT_EQ(fsm.CurrentState(), a2);
}

TEST_F(QvFsm2Test, ExceptionLeavesTheQueueForTheNextEvent) {
  a->_bindAction("boom", [this](const Tarsk::IQvEvent&) -> std::string {
    fsm.ProcessEvent("go");  // queued behind the failing event
    throw std::runtime_error("boom");
  });
  a->Go("go", "B");
  b->Go("later", "");
  EXPECT_THROW(fsm.ProcessEvent("boom"), std::runtime_error);
  EXPECT_FALSE(fsm.RattleOn());
  // "go" was queued before the throw and is kept, while the failing event itself is gone.
  EXPECT_EQ(fsm.QueuedEventCount(), 1u);
  EXPECT_EQ(fsm.CurrentState(), a);
  fsm.ProcessEvent("later");  // "go" runs first, then "later" against B
  // Had "later" run first, it would have met A, which has no action for it, and "B:later" would be
  // missing.
  EXPECT_EQ(trace, (Trace{"A:go", "A.Exit", "B.Enter", "B:later"}));
  EXPECT_EQ(fsm.QueuedEventCount(), 0u);
}

TEST(QvFsm2MisuseTest, DefinedErrors) {
  Tarsk::QvFsm2 fsm;
  EXPECT_THROW(fsm.EnterInitState(), std::logic_error);
  EXPECT_NO_THROW(fsm.ExitCurrentState());
  EXPECT_THROW(fsm.ProcessEvent("x"), std::logic_error);
  // The failed ProcessEvent must not leave the machine marked as running, or later events would
  // only queue up.
  EXPECT_FALSE(fsm.RattleOn());
  EXPECT_THROW(fsm.AddState(nullptr, true), std::invalid_argument);
  Trace trace;
  TracedState s("S", trace);
  EXPECT_THROW(s._bindAction("e", std::shared_ptr<Tarsk::IQvAction2>()), std::invalid_argument);
  EXPECT_THROW(s._bindAction("e", Tarsk::QvAction2::DelegateSignature()), std::invalid_argument);
  Tarsk::QvAction2 empty;
  EXPECT_THROW(empty.HandleAction(Tarsk::QvEvent0("e")), std::logic_error);
  // An event without an action answers the empty text, which is also the answer for staying.
  EXPECT_EQ(s._onEvent(Tarsk::QvEvent0("unbound")), "");
}

// ---------------------------------------------------------------------------------------------
// SimpleFsm and SimpleFsm2, driven by the same table of cases

template <class Base>
class Scripted : public Base {
 public:
  Scripted(std::string name, Trace& trace) : mName(std::move(name)), mTrace(trace) {}
  std::string GetName() override { return mName; }
  void Enter() override { mTrace.push_back(mName + ".Enter"); }
  void Exit() override { mTrace.push_back(mName + ".Exit"); }
  std::string Update(float tm) override {
    // Milliseconds cut to an integer keep the trace text exact: 0.016f is recorded as 16.
    mTrace.push_back(mName + ".Update(" + std::to_string(static_cast<int>(tm * 1000)) + ")");
    return next_on_update;
  }
  // Declaring this one form hides the base's other OnEvent overloads, so the using-declaration
  // below brings them back into view.
  std::string OnEvent(const std::string& ev_name, const std::string& ev_param) override {
    mTrace.push_back(mName + ".OnEvent(" + ev_name + "," + ev_param + ")");
    return next_on_event;
  }
  using Base::OnEvent;
  // The tests set these two answers to steer the machine; empty, as they start, means stay.
  std::string next_on_update;
  std::string next_on_event;

 private:
  std::string mName;
  Trace& mTrace;
};

template <class Fsm, class State>
struct Machine {
  Trace trace;
  Fsm fsm;
  std::shared_ptr<Scripted<State>> idle = std::make_shared<Scripted<State>>("Idle", trace);
  std::shared_ptr<Scripted<State>> run = std::make_shared<Scripted<State>>("Run", trace);
  Machine() {
    // Idle becomes current here but is not entered; a test that wants "Idle.Enter" calls Enter
    // itself.
    fsm.AddState(idle, true);
    fsm.AddState(run, false);
  }
};

template <class M>
class SimpleFsmTest : public ::testing::Test {};
using Machines = ::testing::Types<Machine<Tarsk::SimpleFsm, Tarsk::SimpleState>, Machine<Tarsk::SimpleFsm2, Tarsk::SimpleState2>>;
// Each typed test runs once per Machine type, with TypeParam naming the whole Machine.
TYPED_TEST_SUITE(SimpleFsmTest, Machines);

TYPED_TEST(SimpleFsmTest, UpdaterOrderAndSwitching) {
  TypeParam m;
  m.idle->next_on_event = "Run";
  m.fsm.Enter();
  m.fsm.OnEvent("EvFire", std::string());
  EXPECT_EQ(m.fsm.GetCurrentState(), "Run");
  m.fsm.Update(0.016f);   // stays: ""
  m.run->next_on_update = "Run";
  // Unlike QvFsm2, where a state's own name changes nothing, these machines exit and enter it
  // again.
  m.fsm.Update(0.016f);   // own name: left and entered again
  m.run->next_on_update = "";
  m.fsm.Exit();
  // The first Run.Update(16) stays; the second is followed by Run.Exit and Run.Enter. The last
  // Run.Exit comes from the machine's own Exit.
  EXPECT_EQ(m.trace, (Trace{"Idle.Enter", "Idle.OnEvent(EvFire,)", "Idle.Exit", "Run.Enter", "Run.Update(16)",
                            "Run.Update(16)", "Run.Exit", "Run.Enter", "Run.Exit"}));
}

TYPED_TEST(SimpleFsmTest, UnknownNameThrowsAfterExit) {
  TypeParam m;
  m.idle->next_on_update = "Nowhere";
  EXPECT_THROW(m.fsm.Update(0.0f), std::out_of_range);
  // The old state is left before the new name is looked up, so a failed lookup comes after
  // Idle.Exit, with no Enter to match it and Idle still current.
  EXPECT_EQ(m.trace, (Trace{"Idle.Update(0)", "Idle.Exit"}));
  EXPECT_EQ(m.fsm.GetCurrentState(), "Idle");
}

TEST(SimpleFsmEmptyTest, SimpleFsmNeedsACurrentState) {
  Tarsk::SimpleFsm fsm;
  EXPECT_THROW(fsm.Enter(), std::logic_error);
  EXPECT_THROW(fsm.Exit(), std::logic_error);
  EXPECT_THROW(fsm.Update(0.1f), std::logic_error);
  EXPECT_THROW(fsm.OnEvent("e", "p"), std::logic_error);
  EXPECT_THROW(fsm.GetCurrentState(), std::logic_error);
  EXPECT_THROW(fsm.AddState(nullptr, true), std::invalid_argument);
}

TEST(SimpleFsmEmptyTest, SimpleFsm2DoesNothingWithoutACurrentState) {
  Tarsk::SimpleFsm2 fsm;
  EXPECT_NO_THROW(fsm.Enter());
  EXPECT_NO_THROW(fsm.Exit());
  EXPECT_NO_THROW(fsm.Update(0.1f));
  EXPECT_NO_THROW(fsm.OnEvent("e", ""));
  EXPECT_NO_THROW(fsm.OnEvent("e", std::any(3)));
  EXPECT_NO_THROW(fsm.OnEvent("e", std::any(3), std::any()));
  // The one call that still throws: without a current state there is no name to return.
  EXPECT_THROW(fsm.GetCurrentState(), std::logic_error);
}

// Keeps the default object forms: they answer "" and change nothing.
class TextOnly : public Tarsk::SimpleState2 {
 public:
  TextOnly(std::string name, Trace& trace) : mName(std::move(name)), mTrace(trace) {}
  std::string GetName() override { return mName; }
  void Enter() override { mTrace.push_back(mName + ".Enter"); }
  void Exit() override { mTrace.push_back(mName + ".Exit"); }
  std::string Update(float) override { return ""; }

 private:
  std::string mName;
  Trace& mTrace;
};

TEST(SimpleFsm2Test, DefaultEventFormsKeepTheState) {
  Trace trace;
  Tarsk::SimpleFsm2 fsm;
  auto s = std::make_shared<TextOnly>("S", trace);
  fsm.AddState(s, true);
  fsm.OnEvent("e", "text");
  fsm.OnEvent("e", std::any(std::string("obj")));
  fsm.OnEvent("e", std::any(1), std::any(2));
  // TextOnly records just Enter and Exit, so an empty trace proves that no form caused a switch.
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(fsm.GetCurrentState(), "S");
}

TEST(SimpleFsm2Test, ObjectEventFormsReachTheState) {
  struct Objects : Scripted<Tarsk::SimpleState2> {
    using Scripted::Scripted;
    using Scripted::OnEvent;
    std::string OnEvent(const std::string& ev_name, const std::any& p) override {
      // any_cast throws unless the held type is exactly std::string, so the test wraps a
      // std::string and not a literal.
      return ev_name == "one" ? std::any_cast<std::string>(p) : "";
    }
    std::string OnEvent(const std::string&, const std::any& p1, const std::any& p2) override {
      // The sum shows that both objects arrive: 1 + 2 is 3, which leads back to "A".
      return std::any_cast<int>(p1) + std::any_cast<int>(p2) == 3 ? "A" : "";
    }
  };
  Trace trace;
  Tarsk::SimpleFsm2 fsm;
  fsm.AddState(std::make_shared<Objects>("A", trace), true);
  fsm.AddState(std::make_shared<Objects>("B", trace), false);
  fsm.OnEvent("one", std::any(std::string("B")));
  EXPECT_EQ(fsm.GetCurrentState(), "B");
  fsm.OnEvent("two", std::any(1), std::any(2));
  EXPECT_EQ(fsm.GetCurrentState(), "A");
  // It starts with A.Exit because the machine was never entered, and these overrides record no
  // event.
  EXPECT_EQ(trace, (Trace{"A.Exit", "B.Enter", "B.Exit", "A.Enter"}));
}

}  // namespace
