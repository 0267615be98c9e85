/*
 * Builds, blends and converts rotation quaternions. Angle inputs become half-angle sines and
 * cosines, while matrices pass through one shared extraction template that also serves the
 * three-axis constructor and the look rotations. Slerp, Lerp and Angle use the sign or size of the
 * dot product so that q and -q count as the same rotation. Both look functions rely on a matrix
 * step that can fail: one reports it as false, the other throws.
 */
#include "common/math/quaternion.h"

#include <cmath>
#include <stdexcept>

#include "common/math/mathf.h"

namespace Tarsk {

namespace {
constexpr float kRad2Deg = 57.29578f;
constexpr float kPi = 3.14159265358979f;
}  // namespace

// The axes should be orthonormal and right-handed, because the extraction reads the matrix as a
// pure rotation and does not remove scale.
Quaternion::Quaternion(const Vector3& xaxis, const Vector3& yaxis, const Vector3& zaxis) {
  Matrix4x4 m = Matrix4x4::identity();
  m.SetColumn(0, Vector4(xaxis, 0.0f));
  m.SetColumn(1, Vector4(yaxis, 0.0f));
  m.SetColumn(2, Vector4(zaxis, 0.0f));
  *this = CreateFromRotationMatrix(m);
}

Quaternion Quaternion::CreateFromAxisAngle(const Vector3& axis, float angle) {
  const float half = angle * 0.5f;
  const float s = Mathf::Sin(half), c = Mathf::Cos(half);
  return {axis.x * s, axis.y * s, axis.z * s, c};
}

// The expanded product yaw about y * pitch about x * roll about z, in radians. A rotated vector
// therefore gets roll first, then pitch, then yaw, the same order as Euler.
Quaternion Quaternion::CreateFromYawPitchRoll(float yaw, float pitch, float roll) {
  const float sr = Mathf::Sin(roll * 0.5f), cr = Mathf::Cos(roll * 0.5f);
  const float sp = Mathf::Sin(pitch * 0.5f), cp = Mathf::Cos(pitch * 0.5f);
  const float sy = Mathf::Sin(yaw * 0.5f), cy = Mathf::Cos(yaw * 0.5f);
  return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
          cy * cp * cr + sy * sp * sr};
}

Quaternion Quaternion::Euler(float x, float y, float z) {
  const float k = kPi / 180.0f;
  const float hx = x * k * 0.5f, hy = y * k * 0.5f, hz = z * k * 0.5f;
  const Quaternion qx(Mathf::Sin(hx), 0, 0, Mathf::Cos(hx));
  const Quaternion qy(0, Mathf::Sin(hy), 0, Mathf::Cos(hy));
  const Quaternion qz(0, 0, Mathf::Sin(hz), Mathf::Cos(hz));
  return (qy * qx) * qz;
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
  const float d = Dot(a, b);
  float s1, s2;
  // Near-parallel inputs use linear weights, since sin(omega) approaches 0 and would be a bad
  // divisor. This also keeps a dot product rounded above 1 away from Acos.
  if (std::fabs(d) > 0.999999f) {
    s1 = 1.0f - t;
    s2 = t;
  } else {
    const float omega = Mathf::Acos(std::fabs(d));
    const float so = Mathf::Sin(omega);
    // Halfway from identity to 90 degrees about y, omega is 0.7854 and both weights are 0.5412,
    // giving y = 0.3827 and w = 0.9239, a 45 degree turn.
    s1 = Mathf::Sin((1.0f - t) * omega) / so;
    s2 = Mathf::Sin(t * omega) / so;
  }
  // A negative dot means b is in the opposite hemisphere; flipping its weight takes the shorter
  // arc, so t = 1 then yields -b.
  if (d < 0.0f) s2 = -s2;
  return {a.x * s1 + b.x * s2, a.y * s1 + b.y * s2, a.z * s1 + b.z * s2, a.w * s1 + b.w * s2};
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
  const float u = 1.0f - t;
  const float s = Dot(a, b) >= 0.0f ? t : -t;
  const Quaternion r(a.x * u + b.x * s, a.y * u + b.y * s, a.z * u + b.z * s, a.w * u + b.w * s);
  return Normalize(r);
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // Rounding can lift the dot of equal unit quaternions above 1, where Acos would give NaN. The
  // absolute value limits the result to 0 to 180 degrees.
  const float d = Mathf::Min(std::fabs(Dot(a, b)), 1.0f);
  return 2.0f * Mathf::Acos(d) * kRad2Deg;
}

Matrix3x3 Quaternion::QuaternionToMatrix(const Quaternion& q) {
  const Matrix4x4 r = Matrix4x4::CreateFromQuaternion(q);
  Matrix3x3 m;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m.Set(row, col, r(row, col));
  return m;
}

namespace {
// The rotation of a row-major 3x3 read through `at(row, col)`; the off-diagonal sums and
// differences are divided by 2 root.
template <typename At>
Quaternion FromRotation(At at) {
  const float trace = at(0, 0) + at(1, 1) + at(2, 2);
  if (trace > 0.0f) {
    // For a rotation the trace is 4w^2 - 1, so root is 2w. Identity has trace 3, root 2 and w = 1.
    const float root = std::sqrt(trace + 1.0f);
    const float d = 2.0f * root;
    return {(at(2, 1) - at(1, 2)) / d, (at(0, 2) - at(2, 0)) / d, (at(1, 0) - at(0, 1)) / d, root * 0.5f};
  }
  // The largest diagonal element decides.
  int i = 0;
  // Starting from the largest diagonal element keeps root well away from 0. A half turn about x
  // has diagonal (1, -1, -1): i = 0, root = 2 and x = 1.
  if (at(1, 1) > at(0, 0)) i = 1;
  if (at(2, 2) > at(i, i)) i = 2;
  // The cyclic order of i, j, k fixes the sign of the difference that gives w; swapping j and k
  // would invert the rotation.
  const int j = (i + 1) % 3, k = (i + 2) % 3;
  const float root = std::sqrt(at(i, i) - at(j, j) - at(k, k) + 1.0f);
  float v[3];
  v[i] = root * 0.5f;
  const float d = 2.0f * root;
  v[j] = (at(j, i) + at(i, j)) / d;
  v[k] = (at(k, i) + at(i, k)) / d;
  return {v[0], v[1], v[2], (at(k, j) - at(j, k)) / d};
}
}  // namespace

Quaternion Quaternion::MatrixToQuaternion(const Matrix3x3& m) {
  return FromRotation([&](int r, int c) { return m.Get(r, c); });
}

Quaternion Quaternion::CreateFromRotationMatrix(const Matrix4x4& m) {
  return FromRotation([&](int r, int c) { return m(r, c); });
}

Vector3 Quaternion::MatrixToEuler(const Matrix3x3& m) {
  const float m12 = m.Get(1, 2);
  if (m12 < 0.999f && m12 > -0.999f) {
    return {Mathf::Asin(-m12), Mathf::Atan2(m.Get(0, 2), m.Get(2, 2)), Mathf::Atan2(m.Get(1, 0), m.Get(1, 1))};
  }
  // Near a pitch of 90 degrees yaw and roll turn about the same line, so only their combination
  // can be recovered. It all goes into y, and z is set to 0.
  if (m12 <= -0.999f) return {kPi * 0.5f, Mathf::Atan2(m.Get(0, 1), m.Get(0, 0)), 0.0f};
  return {-kPi * 0.5f, Mathf::Atan2(-m.Get(0, 1), m.Get(0, 0)), 0.0f};
}

// Shifts each component by at most one turn, in radians. The tolerance leaves tiny negatives
// alone: -0.00005 stays, while -1.5708 becomes about 4.7124.
Vector3 Quaternion::MakePositive(Vector3 e) {
  const float twoPi = 2.0f * kPi;
  for (float* c : {&e.x, &e.y, &e.z}) {
    if (*c < -0.0001f) {
      *c += twoPi;
    } else if (*c > twoPi - 0.0001f) {
      *c -= twoPi;
    }
  }
  return e;
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
  const Vector3 a = Vector3::Normalize(from), b = Vector3::Normalize(to);
  const float d = Vector3::Dot(a, b);
  Quaternion q;
  // For nearly opposite directions the cross product is too short to give an axis, so a half turn
  // about some perpendicular of a is used.
  if (d < -0.999f) {
    Vector3 axis = Vector3::Cross(Vector3(0, 0, 1), a);
    // When a lies almost along z, the first cross product nearly vanishes and x serves instead.
    if (axis.LengthSquared() < 0.01f) axis = Vector3::Cross(Vector3(1, 0, 0), a);
    q = CreateFromAxisAngle(Vector3::Normalize(axis), kPi);
  } else {
    // s is 2 cos(angle / 2). From x to y, d = 0 and s = 1.4142, so both z and w become 0.7071.
    const float s = std::sqrt((1.0f + d) * 2.0f);
    const Vector3 axis = Vector3::Cross(a, b) / s;  // times the reciprocal, as every vector division
    q = {axis.x, axis.y, axis.z, s * 0.5f};
  }
  return Normalize(q);
}

bool Quaternion::LookRotationToQuaternion(const Vector3& view, const Vector3& up, Quaternion& q) {
  Matrix3x3 m;
  if (!Matrix3x3::LookRotationToMatrix(view, up, m)) return false;
  q = MatrixToQuaternion(m);
  return true;
}

Quaternion Quaternion::LookRotation(const Vector3& view, const Vector3& up) {
  Quaternion q;
  if (!LookRotationToQuaternion(view, up, q)) throw std::runtime_error("Look fail!");
  return q;
}

std::int32_t Quaternion::GetHashCode() const {
  std::uint32_t h = 0;
  // Unsigned addition wraps without undefined behaviour. The sum ignores order, so quaternions
  // with permuted components share a hash.
  for (float f : {x, y, z, w}) h += static_cast<std::uint32_t>(FloatText::Hash(f));
  return static_cast<std::int32_t>(h);
}

std::string Quaternion::ToString() const {
  const float v[] = {x, y, z, w};
  return vecdetail::Join(v, 4, "(", ")");
}

}  // namespace Tarsk
