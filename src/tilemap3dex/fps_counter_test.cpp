/*
 * Steps the engine through frames of chosen length and checks the counter's rate, its text and the
 * two labels it draws. The steps share one counter, so each relies on the window before it having
 * closed.
 */
#include "tilemap3dex/fps_counter.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/game_object.h"
#include "engine/imgui.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "testing/engine_fixture.h"

namespace Tarsk::Tilemap3D {
namespace {

class FPSCounterTest : public Testing::EngineFixture {};

TEST_F(FPSCounterTest, RateIsTruncatedToTwoDecimalsOncePerIntervalAndDrawnTopRight) {
  auto* fps = Engine::GameObject::Create("Fps")->AddComponent<FPSCounter>();
  Frame(0.7f);
  EXPECT_EQ(fps->currentFrameRate, 0.0f);
  Frame(0.7f);  // 2 frames in 1.4 s: 1.428... shows 1.42, not 1.43
  EXPECT_FLOAT_EQ(fps->currentFrameRate, 1.42f);
  EXPECT_EQ(fps->CurrentFrameRateString(), "1.42");
  Frame(1.5f);  // the counters restarted: 1 frame in 1.5 s gives 0.66
  EXPECT_EQ(fps->CurrentFrameRateString(), "0.66");
  Engine::Time::SetTimeScale(0.5f);
  fps->checkInterval = 2;
  // At scale 0.5 each frame adds 0.5 s, so the window closes on the fourth frame: 4 / 2 = 2.
  Frames(4, 1.0f);  // scaled time: 4 frames in 2 s
  EXPECT_EQ(fps->CurrentFrameRateString(), "2");

  Engine::Screen::SetSize(1920, 1080);
  // Adds 0.05 s, far below the interval of 2, so the text stays "2".
  Frame(0.1f);
  using L = Engine::Gui::LabelCall;
  EXPECT_EQ(Engine::Gui::Labels(), (std::vector<L>{{{1842, 2, 80, 30}, "2", {0, 0, 0, 1}, 20},
                                                   {{1840, 0, 80, 30}, "2", {1, 1, 1, 1}, 20}}));
}

}  // namespace
}  // namespace Tarsk::Tilemap3D
