/*
 * Steps frames by hand and checks when a coroutine awaiting a tween continues and with what
 * outcome. NewTween supplies a tween that writes value_ and notes its completion, Await writes to
 * a log on either side of the co_await, and the order of the entries is what the tests compare.
 * Frame both advances the tween and drains the main-thread queue, so a test counts frames to tell
 * when a posted cancel action runs from when the resumption runs.
 */
#include "ui/tween_awaiter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/task/main_thread_queue.h"
#include "platform/task/task.h"
#include "testing/engine_fixture.h"

namespace Tarsk {
namespace {

class TweenAwaiterTest : public Testing::EngineFixture {
 protected:
  // A one-second linear tween of value_ from 0 to 10, its completion noted in log_.
  Engine::TweenPtr NewTween() {
    auto t = Engine::Tweens::To([this](float v) { value_ = v; }, 0, 10, 1.0f);
    // The entry comes from the tween itself, so its presence in a log tells a completed tween from
    // one that was only killed.
    t->SetEase(Engine::Ease::Linear).OnComplete([this] { log_.push_back("complete"); });
    return t;
  }
  // Starts outside the 0 to 10 range, so a setter that never ran can be told from one that wrote
  // 0.
  float value_ = -1;
  std::vector<std::string> log_;
};

// The awaiter is taken by value and so lives in the coroutine frame across the suspension; log is
// only pointed to and must outlive the task. The body runs at once up to the co_await, which lets
// tests expect "await" right after the call.
Platform::Task<void> Await(TweenAwaiter awaiter, std::vector<std::string>* log) {
  log->push_back("await");
  try {
    co_await awaiter;
    log->push_back("resumed");
  } catch (const Platform::OperationCanceledError&) {
    // The error ends here, so a cancelled await still finishes as a successful task.
    log->push_back("cancelled");
  }
}

using Log = std::vector<std::string>;

TEST_F(TweenAwaiterTest, ResumesOnTheFrameAfterTheTweenEnds) {
  auto tween = NewTween();
  Frame(0.1f);  // started
  auto task = Await(TweenAwaiterHelper::ToAwaiter(tween, {}, TweenCancelBehaviour::Kill), &log_);
  // 0.1 + 0.5 seconds are short of the tween's one second, so nothing but "await" may be logged
  // yet.
  Frame(0.5f);
  EXPECT_EQ(log_, (Log{"await"}));
  Frame(0.5f);  // the tween step completes and kills it; the resumption is queued
  EXPECT_FLOAT_EQ(value_, 10);
  EXPECT_EQ(log_, (Log{"await", "complete"}));
  EXPECT_FALSE(task.IsCompleted());
  Frame(0.1f);
  EXPECT_EQ(log_, (Log{"await", "complete", "resumed"}));
  EXPECT_TRUE(task.IsCompletedSuccessfully());
}

TEST_F(TweenAwaiterTest, NotPlayingCountsAsCompleted) {
  auto paused = NewTween();
  paused->Pause();
  auto done = NewTween();
  done->Kill();
  // No frame is stepped in this loop: await_ready returns true, so the coroutine runs to its end
  // inside the call.
  for (const Engine::TweenPtr& t : {paused, done, Engine::TweenPtr{}}) {
    Log log;
    auto task = Await(TweenAwaiterHelper::ToAwaiter(t, {}, TweenCancelBehaviour::Kill), &log);
    EXPECT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_EQ(log, (Log{"await", "resumed"}));
  }
}

TEST_F(TweenAwaiterTest, CancelBehaviours) {
  struct Case {
    TweenCancelBehaviour behaviour;
    float value;  // after the cancel has been applied
    Log log;
  };
  const Case cases[] = {
      {TweenCancelBehaviour::Kill, 2.5f, {"await", "cancelled"}},
      {TweenCancelBehaviour::KillWithCompleteCallback, 10, {"await", "complete", "cancelled"}},
      {TweenCancelBehaviour::Complete, 10, {"await", "complete", "cancelled"}},
  };
  for (const Case& c : cases) {
    log_.clear();
    Platform::CancellationTokenSource cts;
    auto tween = NewTween();
    Frame(0);
    auto task = Await(TweenAwaiterHelper::ToAwaiter(tween, cts.Token(), c.behaviour), &log_);
    // A quarter of the way along a linear 0 to 10 gives 2.5, the value Kill has to leave behind.
    Frame(0.25f);
    cts.Cancel();  // applied by the next drain; the resumption one drain later
    EXPECT_EQ(log_, (Log{"await"}));
    // A frame of zero length drains the queue without moving the tween, so a change of value_
    // comes from the cancel action alone.
    Frame(0);
    EXPECT_FLOAT_EQ(value_, c.value) << static_cast<int>(c.behaviour);
    EXPECT_FALSE(tween->IsActive());
    Frame(0);
    EXPECT_EQ(log_, c.log) << static_cast<int>(c.behaviour);
    EXPECT_TRUE(task.IsCompletedSuccessfully());
  }
}

TEST_F(TweenAwaiterTest, AlreadyCancelledTokenDoesNotResumeInsideTheSuspension) {
  Platform::CancellationTokenSource cts;
  cts.Cancel();
  auto tween = NewTween();
  Frame(0);
  auto task = Await(TweenAwaiterHelper::ToAwaiter(tween, cts.Token(), TweenCancelBehaviour::Complete), &log_);
  EXPECT_EQ(log_, (Log{"await"}));
  EXPECT_FALSE(task.IsCompleted());
  // One drain applies Complete and the next resumes the coroutine; with no time passing, the tween
  // cannot have ended by itself.
  Frames(2, 0);
  EXPECT_EQ(log_, (Log{"await", "complete", "cancelled"}));
}

TEST_F(TweenAwaiterTest, OutOfRangeBehaviourFailsWhenCancelled) {
  Platform::CancellationTokenSource cts;
  auto tween = NewTween();
  Frame(0);
  auto task = Await(TweenAwaiterHelper::ToAwaiter(tween, cts.Token(), static_cast<TweenCancelBehaviour>(7)), &log_);
  cts.Cancel();
  // 7 matches no case in ApplyCancel, which throws before it touches the tween. Draining directly
  // lets the test catch the error where it surfaces.
  EXPECT_THROW(Platform::MainThreadQueue::Drain(), std::out_of_range);
  EXPECT_TRUE(tween->IsPlaying());
  // await_resume looks at the token and not at why the tween was killed, hence "cancelled" after a
  // natural end.
  Frames(3, 0.5f);  // the tween ends by itself; the await then reports the cancellation
  EXPECT_EQ(log_, (Log{"await", "complete", "cancelled"}));
}

TEST_F(TweenAwaiterTest, OnlyTheLastAwaiterOfATweenResumes) {
  auto tween = NewTween();
  Frame(0);
  Log first, second;
  auto a = Await(TweenAwaiterHelper::ToAwaiter(tween, {}, TweenCancelBehaviour::Kill), &first);
  auto b = Await(TweenAwaiterHelper::ToAwaiter(tween, {}, TweenCancelBehaviour::Kill), &second);
  Frames(3, 0.5f);
  EXPECT_EQ(first, (Log{"await"}));  // its kill callback was replaced: the frame is dropped, not leaked
  EXPECT_FALSE(a.IsCompleted());
  EXPECT_EQ(second, (Log{"await", "resumed"}));
}

TEST_F(TweenAwaiterTest, OnCompletedRunsTheContinuationFromTheKillCallback) {
  Platform::CancellationTokenSource cts;
  auto tween = NewTween();
  Frame(0);
  auto awaiter = TweenAwaiterHelper::ToAwaiter(tween, cts.Token(), TweenCancelBehaviour::Kill);
  EXPECT_FALSE(awaiter.GetAwaiter().IsCompleted());
  // Installed only to be replaced; its entry must not show up in the log.
  tween->OnKill([this] { log_.push_back("old kill callback"); });
  awaiter.UnsafeOnCompleted([this] { log_.push_back("continuation"); });
  awaiter.GetResult();
  cts.Cancel();
  // One drain is enough here: the continuation runs directly in the kill callback, without the
  // second post that await_suspend adds.
  Frame(0);
  EXPECT_EQ(log_, (Log{"continuation"}));
  EXPECT_THROW(awaiter.GetResult(), Platform::OperationCanceledError);
}

}  // namespace
}  // namespace Tarsk

namespace Tarsk {
namespace {

// The token is cancelled on another thread; the tween is only touched by the main-thread drain.
class TweenAwaiterThreadTest : public TweenAwaiterTest {};

TEST_F(TweenAwaiterThreadTest, CancelFromAnotherThread) {
  Platform::CancellationTokenSource cts;
  auto tween = NewTween();
  Frame(0);
  auto task = Await(TweenAwaiterHelper::ToAwaiter(tween, cts.Token(), TweenCancelBehaviour::Complete), &log_);
  std::thread canceller([&cts] { cts.Cancel(); });
  canceller.join();
  // Cancel has returned on the other thread, yet the tween still plays, because the action is only
  // queued until this thread drains it.
  EXPECT_TRUE(tween->IsPlaying());
  Frames(2, 0);
  EXPECT_EQ(log_, (Log{"await", "complete", "cancelled"}));
}

}  // namespace
}  // namespace Tarsk
