/*
 * Represents a rotation as four floats and supplies the small operations inline, leaving
 * trigonometry and matrix conversion to out-of-line functions. Many operations come in pairs, one
 * returning a value and one writing to a reference, with one form forwarding to the other. Dot
 * underlies length, normalisation and inversion, while Multiply composes rotations and Rotate
 * applies one to a vector. Nothing normalises automatically on construction, so callers have to
 * keep rotations at unit length.
 */
#pragma once
// Rotation quaternion (x, y, z, w) of the vector kit. Dot products and the Hamilton product sum exact
// float products in double and round once; rotating a vector applies the quaternion's rotation
// matrix. Angles: radians except Euler and Angle (degrees).
#include <cstdint>
#include <string>

#include "common/math/matrix.h"
#include "common/math/vector.h"

namespace Tarsk {

struct Quaternion {
  // The default is all zeros, not the identity. Normalizing or inverting it divides by zero and
  // gives NaN, and multiplying by it gives zero; start an accumulated rotation from identity()
  // instead.
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // axis * sin(angle / 2), w = cos(angle / 2); the axis is not normalised.
  Quaternion(float angle, const Vector3& axis) { *this = CreateFromAxisAngle(axis, angle); }
  // The rotation whose matrix has the three axes as columns.
  Quaternion(const Vector3& xaxis, const Vector3& yaxis, const Vector3& zaxis);
  // Takes radians with yaw first, unlike Euler(x, y, z): a yaw of pi / 2 here corresponds to
  // Euler(0, 90, 0).
  Quaternion(float yaw, float pitch, float roll) { *this = CreateFromYawPitchRoll(yaw, pitch, roll); }
  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  float LengthSquared() const { return Dot(*this, *this); }
  float Length() const { return std::sqrt(LengthSquared()); }
  // Divides by the length, no guard.
  void Normalize() { *this = Normalize(*this); }
  // Scales to unit length, for example (0, 0, 0, 2) to (0, 0, 0, 1). A zero quaternion gives NaN
  // in every component.
  static Quaternion Normalize(const Quaternion& q) {
    const float l = q.Length();
    return {q.x / l, q.y / l, q.z / l, q.w / l};
  }
  static void Normalize(const Quaternion& q, Quaternion& r) { r = Normalize(q); }
  // The conjugate over the squared length, so it also inverts non-unit values: (0, 0, 0, 2) gives
  // w = 2 / 4 = 0.5, and the product of the two is the identity.
  static Quaternion Inverse(const Quaternion& q) {
    const float ls = q.LengthSquared();
    return {-q.x / ls, -q.y / ls, -q.z / ls, q.w / ls};
  }
  static void Inverse(const Quaternion& q, Quaternion& r) { r = Inverse(q); }
  // Reverses the rotation without a division, but equals Inverse only at unit length.
  void Conjugate() { x = -x, y = -y, z = -z; }
  static Quaternion Conjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }
  static void Conjugate(const Quaternion& q, Quaternion& r) { r = Conjugate(q); }
  // Flips all four components, which leaves the rotation the same because Rotate uses only
  // products of two components. For the reverse rotation use Conjugate or Inverse.
  static Quaternion Negate(const Quaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }
  static void Negate(const Quaternion& q, Quaternion& r) { r = Negate(q); }
  // A component-wise difference, not the relative rotation between a and b.
  static Quaternion Sub(const Quaternion& a, const Quaternion& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
  static void Sub(const Quaternion& a, const Quaternion& b, Quaternion& r) { r = Sub(a, b); }
  Quaternion operator-() const { return Negate(*this); }
  Quaternion operator-(const Quaternion& o) const { return Sub(*this, o); }

  static Quaternion CreateFromAxisAngle(const Vector3& axis, float angle);
  static void CreateFromAxisAngle(const Vector3& axis, float angle, Quaternion& r) { r = CreateFromAxisAngle(axis, angle); }
  static Quaternion CreateFromYawPitchRoll(float yaw, float pitch, float roll);
  static void CreateFromYawPitchRoll(float yaw, float pitch, float roll, Quaternion& r) {
    r = CreateFromYawPitchRoll(yaw, pitch, roll);
  }
  static Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  static Quaternion Euler(float x, float y, float z);

  // For unit inputs this is the cosine of half the angle between the rotations, negative when the
  // two lie in opposite hemispheres.
  static float Dot(const Quaternion& a, const Quaternion& b) {
    using namespace vecdetail;
    return Sum(P(a.x, b.x) + P(a.y, b.y) + P(a.z, b.z) + P(a.w, b.w));
  }
  static void Dot(const Quaternion& a, const Quaternion& b, float& r) { r = Dot(a, b); }
  // Hamilton product a * b.
  static void Multiply(const Quaternion& a, const Quaternion& b, Quaternion& r) {
    using vecdetail::P;
    // Results are held in locals until the end because r may be the same object as a or b; writing
    // r.x early would corrupt the later sums.
    const float rx = static_cast<float>(P(a.w, b.x) + P(a.x, b.w) + P(a.y, b.z) - P(a.z, b.y));
    const float ry = static_cast<float>(P(a.w, b.y) + P(a.y, b.w) + P(a.z, b.x) - P(a.x, b.z));
    const float rz = static_cast<float>(P(a.w, b.z) + P(a.z, b.w) + P(a.x, b.y) - P(a.y, b.x));
    const float rw = static_cast<float>(P(a.w, b.w) - P(a.x, b.x) - P(a.y, b.y) - P(a.z, b.z));
    r = {rx, ry, rz, rw};
  }
  static Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
    Quaternion r;
    Multiply(a, b, r);
    return r;
  }
  // The right operand acts first: (p * q) * v matches p * (q * v) up to rounding, so swapping
  // operands generally changes the result.
  Quaternion operator*(const Quaternion& o) const { return Multiply(*this, o); }
  // v rotated: the rotation matrix (float elements) applied with double sums.
  static void Rotate(const Quaternion& q, const Vector3& v, Vector3& r) {
    // These formulas assume a unit quaternion; other lengths generally distort the vector instead
    // of only turning it.
    const float x2 = q.x * q.x, y2 = q.y * q.y, z2 = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    // Each element is computed in float and only then widened. Doing this part in double would
    // change the low bits of results.
    const double a00 = 1.0f - 2.0f * (y2 + z2), a01 = 2.0f * (xy - zw), a02 = 2.0f * (xz + yw);
    const double a10 = 2.0f * (xy + zw), a11 = 1.0f - 2.0f * (x2 + z2), a12 = 2.0f * (yz - xw);
    const double a20 = 2.0f * (xz - yw), a21 = 2.0f * (yz + xw), a22 = 1.0f - 2.0f * (x2 + y2);
    // Copying v first lets r refer to the same vector. A quarter turn about z has a00 = 0 and a10
    // = 1, so (1, 0, 0) becomes (0, 1, 0).
    const double vx = v.x, vy = v.y, vz = v.z;
    r.x = static_cast<float>(a00 * vx + a01 * vy + a02 * vz);
    r.y = static_cast<float>(a10 * vx + a11 * vy + a12 * vz);
    r.z = static_cast<float>(a20 * vx + a21 * vy + a22 * vz);
  }
  static Vector3 Rotate(const Quaternion& q, const Vector3& v) {
    Vector3 r;
    Rotate(q, v, r);
    return r;
  }
  Vector3 operator*(const Vector3& v) const { return Rotate(*this, v); }

  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  static void Slerp(const Quaternion& a, const Quaternion& b, float t, Quaternion& r) { r = Slerp(a, b, t); }
  // Neither Lerp nor Slerp clamps t, so values outside 0 to 1 extrapolate. Lerp renormalizes its
  // result, while Slerp depends on unit inputs.
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
  static void Lerp(const Quaternion& a, const Quaternion& b, float t, Quaternion& r) { r = Lerp(a, b, t); }
  // Degrees.
  static float Angle(const Quaternion& a, const Quaternion& b);
  static void Angle(const Quaternion& a, const Quaternion& b, float& r) { r = Angle(a, b); }

  static Matrix3x3 QuaternionToMatrix(const Quaternion& q);
  static Quaternion MatrixToQuaternion(const Matrix3x3& m);
  static Quaternion CreateFromRotationMatrix(const Matrix4x4& m);
  static void CreateFromRotationMatrix(const Matrix4x4& m, Quaternion& r) { r = CreateFromRotationMatrix(m); }
  // Radians.
  static Vector3 QuaternionToEuler(const Quaternion& q) { return MatrixToEuler(QuaternionToMatrix(q)); }
  // The result is x, y, z in radians, so it must be converted to degrees before being passed to
  // Euler.
  static Vector3 MatrixToEuler(const Matrix3x3& m);
  static Vector3 MakePositive(Vector3 euler);
  static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
  // On false, q keeps its previous value.
  static bool LookRotationToQuaternion(const Vector3& view, const Vector3& up, Quaternion& q);
  // Throws std::runtime_error("Look fail!") when no look rotation can be formed.
  static Quaternion LookRotation(const Vector3& view, const Vector3& up = Vector3::up());

  // An exact comparison: q and -q are unequal although they rotate alike, and a NaN component
  // makes a quaternion unequal to itself.
  bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool Equals(const Quaternion& o) const { return *this == o; }
  std::int32_t GetHashCode() const;
  std::string ToString() const;  // "(x, y, z, w)"
};

}  // namespace Tarsk
