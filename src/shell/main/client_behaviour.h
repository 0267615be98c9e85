#pragma once
// Forwards the application's pause and focus changes to Client (and so to the logic).
#include "engine/game_object.h"

namespace Tarsk {

class ClientBehaviour : public Engine::Behaviour {
 protected:
  void OnApplicationPause(bool pause) override;
  void OnApplicationFocus(bool focus_status) override;
};

}  // namespace Tarsk
