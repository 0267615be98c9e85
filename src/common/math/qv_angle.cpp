/*
 * Reduces angles by whole turns and compares or blends them across the seam at +-PI. Stored values
 * are already normalized, so the differences here need at most one turn of correction.
 */
#include "common/math/qv_angle.h"

#include <cmath>

namespace Tarsk {

using QvMath::PI;
using QvMath::PI_X2;
using QvMath::PI_X3;

void QvAngle::Normalize(float& a) {
  if (a >= PI) {
    if (a <= PI_X3) {
      a = a - PI_X2;
      return;
    }
  } else if (a < -PI) {
    if (a >= -PI_X3) {
      a = a + PI_X2;
      return;
    }
  } else {
    return;  // inside, or NaN
  }
  if (std::isinf(a)) return;
  // Exact remainder in double, then corrected on the rounded float.
  const double w = static_cast<double>(PI_X2);
  // fmod keeps the sign of a, so one further turn may be needed: 10 leaves 3.716814, which becomes
  // -2.566372.
  double r = std::fmod(static_cast<double>(a), w);
  if (r >= static_cast<double>(PI)) r -= w;
  if (r < -static_cast<double>(PI)) r += w;
  float f = static_cast<float>(r);
  // Rounding to float can land on PI even when r was below it.
  if (f >= PI) f = f - PI_X2;
  if (f < -PI) f = f + PI_X2;
  a = f;
}

float QvAngle::Diff(const QvAngle& from, const QvAngle& to) {
  const float d = from.Value() - to.Value();
  if (d < -PI) return d + PI_X2;
  if (d >= PI) return d - PI_X2;
  return d;
}

float QvAngle::SameSignAngle(const QvAngle& angle, const QvAngle& record) {
  const float v = angle.Value();
  const float hi = record.Value() + PI;
  const float lo = record.Value() - PI;
  // The result may leave the normal range: 3 against a record of -3 gives -3.283186.
  if (v > hi) return v - PI_X2;
  if (v < lo) return v + PI_X2;
  return v;
}

bool QvAngle::IsBetween(float kLeft, float kRight) const {
  if (kLeft <= kRight) return kLeft <= _value && _value <= kRight;
  return _value >= kLeft || _value <= kRight;
}

void QvAngle::Lerp(const QvAngle& a, const QvAngle& b, float t) {
  // Without this shift, halfway between 3 and -3 would be 0 instead of near -PI.
  const float s = SameSignAngle(a, b);
  const float bt = b.Value() * t;
  const float rest = 1.0f - t;
  const float as = rest * s;
  SetValue(bt + as);
}

}  // namespace Tarsk
