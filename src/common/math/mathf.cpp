/*
 * Finds the extremes of arrays, turns doubles into 64-bit integers without overflow, and
 * intersects 2D lines by cross products.
 */
#include "common/math/mathf.h"

#include <limits>

namespace Tarsk {

namespace {
// An empty span gives 0. A NaN in first place stays, as comparisons with it fail, while a later
// NaN is skipped: {NaN, 1} gives NaN, {1, NaN} gives 1.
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
  // The bound is 2^63 because the largest int64 has no exact double; casting from there up would
  // be undefined.
  if (whole >= 9223372036854775808.0) return kMax;
  if (whole < -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(whole);
}

std::uint64_t Mathf::FloorToULong(double f) {
  const double w = std::floor(f);
  // Tests the floored value, so -0.5 becomes -1 and gives 0.
  if (std::isnan(w) || std::isinf(w) || w < 0.0) return 0;
  if (w >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(w);
}

namespace {
// k = b x d; false when the lines are parallel.
bool LineParameters(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4, Vector2& b, float& t,
                    float& u) {
  b = p2 - p1;
  const Vector2 d = p4 - p3;
  const Vector2 c = p3 - p1;
  // For (0,0)-(2,2) and (0,2)-(2,0), k is -8 and t and u are both 0.5, so the lines meet at (1,1).
  const float k = b.x * d.y - b.y * d.x;
  if (k == 0.0f) return false;
  t = (c.x * d.y - c.y * d.x) / k;
  u = (c.x * b.y - c.y * b.x) / k;
  return true;
}
}  // namespace

bool Mathf::LineIntersection(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4, Vector2& result) {
  Vector2 b;
  float t, u;
  if (!LineParameters(p1, p2, p3, p4, b, t, u)) return false;
  result = p1 + b * t;
  return true;
}

bool Mathf::LineSegmentIntersection(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4,
                                    Vector2& result) {
  Vector2 b;
  float t, u;
  if (!LineParameters(p1, p2, p3, p4, b, t, u)) return false;
  // Both ends are included, so segments that just touch intersect.
  if (!(0.0f <= t && t <= 1.0f && 0.0f <= u && u <= 1.0f)) return false;  // NaN fails too
  result = p1 + b * t;
  return true;
}

}  // namespace Tarsk
