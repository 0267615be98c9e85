/*
 * Tests the log hub on one thread and then under contention. Most cases attach a LogCapture or a
 * counting lambda, log through Debug and compare what arrived. The threaded cases run writers
 * against listeners being added and removed, to exercise the snapshot and the waiting in
 * RemoveListener.
 */
#include "engine/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>
#include <stdexcept>
#include <thread>

TEST(LogHubTest, ListenersReceiveTextStackAndKind) {
  Engine::LogCapture capture;
  Engine::Debug::Log("找不到Name=Foo的ComponentFactory！");
  Engine::Debug::LogWarning("warn，然后");
  Engine::Debug::LogError("err");
  Engine::Debug::LogAssertion("assert");
  Engine::Debug::LogException(std::runtime_error("boom"));
  auto e = capture.Entries();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].text, "找不到Name=Foo的ComponentFactory！");
  EXPECT_EQ(e[0].type, Engine::LogType::Log);
  EXPECT_EQ(e[1].type, Engine::LogType::Warning);
  EXPECT_EQ(e[2].type, Engine::LogType::Error);
  EXPECT_EQ(e[3].type, Engine::LogType::Assert);
  EXPECT_EQ(e[4].type, Engine::LogType::Exception);
  EXPECT_EQ(e[4].text, "boom");
  // The stack text carries the bare type name, without its namespace.
  EXPECT_EQ(e[4].stack_trace, "runtime_error");
}

TEST(LogHubTest, WarningContextReachesListenersAndCaptureUntilDestroyed) {
  struct Asset : Engine::Object {};
  auto asset = std::make_shared<Asset>();
  std::vector<const Engine::Object*> heard;
  int plain_calls = 0;
  // The explicit LogContextListener picks the four-argument overload.
  auto with_context = Engine::LogHub::AddListener(Engine::LogContextListener(
      [&](const std::string&, const std::string&, Engine::LogType, const Engine::Object* context) {
        heard.push_back(context);
      }));
  // A lambda callable with three arguments only fits LogListener, so this one goes through the
  // wrapping overload.
  auto plain = Engine::LogHub::AddListener([&](auto&, auto&, auto) { ++plain_calls; });
  Engine::LogCapture capture;
  Engine::Debug::LogWarning("about the asset", asset.get());
  Engine::Debug::LogWarning("about nothing", nullptr);
  Engine::Debug::LogWarning("plain");
  // Both lambdas refer to locals of this test, so they are removed before those go out of scope.
  Engine::LogHub::RemoveListener(with_context);
  Engine::LogHub::RemoveListener(plain);
  // One entry per line: the asset, then null for the explicit nullptr and null for the call that
  // names no context.
  EXPECT_EQ(heard, (std::vector<const Engine::Object*>{asset.get(), nullptr, nullptr}));
  EXPECT_EQ(plain_calls, 3);
  auto e = capture.Entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].type, Engine::LogType::Warning);
  EXPECT_EQ(e[0].context.Get(), asset.get());
  EXPECT_EQ(e[0].context_id, asset->InstanceId());
  EXPECT_EQ(e[1].context, nullptr);
  EXPECT_EQ(e[1].context_id, 0u);
  // The capture holds no object alive: a released context reads as absent, its id stays.
  const auto id = asset->InstanceId();
  // Drops the only owner. The entries are fetched again to show that a fresh copy of the record
  // also reads the context as absent.
  asset.reset();
  e = capture.Entries();
  EXPECT_EQ(e[0].context, nullptr);
  EXPECT_EQ(e[0].context_id, id);
}

TEST(LogHubTest, RemovedListenerHearsNothing) {
  int calls = 0;
  auto id = Engine::LogHub::AddListener([&](auto&, auto&, auto) { ++calls; });
  Engine::Debug::Log("one");
  Engine::LogHub::RemoveListener(id);
  Engine::Debug::Log("two");
  EXPECT_EQ(calls, 1);
}

TEST(LogHubTest, ListenerMayRemoveItselfWhileCalled) {
  std::uint64_t id = 0;
  int calls = 0;
  // id is captured by reference because it is assigned only after AddListener returns; the first
  // line is logged after that.
  id = Engine::LogHub::AddListener([&](auto&, auto&, auto) {
    ++calls;
    // Called from inside the listener's own call: waiting for that call here would hang the test.
    Engine::LogHub::RemoveListener(id);
  });
  Engine::Debug::Log("a");
  Engine::Debug::Log("b");
  EXPECT_EQ(calls, 1);
}

TEST(LogHubThreadTest, ManyThreadsLogWhileListenersComeAndGo) {
  Engine::LogCapture capture;
  std::atomic<bool> stop{false};
  // Replaces the listener list continuously while the writers emit from their snapshots.
  std::thread churn([&] {
    while (!stop) {
      auto id = Engine::LogHub::AddListener([](auto&, auto&, auto) {});
      Engine::LogHub::RemoveListener(id);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 500; ++i) Engine::Debug::LogWarning("w" + std::to_string(t));
    });
  // The writers finish before churn is told to stop, so the list keeps changing during all their
  // lines.
  for (auto& w : writers) w.join();
  stop = true;
  churn.join();
  // 4 writers times 500 lines: the capture stays registered throughout, so no line may be lost or
  // delivered twice.
  EXPECT_EQ(capture.Count(Engine::LogType::Warning), 2000u);
}

TEST(LogHubThreadTest, RemovedListenerIsNeverCalledAgain) {
  // Listeners that own state, freed right after their removal, while another thread logs.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) Engine::Debug::Log("tick");
  });
  for (int round = 0; round < 2000; ++round) {
    auto state = std::make_unique<std::vector<std::string>>();
    // The lambda holds a raw pointer, so a call arriving after the reset below would write to
    // freed memory.
    auto id = Engine::LogHub::AddListener([owned = state.get()](const std::string& text, auto&, auto) {
      owned->push_back(text);
    });
    Engine::LogHub::RemoveListener(id);
    // Frees the state at once, relying on RemoveListener having waited for a call in progress on
    // the writer thread.
    state.reset();
    Engine::LogCapture capture;  // its listener, too, goes away while the writer runs
  }
  stop = true;
  writer.join();
}
