/*
 * Draws a clock-mixed starting seed and scales a fraction onto an int32 interval in integer
 * arithmetic.
 */
#include "common/fixmath/fix_random.h"

#include <chrono>
#include <random>

namespace Tarsk {

FixRandom::FixRandom() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  std::mt19937 gen(static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(ticks >> 32));
  Seed = static_cast<std::int32_t>(gen() & 0x7fffffffu);
}

std::int32_t FixRandom::Range(std::int32_t minValue, std::int32_t maxValue) {
  const std::int64_t span = std::int64_t{maxValue} - minValue;
  // A fraction just under 2^32 times a span of up to 2^32 - 1 can pass int64, hence 128 bits; the
  // shift then floors.
  const __int128 p = static_cast<__int128>(One().RawValue()) * span;
  const std::int64_t step = static_cast<std::int64_t>(p >> 32);
  return static_cast<std::int32_t>(minValue + step);
}

}  // namespace Tarsk
