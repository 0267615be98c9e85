/*
 * Checks the sprite-sheet animation by stepping frames of 0.05 s and reading back which cell the
 * uv rectangle shows. Cells turns the rectangles into text, so a whole run compares as a list; one
 * test follows timing and restarts, the other odd counts and time spans.
 */
#include "ui/gui_ext/gui_raw_image_ani.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"

namespace Tarsk {
namespace {

using Engine::GameObject;

class GuiRawImageAniTest : public Testing::EngineFixture {
 protected:
  // "x,y wxh" of the uv rectangle in cells, after each of `frames` frames of 0.05 s.
  static std::vector<std::string> Cells(const Engine::RawImage* img, int frames) {
    std::vector<std::string> out;
    for (int i = 0; i < frames; ++i) {
      Frame(0.05f);
      const Engine::Rect r = img->UvRect();
      // The offset divided by the cell size gives the cell index; 0.5 is added before the cut to
      // int so that a quotient just under a whole number is not read as the cell before.
      out.push_back(std::to_string(int(r.x / r.width + 0.5f)) + "," + std::to_string(int(r.y / r.height + 0.5f)) +
                    " " + std::to_string(r.width) + "x" + std::to_string(r.height));
    }
    return out;
  }
};

TEST_F(GuiRawImageAniTest, CellsRunRowByRowAndReEnablingRestartsOneRun) {
  auto* go = GameObject::Create("Fx", nullptr, GameObject::TransformKind::Rect);
  auto* img = go->AddComponent<Engine::RawImage>();
  auto* ani = go->AddComponent<GuiRawImageAni>();
  ani->XCount = 4;
  ani->YCount = 2;
  ani->TimeSpan = 0.1f;
  // The run began before the start, so it waits a frame; then every cell stays two frames.
  EXPECT_EQ(img->UvRect(), (Engine::Rect{0, 0, 1, 1}));
  const std::string q = " 0.250000x0.500000";
  std::vector<std::string> want;
  // Eight cells of a 4 x 2 sheet and the wrap back to (0, 0), two frames each at 0.1 s per cell:
  // 18 frames.
  for (const char* cell : {"0,0", "1,0", "2,0", "3,0", "0,1", "1,1", "2,1", "3,1", "0,0"}) {
    want.push_back(cell + q);
    want.push_back(cell + q);
  }
  EXPECT_EQ(Cells(img, 18), want);
  EXPECT_FLOAT_EQ(ani->OffsetX, 0.25f);
  EXPECT_FLOAT_EQ(ani->OffsetY, 0.5f);

  Cells(img, 5);  // somewhere in the middle of (2,0)
  ani->SetEnabled(false);
  EXPECT_EQ(ani->RunningRoutines(), 0u);
  Frames(3, 0.05f);
  ani->SetEnabled(true);
  EXPECT_EQ(img->UvRect(), (Engine::Rect{0, 0, 0.25f, 0.5f}));  // shown at once: the start is past
  EXPECT_EQ(ani->RunningRoutines(), 1u);
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(ani->RunningRoutines(), 1u);
  // Enabling showed (0, 0) before these frames began, so it is recorded only once: at 0.05 s it
  // still stands, at 0.10 s the run moves on to (1, 0).
  EXPECT_EQ(Cells(img, 4), (std::vector<std::string>{"0,0" + q, "1,0" + q, "1,0" + q, "2,0" + q}));
}

TEST_F(GuiRawImageAniTest, CountsBelowOneCountAsOne) {
  struct Case {
    int x, y;
    float time_span;
    std::vector<std::string> want;
  };
  // With XCount at -3 the single column ends a row at each step, so the third frame is in row 1. A
  // TimeSpan of -1 or NaN moves on one cell per frame.
  const Case cases[] = {
      {0, 0, 0.1f, {"0,0 1.000000x1.000000", "0,0 1.000000x1.000000", "0,0 1.000000x1.000000"}},
      {-3, 2, 0.1f, {"0,0 1.000000x0.500000", "0,0 1.000000x0.500000", "0,1 1.000000x0.500000"}},
      {2, 1, -1.0f, {"0,0 0.500000x1.000000", "1,0 0.500000x1.000000", "0,0 0.500000x1.000000"}},
      {2, 1, NAN, {"0,0 0.500000x1.000000", "1,0 0.500000x1.000000", "0,0 0.500000x1.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
    auto* go = GameObject::Create("Fx", nullptr, GameObject::TransformKind::Rect);
    auto* img = go->AddComponent<Engine::RawImage>();
    auto* ani = go->AddComponent<GuiRawImageAni>();
    ani->XCount = c.x;
    ani->YCount = c.y;
    ani->TimeSpan = c.time_span;
    EXPECT_EQ(Cells(img, 3), c.want);
    Engine::DestroyImmediate(go);
  }
}

}  // namespace
}  // namespace Tarsk
