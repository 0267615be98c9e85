/*
 * Holds two floats and offers arithmetic that returns new vectors; of its methods only the
 * in-place normalize changes the object. Component maximum and minimum come from QvVector3, and
 * equality, hash and text from FloatText, so both vector types treat NaN and signed zero alike.
 */
#pragma once
// Planar float vector of the float kit; see qv_vector3.h for the rules.
#include <any>
#include <typeinfo>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/math/float_text.h"
#include "common/math/qv_vector3.h"

namespace Tarsk {

struct QvVector2 {
  float x = 0.0f, y = 0.0f;

  constexpr QvVector2() = default;
  constexpr QvVector2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr QvVector2 Zero() { return {0, 0}; }
  static constexpr QvVector2 UnitX() { return {1, 0}; }
  static constexpr QvVector2 UnitY() { return {0, 1}; }
  static constexpr QvVector2 Unit() { return {1, 1}; }

  float Length2() const {
    const float a = x * x;
    const float b = y * y;
    return a + b;
  }
  float Length() const { return std::sqrt(Length2()); }

  QvVector2 operator+(const QvVector2& o) const { return {x + o.x, y + o.y}; }
  QvVector2 operator-(const QvVector2& o) const { return {x - o.x, y - o.y}; }
  QvVector2 operator-() const { return {-x, -y}; }
  QvVector2 operator*(float s) const { return {x * s, y * s}; }
  // The factor becomes a float first, so a large integer may be rounded: 16777217 acts as
  // 16777216.
  QvVector2 operator*(std::int32_t s) const { return *this * static_cast<float>(s); }
  QvVector2 operator/(float s) const { return {x / s, y / s}; }
  QvVector2 operator/(std::int32_t s) const { return *this / static_cast<float>(s); }
  bool operator==(const QvVector2& o) const { return FloatText::Same(x, o.x) && FloatText::Same(y, o.y); }
  bool Equals(const QvVector2& o) const { return *this == o; }
  bool Equals(const std::any& o) const {
    // The type test must come first, because any_cast to a reference throws on a mismatch.
    return o.type() == typeid(QvVector2) && *this == std::any_cast<const QvVector2&>(o);
  }
  // XOR ignores order, so (1,2) and (2,1) share a hash.
  std::int32_t GetHashCode() const { return FloatText::Hash(x) ^ FloatText::Hash(y); }

  static QvVector2 max(const QvVector2& a, const QvVector2& b) {
    return {QvVector3::MaxC(a.x, b.x), QvVector3::MaxC(a.y, b.y)};
  }
  static QvVector2 min(const QvVector2& a, const QvVector2& b) {
    return {QvVector3::MinC(a.x, b.x), QvVector3::MinC(a.y, b.y)};
  }
  static QvVector2 lerp(const QvVector2& from, const QvVector2& to, float t) { return from + (to - from) * t; }
  static float dot(const QvVector2& l, const QvVector2& r) {
    const float a = l.x * r.x;
    const float b = l.y * r.y;
    return a + b;
  }
  static float magnitude(const QvVector2& a) { return a.Length(); }

  float getDistance(const QvVector2& v) const {
    // The difference is rounded in float before widening; subtracting in double could change the
    // last bits of the result.
    const double dx = static_cast<double>(v.x - x);
    const double dy = static_cast<double>(v.y - y);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
  }
  void normalize() { *this = normalize(*this); }
  static QvVector2 normalize(const QvVector2& v) {
    const float len = v.Length();
    // (3,4) has length 5 and gives (0.6,0.8). Lengths up to 0.00001 give Zero, and so does a NaN
    // length, since the comparison is then false.
    if (len > 0.00001f) return {v.x / len, v.y / len};
    return Zero();
  }
  QvVector2 normalized() const { return normalize(*this); }

  std::string ToString() const {
    std::string s = "Tarsk.QvVector2(";
    FloatText::Append(s, x);
    s += ',';
    FloatText::Append(s, y);
    s += ')';
    return s;
  }
};

}  // namespace Tarsk
