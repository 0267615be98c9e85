/*
 * Checks the seeded random source, screen and canvas settings, and the wall clock. The two random
 * tests record a run, seed again with the same number and compare draw by draw, so an extra draw
 * in only one of the runs would break the match. The clock test sets a fixed time, then calls the
 * fixture's TearDown and SetUp by hand to show that the setting does not outlive them.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/random.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"

namespace {

class EngineMiscTest : public Testing::EngineFixture {};

TEST_F(EngineMiscTest, TheSeededGeneratorRepeatsItsSequenceAndStaysInRange) {
  Engine::Random::InitState(42);
  std::vector<int> first;
  for (int i = 0; i < 100; ++i) first.push_back(Engine::Random::Range(-3, 4));
  Engine::Random::InitState(42);
  std::set<int> seen;
  for (int i = 0; i < 100; ++i) {
    int v = Engine::Random::Range(-3, 4);
    EXPECT_EQ(v, first[i]);
    seen.insert(v);
  }
  // The upper bound is exclusive for integers: 4 must not appear, while all seven values from -3
  // to 3 must turn up within the 100 draws.
  EXPECT_EQ(seen, (std::set<int>{-3, -2, -1, 0, 1, 2, 3}));
  EXPECT_EQ(Engine::Random::Range(5, 5), 5);
  // Reversed bounds give the lower argument back instead of failing.
  EXPECT_EQ(Engine::Random::Range(5, 1), 5);
  // The span of 2^32 - 1 does not fit an int, so the width must not be computed in one.
  int wide = Engine::Random::Range(INT32_MIN, INT32_MAX);
  EXPECT_LT(wide, INT32_MAX);
  float f = Engine::Random::Range(1.0f, 2.0f);
  EXPECT_GE(f, 1.0f);
  EXPECT_LE(f, 2.0f);
}

TEST_F(EngineMiscTest, PointsInsideTheUnitCircleRepeatForASeedAndFillTheDisc) {
  Engine::Random::InitState(7);
  std::vector<Engine::Vector2> first;
  for (int i = 0; i < 2000; ++i) first.push_back(Engine::Random::InsideUnitCircle());
  Engine::Random::InitState(7);
  int quadrant[4] = {}, outer_ring = 0;
  for (const auto& p : first) {
    EXPECT_EQ(Engine::Random::InsideUnitCircle(), p);
    const float r2 = p.x * p.x + p.y * p.y;
    ASSERT_LE(r2, 1.0f);
    // Zero counts as positive: (-0.5, 0.3) goes to slot 1 and (-0.5, -0.3) to slot 3.
    ++quadrant[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0)];
    outer_ring += r2 > 0.5f ? 1 : 0;  // half the area lies outside radius sqrt(0.5)
  }
  // Uniform over the area: each quadrant near a quarter, the outer ring near a half (wide bounds,
  // a fixed seed; a sampler on the rim or crowding the centre misses them).
  for (int q : quadrant) EXPECT_NEAR(q, 500, 100);
  EXPECT_NEAR(outer_ring, 1000, 120);
}

TEST_F(EngineMiscTest, ScreenCanvasGroupAndWallClock) {
  EXPECT_EQ(Engine::Screen::Width(), 1080);
  Engine::Screen::SetSize(1920, 1080);
  Engine::Screen::SetSafeArea({80, 0, 1760, 1080});
  EXPECT_EQ(Engine::Screen::SafeArea(), (Engine::Rect{80, 0, 1760, 1080}));
  EXPECT_THROW(Engine::Screen::SetSize(0, 10), std::invalid_argument);
  auto* group = Engine::GameObject::Create("View")->AddComponent<Engine::CanvasGroup>();
  group->SetAlpha(1.5f);
  EXPECT_EQ(group->Alpha(), 1.0f);
  auto before = Engine::Canvas::ForcedUpdates();
  Engine::Canvas::ForceUpdateCanvases();
  EXPECT_EQ(Engine::Canvas::ForcedUpdates(), before + 1);
  EXPECT_GT(Engine::Time::UnixMilliseconds(), 1'600'000'000'000);
}

TEST_F(EngineMiscTest, UnixMillisecondsCanBeSetUntilClearedOrReset) {
  // Needs more than 32 bits, so a truncated store would read back as 0x23456789.
  Engine::Time::SetUnixMilliseconds(0x1'2345'6789LL);
  Frames(3);
  EXPECT_EQ(Engine::Time::UnixMilliseconds(), 0x1'2345'6789LL);
  Engine::Time::ClearUnixMilliseconds();
  EXPECT_GT(Engine::Time::UnixMilliseconds(), 1'600'000'000'000);
  // A negative time is a real setting, not a mark for "not set".
  Engine::Time::SetUnixMilliseconds(-5);
  EXPECT_EQ(Engine::Time::UnixMilliseconds(), -5);
  TearDown();
  SetUp();
  EXPECT_GT(Engine::Time::UnixMilliseconds(), 1'600'000'000'000);
}

}  // namespace
