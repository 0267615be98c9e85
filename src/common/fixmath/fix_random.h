#pragma once
// Deterministic Lehmer generator (multiplier 48271, modulus 2^31 - 1) whose fractions are Q32.32
// fixed-point values. Seed 0 stays 0; a negative seed gives negative values. Not thread-safe: one
// generator per user.
#include <cstdint>

#include "common/fixmath/fix64.h"

namespace Tarsk {

class FixRandom {
 public:
  static constexpr std::int64_t M = 2147483647;
  static constexpr std::int64_t A = 48271;
  static constexpr std::int64_t B = 0;

  // Seeded from the first non-negative int32 of a clock-seeded generator.
  FixRandom();
  explicit FixRandom(std::int32_t seed) : Seed(seed) {}

  std::int32_t Next() {
    Step();
    return Seed;
  }
  // Seed / M rounded to the nearest raw unit.
  Fix64 One() {
    Step();
    return Fix64::FromRaw(Quotient(Seed));
  }
  // floor(One() * maxValue).
  std::int32_t Range(std::int32_t maxValue) {
    return static_cast<std::int32_t>((One().RawValue() * std::int64_t{maxValue}) >> 32);
  }
  // minValue + floor(One() * (maxValue - minValue)), the span taken in int64 so wide bounds stay
  // inside the range.
  std::int32_t Range(std::int32_t minValue, std::int32_t maxValue);
  Fix64 Range(Fix64 maxValue) { return One() * maxValue; }
  Fix64 Range(Fix64 minValue, Fix64 maxValue) { return minValue + Range(maxValue - minValue); }
  FixRandom CreateRandom() {
    Step();
    return FixRandom(Seed);
  }

  // The raw Q32.32 value nearest seed / M (exact integer arithmetic; never halfway, M is odd).
  static std::int64_t Quotient(std::int32_t seed) {
    const std::int64_t n = static_cast<std::int64_t>(static_cast<std::uint64_t>(std::int64_t{seed}) << 32);
    std::int64_t q = n / M;
    const std::int64_t r = n % M;
    if (2 * (r < 0 ? -r : r) > M) q += r < 0 ? -1 : 1;
    return q;
  }

  std::int32_t Seed = 0;

 private:
  void Step() { Seed = static_cast<std::int32_t>((std::int64_t{Seed} * A) % M); }
};

}  // namespace Tarsk
