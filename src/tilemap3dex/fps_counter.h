#pragma once
// FPSCounter: the frame rate over each checkInterval of scaled time, truncated toward zero to two
// decimals, drawn in the top-right corner of the screen (an 80 x 30 box, font size 20, a black
// copy 2 px right and down under the white one).
#include <cstdint>
#include <string>

#include "engine/game_object.h"
#include "tilemap3dex/tile_data.h"

namespace Tarsk::Tilemap3D {

class FPSCounter : public Engine::Behaviour {
 public:
  FPSCounter() { RegisterLevelDataTypes(); }
  float checkInterval = 1.0f;
  float currentFrameRate = 0;
  const std::string& CurrentFrameRateString() const { return currentFrameRateString; }

 protected:
  void Update() override;
  void OnGUI() override;

 private:
  std::int32_t currentPassedFrames = 0;
  float currentPassedTime = 0;
  std::string currentFrameRateString;
};

}  // namespace Tarsk::Tilemap3D
