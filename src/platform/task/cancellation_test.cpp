/*
 * Exercises cancellation from the caller's side, first on one thread and then with a competing
 * one. The single-threaded tests append to a log or set a flag inside callbacks and compare the
 * result with the expected calls. They cover disposal, exceptions, moved registrations and linked
 * sources. The threaded test can only check bounds, since the interleaving differs from run to
 * run.
 */
#include "platform/task/cancellation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::CancellationRegistration;
using Platform::CancellationToken;
using Platform::CancellationTokenSource;
using Platform::OperationCanceledError;
using ::testing::ElementsAre;

// Uses an inner scope so that the token outlives its source and can be queried afterwards.
TEST(CancellationTest, CancelRunsCallbacksOnceInOrderAndTokensKeepTheFlag) {
  std::vector<std::string> log;
  CancellationToken token;
  {
    CancellationTokenSource cts;
    token = cts.Token();
    EXPECT_TRUE(token.CanBeCanceled());
    EXPECT_FALSE(token.IsCancellationRequested());
    EXPECT_NO_THROW(token.ThrowIfCancellationRequested());
    auto r1 = token.Register([&] { log.push_back("a"); });
    auto r2 = token.Register([&] { log.push_back("b"); });
    auto r3 = token.Register([&] { log.push_back("c"); });
    // Disposed before Cancel, so "b" must be missing from the log.
    r2.Dispose();
    cts.Cancel();
    cts.Cancel();  // once only
    EXPECT_THAT(log, ElementsAre("a", "c"));
    auto late = token.Register([&] { log.push_back("late"); });  // already cancelled: at once
    EXPECT_THAT(log, ElementsAre("a", "c", "late"));
  }
  EXPECT_TRUE(token.IsCancellationRequested());  // the source is gone, the flag stays
  EXPECT_THROW(token.ThrowIfCancellationRequested(), OperationCanceledError);
  try {
    token.ThrowIfCancellationRequested();
  } catch (const OperationCanceledError& e) {
    EXPECT_STREQ(e.what(), "The operation was canceled.");
  }
  EXPECT_FALSE(CancellationToken::None().CanBeCanceled());
  auto none = CancellationToken::None().Register([&] { log.push_back("never"); });
  // The three entries are "a", "c" and "late"; a default token discards its callback without
  // running it.
  EXPECT_EQ(log.size(), 3u);
}

TEST(CancellationTest, CallbacksMayDisposeRegistrationsAndThrowingOnesDoNotStopTheRest) {
  CancellationTokenSource cts;
  std::vector<std::string> log;
  // Declared ahead of the callbacks because the first one captures both by reference and disposes
  // them while Cancel is running.
  CancellationRegistration first, second;
  first = cts.Token().Register([&] {
    log.push_back("first");
    second.Dispose();  // another's, before it runs
    first.Dispose();   // its own, while running
  });
  second = cts.Token().Register([&] { log.push_back("second"); });
  auto thrower = cts.Token().Register([&] { throw std::runtime_error("boom"); });
  auto last = cts.Token().Register([&] { log.push_back("last"); });
  // The exception surfaces only after the loop has ended, which is why "last" is in the log
  // although it was registered after the throwing callback.
  EXPECT_THROW(cts.Cancel(), std::runtime_error);
  EXPECT_THAT(log, ElementsAre("first", "last"));
  // A registration that outlives nothing: moved, destroyed, unregistered.
  CancellationTokenSource other;
  bool ran = false;
  {
    auto r = other.Token().Register([&] { ran = true; });
    // The move hands over the duty to unregister, so the callback goes when this scope ends,
    // before other is cancelled.
    CancellationRegistration moved = std::move(r);
  }
  other.Cancel();
  EXPECT_FALSE(ran);
}

TEST(CancellationTest, LinkedSourcesFollowAnyParent) {
  CancellationTokenSource a, b;
  auto linked = CancellationTokenSource::CreateLinkedTokenSource({a.Token(), CancellationToken::None(), b.Token()});
  EXPECT_FALSE(linked->IsCancellationRequested());
  b.Cancel();
  EXPECT_TRUE(linked->IsCancellationRequested());
  // Cancellation travels from parent to linked source only; cancelling b leaves its sibling a
  // untouched.
  EXPECT_FALSE(a.IsCancellationRequested());
  auto already = CancellationTokenSource::CreateLinkedTokenSource({b.Token()});
  EXPECT_TRUE(already->IsCancellationRequested());
  // A linked source destroyed first leaves its parents safe to cancel.
  CancellationTokenSource c;
  { auto gone = CancellationTokenSource::CreateLinkedTokenSource({c.Token()}); }
  c.Cancel();
}

TEST(CancellationThreadTest, CancelFromAnotherThreadWhileRegistrationsComeAndGo) {
  for (int round = 0; round < 50; ++round) {
    CancellationTokenSource cts;
    std::atomic<int> calls{0};
    std::thread canceller([&] { cts.Cancel(); });
    for (int i = 0; i < 20; ++i) {
      auto r = cts.Token().Register([&] { calls.fetch_add(1); });
      // Odd rounds dispose explicitly and even ones through the destructor, so both paths race
      // with Cancel.
      if (i % 2) r.Dispose();
    }
    canceller.join();
    EXPECT_TRUE(cts.IsCancellationRequested());
    // Each of the 20 registrations runs its callback at most once, and those disposed before
    // Cancel gets to them add nothing, so only an upper bound holds.
    EXPECT_LE(calls.load(), 20);
  }
}

}  // namespace
