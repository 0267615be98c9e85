#pragma once
// The float math kit: constants and scalar operations on 32-bit floats (QvMath) and planar
// headings (QvMath2D). Trigonometry, exponentials, logarithms, Pow, Round and RoundToInt compute in
// double and round once; every other operation computes in float (each step an explicit float).
// Pure functions; any thread.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "common/math/qv_math_rounding.h"

namespace Tarsk::QvMath {

inline constexpr float PI = 3.141593f;             // one unit above the float nearest pi
inline constexpr float PI_X2 = 6.2831859588623047f;  // 2 * PI exactly
inline constexpr float PI_X3 = 9.424779f;          // float nearest 3 * PI
inline constexpr float PI_X4 = 12.566371917724609f;  // 4 * PI exactly
inline constexpr float PI_HALF = 1.5707964897155762f;
inline constexpr float Infinity = std::numeric_limits<float>::infinity();
inline constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();
inline constexpr float Deg2Rad = 0.01745329f;
inline constexpr float Rad2Deg = 57.29578f;
inline constexpr float Epsilon = std::numeric_limits<float>::denorm_min();

namespace detail {
inline double D(float f) { return static_cast<double>(f); }
inline float F(double d) { return static_cast<float>(d); }
}  // namespace detail

inline float Sin(float f) { return detail::F(std::sin(detail::D(f))); }
inline float Cos(float f) { return detail::F(std::cos(detail::D(f))); }
inline float Tan(float f) { return detail::F(std::tan(detail::D(f))); }
inline float Asin(float f) { return detail::F(std::asin(detail::D(f))); }
inline float Acos(float f) { return detail::F(std::acos(detail::D(f))); }
inline float Atan(float f) { return detail::F(std::atan(detail::D(f))); }
inline float Atan2(float y, float x) { return detail::F(std::atan2(detail::D(y), detail::D(x))); }
inline float Sqrt(float f) { return std::sqrt(f); }
inline float Pow(float f, float p) { return detail::F(std::pow(detail::D(f), detail::D(p))); }
inline float Exp(float power) { return detail::F(std::exp(detail::D(power))); }
inline float Log(float f) { return detail::F(std::log(detail::D(f))); }
inline float Log(float f, float p) { return detail::F(std::log(detail::D(f)) / std::log(detail::D(p))); }
inline float Log10(float f) { return detail::F(std::log10(detail::D(f))); }
inline float Ceil(float f) { return std::ceil(f); }
inline float Floor(float f) { return std::floor(f); }

// The value RoundToInt rounds to (halves to even), as a float: no int32 saturation, the sign of
// a zero result kept.
inline float Round(float f) {
  if (!(std::fabs(f) < 8388608.0f)) return f;  // whole already, or infinite, or NaN
  return std::copysign(static_cast<float>(RoundToInt(f)), f);
}

// Truncation after adding -0.999 (negative values) in float.
inline std::int32_t IntInf(float value) {
  if (value >= 0.0f) return ConvertToInt32(detail::D(value));
  const float v = value + -0.999f;
  return ConvertToInt32(detail::D(v));
}
// Truncation after adding 0.999 (non-negative values) in float.
inline std::int32_t IntSup(float value) {
  if (value >= 0.0f) {
    const float v = value + 0.999f;
    return ConvertToInt32(detail::D(v));
  }
  return ConvertToInt32(detail::D(value));
}
// Truncation toward zero after adding 0.5 in float: -0.7 gives 0.
inline std::int32_t IntNear(float value) {
  const float v = value + 0.5f;
  return ConvertToInt32(detail::D(v));
}

inline float Sign(float f) { return f < 0.0f ? -1.0f : 1.0f; }

inline float Abs(float f) { return std::fabs(f); }
// Throws std::overflow_error for -32768.
inline std::int16_t Abs(std::int16_t v) {
  if (v == std::numeric_limits<std::int16_t>::min()) throw std::overflow_error("Negating the minimum value of a twos complement number is invalid.");
  return static_cast<std::int16_t>(v < 0 ? -v : v);
}
// The minimum comes back unchanged.
inline std::int32_t Abs(std::int32_t v) {
  return v < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
}
inline std::int64_t Abs(std::int64_t v) {
  return v < 0 ? static_cast<std::int64_t>(std::uint64_t{0} - static_cast<std::uint64_t>(v)) : v;
}

// Float Min and Max are exactly these ternaries, NaN behaviour included (a NaN a is returned, a NaN
// b is not).
inline float Min(float a, float b) { return a >= b ? b : a; }
inline float Max(float a, float b) { return a <= b ? b : a; }
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
inline T Min(T a, T b) { return a < b ? a : b; }
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
inline T Max(T a, T b) { return a > b ? a : b; }
// The smallest or largest element; an empty list gives 0.
float Min(std::span<const float> values);
float Max(std::span<const float> values);
std::int32_t Min(std::span<const std::int32_t> values);
std::int32_t Max(std::span<const std::int32_t> values);

inline float Radius2Degree(float radius) {
  const float d = Rad2Deg * radius;
  return 180.0f - d;
}

inline float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
inline std::int32_t Clamp(std::int32_t value, std::int32_t min, std::int32_t max) {
  return value < min ? min : (value > max ? max : value);
}
inline float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

inline float Lerp(float from, float to, float t) {
  t = Clamp01(t);
  const float d = to - from;
  const float s = d * t;
  return s + from;
}

// val moved by whole multiples of (high - low) into [low, high). Bounds that are not finite or
// not ordered throw std::invalid_argument; a non-finite val gives NaN. A value that needs many steps
// is reduced in one exact step.
float Wrap(float val, float low, float high);
// The same in int64 arithmetic (high - low may exceed int32).
std::int32_t Wrap(std::int32_t val, std::int32_t low, std::int32_t high);

inline float MoveTowards(float current, float target, float maxDelta) {
  const float d = target - current;
  if (maxDelta >= std::fabs(d)) return target;
  return current + (d < 0.0f ? -maxDelta : maxDelta);
}

inline float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  const float t3 = t * 3.0f;
  const float a = t * t3;
  const float tt = t + t;
  const float b1 = t * tt;
  const float b = t * b1;
  const float s = a - b;
  const float hi = s * to;
  const float rest = 1.0f - s;
  const float lo = rest * from;
  return hi + lo;
}

inline float Gamma(float value, float absmax, float gamma) {
  const float m = std::fabs(value);
  if (m > absmax) return value;
  const float q = m / absmax;
  const float p = Pow(q, gamma);
  const float r = p * absmax;
  return value < 0.0f ? -r : r;
}

inline bool Approximately(float a, float b) {
  const float rel = 0.000001f * Max(std::fabs(a), std::fabs(b));
  const float eps8 = 8.0f * Epsilon;
  return std::fabs(b - a) < Max(rel, eps8);
}

inline float Repeat(float t, float length) {
  const float q = t / length;
  const float f = Floor(q);
  const float m = f * length;
  return t - m;
}

inline float PingPong(float t, float length) {
  const float l2 = length + length;
  const float r = Repeat(t, l2);
  const float d = r - length;
  return length - std::fabs(d);
}

inline float InverseLerp(float from, float to, float value) {
  if (from < to) {
    if (value < from) return 0.0f;
    if (value > to) return 1.0f;
    const float n = value - from;
    const float d = to - from;
    return n / d;
  }
  if (from == to) return 0.0f;
  if (value < to) return 1.0f;
  if (value > from) return 0.0f;
  const float n = value - to;
  const float d = from - to;
  const float q = n / d;
  return 1.0f - q;
}

}  // namespace Tarsk::QvMath

namespace Tarsk {

// Planar operations on loose x, y values; heading 0 points along the front direction (0, -1).
class QvMath2D {
 public:
  QvMath2D() = default;
  static constexpr float FRONT_X = 0.0f;
  static constexpr float FRONT_Y = -1.0f;

  static float Length(float x, float y) { return std::sqrt(Length2(x, y)); }
  static float Length2(float x, float y) {
    const float a = x * x;
    const float b = y * y;
    return a + b;
  }
  static float Length(float fSrcX, float fSrcY, float fDesX, float fDesY) {
    return Length(fDesX - fSrcX, fDesY - fSrcY);
  }
  static float Length2(float fSrcX, float fSrcY, float fDesX, float fDesY) {
    return Length2(fDesX - fSrcX, fDesY - fSrcY);
  }
  // double atan2(fX, -fY): the sign of a zero counts.
  static float GetAngle(float fX, float fY) {
    return static_cast<float>(std::atan2(static_cast<double>(fX), -static_cast<double>(fY)));
  }
  static void CaculateAngle(float fAngle, float& fX, float& fY) {
    fX = QvMath::Sin(fAngle);
    fY = -QvMath::Cos(fAngle);
  }
  static float GetRotateAngle(float fSrcX, float fSrcy, float fDesX, float fDesY) {
    const float d = GetAngle(fDesX, fDesY) - GetAngle(fSrcX, fSrcy);
    if (d > QvMath::PI) return d - QvMath::PI_X2;
    if (d < -QvMath::PI) return d + QvMath::PI_X2;
    return d;
  }
  static void Rotate(float fSrcX, float fSrcy, float fRotateAngle, float& fDesX, float& fDesY) {
    const float c = QvMath::Cos(fRotateAngle);
    const float s = QvMath::Sin(fRotateAngle);
    const float a = c * fSrcX;
    const float b = s * fSrcy;
    const float e = s * fSrcX;
    const float g = c * fSrcy;
    fDesX = a - b;
    fDesY = e + g;
  }
  static void Rotate(float& fX, float& fY, float fRotateAngle) {
    const float x = fX;
    const float y = fY;
    Rotate(x, y, fRotateAngle, fX, fY);
  }
  static void RotateRight90(float& x, float& y) {
    const float t = x;
    x = y;
    y = -t;
  }
  static void RotateLeft90(float& x, float& y) {
    const float t = x;
    x = -y;
    y = t;
  }
  static int GetSide(float fromX, float fromY, float toX, float toY, float x, float y) {
    const float a = (fromX - x) * (toY - y);
    const float b = (toX - x) * (fromY - y);
    const float c = a - b;
    if (c == 0.0f) return 0;
    return c < 0.0f ? -1 : 1;
  }
};

}  // namespace Tarsk
