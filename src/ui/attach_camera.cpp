/*
 * Hands the main camera to the Canvas beside it once, on waking; a later main camera is not picked
 * up.
 */
#include "ui/attach_camera.h"

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

void AttachCamera::Awake() {
  auto* canvas = GetComponent<Engine::Canvas>();
  if (!canvas) {
    Engine::Debug::LogError("AttachCamera: no Canvas on '" + Name() + "'");
    return;
  }
  canvas->SetWorldCamera(Engine::Camera::Main());
}

}  // namespace Tarsk
