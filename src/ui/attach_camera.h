#pragma once
// Gives the world-space or camera-space canvas on its own object the main camera, when it wakes.
// Without a canvas on the object it logs an error line and does nothing; without a main camera
// the canvas gets none (as the scene asked). Main thread only.
#include "engine/game_object.h"

namespace Tarsk {

class AttachCamera : public Engine::Behaviour {
 protected:
  void Awake() override;
};

}  // namespace Tarsk
