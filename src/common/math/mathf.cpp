#include "common/math/mathf.h"

#include <limits>

namespace Tarsk {

namespace {
template <typename T>
T Pick(std::span<const T> v, bool smallest) {
  if (v.empty()) return T{};
  T r = v[0];
  for (T x : v) r = smallest ? (x < r ? x : r) : (x > r ? x : r);
  return r;
}
}  // namespace

float Mathf::Min(std::span<const float> v) { return Pick(v, true); }
float Mathf::Max(std::span<const float> v) { return Pick(v, false); }
std::int32_t Mathf::Min(std::span<const std::int32_t> v) { return Pick(v, true); }
std::int32_t Mathf::Max(std::span<const std::int32_t> v) { return Pick(v, false); }

std::int64_t Mathf::ToInt64(double whole) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (std::isnan(whole)) return 0;
  if (std::isinf(whole)) return kMin;
  if (whole >= 9223372036854775808.0) return kMax;
  if (whole < -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(whole);
}

std::uint64_t Mathf::FloorToULong(double f) {
  const double w = std::floor(f);
  if (std::isnan(w) || std::isinf(w) || w < 0.0) return 0;
  if (w >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(w);
}

}  // namespace Tarsk
