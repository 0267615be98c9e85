#pragma once
// Keeps the visible width of the orthographic follow camera on its own object the same on every
// screen aspect: at start the lens's orthographic size becomes 5.4 / (width / height), which is
// 9.6 on the 1080 x 1920 reference design (9.6 x 1080 / 1920 = 5.4). The reference constants are
// documentation; nothing reads them at run time. Computed in single precision, in that order.
//
// Without a virtual follow camera on the object it logs an error line and leaves everything as
// it is. The screen size is always positive (Screen refuses anything else). Main thread only.
#include "engine/game_object.h"

namespace Tarsk {

class CameraAdaptation : public Engine::Behaviour {
 public:
  static constexpr float initOrthoSize = 9.6f;
  static constexpr float initWidth = 1080;
  static constexpr float initHeight = 1920;

  // The screen size in pixels taken at start.
  float factWidth = 0;
  float factHeight = 0;

 protected:
  void Start() override;
};

}  // namespace Tarsk
