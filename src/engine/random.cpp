/*
 * Feeds integer, float and point draws from one shared generator, so the order and kind of calls
 * after a seed decide the numbers each gets.
 */
#include "engine/random.h"

#include <random>

namespace Engine {
namespace {
constexpr std::uint32_t kStartSeed = 5489u;
std::mt19937& Gen() {
  static std::mt19937 gen(kStartSeed);
  return gen;
}
}  // namespace

void Random::InitState(std::uint32_t seed) { Gen().seed(seed); }

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Widened first because the span can reach 4294967295, too large for int. With a span of 10,
  // limit is 4294967290 and the six draws from there up are repeated.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % span);
  std::uint64_t draw;
  do {
    draw = Gen()();
  } while (draw >= limit);
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(draw % span));
}

float Random::Value() { return static_cast<float>(static_cast<double>(Gen()()) / 4294967295.0); }

float Random::Range(float min, float max) {
  // Written as a negation so that a NaN bound also returns min.
  if (!(max > min)) return min;
  return min + (max - min) * Value();
}

Vector2 Random::InsideUnitCircle() {
  for (;;) {
    const float x = Range(-1.0f, 1.0f), y = Range(-1.0f, 1.0f);
    if (x * x + y * y <= 1.0f) return {x, y};
  }
}

void Random::Reset() { Gen().seed(kStartSeed); }

}  // namespace Engine
