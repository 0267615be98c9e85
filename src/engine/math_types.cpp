/*
 * Implements the text form of vectors and the conversions between quaternions, axis angles and
 * Euler angles. Components are stored as floats, but lengths, trigonometry and matrix entries are
 * worked out in double to limit rounding error. Unusable input, such as a zero axis, yields the
 * identity.
 */
#include "engine/math_types.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace Engine {

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

std::string Join(const float* v, int n) {
  std::string out = "(";
  char buf[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v[i]));
    // A small negative such as -0.001 rounds to "-0.00", which would differ from the text of zero.
    if (std::string_view(buf) == "-0.00") std::snprintf(buf, sizeof buf, "0.00");  // no negative zero
    out += buf;
    out += i + 1 < n ? ", " : ")";
  }
  return out;
}

// Maps -90 to 270 and 720 to 0.
double Wrap360(double deg) {
  double r = std::fmod(deg, 360.0);
  if (r < 0) r += 360.0;
  // Adding 360 to a tiny negative remainder can round to exactly 360, which must become 0.
  if (r >= 360.0) r -= 360.0;
  return r;
}
}  // namespace

std::string ToString(Vector2 v) {
  float c[] = {v.x, v.y};
  return Join(c, 2);
}
std::string ToString(Vector3 v) {
  float c[] = {v.x, v.y, v.z};
  return Join(c, 3);
}
std::string ToString(Vector4 v) {
  float c[] = {v.x, v.y, v.z, v.w};
  return Join(c, 4);
}

Quaternion Quaternion::AngleAxis(float angle_degrees, Vector3 axis) {
  double len = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
  // Written as !(len > 0) so that NaN is caught as well.
  if (!(len > 0) || !std::isfinite(len) || !std::isfinite(angle_degrees)) return Identity();
  double half = angle_degrees * kDegToRad * 0.5;
  // Dividing by len here normalises the axis.
  double s = std::sin(half) / len;
  return {float(axis.x * s), float(axis.y * s), float(axis.z * s), float(std::cos(half))};
}

Quaternion Quaternion::Euler(Vector3 d) {
  // The rightmost factor turns a vector first, so z is applied before x and y.
  return AngleAxis(d.y, {0, 1, 0}) * AngleAxis(d.x, {1, 0, 0}) * AngleAxis(d.z, {0, 0, 1});
}

Vector3 Quaternion::EulerAngles() const {
  Quaternion q = Normalized();
  double x = q.x, y = q.y, z = q.z, w = q.w;
  // Rotation matrix entries; R = Ry * Rx * Rz, so R12 = -sin(ex).
  double r00 = 1 - 2 * (y * y + z * z);
  double r02 = 2 * (x * z + w * y);
  double r10 = 2 * (x * y + w * z);
  double r11 = 1 - 2 * (x * x + z * z);
  double r12 = 2 * (y * z - w * x);
  double r20 = 2 * (x * z - w * y);
  double r22 = 1 - 2 * (x * x + y * y);
  // Rounding can push the sine just past 1, where asin would give NaN.
  double sx = std::clamp(-r12, -1.0, 1.0);
  double ex = std::asin(sx), ey, ez;
  // The limit is a pitch of about 89.94 degrees; beyond it the atan2 arguments below come close to
  // zero.
  if (std::abs(sx) < 0.9999995) {
    ey = std::atan2(r02, r22);
    ez = std::atan2(r10, r11);
  } else {  // gimbal lock: put the whole turn about y
    // With ez fixed at 0, r20 is -sin(ey) and r00 is cos(ey).
    ey = std::atan2(-r20, r00);
    ez = 0;
  }
  return {float(Wrap360(ex / kDegToRad)), float(Wrap360(ey / kDegToRad)), float(Wrap360(ez / kDegToRad))};
}

Quaternion Quaternion::Normalized() const {
  double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
  if (!(n > 1e-12) || !std::isfinite(n)) return Identity();
  return {float(x / n), float(y / n), float(z / n), float(w / n)};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // The turn of a^-1 * b; atan2 keeps small angles precise where acos would not.
  Quaternion c = a.Normalized().Inverse() * b.Normalized();
  double v = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
  // q and -q are the same rotation; taking |w| makes w = -1 give 0 degrees, not 360, and keeps
  // results within 0 to 180.
  return float(2.0 * std::atan2(v, std::abs(double(c.w))) / kDegToRad);
}

}  // namespace Engine
