// The per-frame table's layout: frame, time, label and values aligned in columns.
#include "testing/frame_table.h"

#include <gtest/gtest.h>

#include "testing/engine_fixture.h"

namespace {

class FrameTableTest : public Testing::EngineFixture {};

TEST_F(FrameTableTest, AlignsFramesTimesLabelsAndShortestFloats) {
  Testing::FrameTable table("sprites", {"x", "scale"});
  Frame(0.25f);
  table.Add("s0", {1.5f, 0.65f});
  // A second row in the same frame, so both show frame 1 and time 0.2500. Its values -100 and
  // 0.33333334 are the widest cells and set the widths of x and scale.
  table.Add("s10", {-100, 1.0f / 3});
  EXPECT_EQ(table.Rows(), 2u);
  EXPECT_EQ(table.Text(),
            "sprites\n"
            "frame  time         x     scale\n"
            "1      0.2500  s0   1.5   0.65\n"
            "1      0.2500  s10  -100  0.33333334\n");
  Testing::FrameTable plain("plain", {"v"});
  // With no label the third column has width 0 and is left out, its header included.
  plain.Add({2});
  EXPECT_EQ(plain.Text(), "plain\nframe  time    v\n1      0.2500  2\n");
}

}  // namespace
