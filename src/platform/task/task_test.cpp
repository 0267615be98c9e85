/*
 * Pins down when coroutine tasks resume, how they fail and when their frames are freed. Small
 * coroutines such as AddOne and Catches await tasks that are finished already or are completed
 * later through a TaskCompletionSource. A later completion only posts the continuation to
 * MainThreadQueue, so the tests drain the queue before they look for its effects. Tracker counts
 * live coroutine frames, which shows when a suspended one is destroyed.
 */
#include "platform/task/task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/log.h"
#include "platform/task/main_thread_queue.h"

namespace {

using Platform::MainThreadQueue;
using Platform::Task;
using Platform::TaskCompletionSource;

class TaskTest : public ::testing::Test {
 protected:
  // The queue is reached through static calls and outlives each test, so a continuation left in it
  // could otherwise run during a later one.
  void TearDown() override { MainThreadQueue::Clear(); }
};

Task<int> Immediate(int v) { co_return v; }

Task<int> AddOne(Task<int> t, std::vector<std::string>* trace) {
  trace->push_back("before");
  int v = co_await t;
  trace->push_back("after");
  co_return v + 1;
}

TEST_F(TaskTest, AwaitingAFinishedTaskContinuesAtOnce) {
  std::vector<std::string> trace;
  auto t = AddOne(Immediate(41), &trace);
  EXPECT_TRUE(t.IsCompleted());
  EXPECT_EQ(t.Result(), 42);
  EXPECT_EQ(trace, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(MainThreadQueue::Pending(), 0u);
}

TEST_F(TaskTest, LaterCompletionResumesOnlyWhenTheQueueIsDrained) {
  std::vector<std::string> trace;
  TaskCompletionSource<int> tcs;
  auto t = AddOne(tcs.GetTask(), &trace);
  EXPECT_FALSE(t.IsCompleted());
  tcs.SetResult(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"before"}));  // not resumed inside SetResult
  EXPECT_FALSE(t.IsCompleted());
  MainThreadQueue::Drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(t.Result(), 2);
}


Task<std::string> Throws() {
  throw std::runtime_error("bad");
  // Never reached, but without it the function is no coroutine, and the exception would leave the
  // call itself instead of being stored in the returned task.
  co_return "";
}

Task<std::string> Catches(Task<std::string> t) {
  try {
    co_return co_await t;
  } catch (const std::exception& e) {
    co_return std::string("caught ") + e.what();
  }
}

TEST_F(TaskTest, ExceptionsReachTheAwaiter) {
  auto t = Catches(Throws());
  ASSERT_TRUE(t.IsCompleted());
  EXPECT_EQ(t.Result(), "caught bad");

  TaskCompletionSource<std::string> tcs;
  auto later = Catches(tcs.GetTask());
  tcs.SetException(std::make_exception_ptr(Platform::TimeoutError()));
  MainThreadQueue::Drain();
  EXPECT_EQ(later.Result(), "caught Timeout");

  auto faulted = Throws();
  EXPECT_TRUE(faulted.IsFaulted());
  EXPECT_THROW(faulted.Result(), std::runtime_error);
}

TEST_F(TaskTest, ResultOfAPendingTaskIsAnError) {
  TaskCompletionSource<int> tcs;
  EXPECT_THROW(tcs.GetTask().Result(), std::logic_error);
  tcs.SetResult(3);
  // A source takes one outcome: a second SetResult throws, TrySetResult only returns false, and
  // the first value, 3, stays.
  EXPECT_THROW(tcs.SetResult(4), std::logic_error);
  EXPECT_FALSE(tcs.TrySetResult(4));
  EXPECT_EQ(tcs.GetTask().Result(), 3);
}

// Lives as a local in a coroutine frame, so the count falls whether the coroutine runs to its end
// or is destroyed while suspended.
struct Tracker {
  int* alive;
  explicit Tracker(int* a) : alive(a) { ++*alive; }
  ~Tracker() { --*alive; }
};

Task<int> WaitsForever(Task<int> t, int* alive) {
  Tracker tr(alive);
  co_return co_await t;
}

Task<int> WaitsOnWaiter(Task<int> t, int* alive) {
  Tracker tr(alive);
  co_return co_await WaitsForever(t, alive) + 1;
}

TEST_F(TaskTest, DroppingAPendingTaskFreesTheWaitingFrames) {
  int alive = 0;
  {
    TaskCompletionSource<int> tcs;
    auto outer = WaitsOnWaiter(tcs.GetTask(), &alive);
    // Both coroutines start at the call and run up to their first unfinished await, so each has
    // built its Tracker by now.
    EXPECT_EQ(alive, 2);
    EXPECT_FALSE(outer.IsCompleted());
  }  // the producer is gone: both frames are destroyed, LeakSanitizer sees nothing
  EXPECT_EQ(alive, 0);
}

TEST_F(TaskTest, ClearingTheQueueFreesPostedContinuations) {
  int alive = 0;
  TaskCompletionSource<int> tcs;
  auto t = WaitsForever(tcs.GetTask(), &alive);
  tcs.SetResult(5);
  // The frame now waits in the queue, not yet resumed; Clear must destroy it rather than just
  // forget it.
  EXPECT_EQ(alive, 1);
  MainThreadQueue::Clear();
  EXPECT_EQ(alive, 0);
}

TEST_F(TaskTest, SpawnLogsAnEscapingExceptionAtErrorLevel) {
  Engine::LogCapture capture;
  TaskCompletionSource<std::string> tcs;
  Platform::Spawn(Catches(tcs.GetTask()));  // handled inside: nothing logged
  // Nobody awaits this task, so Spawn is the last place where its exception can surface; "bad"
  // must be logged exactly once.
  Platform::Spawn(Throws());
  MainThreadQueue::Drain();
  tcs.SetResult("x");
  MainThreadQueue::Drain();
  EXPECT_EQ(capture.Texts(Engine::LogType::Error), std::vector<std::string>{"bad"});
}

TEST_F(TaskTest, VoidTasksAndCallbacks) {
  TaskCompletionSource<> tcs;
  int calls = 0;
  auto t = tcs.GetTask();
  t.OnCompleted([&] { ++calls; });
  tcs.SetResult();
  // Plain callbacks follow the rule for awaiting coroutines: SetResult posts them, and the drain
  // runs them.
  EXPECT_EQ(calls, 0);
  MainThreadQueue::Drain();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Task<>::CompletedTask().IsCompletedSuccessfully());
  EXPECT_EQ(Task<int>::FromResult(7).Result(), 7);
}

Task<int> AwaitEmpty() {
  Task<int> empty;
  co_return co_await empty;
}

TEST_F(TaskTest, AwaitingAnEmptyTaskFailsTheAwaitingTask) {
  Task<int> t = AwaitEmpty();
  // The error is raised at the co_await inside AwaitEmpty, so it lands in the task that AwaitEmpty
  // returned and not in the caller.
  ASSERT_TRUE(t.IsFaulted());
  EXPECT_THROW(t.Result(), std::logic_error);
}

// The ownership rule of the header: the producer lives with whoever completes it, the coroutine
// holds only the Task. Whether the reply comes or its owner goes away, the frame is freed.
struct Replier {
  TaskCompletionSource<int> pending;
  Task<int> Ask() const { return pending.GetTask(); }
};

Task<int> AskAndAdd(const Replier& replier, int* alive) {
  Tracker tr(alive);
  co_return co_await replier.Ask() + 1;
}

TEST_F(TaskTest, ProducersHeldByTheCompleterNeverKeepTheWaitingFrameAlive) {
  int alive = 0;
  auto answered = std::make_unique<Replier>();
  auto gone = std::make_unique<Replier>();
  {
    Task<int> a = AskAndAdd(*answered, &alive);
    Task<int> b = AskAndAdd(*gone, &alive);
    EXPECT_EQ(alive, 2);
    answered->pending.SetResult(41);
    MainThreadQueue::Drain();
    EXPECT_EQ(a.Result(), 42);
  }  // both tasks dropped, one frame still waiting
  // Dropping b does not destroy its suspended frame, because the producer in gone can still
  // complete it. The frame of a has finished, so one of the two is left.
  EXPECT_EQ(alive, 1);
  gone.reset();  // its owner goes: the waiting frame is destroyed, LeakSanitizer sees nothing
  EXPECT_EQ(alive, 0);
}

}  // namespace
