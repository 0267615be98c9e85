#include "platform/behavior/behavior.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace Platform::Behavior {
namespace {

// A task scripted by one letter: 's'/'f' stop with success/failure inside the start hook, 'w' waits
// for the clock: it stops with success at its first clock step. Hooks write into a journal.
class Scripted : public Task {
 public:
  Scripted(Context& c, std::string name, char mode, std::string* journal)
      : Task(c, std::move(name)), mode_(mode), journal_(journal) {}
  ~Scripted() override {
    if (handle_) GetContext().GetClock().RemoveUpdateObserver(handle_);
  }

 protected:
  void StartHook() override {
    *journal_ += Name() + (IsActive() ? "+" : "?");
    if (mode_ == 's' || mode_ == 'f') return Stopped(mode_ == 's');
    handle_ = GetRoot().GetClock().AddUpdateObserver([this] {
      *journal_ += Name() + "~";
      Drop();
      Stopped(true);
    });
  }
  void StopHook() override {
    *journal_ += Name() + "-";
    Drop();
    Stopped(false);
  }

 private:
  void Drop() {
    GetContext().GetClock().RemoveUpdateObserver(handle_);
    handle_ = 0;
  }
  char mode_;
  std::string* journal_;
  Clock::Handle handle_ = 0;
};

struct Tree {
  Context context;
  std::string journal;
  std::shared_ptr<Root> root;
  std::string results;  // one letter per stop of the root: S or F

  template <class C>
  void Build(const std::string& modes) {
    std::vector<std::shared_ptr<Node>> kids;
    for (std::size_t i = 0; i < modes.size(); ++i)
      kids.push_back(std::make_shared<Scripted>(context, std::string(1, static_cast<char>('a' + i)), modes[i], &journal));
    root = std::make_shared<Root>(context, std::make_shared<C>(context, std::move(kids)));
    root->OnStopped = [this](bool ok) { results += ok ? 'S' : 'F'; };
  }
};

struct CompositeCase {
  bool sequence;
  const char* modes;
  int steps;
  const char* journal;
  const char* results;
};

TEST(BehaviorFacilityTest, CompositesFollowTheirTable) {
  const CompositeCase cases[] = {
      {true, "sss", 0, "a+b+c+", "S"},
      {true, "sfs", 0, "a+b+", "F"},
      {true, "", 0, "", "S"},
      {true, "wsw", 1, "a+a~b+c+", ""},
      {true, "wsw", 2, "a+a~b+c+c~", "S"},
      {false, "ffs", 0, "a+b+c+", "S"},
      {false, "fsf", 0, "a+b+", "S"},
      {false, "fff", 0, "a+b+c+", "F"},
      {false, "", 0, "", "F"},
      {false, "fwf", 3, "a+b+b~", "S"},
  };
  for (const CompositeCase& c : cases) {
    Tree t;
    if (c.sequence)
      t.Build<Sequence>(c.modes);
    else
      t.Build<Selector>(c.modes);
    t.root->Start();
    for (int i = 0; i < c.steps; ++i) t.context.GetClock().Update(0.1f);
    EXPECT_EQ(t.journal, c.journal) << c.sequence << " " << c.modes;
    EXPECT_EQ(t.results, c.results) << c.sequence << " " << c.modes;
    EXPECT_EQ(t.root->IsActive(), std::string(c.results).empty());
  }
}

TEST(BehaviorFacilityTest, StopReachesTheRunningTaskAndEndsWithFailure) {
  Tree t;
  t.Build<Sequence>("sw");
  t.root->Start();
  t.root->Stop();
  EXPECT_EQ(t.journal, "a+b+b-");
  EXPECT_EQ(t.results, "F");
  t.context.GetClock().Update(1);  // the stopped task's observer is gone
  EXPECT_EQ(t.journal, "a+b+b-");
  EXPECT_EQ(t.context.GetClock().ObserverCount(), 0u);
  // A stopped tree starts again from the first child.
  t.root->Start();
  t.context.GetClock().Update(1);
  EXPECT_EQ(t.journal, "a+b+b-a+b+b~");
  EXPECT_EQ(t.results, "FS");
}

TEST(BehaviorFacilityTest, StopFromAClockObserverInsideTheStep) {
  Tree t;
  Clock& clock = t.context.GetClock();
  // This observer comes before the task's: it stops the tree, so the task's observer, removed by
  // its stop hook, is not called in that step.
  clock.AddUpdateObserver([&] { t.root->Stop(); });
  t.Build<Sequence>("w");
  t.root->Start();
  clock.Update(0.5f);
  EXPECT_EQ(t.journal, "a+a-");
  EXPECT_EQ(t.results, "F");
}

class Twice : public Task {
 public:
  using Task::Task;
  void StartHook() override {
    Stopped(true);
    Stopped(false);
  }
  void StopHook() override { Stopped(false); }
};

TEST(BehaviorFacilityTest, StoppedReachesTheParentOnce) {
  Context c;
  auto root = std::make_shared<Root>(c, std::make_shared<Twice>(c, "twice"));
  std::string results;
  root->OnStopped = [&](bool ok) { results += ok ? 'S' : 'F'; };
  root->Start();
  root->Stop();  // already stopped: nothing
  EXPECT_EQ(results, "S");
}

TEST(BehaviorFacilityTest, LongChainOfTasksFinishingInTheirStartRunsInConstantStack) {
  for (bool sequence : {true, false}) {
    Tree t;
    std::string modes(200000, sequence ? 's' : 'f');
    std::vector<std::shared_ptr<Node>> kids;
    for (char m : modes) kids.push_back(std::make_shared<Scripted>(t.context, "", m, &t.journal));
    std::shared_ptr<Node> inner = sequence ? std::shared_ptr<Node>(std::make_shared<Sequence>(t.context, std::move(kids)))
                                           : std::make_shared<Selector>(t.context, std::move(kids));
    // Nested twice more so the finish travels up through composites that are walking themselves.
    auto mid = std::make_shared<Sequence>(t.context, std::vector<std::shared_ptr<Node>>{inner});
    auto root = std::make_shared<Root>(t.context, std::make_shared<Selector>(t.context, std::vector<std::shared_ptr<Node>>{mid}));
    bool done = false, result = false;
    root->OnStopped = [&](bool ok) { done = true, result = ok; };
    root->Start();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, sequence);
    EXPECT_EQ(t.journal.size(), 200000u);
  }
}

TEST(BehaviorFacilityTest, RootsBlackboardAndStructuralErrors) {
  Context c;
  auto leaf = std::make_shared<Scripted>(c, "x", 'w', nullptr);
  EXPECT_THROW(leaf->GetRoot(), std::logic_error);
  auto root = std::make_shared<Root>(c, leaf);
  EXPECT_EQ(&leaf->GetRoot(), root.get());
  EXPECT_EQ(&root->GetClock(), &c.GetClock());
  EXPECT_THROW(Root(c, leaf), std::logic_error);  // a second parent
  EXPECT_THROW(Root(c, nullptr), std::invalid_argument);
  Blackboard& bb = root->GetBlackboard();
  EXPECT_EQ(bb.Get("k"), nullptr);
  bb.Set("k", 1);
  bb.Set("k", 2);
  ASSERT_TRUE(bb.Has("k"));
  EXPECT_EQ(std::any_cast<int>(*bb.Get("k")), 2);
  bb.Unset("k");
  bb.Unset("k");
  EXPECT_FALSE(bb.Has("k"));
}

TEST(BehaviorFacilityTest, ClockObserversAddAndRemoveInsideAStep) {
  Clock clock;
  std::string log;
  Clock::Handle a = 0, b = 0, c = 0, d = 0;
  a = clock.AddUpdateObserver([&] {
    log += 'a';
    clock.RemoveUpdateObserver(c);  // a later one: not called in this step
    if (!d) d = clock.AddUpdateObserver([&] { log += 'd'; });  // from the next step on
  });
  b = clock.AddUpdateObserver([&] {
    log += 'b';
    EXPECT_TRUE(clock.RemoveUpdateObserver(b));  // itself
    EXPECT_FALSE(clock.RemoveUpdateObserver(b));
  });
  c = clock.AddUpdateObserver([&] { log += 'c'; });
  clock.Update(0.25f);
  log += '|';
  clock.Update(0.5f);
  EXPECT_EQ(log, "ab|ad");
  EXPECT_DOUBLE_EQ(clock.ElapsedTime(), 0.75);
  EXPECT_EQ(clock.ObserverCount(), 2u);
  // Added and removed again inside one step: never called.
  Clock::Handle e = 0;
  clock.RemoveUpdateObserver(a);
  clock.AddUpdateObserver([&] {
    if (!e) e = clock.AddUpdateObserver([&] { log += 'e'; }), clock.RemoveUpdateObserver(e);
  });
  log.clear();
  clock.Update(0);
  clock.Update(0);
  EXPECT_EQ(log, "dd");
  EXPECT_THROW(clock.AddUpdateObserver(nullptr), std::invalid_argument);
}

TEST(BehaviorFacilityTest, ClockObserverThatThrowsEndsTheStepOnly) {
  Clock clock;
  std::string log;
  int step = 0;
  clock.AddUpdateObserver([&] { log += 'a'; });
  Clock::Handle t = clock.AddUpdateObserver([&] {
    log += 't';
    if (++step == 1) throw std::runtime_error("observer");
  });
  clock.AddUpdateObserver([&] {
    log += 'c';
    clock.RemoveUpdateObserver(t);
  });
  EXPECT_THROW(clock.Update(1), std::runtime_error);
  log += '|';
  clock.Update(1);
  log += '|';
  clock.Update(1);
  EXPECT_EQ(log, "at|atc|ac");
  // Update from inside a step is refused; the outer step goes on.
  clock.AddUpdateObserver([&] { EXPECT_THROW(clock.Update(1), std::logic_error); });
  clock.Update(1);
  EXPECT_DOUBLE_EQ(clock.ElapsedTime(), 4.0);
}

// The clock beside a model that walks a copy of its list: observers remove themselves, remove
// others and add new ones by a fixed script; the calls of every step must agree.
TEST(BehaviorFacilityTest, ClockAgreesWithACopyingModelUnderChurn) {
  Clock clock;
  std::vector<int> calls, model_calls;
  std::map<int, Clock::Handle> handles;
  std::vector<int> model;  // live ids in order
  int next = 0, step = 0;
  auto script = [&](int k) { return (k * 7 + step * 3) % 13; };
  std::function<void(int)> add_real = [&](int k) {
    handles[k] = clock.AddUpdateObserver([&, k] {
      calls.push_back(k);
      int s = script(k);
      if (s == 0) clock.RemoveUpdateObserver(handles[k]);
      if (s == 1 && handles.count(k - 3)) clock.RemoveUpdateObserver(handles[k - 3]);
      if (s == 2 || s == 3) add_real(next++);
    });
  };
  for (int i = 0; i < 300; ++i) add_real(next++);
  int model_next = 300;
  for (int i = 0; i < 300; ++i) model.push_back(i);
  auto erase = [&](int k) { std::erase(model, k); };
  for (step = 0; step < 40; ++step) {
    calls.clear();
    model_calls.clear();
    clock.Update(0.01f);
    std::vector<int> snapshot = model;
    for (int k : snapshot) {
      if (std::find(model.begin(), model.end(), k) == model.end()) continue;
      model_calls.push_back(k);
      int s = script(k);
      if (s == 0) erase(k);
      if (s == 1) erase(k - 3);
      if (s == 2 || s == 3) model.push_back(model_next++);
    }
    ASSERT_EQ(calls, model_calls) << "step " << step;
    ASSERT_EQ(clock.ObserverCount(), model.size()) << "step " << step;
  }
}

}  // namespace
}  // namespace Platform::Behavior
