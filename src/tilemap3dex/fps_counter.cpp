/*
 * Counts frames and adds up their delta time until checkInterval is reached, then stores the rate
 * as a number and as text and starts a new window. Drawing only reads that text, so it stays empty
 * until the first window ends.
 */
#include "tilemap3dex/fps_counter.h"

#include <cmath>

#include "common/math/float_text.h"
#include "engine/imgui.h"
#include "engine/screen.h"
#include "engine/time.h"

namespace Tarsk::Tilemap3D {

void FPSCounter::Update() {
  ++currentPassedFrames;
  currentPassedTime += Engine::Time::DeltaTime();
  if (currentPassedTime < checkInterval) return;
  const float rate = static_cast<float>(currentPassedFrames) / currentPassedTime;
  currentFrameRate = std::trunc(rate * 100.0f) / 100.0f;
  currentFrameRateString = FloatText::Of(currentFrameRate);
  // Both restart at zero: time beyond checkInterval is dropped, not carried into the next window.
  currentPassedFrames = 0;
  currentPassedTime = 0;
}

void FPSCounter::OnGUI() {
  const Engine::GuiStyle style{20};
  const float x = static_cast<float>(Engine::Screen::Width()) - 80.0f;
  Engine::Gui::SetColor({0, 0, 0, 1});
  Engine::Gui::Label({x + 2, 2, 80, 30}, currentFrameRateString, style);
  Engine::Gui::SetColor({1, 1, 1, 1});
  Engine::Gui::Label({x, 0, 80, 30}, currentFrameRateString, style);
}

}  // namespace Tarsk::Tilemap3D
