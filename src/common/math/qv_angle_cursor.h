#pragma once
// Headings that turn toward a target heading: QvAngleCursor1 at a constant rate, QvAngleCursor2
// with acceleration, a stopping curve and a speed limit. Each changes only itself.
#include "common/math/qv_angle.h"

namespace Tarsk {

class QvAngleCursor1 {
 public:
  float Direction() const { return _curDiretion; }
  void Direction(float value) { _curDiretion = QvAngle::Normalized(value); }
  float RotSpd() const { return _rotSpd; }
  // Stores max(|value|, 1).
  void RotSpd(float value) { _rotSpd = QvMath::Max(std::fabs(value), 1.0f); }
  // False when already at newDir; true otherwise (also on the frame it arrives).
  bool Update(float deltaTime, float newDir);

 private:
  float _curDiretion = 0.0f;
  float _rotSpd = 10.0f;
};

class QvAngleCursor2 {
 public:
  QvAngleCursor2() { SetSample(3.14f, 0.23f); }
  float CurrentSpeed() const { return _currentSpeed; }
  float Direction() const { return _curDiretion; }
  // Stores, normalizes and stops.
  void Direction(float value) {
    _curDiretion = QvAngle::Normalized(value);
    _currentSpeed = 0.0f;
  }
  float Accelerate() const { return _accelerate; }
  void Accelerate(float value) { _accelerate = std::fabs(value); }
  float MaxSpeed() const { return _maxSpeed; }
  void MaxSpeed(float value) { _maxSpeed = std::fabs(value); }
  // Turn `distance` radians in `duration` seconds; no checks (duration 0 gives infinities).
  void SetSample(float distance, float duration) {
    const float d2 = distance + distance;
    const float t2 = duration * duration;
    _accelerate = d2 / t2;
    _maxSpeed = _accelerate * duration;
  }
  bool Update(float deltaTime, float newDir);

 private:
  float _curDiretion = 0.0f;
  float _accelerate = 0.0f;
  float _currentSpeed = 0.0f;
  float _maxSpeed = 0.0f;
};

}  // namespace Tarsk
