#pragma once
// Scalar functions of the vector kit. Trigonometry, exponentials and logarithms compute in double
// and round once; the integer conversions follow the kit's int32 rule (NaN 0, +infinity the minimum,
// out-of-range values saturate), extended to int64 and uint64. Pure functions; any thread.
#include <cmath>
#include <cstdint>
#include <span>

#include "common/math/qv_math.h"
#include "common/math/vector.h"

namespace Tarsk {

struct Mathf {
  static constexpr float Epsilon = 1e-5f;
  static constexpr float CosAngle20 = 0.9396926f;
  static constexpr float CompareEpsilon = 1e-6f;
  static constexpr float PI = 3.14159265358979f;
  static constexpr float Rad2DegF = 57.29578f;

  static float Sin(float f) { return QvMath::Sin(f); }
  static float Cos(float f) { return QvMath::Cos(f); }
  static float Tan(float f) { return QvMath::Tan(f); }
  static float Asin(float f) { return QvMath::Asin(f); }
  static float Acos(float f) { return QvMath::Acos(f); }
  static float Atan(float f) { return QvMath::Atan(f); }
  static float Atan2(float y, float x) { return QvMath::Atan2(y, x); }
  static float Exp(float f) { return QvMath::Exp(f); }
  static float Log(float f) { return QvMath::Log(f); }
  static float Log(float f, float p) { return QvMath::Log(f, p); }
  static float Log10(float f) { return QvMath::Log10(f); }
  static float Pow(float f, float p) { return QvMath::Pow(f, p); }
  static double Pow(double f, double p) { return std::pow(f, p); }
  static float Sqrt(float f) { return std::sqrt(f); }
  static float Abs(float f) { return std::fabs(f); }
  static std::int32_t Abs(std::int32_t v) { return QvMath::Abs(v); }
  static float Ceil(float f) { return std::ceil(f); }
  static float Floor(float f) { return std::floor(f); }
  static float Min(float a, float b) { return a < b ? a : b; }
  static float Max(float a, float b) { return a > b ? a : b; }
  static std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
  static std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
  static float Min(std::span<const float> v);
  static float Max(std::span<const float> v);
  static std::int32_t Min(std::span<const std::int32_t> v);
  static std::int32_t Max(std::span<const std::int32_t> v);
  // Halves to the even neighbour (the float kit's Round).
  static float Round(float f) { return QvMath::Round(f); }
  static std::int32_t RoundToInt(float f) { return QvMath::RoundToInt(f); }
  static std::int32_t CeilToInt(float f) { return QvMath::CeilToInt(f); }
  static std::int32_t FloorToInt(float f) { return QvMath::FloorToInt(f); }
  static std::int64_t CeilToInt(double f) { return ToInt64(std::ceil(f)); }
  static std::int64_t FloorToInt(double f) { return ToInt64(std::floor(f)); }
  // Negative values and NaN give 0, values beyond the range saturate, +infinity gives 0 (the
  // minimum, as the int rule gives for +infinity).
  static std::uint64_t FloorToULong(double f);
  static std::int64_t ToInt64(double whole);

  static float Sign(float f) { return f < 0.0f ? -1.0f : 1.0f; }
  static float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
  static std::int32_t Clamp(std::int32_t value, std::int32_t min, std::int32_t max) {
    return value < min ? min : (value > max ? max : value);
  }
  static float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
  static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  // Clamped into [0, length] (the float kit's Repeat is not).
  static float Repeat(float t, float length) {
    const float q = std::floor(t / length);
    const float m = q * length;
    return Clamp(t - m, 0.0f, length);
  }
  static float PingPong(float t, float length) {
    const float r = Repeat(t, 2.0f * length);
    return length - std::fabs(r - length);
  }
  static float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
  }
  static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
  static float MoveTowards(float current, float target, float maxDelta) {
    return QvMath::MoveTowards(current, target, maxDelta);
  }
  static float MoveTowardsAngle(float current, float target, float maxDelta) {
    const float d = DeltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    return MoveTowards(current, current + d, maxDelta);
  }
  // to * s + from * (1 - s) with s = -2u^3 + 3u^2 (the float kit's operand order differs).
  static float SmoothStep(float from, float to, float t) {
    const float u = Clamp01(t);
    const float a = -2.0f * u * u * u;
    const float b = 3.0f * u * u;
    const float s = a + b;
    return to * s + from * (1.0f - s);
  }
  // Above absmax: |value| with the sign of value.
  static float Gamma(float value, float absmax, float gamma) {
    const bool negative = value < 0.0f;
    const float m = std::fabs(value);
    if (m > absmax) return negative ? -m : m;
    const float r = Pow(m / absmax, gamma) * absmax;
    return negative ? -r : r;
  }
  // In double, unlike the float kit's.
  static float InverseLerp(float a, float b, float value) {
    if (a == b) return 0.0f;
    const double q = (static_cast<double>(value) - a) / (static_cast<double>(b) - a);
    return static_cast<float>(q < 0.0 ? 0.0 : (q > 1.0 ? 1.0 : q));
  }
  static bool CompareApproximate(float f0, float f1, float epsilon = CompareEpsilon) {
    return std::fabs(f0 - f1) < epsilon;
  }
  static bool CompareApproximate(double f0, double f1, double epsilon) { return std::fabs(f0 - f1) < epsilon; }

  // Infinite lines p1->p2 and p3->p4; false (result untouched) when parallel.
  static bool LineIntersection(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4, Vector2& result);
  // The segments; false (result untouched) unless both parameters lie in [0, 1].
  static bool LineSegmentIntersection(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4,
                                      Vector2& result);
  // Eight bytes from r (each draw's low byte) read little-endian, the top bit cleared.
  template <typename Generator>
  static std::int64_t RandomToLong(Generator& r) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= (static_cast<std::uint64_t>(r()) & 0xffu) << (8 * i);
    return static_cast<std::int64_t>(v & 0x7fffffffffffffffu);
  }
  static Vector3 Rad2Deg(const Vector3& v) { return {v.x * 180.0f / PI, v.y * 180.0f / PI, v.z * 180.0f / PI}; }
  static Vector3 Deg2Rad(const Vector3& v) { return {v.x * PI / 180.0f, v.y * PI / 180.0f, v.z * PI / 180.0f}; }
};

}  // namespace Tarsk
