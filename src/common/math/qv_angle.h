#pragma once
// An angle in radians kept in [-PI, PI) (PI is one unit above the float nearest pi, so PI itself
// normalizes to -PI).
#include "common/math/qv_math.h"

namespace Tarsk {

class QvAngle {
 public:
  static constexpr float INF = -QvMath::PI;
  static constexpr float SUP = QvMath::PI;

  QvAngle() = default;
  explicit QvAngle(float angle) : _value(angle) { Normalize(_value); }
  QvAngle(const QvAngle& rAngle) = default;
  QvAngle& operator=(const QvAngle&) = default;

  float Value() const { return _value; }
  void Value(float value) { SetValue(value); }
  void SetValue(float value) {
    _value = value;
    Normalize(_value);
  }
  void Normalize() { Normalize(_value); }

  // Into [-PI, PI): one step of PI_X2 for |angle| <= PI_X3, else an exact reduction. Infinities and
  // NaN stay as they are.
  static void Normalize(float& angle);
  static float Normalized(float angle) {
    Normalize(angle);
    return angle;
  }

  static float Diff(const QvAngle& from, const QvAngle& to);
  // The angle moved to within PI of the record.
  static float SameSignAngle(const QvAngle& angle, const QvAngle& record);

  QvAngle operator+(const QvAngle& o) const { return QvAngle(_value + o._value); }
  QvAngle operator-(const QvAngle& o) const { return QvAngle(_value - o._value); }

  // Both ends inside; kLeft > kRight is the arc crossing +-PI.
  bool IsBetween(float kLeft, float kRight) const;
  // This angle becomes the normalization of b * t + (1 - t) * SameSignAngle(a, b); t not clamped.
  void Lerp(const QvAngle& a, const QvAngle& b, float t);

 private:
  float _value = 0.0f;
};

}  // namespace Tarsk
