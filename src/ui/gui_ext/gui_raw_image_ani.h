#pragma once
// GuiRawImageAni: a sprite-sheet animation for the raw image of its own object.
//
// At start it takes the raw image into RawImage and sets OffsetX = 1 / XCount, OffsetY = 1 /
// YCount. While it is enabled exactly one run plays: it starts when the component becomes enabled
// (a run started before the component's start waits one frame first) and ends when it is disabled,
// so re-enabling starts again at cell (0, 0). A run shows cell (x, y) as the uv rectangle
// (OffsetX * x, OffsetY * y, OffsetX, OffsetY) for TimeSpan seconds of scaled time each, row by
// row with x fastest, rows upwards in texture space, and repeats without end.
//
// Counts below 1 count as 1 (one column, or one row); a TimeSpan that is not finite, or not
// positive, shows each cell for one frame.
#include <cstdint>

#include "engine/game_object.h"
#include "engine/routine.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

class GuiRawImageAni : public Engine::Behaviour {
 public:
  std::int32_t XCount = 1;
  std::int32_t YCount = 1;
  float TimeSpan = 0.1f;
  float OffsetX = 0;
  float OffsetY = 0;
  Engine::Handle<Engine::RawImage> RawImage;

 protected:
  void Start() override;
  void OnEnable() override;

 private:
  Engine::Routine Run();
  bool started_ = false;
};

}  // namespace Tarsk
