/*
 * Turns floats into int32 in two stages: each rounding picks a whole value, then ConvertToInt32
 * settles NaN, infinities and out-of-range values before the cast, which would be undefined for
 * them.
 */
#include "common/math/qv_math_rounding.h"

#include <cmath>
#include <limits>

namespace Tarsk::QvMath {

std::int32_t ConvertToInt32(double whole) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(whole)) return 0;
  if (std::isinf(whole)) return kMin;  // both infinities
  if (whole >= static_cast<double>(kMax)) return kMax;
  if (whole <= static_cast<double>(kMin)) return kMin;
  return static_cast<std::int32_t>(whole);
}

std::int32_t FloorToInt(float f) { return ConvertToInt32(static_cast<double>(std::floor(f))); }

std::int32_t CeilToInt(float f) { return ConvertToInt32(static_cast<double>(std::ceil(f))); }

std::int32_t RoundToInt(float f) {
  const double a = static_cast<double>(f);
  const double w = std::trunc(a);
  const double r = a - w;
  const bool odd = std::fmod(w, 2.0) != 0.0;
  double rounded;
  if (f >= 0.0f) {
    // Only an exact half looks at parity: 2.5 has w = 2, even, and stays 2, while 3.5 has w = 3,
    // odd, and becomes 4.
    rounded = r == 0.5 ? (odd ? w + 1.0 : w) : std::floor(a + 0.5);
  } else {
    rounded = r == -0.5 ? (odd ? w - 1.0 : w) : std::ceil(a - 0.5);
  }
  return ConvertToInt32(rounded);
}

}  // namespace Tarsk::QvMath
