#pragma once
// The engine's process-wide seeded random generator. The sequence for a seed is fixed (a 32-bit
// Mersenne Twister with our own range reduction), so the same seed gives the same numbers on
// every machine. Main thread only.
#include <cstdint>

#include "engine/math_types.h"

namespace Engine {

class Random {
 public:
  static void InitState(std::uint32_t seed);
  // A uniform integer in [min, max); min when max <= min.
  static int Range(int min, int max);
  // A uniform float in [min, max]; min when max <= min.
  static float Range(float min, float max);
  // A uniform float in [0, 1].
  static float Value();
  // A point inside the unit circle (length at most 1), uniform over its area: pairs of Range(-1, 1)
  // drawn until one falls inside.
  static Vector2 InsideUnitCircle();
  static void Reset();  // back to the start-up seed
};

}  // namespace Engine
