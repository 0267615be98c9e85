/*
 * Drives whole frames and reads the order of steps from a shared log of strings. Pollers and
 * queued tasks are lambdas that log or throw, and StepProbe does the same for the behaviour hooks.
 * The loop's state is process-wide, so the fixture takes out what a test added. The clock tests
 * use manual steps for exact sums and the real clock just for bounds.
 */
#include "engine/frame_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "platform/task/main_thread_queue.h"
#include "testing/engine_fixture.h"

namespace {

using ::testing::ElementsAre;

std::vector<std::string> g_steps;

class StepProbe : public Engine::Behaviour {
 protected:
  void Update() override {
    g_steps.push_back("Update");
    // Posted after this frame's drain, so it runs in the next frame.
    Platform::MainThreadQueue::Post([] { g_steps.push_back("queued by Update"); });
  }
  void LateUpdate() override { g_steps.push_back("LateUpdate"); }
  void OnDestroy() override { g_steps.push_back("OnDestroy"); }
};

class FrameLoopTest : public Testing::EngineFixture {
 protected:
  void TearDown() override {
    // A poller left behind would run in later tests, with references to locals that no longer
    // exist.
    for (auto id : pollers_) Engine::FrameLoop::RemoveIoPoller(id);
    EngineFixture::TearDown();
    g_steps.clear();
  }
  std::uint64_t AddPoller(Engine::FrameLoop::Hook fn) {
    pollers_.push_back(Engine::FrameLoop::AddIoPoller(std::move(fn)));
    return pollers_.back();
  }
  std::vector<std::uint64_t> pollers_;
};

TEST_F(FrameLoopTest, StepsRunInTheDocumentedOrder) {
  auto* go = Engine::GameObject::Create("Probe");
  go->AddComponent<StepProbe>();
  AddPoller([] {
    g_steps.push_back("poll 1");
    Platform::MainThreadQueue::Post([] { g_steps.push_back("queued by poll"); });
  });
  AddPoller([] { g_steps.push_back("poll 2"); });
  // Lasts 10 seconds, so it is still running in the second frame, the one that is checked.
  Engine::Tweens::To([](float) { g_steps.push_back("tween"); }, 0, 1, 10);
  Frame();
  // Drops the first frame's log but keeps the task its Update queued. That is why "queued by
  // Update" comes before "queued by poll" below.
  g_steps.clear();
  // Marked before the frame, yet the probe still gets Update and LateUpdate; OnDestroy comes last.
  Engine::Destroy(go);
  Frame();
  EXPECT_THAT(g_steps, ElementsAre("poll 1", "poll 2", "queued by Update", "queued by poll", "Update",
                                   "LateUpdate", "tween", "OnDestroy"));
}

TEST_F(FrameLoopTest, APollerRemovedDuringTheFrameIsNotCalled) {
  // Captured by reference, since the id is known only once the second poller is added. In the
  // second frame the removal meets an id that is already gone.
  std::uint64_t second = 0;
  AddPoller([&] {
    g_steps.push_back("first");
    Engine::FrameLoop::RemoveIoPoller(second);
  });
  second = AddPoller([] { g_steps.push_back("second"); });
  Frames(2);
  EXPECT_THAT(g_steps, ElementsAre("first", "first"));
}

// The failing task sits between two good ones, so "three" shows that the drain was called again in
// the same frame.
TEST_F(FrameLoopTest, AFailingQueuedItemIsLoggedAndTheRestStillRuns) {
  Engine::LogCapture capture;
  Platform::MainThreadQueue::Post([] { g_steps.push_back("one"); });
  Platform::MainThreadQueue::Post([] { throw std::runtime_error("continuation failed"); });
  Platform::MainThreadQueue::Post([] { g_steps.push_back("three"); });
  AddPoller([] { throw std::runtime_error("poll failed"); });
  Frame();
  EXPECT_THAT(g_steps, ElementsAre("one", "three"));
  EXPECT_TRUE(capture.Contains("continuation failed"));
  EXPECT_TRUE(capture.Contains("poll failed"));
  EXPECT_EQ(Platform::MainThreadQueue::Pending(), 0u);
}

TEST_F(FrameLoopTest, ARunFrameInsideAFrameIsRefused) {
  Engine::LogCapture capture;
  AddPoller([] {
    EXPECT_TRUE(Engine::FrameLoop::InFrame());
    // Throws std::logic_error inside the poller; the loop logs it and the outer frame goes on.
    Engine::FrameLoop::RunFrame(0.1f);
  });
  Frame();
  EXPECT_TRUE(capture.ContainsSubstring("inside a frame"));
  EXPECT_FALSE(Engine::FrameLoop::InFrame());
  // The nested call is refused before the clock advances, so it does not count as a frame.
  EXPECT_EQ(Engine::Time::FrameCount(), 1u);
  EXPECT_THROW(Engine::FrameLoop::RunFrame(-1), std::invalid_argument);
}

TEST_F(FrameLoopTest, TheManualClockFollowsTheTimeScale) {
  Frame(0.5f);
  EXPECT_FLOAT_EQ(Engine::Time::DeltaTime(), 0.5f);
  Engine::Time::SetTimeScale(0.5f);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(Engine::Time::DeltaTime(), 0.125f);
  EXPECT_FLOAT_EQ(Engine::Time::UnscaledDeltaTime(), 0.25f);
  // 0.5 at full speed plus 0.25 at half speed gives 0.625, while the unscaled sum is 0.75.
  EXPECT_DOUBLE_EQ(Engine::Time::ScaledTime(), 0.625);
  EXPECT_DOUBLE_EQ(Engine::Time::UnscaledTime(), 0.75);
  EXPECT_DOUBLE_EQ(Engine::Time::RealtimeSinceStartup(), 0.75);
  EXPECT_EQ(Engine::Time::FrameCount(), 2u);
  Engine::Time::SetTimeScale(0);
  Frame(1);
  // A scale of 0 freezes scaled time, but the unscaled clock still goes from 0.75 to 1.75.
  EXPECT_FLOAT_EQ(Engine::Time::DeltaTime(), 0);
  EXPECT_DOUBLE_EQ(Engine::Time::UnscaledTime(), 1.75);
  EXPECT_THROW(Engine::Time::SetTimeScale(-1), std::invalid_argument);
  EXPECT_THROW(Engine::Time::SetTimeScale(std::numeric_limits<float>::infinity()), std::invalid_argument);
}

TEST_F(FrameLoopTest, TheRealClockNeverStepsBackwardsOrTooFar) {
  Engine::FrameLoop::RunFrame();
  // The second call is the first with an earlier reading to measure from.
  Engine::FrameLoop::RunFrame();
  EXPECT_GE(Engine::Time::UnscaledDeltaTime(), 0.0f);
  EXPECT_LE(Engine::Time::UnscaledDeltaTime(), Engine::Time::MaximumDeltaTime);
  EXPECT_EQ(Engine::Time::FrameCount(), 2u);
}

}  // namespace
