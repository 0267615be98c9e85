/*
 * Defines float vectors of two, three and four components that are handled as plain values. The
 * arithmetic sits in the operators and the value-returning static functions; a form with a
 * trailing result reference normally just assigns what the value form returns, so the result may
 * be the same object as an input. Lengths, distances, angles and normalising all rest on the
 * rounded sums made by the helpers in vecdetail. Vector2 and Vector3 convert into each other
 * implicitly, which ties their definitions together. The structs do not share one rule for
 * equality, so check the operators before swapping one type for another.
 */
#pragma once
// Value vectors of the vector kit. Dot products, squared lengths and distances sum exact float
// products in double and round the sum once; Length is the float square root of that rounded
// squared length. Everything else computes in float. No operation allocates.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/math/float_text.h"

namespace Tarsk {

namespace vecdetail {
// A float has 24 significant bits, so a product needs at most 48 and fits the 53 of a double
// without rounding. The wider exponent also keeps 1e20 * 1e20 finite here.
inline double P(float a, float b) { return static_cast<double>(a) * static_cast<double>(b); }
// The one place where a sum goes back to float. A sum beyond the float range, such as 2e40, comes
// out as infinity under IEEE rounding.
inline float Sum(double s) { return static_cast<float>(s); }
// The upper bound is applied first, so the lower one wins when the bounds are crossed: v = 5, lo =
// 3, hi = 1 goes to 1 and then to 3. A NaN v fails both tests and is returned.
inline float Cl(float v, float lo, float hi) {
  v = v > hi ? hi : v;
  return v < lo ? lo : v;
}
// Clamps to 0..1 and then evaluates 3a^2 - 2a^3, which is flat at both ends. 0.25 gives 0.0625 *
// 2.5 = 0.15625; a NaN passes through.
inline float SmoothAmount(float amount) {
  amount = amount > 1.0f ? 1.0f : (amount < 0.0f ? 0.0f : amount);
  return amount * amount * (3.0f - 2.0f * amount);
}
// Writes the components between open and close, separated by a comma and a space. v must hold at
// least n floats, and both strings must be non-null; n = 0 leaves just open and close.
std::string Join(const float* v, int n, const char* open, const char* close);
// Every vector's Normalize: unchanged when the squared length is below 1e-5, else scaled by
// 1 / sqrt(squared length).
template <typename V>
void Normalize(const V& v, V& r) {
  // The squared length is taken before r is written, so v and r may be the same object; the
  // in-place Normalize members depend on this.
  const float ls = v.LengthSquared();
  // The cut is on the squared length, so it falls at a length of about 0.00316. It also keeps the
  // zero vector away from the division below. Callers can't assume a unit result for very short
  // input.
  if (ls < 1e-5f) {
    r = v;
    return;
  }
  // One reciprocal is multiplied into all components, which can differ in the last bit from
  // dividing each of them.
  r = v * (1.0f / std::sqrt(ls));
}
}  // namespace vecdetail

// Vector2 takes a Vector3 by reference in a constructor, and a declaration is enough for that.
struct Vector3;

struct Vector2 {
  float x = 0.0f, y = 0.0f;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  // Explicit, so that a lone float is not silently turned into a vector in an expression such as v
  // + 1.0f.
  constexpr explicit Vector2(float value) : x(value), y(value) {}
  // Implicit on purpose of use: a Vector3 can be passed where a Vector2 is expected. The body has
  // to wait until Vector3 is complete.
  inline Vector2(const Vector3& v);  // drops z

  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
  // Forward is +y here but +z in Vector3, so converting Vector3::forward() to a Vector2 gives (0,
  // 0), not this value.
  static constexpr Vector2 forward() { return {0, 1}; }

  // Throws std::out_of_range("Invalid Vector2 index!") outside 0..1.
  float& operator[](int i) {
    if (i == 0) return x;
    if (i == 1) return y;
    throw std::out_of_range("Invalid Vector2 index!");
  }
  // Borrows the checked indexer above. The cast is harmless because the reference is only read,
  // and the caller gets a copy.
  float operator[](int i) const { return const_cast<Vector2&>(*this)[i]; }

  float LengthSquared() const { return vecdetail::Sum(vecdetail::P(x, x) + vecdetail::P(y, y)); }
  float Length() const { return std::sqrt(LengthSquared()); }
  float sqrMagnitude() const { return LengthSquared(); }
  float magnitude() const { return Length(); }
  static float Dot(const Vector2& a, const Vector2& b) { return vecdetail::Sum(vecdetail::P(a.x, b.x) + vecdetail::P(a.y, b.y)); }
  static void Dot(const Vector2& a, const Vector2& b, float& r) { r = Dot(a, b); }
  // The subtraction is done in float and rounds first; only the squares and their sum gain from
  // double.
  static float DistanceSquared(const Vector2& a, const Vector2& b) { return (a - b).LengthSquared(); }
  static void DistanceSquared(const Vector2& a, const Vector2& b, float& r) { r = DistanceSquared(a, b); }
  static float Distance(const Vector2& a, const Vector2& b) { return std::sqrt(DistanceSquared(a, b)); }
  static void Distance(const Vector2& a, const Vector2& b, float& r) { r = Distance(a, b); }
  void Normalize() { Normalize(*this, *this); }
  // The default-built r is always overwritten, either with the scaled vector or with v itself.
  static Vector2 Normalize(const Vector2& v) {
    Vector2 r;
    Normalize(v, r);
    return r;
  }
  static void Normalize(const Vector2& v, Vector2& r) { vecdetail::Normalize(v, r); }
  // Expects a unit n, since nothing divides by its length. v = (1, -1) and n = (0, 1) have dot -1,
  // so the result is (1, -1) + (0, 2) = (1, 1).
  static Vector2 Reflect(const Vector2& v, const Vector2& n) { return v - n * (2.0f * Dot(v, n)); }
  static void Reflect(const Vector2& v, const Vector2& n, Vector2& r) { r = Reflect(v, n); }
  // A comparison with NaN is false, so b's component is taken whenever either side is NaN.
  // Swapping the arguments can therefore change the result.
  static Vector2 Min(const Vector2& a, const Vector2& b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
  static void Min(const Vector2& a, const Vector2& b, Vector2& r) { r = Min(a, b); }
  static Vector2 Max(const Vector2& a, const Vector2& b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }
  static void Max(const Vector2& a, const Vector2& b, Vector2& r) { r = Max(a, b); }
  static Vector2 Clamp(const Vector2& v, const Vector2& lo, const Vector2& hi) {
    return {vecdetail::Cl(v.x, lo.x, hi.x), vecdetail::Cl(v.y, lo.y, hi.y)};
  }
  static void Clamp(const Vector2& v, const Vector2& lo, const Vector2& hi, Vector2& r) { r = Clamp(v, lo, hi); }
  // t is not clamped: 2 goes as far again beyond b. At t = 1 the result is a + (b - a), which
  // rounding can leave slightly off b.
  static Vector2 Lerp(const Vector2& a, const Vector2& b, float t) { return a + (b - a) * t; }
  static void Lerp(const Vector2& a, const Vector2& b, float t, Vector2& r) { r = Lerp(a, b, t); }
  // Unlike Lerp this never leaves the span from a to b by way of t, because the amount is clamped
  // before it is used.
  static Vector2 SmoothStep(const Vector2& a, const Vector2& b, float t) { return Lerp(a, b, vecdetail::SmoothAmount(t)); }
  static void SmoothStep(const Vector2& a, const Vector2& b, float t, Vector2& r) { r = SmoothStep(a, b, t); }
  // Degrees between the two directions.
  static float Angle(const Vector2& from, const Vector2& to);
  static void Angle(const Vector2& from, const Vector2& to, float& r) { r = Angle(from, to); }
  static Vector2 Negate(const Vector2& v) { return {-v.x, -v.y}; }
  static void Negate(const Vector2& v, Vector2& r) { r = -v; }
  static void Add(const Vector2& a, const Vector2& b, Vector2& r) { r = a + b; }
  static void Sub(const Vector2& a, const Vector2& b, Vector2& r) { r = a - b; }
  static void Multiply(const Vector2& a, const Vector2& b, Vector2& r) { r = a * b; }
  static void Multiply(const Vector2& a, float s, Vector2& r) { r = a * s; }
  static void Divide(const Vector2& a, const Vector2& b, Vector2& r) { r = a / b; }
  static void Divide(const Vector2& a, float s, Vector2& r) { r = a / s; }

  Vector2 operator-() const { return {-x, -y}; }
  Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  Vector2 operator*(const Vector2& o) const { return {x * o.x, y * o.y}; }
  Vector2 operator*(float s) const { return {x * s, y * s}; }
  friend Vector2 operator*(float s, const Vector2& v) { return v * s; }
  Vector2 operator/(const Vector2& o) const { return {x / o.x, y / o.y}; }
  // Multiplies by the reciprocal. With s = 0 that is infinity, so nonzero components become
  // infinite and zero components become NaN; nothing throws.
  Vector2 operator/(float s) const { return *this * (1.0f / s); }
  // Equal when the squared distance is below 1e-10.
  bool operator==(const Vector2& o) const { return DistanceSquared(*this, o) < 1e-10f; }
  // Uses the tolerance too, whereas Vector3::Equals compares the components exactly.
  bool Equals(const Vector2& o) const { return *this == o; }
  std::int32_t GetHashCode() const;
  std::string ToString() const;  // "x, y"
};

// The three-component vector, and the only one here with a cross product and orthonormal bases.
// With Cross as written, right x up = forward: (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
struct Vector3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  // Splits unit vectors in orthoNormalVectorFast by the size of z. At this value z^2 is about one
  // half, so the other two squares share the remaining half.
  static constexpr float k1OverSqrt2 = 0.7071068f;
  // Compared with plain lengths by the OrthoNormalize functions. Normalize uses the same number
  // against a squared length, so the two cuts lie far apart.
  static constexpr float epsilon = 1e-5f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr explicit Vector3(float value) : x(value), y(value), z(value) {}
  constexpr Vector3(const Vector2& v, float z_) : x(v.x), y(v.y), z(z_) {}
  // Implicit, the counterpart of the Vector2 constructor that takes a Vector3. A trip through
  // Vector2 and back loses z.
  constexpr Vector3(const Vector2& v) : x(v.x), y(v.y), z(0.0f) {}  // adds z = 0

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }

  float LengthSquared() const {
    return vecdetail::Sum(vecdetail::P(x, x) + vecdetail::P(y, y) + vecdetail::P(z, z));
  }
  float Length() const { return std::sqrt(LengthSquared()); }
  float sqrMagnitude() const { return LengthSquared(); }
  float magnitude() const { return Length(); }
  static float magnitudeStatic(const Vector3& v) { return v.Length(); }
  // Summed in double: differs from the float kit's float-summed dot in the last bit.
  static float Dot(const Vector3& a, const Vector3& b) {
    return vecdetail::Sum(vecdetail::P(a.x, b.x) + vecdetail::P(a.y, b.y) + vecdetail::P(a.z, b.z));
  }
  static void Dot(const Vector3& a, const Vector3& b, float& r) { r = Dot(a, b); }
  static float DistanceSquared(const Vector3& a, const Vector3& b) { return (a - b).LengthSquared(); }
  static void DistanceSquared(const Vector3& a, const Vector3& b, float& r) { r = DistanceSquared(a, b); }
  static float Distance(const Vector3& a, const Vector3& b) { return std::sqrt(DistanceSquared(a, b)); }
  static void Distance(const Vector3& a, const Vector3& b, float& r) { r = Distance(a, b); }
  void Normalize() { Normalize(*this, *this); }
  static Vector3 Normalize(const Vector3& v) {
    Vector3 r;
    Normalize(v, r);
    return r;
  }
  static void Normalize(const Vector3& v, Vector3& r) { vecdetail::Normalize(v, r); }
  // Computed wholly in float, so each product rounds before the subtraction. Swapping a and b
  // flips the sign, and parallel inputs give zero or a small rounding remainder.
  static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static void Cross(const Vector3& a, const Vector3& b, Vector3& r) { r = Cross(a, b); }
  static Vector3 Reflect(const Vector3& v, const Vector3& n) { return v - n * (2.0f * Dot(v, n)); }
  static void Reflect(const Vector3& v, const Vector3& n, Vector3& r) { r = Reflect(v, n); }
  static Vector3 Min(const Vector3& a, const Vector3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  static void Min(const Vector3& a, const Vector3& b, Vector3& r) { r = Min(a, b); }
  static Vector3 Max(const Vector3& a, const Vector3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }
  static void Max(const Vector3& a, const Vector3& b, Vector3& r) { r = Max(a, b); }
  static Vector3 Clamp(const Vector3& v, const Vector3& lo, const Vector3& hi) {
    return {vecdetail::Cl(v.x, lo.x, hi.x), vecdetail::Cl(v.y, lo.y, hi.y), vecdetail::Cl(v.z, lo.z, hi.z)};
  }
  static void Clamp(const Vector3& v, const Vector3& lo, const Vector3& hi, Vector3& r) { r = Clamp(v, lo, hi); }
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
  static void Lerp(const Vector3& a, const Vector3& b, float t, Vector3& r) { r = Lerp(a, b, t); }
  static Vector3 SmoothStep(const Vector3& a, const Vector3& b, float t) { return Lerp(a, b, vecdetail::SmoothAmount(t)); }
  static void SmoothStep(const Vector3& a, const Vector3& b, float t, Vector3& r) { r = SmoothStep(a, b, t); }
  // Cubic curve from v1 at s = 0 to v2 at s = 1, with t1 and t2 as its tangents there. At s = 0.5
  // the weights are h1 = h2 = 0.5, h3 = 0.125 and h4 = -0.125. s is not clamped, so values outside
  // 0..1 run past the ends.
  static Vector3 Hermite(const Vector3& v1, const Vector3& t1, const Vector3& v2, const Vector3& t2, float s) {
    const float s2 = s * s, s3 = s2 * s;
    const float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f, h2 = 3.0f * s2 - 2.0f * s3;
    const float h3 = s3 - 2.0f * s2 + s, h4 = s3 - s2;
    return v1 * h1 + v2 * h2 + t1 * h3 + t2 * h4;
  }
  static void Hermite(const Vector3& v1, const Vector3& t1, const Vector3& v2, const Vector3& t2, float s, Vector3& r) {
    r = Hermite(v1, t1, v2, t2, s);
  }
  // Dividing by n's squared length lets n have any nonzero length: v = (2, 3, 0) on n = (0, 2, 0)
  // gives the factor 6 / 4 = 1.5 and the result (0, 3, 0). A zero n divides 0 by 0 and yields NaN.
  static Vector3 Project(const Vector3& v, const Vector3& n) { return n * (Dot(v, n) / Dot(n, n)); }
  static void Project(const Vector3& v, const Vector3& n, Vector3& r) { r = Project(v, n); }
  // Degrees. The by-reference form normalises the two given vectors in place.
  static float Angle(const Vector3& from, const Vector3& to);
  static void Angle(Vector3& from, Vector3& to, float& r);
  // Returns some unit vector perpendicular to n, which must itself be unit. Which perpendicular it
  // is changes abruptly where |n.z| crosses k1OverSqrt2, so it doesn't vary smoothly with n.
  static Vector3 orthoNormalVectorFast(const Vector3& n);
  // Keeps the normal's direction and bends the tangent to fit. A zero normal becomes (1, 0, 0),
  // and a tangent parallel to the normal is replaced by orthoNormalVectorFast.
  static void OrthoNormalize(Vector3& normal, Vector3& tangent);
  // Settles normal and tangent first and then removes both from the binormal, so argument order is
  // priority. All three are overwritten.
  static void OrthoNormalize(Vector3& normal, Vector3& tangent, Vector3& binormal);
  static Vector3 Negate(const Vector3& v) { return -v; }
  static void Negate(const Vector3& v, Vector3& r) { r = -v; }
  static void Add(const Vector3& a, const Vector3& b, Vector3& r) { r = a + b; }
  static void Sub(const Vector3& a, const Vector3& b, Vector3& r) { r = a - b; }
  static void Multiply(const Vector3& a, const Vector3& b, Vector3& r) { r = a * b; }
  static void Multiply(const Vector3& a, float s, Vector3& r) { r = a * s; }
  static void Divide(const Vector3& a, const Vector3& b, Vector3& r) { r = a / b; }
  static void Divide(const Vector3& a, float s, Vector3& r) { r = a / s; }

  Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  // Multiplies component by component; use Dot or Cross for the other products.
  Vector3 operator*(const Vector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  friend Vector3 operator*(float s, const Vector3& v) { return v * s; }
  Vector3 operator/(const Vector3& o) const { return {x / o.x, y / o.y, z / o.z}; }
  // Goes through the reciprocal as in Vector2, so a divisor of zero gives infinities and NaNs
  // rather than an error.
  Vector3 operator/(float s) const { return *this * (1.0f / s); }
  // Equal when the squared distance is below 1e-10; Equals is exact.
  bool operator==(const Vector3& o) const { return DistanceSquared(*this, o) < 1e-10f; }
  // Exact per component, so 0 equals -0, while a vector holding NaN doesn't equal itself.
  bool Equals(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  std::int32_t GetHashCode() const;
  std::string ToString() const;  // "(x, y, z)"
};

// Stands after Vector3 because it reads the members, which needs the complete type.
inline Vector2::Vector2(const Vector3& v) : x(v.x), y(v.y) {}

// The four-component vector. w is an ordinary component throughout: it counts in lengths, dots and
// projections, and no operation divides by it.
struct Vector4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr Vector4(const Vector2& v, float z_, float w_) : x(v.x), y(v.y), z(z_), w(w_) {}
  constexpr Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
  constexpr explicit Vector4(float value) : x(value), y(value), z(value), w(value) {}
  static constexpr Vector4 zero() { return {0, 0, 0, 0}; }
  static constexpr Vector4 one() { return {1, 1, 1, 1}; }

  float LengthSquared() const {
    using namespace vecdetail;
    return Sum(P(x, x) + P(y, y) + P(z, z) + P(w, w));
  }
  float Length() const { return std::sqrt(LengthSquared()); }
  static float Dot(const Vector4& a, const Vector4& b) {
    using namespace vecdetail;
    return Sum(P(a.x, b.x) + P(a.y, b.y) + P(a.z, b.z) + P(a.w, b.w));
  }
  static void Dot(const Vector4& a, const Vector4& b, float& r) { r = Dot(a, b); }
  static float DistanceSquared(const Vector4& a, const Vector4& b) { return (a - b).LengthSquared(); }
  static float Distance(const Vector4& a, const Vector4& b) { return std::sqrt(DistanceSquared(a, b)); }
  // With the same object for v and r this works in place, which is how the member form below calls
  // it.
  static void Normalize(const Vector4& v, Vector4& r) { vecdetail::Normalize(v, r); }
  static Vector4 Normalize(const Vector4& v) {
    Vector4 r;
    Normalize(v, r);
    return r;
  }
  void Normalize() { Normalize(*this, *this); }
  static Vector4 Min(const Vector4& a, const Vector4& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, a.w < b.w ? a.w : b.w};
  }
  static Vector4 Max(const Vector4& a, const Vector4& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, a.w > b.w ? a.w : b.w};
  }
  static Vector4 Clamp(const Vector4& v, const Vector4& lo, const Vector4& hi) {
    using vecdetail::Cl;
    return {Cl(v.x, lo.x, hi.x), Cl(v.y, lo.y, hi.y), Cl(v.z, lo.z, hi.z), Cl(v.w, lo.w, hi.w)};
  }
  static Vector4 Lerp(const Vector4& a, const Vector4& b, float t) { return a + (b - a) * t; }
  static Vector4 SmoothStep(const Vector4& a, const Vector4& b, float t) { return Lerp(a, b, vecdetail::SmoothAmount(t)); }
  // Works as in Vector3 but over four components, so w influences the factor and is scaled with
  // the rest.
  static Vector4 Project(const Vector4& v, const Vector4& n) { return n * (Dot(v, n) / Dot(n, n)); }
  // Uses the same four weights as Vector3::Hermite, applied to w as well.
  static Vector4 Hermite(const Vector4& v1, const Vector4& t1, const Vector4& v2, const Vector4& t2, float s) {
    const float s2 = s * s, s3 = s2 * s;
    const float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f, h2 = 3.0f * s2 - 2.0f * s3;
    const float h3 = s3 - 2.0f * s2 + s, h4 = s3 - s2;
    return v1 * h1 + v2 * h2 + t1 * h3 + t2 * h4;
  }
  static Vector4 Negate(const Vector4& v) { return -v; }
  static void Hermite(const Vector4& v1, const Vector4& t1, const Vector4& v2, const Vector4& t2, float s, Vector4& r) {
    r = Hermite(v1, t1, v2, t2, s);
  }
  static void Project(const Vector4& v, const Vector4& n, Vector4& r) { r = Project(v, n); }
  static void Distance(const Vector4& a, const Vector4& b, float& r) { r = Distance(a, b); }
  static void DistanceSquared(const Vector4& a, const Vector4& b, float& r) { r = DistanceSquared(a, b); }
  static void Min(const Vector4& a, const Vector4& b, Vector4& r) { r = Min(a, b); }
  static void Max(const Vector4& a, const Vector4& b, Vector4& r) { r = Max(a, b); }
  static void Clamp(const Vector4& v, const Vector4& lo, const Vector4& hi, Vector4& r) { r = Clamp(v, lo, hi); }
  static void Lerp(const Vector4& a, const Vector4& b, float t, Vector4& r) { r = Lerp(a, b, t); }
  static void SmoothStep(const Vector4& a, const Vector4& b, float t, Vector4& r) { r = SmoothStep(a, b, t); }
  static void Negate(const Vector4& v, Vector4& r) { r = -v; }
  static void Add(const Vector4& a, const Vector4& b, Vector4& r) { r = a + b; }
  static void Sub(const Vector4& a, const Vector4& b, Vector4& r) { r = a - b; }
  static void Multiply(const Vector4& a, const Vector4& b, Vector4& r) { r = a * b; }
  static void Multiply(const Vector4& a, float s, Vector4& r) { r = a * s; }
  static void Divide(const Vector4& a, const Vector4& b, Vector4& r) { r = a / b; }
  static void Divide(const Vector4& a, float s, Vector4& r) { r = a / s; }

  Vector4 operator-() const { return {-x, -y, -z, -w}; }
  Vector4 operator+(const Vector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  Vector4 operator-(const Vector4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  Vector4 operator*(const Vector4& o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
  Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  friend Vector4 operator*(float s, const Vector4& v) { return v * s; }
  Vector4 operator/(const Vector4& o) const { return {x / o.x, y / o.y, z / o.z, w / o.w}; }
  Vector4 operator/(float s) const { return *this * (1.0f / s); }
  // Exact, without the tolerance that Vector2 and Vector3 allow, so results of different
  // calculations rarely compare equal.
  bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool Equals(const Vector4& o) const { return *this == o; }
  std::int32_t GetHashCode() const;
  std::string ToString() const;  // "x, y, z, w"
};

}  // namespace Tarsk
