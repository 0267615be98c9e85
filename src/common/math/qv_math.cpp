/*
 * Implements the list minimum and maximum and wrapping into a half-open range. Float wrapping
 * first steps by the width and turns to a remainder when stepping stalls or takes too long;
 * integer wrapping computes the number of turns directly.
 */
#include "common/math/qv_math.h"

#include <cstdint>

namespace Tarsk::QvMath {

namespace {
template <typename T, typename Pick>
T Fold(std::span<const T> values, Pick pick) {
  if (values.empty()) return T{};
  T r = values[0];
  for (std::size_t i = 1; i < values.size(); ++i) r = pick(r, values[i]);
  return r;
}
}  // namespace

// A NaN in first place stays the result, while a later NaN is skipped.
float Min(std::span<const float> values) { return Fold(values, [](float a, float b) { return Min(a, b); }); }
float Max(std::span<const float> values) { return Fold(values, [](float a, float b) { return Max(a, b); }); }
std::int32_t Min(std::span<const std::int32_t> values) {
  return Fold(values, [](std::int32_t a, std::int32_t b) { return Min(a, b); });
}
std::int32_t Max(std::span<const std::int32_t> values) {
  return Fold(values, [](std::int32_t a, std::int32_t b) { return Max(a, b); });
}

float Wrap(float val, float low, float high) {
  if (!std::isfinite(low) || !std::isfinite(high) || !(low < high)) {
    throw std::invalid_argument("Wrap: low and high must be finite with low < high");
  }
  if (!std::isfinite(val)) return std::numeric_limits<float>::quiet_NaN();
  const float width = high - low;
  // The stepping loop, as long as it makes progress in a bounded number of steps.
  constexpr int kMaxSteps = 1 << 16;
  // Finite bounds can still be so far apart that their float difference overflows.
  if (std::isfinite(width)) {
    int steps = 0;
    float v = val;
    while (v >= high && steps < kMaxSteps) {
      const float next = v - width;
      // Far from the range, subtracting the width can round back to the same value and would loop
      // without end.
      if (next == v) break;
      v = next;
      ++steps;
    }
    if (!(v >= high)) {
      while (v < low && steps < kMaxSteps) {
        const float next = v + width;
        if (next == v) break;
        v = next;
        ++steps;
      }
      if (!(v < low)) return v;
    }
  }
  // One exact reduction in double, then corrected onto the float range.
  const double w = static_cast<double>(high) - static_cast<double>(low);
  double r = std::fmod(static_cast<double>(val) - static_cast<double>(low), w);
  // fmod keeps the dividend's sign, so a value below low needs one width added.
  if (r < 0) r += w;
  float out = static_cast<float>(static_cast<double>(low) + r);
  // Rounding to float may reach high, which the range excludes.
  if (out >= high) out = std::nextafter(high, low);
  if (out < low) out = low;
  return out;
}

std::int32_t Wrap(std::int32_t val, std::int32_t low, std::int32_t high) {
  if (!(low < high)) throw std::invalid_argument("Wrap: low must be below high");
  const std::int64_t w = std::int64_t{high} - low;
  std::int64_t v = val;
  // For 12 in [0, 5), (12 - 5) / 5 + 1 = 2 widths come off, leaving 2.
  if (v >= high) v -= ((v - high) / w + 1) * w;
  // The division rounds up: -7 in [0, 5) gains 2 widths and becomes 3.
  if (v < low) v += ((std::int64_t{low} - v + w - 1) / w) * w;
  return static_cast<std::int32_t>(v);
}

}  // namespace Tarsk::QvMath
