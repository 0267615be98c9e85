/*
 * Provides a three-component float vector whose operators return new values, leaving in-place
 * normalize as the one method that modifies its object. Length, normalize and magnitude all rest
 * on Length2, and project builds on dot. The static MaxC and MinC also serve QvVector2, so a
 * change to their NaN handling reaches both types.
 */
#pragma once
// Float vector value types of the float kit. Every operation computes in float except getDistance
// (squares summed in double, one rounding). Equality: two NaNs are equal, 0 equals -0.
#include <any>
#include <typeinfo>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/math/float_text.h"
#include "common/math/qv_math.h"

namespace Tarsk {

struct QvVector3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  constexpr QvVector3() = default;
  constexpr QvVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr QvVector3 Zero() { return {0, 0, 0}; }
  static constexpr QvVector3 UnitX() { return {1, 0, 0}; }
  static constexpr QvVector3 UnitY() { return {0, 1, 0}; }
  static constexpr QvVector3 UnitZ() { return {0, 0, 1}; }
  static constexpr QvVector3 Unit() { return {1, 1, 1}; }

  float Length2() const {
    const float a = x * x;
    const float b = y * y;
    const float c = z * z;
    // Float addition is not associative, so adding x and y before z is part of the result; another
    // order can change the last bit.
    const float ab = a + b;
    return ab + c;
  }
  float Length() const { return std::sqrt(Length2()); }

  QvVector3 operator+(const QvVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  QvVector3 operator-(const QvVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  QvVector3 operator-() const { return {-x, -y, -z}; }
  QvVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  QvVector3 operator*(std::int32_t s) const { return *this * static_cast<float>(s); }
  QvVector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  QvVector3 operator/(std::int32_t s) const { return *this / static_cast<float>(s); }
  bool operator==(const QvVector3& o) const {
    return FloatText::Same(x, o.x) && FloatText::Same(y, o.y) && FloatText::Same(z, o.z);
  }
  bool Equals(const QvVector3& o) const { return *this == o; }
  // Any other stored type, or an empty any, gives false before the cast could throw.
  bool Equals(const std::any& o) const {
    return o.type() == typeid(QvVector3) && *this == std::any_cast<const QvVector3&>(o);
  }
  // Equal vectors need equal hashes, so FloatText::Hash has to agree with FloatText::Same on NaN
  // and on 0 against -0.
  std::int32_t GetHashCode() const { return FloatText::Hash(x) ^ FloatText::Hash(y) ^ FloatText::Hash(z); }

  static float MaxC(float a, float b) {
    // NaN on either side wins; the bare comparison would return b and lose a NaN in a. On a tie b
    // is returned, so MaxC(0, -0) is -0.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<float>::quiet_NaN();
    return a > b ? a : b;
  }
  static float MinC(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<float>::quiet_NaN();
    return a < b ? a : b;
  }
  static QvVector3 max(const QvVector3& a, const QvVector3& b) { return {MaxC(a.x, b.x), MaxC(a.y, b.y), MaxC(a.z, b.z)}; }
  static QvVector3 min(const QvVector3& a, const QvVector3& b) { return {MinC(a.x, b.x), MinC(a.y, b.y), MinC(a.z, b.z)}; }
  // t is not limited to 0..1, so 2 goes as far again beyond the end point. At t = 1 rounding may
  // leave the result slightly off to.
  static QvVector3 lerp(const QvVector3& from, const QvVector3& to, float t) { return from + (to - from) * t; }
  // Summed in float: (x x' + y y') + z z'.
  static float dot(const QvVector3& l, const QvVector3& r) {
    const float a = l.x * r.x;
    const float b = l.y * r.y;
    const float c = l.z * r.z;
    const float ab = a + b;
    return ab + c;
  }
  static QvVector3 cross(const QvVector3& a, const QvVector3& b) {
    const float x1 = a.y * b.z, x2 = a.z * b.y;
    const float y1 = a.z * b.x, y2 = a.x * b.z;
    const float z1 = a.x * b.y, z2 = a.y * b.x;
    return {x1 - x2, y1 - y2, z1 - z2};
  }
  static QvVector3 project(const QvVector3& vector, const QvVector3& n) {
    const float xx = n.x * n.x, yy = n.y * n.y, zz = n.z * n.z;
    const float xy = xx + yy;
    const float q = zz + xy;
    // Epsilon is the smallest positive float, so this catches exactly q == 0, including an axis so
    // short that its squares underflow. Without it the divisions below would give NaN.
    if (q < QvMath::Epsilon) return Zero();
    const float d = dot(vector, n);
    // Multiplies before dividing by the squared axis length, so n need not be normalised: (3,4,0)
    // on (2,0,0) has d = 6 and q = 4, and 2 * 6 / 4 = 3.
    const float px = n.x * d, py = n.y * d, pz = n.z * d;
    return {px / q, py / q, pz / q};
  }
  static float magnitude(const QvVector3& a) { return a.Length(); }

  // Differences in float, squares summed in double, the root rounded once.
  float getDistance(const QvVector3& v) const {
    const double dx = static_cast<double>(v.x - x);
    const double dy = static_cast<double>(v.y - y);
    const double dz = static_cast<double>(v.z - z);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  void normalize() { *this = normalize(*this); }
  static QvVector3 normalize(const QvVector3& v) {
    const float len = v.Length();
    // The threshold avoids dividing by zero or by a tiny length. NaN fails the comparison too, so
    // a vector with a NaN component becomes Zero.
    if (len > 0.00001f) return {v.x / len, v.y / len, v.z / len};
    return Zero();
  }
  QvVector3 normalized() const { return normalize(*this); }

  // "Tarsk.QvVector3(x,y,z)", shortest round-trip float text.
  std::string ToString() const {
    std::string s = "Tarsk.QvVector3(";
    FloatText::Append(s, x);
    s += ',';
    FloatText::Append(s, y);
    s += ',';
    FloatText::Append(s, z);
    s += ')';
    return s;
  }
};

}  // namespace Tarsk
