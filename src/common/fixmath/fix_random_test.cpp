// The fixed-point generator against std::minstd_rand (the same Lehmer generator) and against an
// independent python3 reference (integers and fractions), plus its mended faults.
#include "common/fixmath/fix_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "testing/run_tool.h"

namespace {

using Tarsk::Fix64;
using Tarsk::FixRandom;

TEST(FixRandomTest, NextEqualsMinstdRand) {
  // Seeds stay within 1 to 2^31 - 2, because std::minstd_rand turns a seed of 0 into 1 while
  // FixRandom keeps 0. That is why zero gets its own check below.
  for (std::int32_t seed : {1, 2, 48271, 123456789, 2147483646, 1000000007 % 2147483647}) {
    FixRandom ours(seed);
    std::minstd_rand ref(static_cast<std::uint_fast32_t>(seed));
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(static_cast<std::uint_fast32_t>(ours.Next()), ref()) << seed << " " << i;
  }
  FixRandom one(1);
  EXPECT_EQ(one.Next(), 48271);
  // 48271 squared is 2,330,089,441, which passes the modulus once and leaves 182,605,794.
  EXPECT_EQ(one.Next(), static_cast<std::int32_t>((48271LL * 48271LL) % 2147483647LL));
  FixRandom zero(0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(zero.Next(), 0);
    EXPECT_EQ(zero.One().RawValue(), 0);
  }
}

TEST(FixRandomTest, FractionsMatchTheReference) {
  const std::int32_t seeds[] = {1, 7, 2147483646, -1, -123456, std::numeric_limits<std::int32_t>::min(), 99991};
  const int n = 200;
  std::string in;
  std::string ours;
  for (std::int32_t seed : seeds) {
    in += std::to_string(seed) + " " + std::to_string(n) + "\n";
    FixRandom r(seed);
    for (int i = 0; i < n; ++i) {
      // Each of these four draws steps the generator once, so their order must match the
      // reference's. Separate statements fix that order; inside one + expression it would be
      // unspecified.
      const std::int32_t nx = r.Next();
      const std::int64_t o = r.One().RawValue();
      const std::int32_t r100 = r.Range(100);
      // 13 * 2^30 raw is 3.25 in Q32.32, a bound with a fractional part.
      const std::int64_t rf = r.Range(Fix64::FromRaw(std::int64_t{13} << 30)).RawValue();
      ours += std::to_string(nx) + " " + std::to_string(o) + " " + std::to_string(r100) + " " + std::to_string(rf) + "\n";
    }
  }
  const std::string want = Testing::RunTool(
      "/usr/bin/python3 " TARSK_SOURCE_DIR "/src/common/fixmath/fix_random_oracle.py", in);
  std::istringstream a(ours), b(want);
  std::string la, lb;
  int row = 0;
  while (std::getline(a, la)) {
    ASSERT_TRUE(std::getline(b, lb)) << row;
    EXPECT_EQ(la, lb) << "row " << row;
    ++row;
  }
}

TEST(FixRandomTest, FractionRangesAndSigns) {
  FixRandom pos(5);
  FixRandom neg(-5);
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t p = pos.One().RawValue();
    EXPECT_GT(p, 0);
    // The bounds are strict: seed 1 gives raw 2, and the largest state, 2^31 - 2, gives 2^32 - 2,
    // so neither 0 nor 1 comes up.
    EXPECT_LT(p, std::int64_t{1} << 32);
    const std::int64_t q = neg.One().RawValue();
    // The remainder takes the sign of the dividend, so a negative state stays negative.
    EXPECT_LT(q, 0);
    EXPECT_GT(q, -(std::int64_t{1} << 32));
    const std::int32_t v = pos.Range(-20, 30);
    EXPECT_GE(v, -20);
    // The span is 50 and the fraction is below 1, so the step is at most 49 and v at most 29.
    EXPECT_LT(v, 30);
    const Fix64 f = pos.Range(Fix64::FromInt(-2), Fix64::FromInt(3));
    EXPECT_GE(f, Fix64::FromInt(-2));
    EXPECT_LT(f, Fix64::FromInt(3));
  }
  // The generator a child starts from is the parent's next state.
  FixRandom parent(11);
  FixRandom child = parent.CreateRandom();
  EXPECT_EQ(child.Seed, parent.Seed);
  EXPECT_EQ(child.Seed, FixRandom(11).Next());
  EXPECT_GE(FixRandom().Seed, 0);
}

// Fault: max - min wrapped in int32 for wide bounds and the result left the range.
TEST(FixRandomTest, WideIntRangesStayInside) {
  const auto lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  FixRandom r(3);
  bool below_zero = false, above_zero = false;
  for (int i = 0; i < 2000; ++i) {
    const std::int32_t v = r.Range(lo, hi);
    // The span is 4,294,967,295. The largest fraction, raw 4,294,967,294, gives a step of
    // 4,294,967,293 and so v = 2,147,483,645, still under hi.
    EXPECT_LT(v, hi);
    below_zero |= v < 0;
    above_zero |= v > 0;
    const std::int32_t w = r.Range(-2000000000, 2000000000);
    EXPECT_GE(w, -2000000000);
    EXPECT_LT(w, 2000000000);
  }
  // Both signs must turn up, or a result stuck in one half of the range would pass.
  EXPECT_TRUE(below_zero && above_zero);
  // Spans that fit int32 give what the one-argument form gives.
  FixRandom a(77), b(77);
  // Equal seeds keep a and b in step, one draw each per round, and 990 is the span 1000 - 10.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.Range(10, 1000), 10 + b.Range(990));
}

// Fault: fixed-point add, subtract and product wrap without signed overflow (UBSan watches).
TEST(Fix64Test, WrappingArithmetic) {
  const Fix64 big = Fix64::FromRaw(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ((big + Fix64::FromRaw(1)).RawValue(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ((Fix64::FromRaw(std::numeric_limits<std::int64_t>::min()) - Fix64::FromRaw(1)).RawValue(),
            std::numeric_limits<std::int64_t>::max());
  // Whole numbers have zero low halves, so only the high product counts: 3 * -4, shifted up by 32.
  EXPECT_EQ((Fix64::FromInt(3) * Fix64::FromInt(-4)).RawValue(), Fix64::FromInt(-12).RawValue());
  EXPECT_EQ((Fix64::FromInt(1 << 20) * Fix64::FromInt(1 << 20)).RawValue(), 0);  // 2^40 wraps away
  EXPECT_EQ(Fix64::FromInt(-3).ToDouble(), -3.0);
  EXPECT_EQ(Fix64::FromRaw(std::int64_t{1} << 31).ToDouble(), 0.5);
}

}  // namespace
