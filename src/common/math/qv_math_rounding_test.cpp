/*
 * Checks the three float-to-int32 roundings against a table of chosen edge values, then compares
 * RoundToInt with the C library's rounding over a dense grid of quarters. Both tests stream the
 * input into the failure message, so a failing value identifies itself.
 */
#include "common/math/qv_math_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace Tarsk::QvMath;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Row {
  float f;
  std::int32_t floor, ceil, round;
};

TEST(QvMathRoundingTest, Table) {
  // The neighbour of 0.5 toward zero. Adding 0.5 to it in float32 would round up to 1, so this row
  // depends on the sum being done in double.
  const float below_half = std::nextafter(0.5f, 0.0f);  // 0.49999997
  const Row rows[] = {
      {0.0f, 0, 0, 0},
      {-0.0f, 0, 0, 0},
      {0.5f, 0, 1, 0},
      {1.5f, 1, 2, 2},
      {2.5f, 2, 3, 2},
      {3.5f, 3, 4, 4},
      {-0.5f, -1, 0, 0},
      {-1.5f, -2, -1, -2},
      {-2.5f, -3, -2, -2},
      {-3.5f, -4, -3, -4},
      {below_half, 0, 1, 0},
      {-below_half, -1, 0, 0},
      {2.4f, 2, 3, 2},
      {2.6f, 2, 3, 3},
      {-2.6f, -3, -2, -3},
      {1e7f + 1.0f, 10000001, 10000001, 10000001},
      {16777216.0f, 16777216, 16777216, 16777216},
      {2147483520.0f, 2147483520, 2147483520, 2147483520},  // largest float below 2^31
      {2147483648.0f, kMax, kMax, kMax},                     // 2^31 saturates
      {-2147483648.0f, kMin, kMin, kMin},
      {3e9f, kMax, kMax, kMax},
      {-3e9f, kMin, kMin, kMin},
      {kInf, kMin, kMin, kMin},
      {-kInf, kMin, kMin, kMin},
      {kNaN, 0, 0, 0},
      {std::numeric_limits<float>::max(), kMax, kMax, kMax},
      {std::numeric_limits<float>::denorm_min(), 0, 1, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FloorToInt(r.f), r.floor) << r.f;
    EXPECT_EQ(CeilToInt(r.f), r.ceil) << r.f;
    EXPECT_EQ(RoundToInt(r.f), r.round) << r.f;
  }
}

TEST(QvMathRoundingTest, RoundToIntMatchesHalfToEvenOnEveryQuarter) {
  for (int q = -4000; q <= 4000; ++q) {
    const float f = static_cast<float>(q) / 4.0f;
    // nearbyint follows the current rounding mode, so it rounds half to even only under the
    // default mode. Quarters are exact in float32, which makes the ties real: q = 10 is 2.5 and
    // gives 2.
    EXPECT_EQ(RoundToInt(f), static_cast<std::int32_t>(std::nearbyint(static_cast<double>(f)))) << f;
  }
}

}  // namespace
