#pragma once
// The engine's process-wide seeded random generator. The sequence for a seed is fixed (a 32-bit
// Mersenne Twister with our own range reduction), so the same seed gives the same numbers on
// every machine. Main thread only.
#include <cstdint>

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
  static void Reset();  // back to the start-up seed
};

}  // namespace Engine
