/*
 * Reads the screen size once at start and derives the lens size from it, so a later resize changes
 * nothing.
 */
#include "ui/camera_adaptation.h"

#include "engine/log.h"
#include "engine/screen.h"
#include "engine/virtual_camera.h"

namespace Tarsk {

void CameraAdaptation::Start() {
  factWidth = static_cast<float>(Engine::Screen::Width());
  factHeight = static_cast<float>(Engine::Screen::Height());
  auto* vcam = GetComponent<Engine::VirtualFollowCamera>();
  if (!vcam) {
    Engine::Debug::LogError("CameraAdaptation: no virtual follow camera on '" + Name() + "'");
    return;
  }
  // Both sizes are floats, so the aspect keeps its fraction: 1920 x 1080 gives 5.4 / 1.78, about
  // 3.04.
  vcam->SetLensOrthographicSize(5.4f / (factWidth / factHeight));
}

}  // namespace Tarsk
