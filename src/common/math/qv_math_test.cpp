// The float kit against an independent float32 reference (python3 with numpy float32, one process
// per suite, bit patterns compared), plus its edge cases and mended faults.
#include "common/math/qv_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/math/qv_angle.h"
#include "common/math/qv_angle_cursor.h"
#include "common/math/qv_bounding_box.h"
#include "common/math/qv_vector2.h"
#include "common/math/qv_vector3.h"
#include "testing/bit_oracle.h"

namespace {

using namespace Tarsk;
namespace M = Tarsk::QvMath;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kMaxF = std::numeric_limits<float>::max();
const float kDen = std::numeric_limits<float>::denorm_min();

// One reference run per suite.
class Oracle : public Testing::BitOracle {
 public:
  Oracle() : BitOracle(TARSK_SOURCE_DIR "/src/common/math/qv_math_oracle.py") {}
};

// Built once on the first call and shared by reference afterwards. The list mixes both zeros, ties
// of both signs, values past the int32 range, the smallest denormal, both infinities and NaN.
// 8388607.5 is the largest float32 that still has a fraction, since from 2^23 on neighbouring
// floats are at least 1 apart.
const std::vector<float>& Inputs() {
  static const std::vector<float> v = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f, 2.5f, -2.5f,
                                       -0.7f, -1.0005f, 2.0005f, 0.3f, 3.0f, 7.0f, 10.0f, -10.0f, 100.25f,
                                       1e-7f, 1e7f, 3e9f, -3e9f, 1e30f, kDen, M::PI, -M::PI, M::PI_X3,
                                       std::nextafter(M::PI, 0.0f), kInf, -kInf, kNaN, kMaxF,
                                       std::nextafter(0.5f, 0.0f), 0.999f, -0.999f, 8388607.5f};
  return v;
}

// A single oracle takes the results for the whole input list, and Check comes last, once the loop
// has handed everything over. A new unary operation needs one more Add here under the name the
// reference uses for it.
TEST(QvMathTest, UnaryOperationsMatchTheReference) {
  Oracle o;
  for (float f : Inputs()) {
    o.Add("sin", {f}, M::Sin(f));
    o.Add("cos", {f}, M::Cos(f));
    o.Add("tan", {f}, M::Tan(f));
    o.Add("asin", {f}, M::Asin(f));
    o.Add("acos", {f}, M::Acos(f));
    o.Add("atan", {f}, M::Atan(f));
    o.Add("exp", {f}, M::Exp(f));
    o.Add("log", {f}, M::Log(f));
    o.Add("log10", {f}, M::Log10(f));
    o.Add("sqrt", {f}, M::Sqrt(f));
    o.Add("ceil", {f}, M::Ceil(f));
    o.Add("floor", {f}, M::Floor(f));
    o.Add("round", {f}, M::Round(f));
    o.Add("intinf", {f}, M::IntInf(f));
    o.Add("intsup", {f}, M::IntSup(f));
    o.Add("intnear", {f}, M::IntNear(f));
    o.Add("sign", {f}, M::Sign(f));
    o.Add("rad2deg", {f}, M::Radius2Degree(f));
    o.Add("normalize", {f}, QvAngle::Normalized(f));
  }
  o.Check();
}

// Runs through each ordered pair of xs, a value with itself included, so swapped operands, equal
// operands and NaN on either side all occur. The 13 values give 169 pairs, and the seven t values
// turn these into 1183 triples.
TEST(QvMathTest, BinaryAndTernaryOperationsMatchTheReference) {
  const std::vector<float> xs = {0.0f, -0.0f, 0.5f, -1.5f, 2.0f, 3.0f, 10.0f, -7.25f, 360.0f, 1e-3f,
                                 1e20f, kInf, kNaN};
  Oracle o;
  for (float a : xs) {
    for (float b : xs) {
      o.Add("atan2", {a, b}, M::Atan2(a, b));
      o.Add("pow", {a, b}, M::Pow(a, b));
      o.Add("logb", {a, b}, M::Log(a, b));
      o.Add("min", {a, b}, M::Min(a, b));
      o.Add("max", {a, b}, M::Max(a, b));
      o.Add("approx", {a, b}, M::Approximately(a, b));
      o.Add("repeat", {a, b}, M::Repeat(a, b));
      o.Add("pingpong", {a, b}, M::PingPong(a, b));
      o.Add("len2d", {a, b}, QvMath2D::Length(a, b));
      o.Add("getangle", {a, b}, QvMath2D::GetAngle(a, b));
      // Three of the t values lie outside 0..1, so the interpolations are also compared beyond
      // their end points. Clamp takes t first, as the value to limit, while the other operations
      // take it last.
      for (float t : {0.0f, 0.25f, 0.5f, 1.0f, -0.5f, 2.0f, 7.0f}) {
        o.Add("clamp", {t, a, b}, M::Clamp(t, a, b));
        o.Add("lerp", {a, b, t}, M::Lerp(a, b, t));
        o.Add("movetowards", {a, b, t}, M::MoveTowards(a, b, t));
        o.Add("smoothstep", {a, b, t}, M::SmoothStep(a, b, t));
        o.Add("gamma", {a, b, t}, M::Gamma(a, b, t));
        o.Add("invlerp", {a, b, t}, M::InverseLerp(a, b, t));
      }
    }
  }
  // The pair loop above would hand Wrap equal, reversed, infinite and NaN bounds, for which it
  // throws std::invalid_argument. It therefore runs here with two fixed, valid ranges, one of them
  // starting below zero.
  for (float v : {370.0f, -10.0f, 0.0f, 360.0f, 359.9f, -720.5f, 1e4f, 0.1f}) {
    o.Add("wrap", {v, 0.0f, 360.0f}, M::Wrap(v, 0.0f, 360.0f));
    o.Add("wrap", {v, -1.5f, 2.25f}, M::Wrap(v, -1.5f, 2.25f));
  }
  const float a[] = {0.1f, -3.0f, 1e-8f}, b[] = {0.3f, 7.0f, -2.5f};
  o.Add("dot3f", {a[0], a[1], a[2], b[0], b[1], b[2]},
        QvVector3::dot({a[0], a[1], a[2]}, {b[0], b[1], b[2]}));
  o.Add("dist3", {a[0], a[1], a[2], b[0], b[1], b[2]}, QvVector3(a[0], a[1], a[2]).getDistance({b[0], b[1], b[2]}));
  const std::vector<float> small = {0.0f, -0.0f, 1.0f, -1.0f, 0.3f, -2.75f, 1e-6f, 3.1f, kNaN};
  for (float x : small) {
    for (float y : small) {
      for (float ang : {0.0f, 0.5f, -2.0f, M::PI, 100.0f}) {
        float rx, ry;
        QvMath2D::Rotate(x, y, ang, rx, ry);
        o.Add("rotate", {x, y, ang}, {rx, ry});
        QvAngle l;
        // The angle doubles as the interpolation factor, so Lerp is also compared for factors far
        // outside 0..1, such as -2 and 100.
        l.Lerp(QvAngle(x), QvAngle(y), ang);
        o.Add("anglelerp", {x, y, ang}, l.Value());
      }
      o.Add("rotangle", {x, y, y, x}, QvMath2D::GetRotateAngle(x, y, y, x));
      // The fixed 0.5 here and 0.1 in the projection axis below keep both vectors away from zero
      // length even when x and y are 0, so the divisions are really exercised. Zero-length results
      // are pinned in QvVectorTest.
      const QvVector3 n = QvVector3::normalize({x, y, 0.5f});
      o.Add("qvnorm3", {x, y, 0.5f}, {n.x, n.y, n.z});
      const QvVector3 p = QvVector3::project({x, 2.0f, y}, {y, x, 0.1f});
      o.Add("qvproject", {x, 2.0f, y, y, x, 0.1f}, {p.x, p.y, p.z});
    }
  }
  o.Check();
}

// Frame-by-frame headings of both cursors (-100 marks an Update that reported no change).
TEST(QvAngleCursorTest, UpdatesMatchTheReference) {
  Oracle o;
  constexpr int kFrames = 40;
  for (float rot : {0.2f, 3.0f, -7.5f}) {
    for (float target : {1.0f, -2.9f, 3.1f, 100.0f}) {
      // Each rate and target needs a new cursor, because Update continues from the heading that
      // the previous call left behind. Forty frames of 1/30 second cover about 1.33 seconds of
      // turning.
      QvAngleCursor1 c;
      c.RotSpd(rot);
      std::vector<float> seen;
      for (int i = 0; i < kFrames; ++i) seen.push_back(c.Update(1.0f / 30.0f, target) ? c.Direction() : -100.0f);
      o.Add("cursor1", {rot, 1.0f / 30.0f, target, static_cast<float>(kFrames)}, seen);
    }
  }
  for (float dist : {3.14f, 1.0f}) {
    for (float target : {1.0f, -2.9f, 3.1f, -0.001f}) {
      QvAngleCursor2 c;
      c.SetSample(dist, 0.23f);
      std::vector<float> seen;
      for (int i = 0; i < kFrames; ++i) {
        // Each frame adds two entries, heading then speed, so a run yields 80 values. The speed is
        // stored even when Update returns false, which means the state after arrival is compared
        // too.
        seen.push_back(c.Update(1.0f / 60.0f, target) ? c.Direction() : -100.0f);
        seen.push_back(c.CurrentSpeed());
      }
      o.Add("cursor2", {dist, 0.23f, 1.0f / 60.0f, target, static_cast<float>(kFrames)}, seen);
    }
  }
  o.Check();
}

// Widening a float to double is exact, so equality with these long literals pins each constant to
// a single float32 value. A nearby constant fails even if it differs by one step.
TEST(QvMathTest, ConstantsAreTheStatedFloats) {
  EXPECT_EQ(static_cast<double>(M::PI), 3.1415929794311523);
  // M::PI lies one float32 step above the float nearest to pi: 3.14159274 plus a step of about
  // 2.4e-7 gives 3.14159298. Replacing it by the usual literal would break this line and shift
  // results that depend on it.
  EXPECT_EQ(std::nextafter(static_cast<float>(3.14159265358979), 4.0f), M::PI);
  EXPECT_EQ(static_cast<double>(M::PI_X2), 6.2831859588623047);
  EXPECT_EQ(static_cast<double>(M::PI_X3), 9.4247789382934570);
  EXPECT_EQ(static_cast<double>(M::PI_X4), 12.566371917724609);
  EXPECT_EQ(static_cast<double>(M::PI_HALF), 1.5707964897155762);
  EXPECT_EQ(static_cast<double>(M::Deg2Rad), 0.017453290522098541);
  EXPECT_EQ(static_cast<double>(M::Rad2Deg), 57.295780181884766);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(M::Epsilon), 1u);
  // Multiples of the smallest denormal this close to zero are exact, so eight times bit pattern 1
  // is bit pattern 8, about 1.12e-44.
  EXPECT_EQ(static_cast<double>(8.0f * M::Epsilon), static_cast<double>(1.1210388e-44f));
}

TEST(QvMathTest, EdgeCases) {
  EXPECT_EQ(M::Round(2.5f), 2.0f);
  EXPECT_EQ(M::Round(-1.5f), -2.0f);
  EXPECT_EQ(M::Round(3e9f), 3e9f);  // not saturated to int32
  // These results equal adding 0.5 and cutting toward zero: -0.7 + 0.5 = -0.2 gives 0, and -1.5 +
  // 0.5 gives -1. Round turns the same -1.5 into -2, so the two cannot be exchanged.
  EXPECT_EQ(M::IntNear(-0.7f), 0);
  EXPECT_EQ(M::IntNear(-1.5f), -1);
  // IntInf and IntSup forgive a small excess over a whole number: -1.0005 gives -1 where a strict
  // floor gives -2, and 2.0005 gives 2 where a strict ceiling gives 3. Halves are too far off for
  // that and move outward as usual.
  EXPECT_EQ(M::IntInf(-1.0005f), -1);
  EXPECT_EQ(M::IntInf(-0.5f), -1);
  EXPECT_EQ(M::IntSup(2.0005f), 2);
  EXPECT_EQ(M::IntSup(0.5f), 1);
  EXPECT_EQ(M::Sign(-0.0f), 1.0f);
  EXPECT_EQ(M::Sign(kNaN), 1.0f);
  EXPECT_EQ(M::Wrap(370.0f, 0.0f, 360.0f), 10.0f);
  EXPECT_EQ(M::Wrap(-10.0f, 0.0f, 360.0f), 350.0f);
  EXPECT_EQ(M::Wrap(370, 0, 360), 10);
  EXPECT_EQ(M::Wrap(-10, 0, 360), 350);
  // Equal ends give 0 instead of a division by zero. Reversed ends work: (2 - 10) / (0 - 10) =
  // 0.8.
  EXPECT_EQ(M::InverseLerp(5.0f, 5.0f, 7.0f), 0.0f);
  EXPECT_EQ(M::InverseLerp(10.0f, 0.0f, 2.0f), 0.8f);
  // The tolerance depends on the size of the operands. At 1 a difference of about 1.2e-7 passes,
  // yet next to 0 only tiny ones do: 1e-45 is one denormal step and passes, 1e-43 is 71 steps and
  // fails.
  EXPECT_TRUE(M::Approximately(1.0f, 1.0000001f));
  EXPECT_TRUE(M::Approximately(0.0f, 1e-45f));
  EXPECT_FALSE(M::Approximately(0.0f, 1e-43f));
  // An empty span gives 0 rather than an error, so a caller that must tell "no values" from a real
  // 0 has to test the span first.
  EXPECT_EQ(M::Min(std::span<const float>{}), 0.0f);
  EXPECT_EQ(M::Max(std::span<const std::int32_t>{}), 0);
  const float fl[] = {3.0f, -2.0f, 5.0f};
  const std::int32_t il[] = {3, -2, 5};
  EXPECT_EQ(M::Min(std::span<const float>(fl)), -2.0f);
  EXPECT_EQ(M::Max(std::span<const std::int32_t>(il)), 5);
  // As a signed 64-bit number 2^63 would be negative and lose to 3, so this line holds only if the
  // comparison stays unsigned.
  EXPECT_EQ(M::Max(std::uint64_t{1} << 63, std::uint64_t{3}), std::uint64_t{1} << 63);
  EXPECT_EQ(M::Min(std::int16_t{-4}, std::int16_t{2}), -4);
  // Division by zero stays IEEE.
  EXPECT_TRUE(std::isnan(M::Repeat(1.0f, 0.0f)));
  // The angle is 0 along negative y and grows toward positive x, which agrees with atan2(x, -y).
  // The expected values come from M_PI, not from the slightly larger M::PI.
  EXPECT_EQ(QvMath2D::GetAngle(0.0f, -1.0f), 0.0f);
  EXPECT_EQ(QvMath2D::GetAngle(1.0f, 0.0f), static_cast<float>(M_PI / 2));
  EXPECT_EQ(QvMath2D::GetAngle(-1.0f, 0.0f), static_cast<float>(-M_PI / 2));
  EXPECT_EQ(QvMath2D::GetAngle(-0.0f, 1.0f), static_cast<float>(-M_PI));  // sign of zero counts
  EXPECT_EQ(QvMath2D::GetAngle(0.0f, 1.0f), static_cast<float>(M_PI));
  float x = 1.0f, y = 2.0f;
  // Both rotations work in place: right maps (x, y) to (y, -x), so (1, 2) becomes (2, -1), and
  // left then has to restore the start.
  QvMath2D::RotateRight90(x, y);
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(y, -1.0f);
  QvMath2D::RotateLeft90(x, y);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  // Taking the first two pairs as a line from (0,0) to (0,1) and the third as a point, the result
  // is the sign of the cross product: (1,0) gives 0*0 - 1*1 = -1. The point (0,5) lies past the
  // segment but on the line, hence 0.
  EXPECT_EQ(QvMath2D::GetSide(0, 0, 0, 1, 1, 0), -1);
  EXPECT_EQ(QvMath2D::GetSide(0, 0, 0, 1, -1, 0), 1);
  EXPECT_EQ(QvMath2D::GetSide(0, 0, 0, 1, 0, 5), 0);
}

// Fault: Abs of the int16 minimum throws; the int32 and int64 minimums come back without UB.
TEST(QvMathTest, AbsOfTheMinimums) {
  EXPECT_THROW(M::Abs(std::numeric_limits<std::int16_t>::min()), std::overflow_error);
  EXPECT_EQ(M::Abs(std::int16_t{-5}), 5);
  // The positive counterpart 2147483648 does not fit int32, so the minimum is returned unchanged
  // and still negative. Code that uses Abs on the wide types cannot assume a result of at least 0.
  EXPECT_EQ(M::Abs(std::numeric_limits<std::int32_t>::min()), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(M::Abs(std::numeric_limits<std::int64_t>::min()), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(M::Abs(std::int32_t{-7}), 7);
}

// Fault: the stepping loop never ended for huge or infinite values and for bad bounds.
TEST(QvMathTest, WrapEndsForEveryInput) {
  EXPECT_THROW(M::Wrap(1.0f, 5.0f, 5.0f), std::invalid_argument);
  EXPECT_THROW(M::Wrap(1.0f, 5.0f, 1.0f), std::invalid_argument);
  EXPECT_THROW(M::Wrap(1.0f, 0.0f, kInf), std::invalid_argument);
  EXPECT_THROW(M::Wrap(1.0f, kNaN, 1.0f), std::invalid_argument);
  EXPECT_THROW(M::Wrap(1, 1, 1), std::invalid_argument);
  EXPECT_TRUE(std::isnan(M::Wrap(kInf, 0.0f, 360.0f)));
  EXPECT_TRUE(std::isnan(M::Wrap(kNaN, 0.0f, 360.0f)));
  for (float v : {1e30f, -1e30f, kMaxF, -kMaxF, 1e9f + 17.0f}) {
    const float r = M::Wrap(v, 0.0f, 360.0f);
    EXPECT_GE(r, 0.0f) << v;
    EXPECT_LT(r, 360.0f) << v;
    // The second fmod lifts negative remainders into the range: a remainder of -100 becomes 260,
    // while 100 becomes 460 and then 100 again. Working in double leaves one rounding to float at
    // the end.
    const double exact = std::fmod(std::fmod(static_cast<double>(v), 360.0) + 360.0, 360.0);
    EXPECT_EQ(r, static_cast<float>(exact)) << v;
  }
  // The int32 form across the whole range (high - low overflows int32).
  const auto lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  // The upper bound is excluded, so a value equal to it comes back as the lower bound.
  EXPECT_EQ(M::Wrap(hi, lo, hi), lo);
  EXPECT_EQ(M::Wrap(5, lo, hi), 5);
  EXPECT_EQ(M::Wrap(hi, -3, 7), -3);  // 2147483647 = 214748365 * 10 - 3
  EXPECT_EQ(M::Wrap(lo, -3, 7), 2);  // -2147483648 = -214748365 * 10 + 2
}

// Fault: Normalize looped for ever on huge angles; single steps unchanged up to PI_X3.
TEST(QvAngleTest, NormalizeAndEdgeCases) {
  EXPECT_EQ(QvAngle(M::PI).Value(), -M::PI);
  EXPECT_EQ(QvAngle(-M::PI).Value(), -M::PI);
  EXPECT_EQ(QvAngle(7.0f).Value(), 7.0f - M::PI_X2);
  // 10 lies above PI_X3, about 9.42, so two turns come off: 10 - 12.566 = -2.566. The subtraction
  // runs in double and is rounded once; two float steps could differ in the last bit.
  EXPECT_EQ(QvAngle(10.0f).Value(), static_cast<float>(static_cast<double>(10.0f) - 2.0 * M::PI_X2));
  EXPECT_NEAR(QvAngle(-10.0f).Value(), 2.566f, 1e-3f);
  EXPECT_EQ(QvAngle(M::PI_X3).Value(), M::PI_X3 - M::PI_X2);
  // Infinities pass through unchanged here, whereas Wrap turns them into NaN.
  EXPECT_EQ(QvAngle(kInf).Value(), kInf);
  EXPECT_EQ(QvAngle(-kInf).Value(), -kInf);
  EXPECT_TRUE(std::isnan(QvAngle(kNaN).Value()));
  for (float a : {1e30f, -1e30f, kMaxF, 123456.0f}) {
    const float v = QvAngle(a).Value();
    EXPECT_GE(v, -M::PI) << a;
    EXPECT_LT(v, M::PI) << a;
  }
  QvAngle x(3.1f);
  // The interval is an arc that starts at the first angle and runs upward to the second. From 3 to
  // -3 it crosses PI, so 3.1 and -3.1 are inside and 0 is outside; the start itself counts as
  // inside.
  EXPECT_TRUE(x.IsBetween(3.0f, -3.0f));
  EXPECT_TRUE(QvAngle(-3.1f).IsBetween(3.0f, -3.0f));
  EXPECT_FALSE(QvAngle(0.0f).IsBetween(3.0f, -3.0f));
  EXPECT_TRUE(QvAngle(3.0f).IsBetween(3.0f, -3.0f));
  QvAngle l;
  l.Lerp(QvAngle(3.0f), QvAngle(-3.0f), 0.5f);
  EXPECT_GT(std::fabs(l.Value()), 3.1f);  // through +-PI, not through 0
  // Sums and differences are brought back into one turn: 3 + 1 = 4 becomes about -2.283, and -3 -
  // 3 = -6 becomes about 0.283, the short way across PI.
  EXPECT_EQ((QvAngle(3.0f) + QvAngle(1.0f)).Value(), 4.0f - M::PI_X2);
  EXPECT_EQ(QvAngle::Diff(QvAngle(-3.0f), QvAngle(3.0f)), -6.0f + M::PI_X2);
}

TEST(QvAngleCursorTest, Cursor1TurnsAtItsRateAndReportsArrival) {
  QvAngleCursor1 c;
  c.RotSpd(0.2f);
  // A requested rate of 0.2 reads back as 1, so half a second turns by 0.5. The second call has
  // only 0.25 left, less than a full step, and lands exactly on the target.
  EXPECT_EQ(c.RotSpd(), 1.0f);
  EXPECT_TRUE(c.Update(0.5f, 0.75f));
  EXPECT_EQ(c.Direction(), 0.5f);
  EXPECT_TRUE(c.Update(0.5f, 0.75f));  // arrives
  EXPECT_EQ(c.Direction(), 0.75f);
  EXPECT_FALSE(c.Update(0.5f, 0.75f));
  c.Direction(1e30f);  // huge headings end
  EXPECT_LT(std::fabs(c.Direction()), M::PI);
}

TEST(QvAngleCursorTest, Cursor2ReachesTargetWithoutOvershoot) {
  QvAngleCursor2 c;
  // The defaults agree with a sample of 3.14 in 0.23: 2 * 3.14 / 0.23 is about 27.304, and
  // dividing by 0.23 again gives about 118.715.
  EXPECT_EQ(c.Accelerate(), 118.714554f);
  EXPECT_EQ(c.MaxSpeed(), 27.304348f);
  int frames = 0;
  // The frame limit turns an approach that never settles into a failure of the check after the
  // loop instead of a hanging test.
  while (c.Update(1.0f / 60.0f, 1.0f) && frames < 1000) {
    EXPECT_LE(c.Direction(), 1.0f);
    ++frames;
  }
  EXPECT_EQ(c.Direction(), 1.0f);
  EXPECT_LT(frames, 1000);
  // Negative direction: the speed is negative and the magnitude carries over.
  EXPECT_TRUE(c.Update(1.0f / 60.0f, 0.0f));
  EXPECT_LT(c.CurrentSpeed(), 0.0f);
  const float v = c.CurrentSpeed();
  EXPECT_TRUE(c.Update(1.0f / 60.0f, 2.0f));
  EXPECT_GT(c.CurrentSpeed(), 0.0f);
  EXPECT_GE(c.CurrentSpeed(), -v);  // sign dropped, magnitude kept (then grown)
  // Setting the heading directly also clears the speed, so motion does not carry over into the
  // next Update.
  c.Direction(0.5f);
  EXPECT_EQ(c.CurrentSpeed(), 0.0f);
}

TEST(QvVectorTest, ValuesTextAndEquality) {
  const QvVector3 v(1, 2, 3);
  EXPECT_EQ(v.ToString(), "Tarsk.QvVector3(1,2,3)");
  EXPECT_EQ(QvVector2(0.1f, -2.5f).ToString(), "Tarsk.QvVector2(0.1,-2.5)");
  EXPECT_EQ(QvVector3(0.000001f, 0, 0).normalized(), QvVector3::Zero());
  EXPECT_EQ(QvVector3(kNaN, -0.0f, 1), QvVector3(kNaN, 0.0f, 1));
  EXPECT_EQ(QvVector3(kNaN, -0.0f, 1).GetHashCode(), QvVector3(kNaN, 0.0f, 1).GetHashCode());
  // A different stored type compares unequal and does not throw.
  EXPECT_FALSE(v.Equals(std::any(1)));
  EXPECT_TRUE(v.Equals(std::any(QvVector3(1, 2, 3))));
  EXPECT_TRUE(std::isnan(QvVector3::max({kNaN, 0, 0}, {1, 0, 0}).x));
  EXPECT_EQ(QvVector3::cross({1, 0, 0}, {0, 1, 0}), QvVector3(0, 0, 1));
  EXPECT_EQ(QvVector3::project({3, 4, 0}, {2, 0, 0}), QvVector3(3, 0, 0));
  EXPECT_EQ(QvVector3::project({3, 4, 0}, {0, 0, 0}), QvVector3::Zero());
  EXPECT_EQ(v * 2, QvVector3(2, 4, 6));
  EXPECT_EQ(QvVector2(3, 4).Length(), 5.0f);
}

TEST(QvBoundingBoxTest, FromPointsCornersAndErrors) {
  const std::vector<QvVector3> pts = {{1, 5, 2}, {3, 0, 4}};
  const QvBoundingBox b = QvBoundingBox::createFromPoints(&pts);
  EXPECT_EQ(b.Min(), QvVector3(1, 0, 2));
  EXPECT_EQ(b.Max(), QvVector3(3, 5, 4));
  // The text shows x and z only: the minimum (1, 0, 2) prints as (1,2), and y is left out.
  EXPECT_EQ(b.ToString(), "[min:(1,2),max:(3,4)]");
  for (const auto& c : b.getCorners2D()) EXPECT_EQ(c.z, 2.0f);
  // The index fixes the corner order: entry 5 is maximum x, minimum y, maximum z.
  EXPECT_EQ(b.getCorners3D()[5], QvVector3(3, 0, 4));
  EXPECT_TRUE(b.contains({3, 5, 4}));
  EXPECT_FALSE(b.contains({3.5f, 5, 4}));
  EXPECT_TRUE(b.isValid());
  const QvBoundingBox far = QvBoundingBox::createFromPoints(std::vector<QvVector3>{{10, 10, 10}});
  // Disjoint boxes yield a box that reports itself invalid, so callers have to ask isValid before
  // using an intersection.
  EXPECT_FALSE(b.intersectWith(far).isValid());
  EXPECT_EQ(b.unionWith(far).Max(), QvVector3(10, 10, 10));
  // Fault: absent and empty lists.
  try {
    // Reaching ADD_FAILURE means nothing was thrown. The explicit try blocks give access to the
    // message, which must contain the argument name for null and equal it for an empty list.
    QvBoundingBox::createFromPoints(nullptr);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("points"), std::string::npos);
  }
  try {
    QvBoundingBox::createFromPoints(std::vector<QvVector3>{});
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "points");
  }
}

}  // namespace
