/*
 * Advances a heading by one time step along the shorter way round, landing on the target when the
 * step would pass it.
 */
#include "common/math/qv_angle_cursor.h"

#include <cmath>

namespace Tarsk {

bool QvAngleCursor1::Update(float deltaTime, float newDir) {
  if (_curDiretion == newDir) return false;
  const float d = QvAngle::Normalized(newDir - _curDiretion);
  const float step = _rotSpd * deltaTime;
  if (std::fabs(d) < step) {
    _curDiretion = newDir;
  } else {
    _curDiretion = _curDiretion + (d < 0.0f ? -step : step);
  }
  QvAngle::Normalize(_curDiretion);
  return true;
}

bool QvAngleCursor2::Update(float deltaTime, float newDir) {
  const float diff = newDir - _curDiretion;
  if (diff == 0.0f) return false;
  const float d = QvAngle::Normalized(diff);
  // Only the magnitude carries over, so a reversed target redirects the current speed at once.
  const float v = std::fabs(_currentSpeed);
  const float gain = _accelerate * deltaTime;
  float speed;
  if (d > 0.0f) {
    const float d2 = 2.0f * d;
    // The highest speed that can still stop within d: with d = 0.5 and acceleration 4 it is 2.
    const float brake = std::sqrt(d2 * _accelerate);
    speed = QvMath::Min(v + gain, brake);
    speed = QvMath::Min(speed, _maxSpeed);
  } else {
    const float a2 = 2.0f * _accelerate;
    const float brake = std::sqrt(a2 * -d);
    speed = QvMath::Max(-v - gain, -brake);
    speed = QvMath::Max(speed, -_maxSpeed);
  }
  _currentSpeed = speed;
  const float step = speed * deltaTime;
  // Clearing the speed on arrival makes the next turn start from rest.
  if (std::fabs(d) < std::fabs(step)) {
    _curDiretion = newDir;
    _currentSpeed = 0.0f;
  } else {
    _curDiretion = _curDiretion + step;
  }
  QvAngle::Normalize(_curDiretion);
  return true;
}

}  // namespace Tarsk
