/*
 * Keeps the virtual camera on a target, switches the confiner between two volumes by the target's
 * z, and casts pointer positions into the world. Awake fills the references; SetFollow and Update
 * both end in Confine, which does the switch, and GetUserTouch needs just the camera and mask
 * found at wake. References are handles read anew at each use, so an object destroyed in between
 * leads to a skipped step.
 */
#include "ui/camera_controller.h"

#include <cmath>
#include <string>

#include "common/math/float_text.h"
#include "engine/input.h"
#include "engine/log.h"

namespace Tarsk {
namespace {
// Common to all controllers: each Awake overwrites the three, even with null when a search finds
// nothing.
struct Shared {
  Engine::Handle<CameraController> instance;
  Engine::Handle<Engine::VirtualFollowCamera> camera;
  Engine::Handle<Engine::VirtualCameraConfiner> confiner;
};
// Built on first use, so it does not depend on the order of static initialisation.
Shared& S() {
  static Shared s;
  return s;
}
}  // namespace

CameraController* CameraController::Instance() { return S().instance.Get(); }
Engine::VirtualFollowCamera* CameraController::VirtualCamera() { return S().camera.Get(); }
Engine::VirtualCameraConfiner* CameraController::Confiner() { return S().confiner.Get(); }

void CameraController::Awake() {
  S().camera = Engine::GameObject::FindObjectOfType<Engine::VirtualFollowCamera>();
  S().confiner = Engine::GameObject::FindObjectOfType<Engine::VirtualCameraConfiner>();
  S().instance = this;
  camera_ = Engine::Camera::Main();
  const int index = Engine::LayerMask::NameToLayer("CameraRaycast");
  if (index < 0) {
    layer_ = 0;  // 1 << -1 has no meaning: nothing is hit
    Engine::Debug::LogError("CameraController: no layer named \"CameraRaycast\"; touches hit nothing");
  } else {
    // Shifted unsigned because index 31 needs the top bit: 9 gives 512, 31 gives 0x80000000, which
    // is INT_MIN as an int.
    layer_ = static_cast<int>(1u << (index % 32));
  }
  if (!S().camera) Engine::Debug::LogError("CameraController: no virtual follow camera in the scene");
  if (!S().confiner) Engine::Debug::LogError("CameraController: no camera confiner in the scene");
  if (!camera_) Engine::Debug::LogError("CameraController: no main camera");
}

// Each handle member needs its line here; layer_ is a plain number and needs none.
void CameraController::RemapReferences(const Engine::CloneMap& map) {
  map.Remap(camera_);
  map.Remap(left_);
  map.Remap(right_);
  map.Remap(to_follow_);
}

// report is true from SetFollow and false from Update, which would otherwise log an absent volume
// each frame. Without a volume the confiner keeps the one it had.
void CameraController::Confine(bool left, bool report) {
  Engine::VirtualCameraConfiner* confiner = Confiner();
  if (!confiner) return;
  Engine::BoxCollider* volume = left ? left_.Get() : right_.Get();
  if (!volume) {
    if (report) Engine::Debug::LogError(std::string("CameraController: no ") + (left ? "left" : "right") + " confiner volume");
    return;
  }
  confiner->SetBoundingVolume(volume);
}

void CameraController::SetFollow(Engine::Transform* toFollow) {
  // Stored before the camera check, so Update goes on choosing volumes even without a virtual
  // camera.
  to_follow_ = toFollow;
  Engine::VirtualFollowCamera* vcam = VirtualCamera();
  if (vcam) {
    vcam->SetFollow(toFollow);
    vcam->SetLookAt(toFollow);
  }
  if (!toFollow) return;
  const float z = toFollow->Position().z;
  Engine::Debug::Log("toFollow.transform.position.z :" + FloatText::Of(z));
  Confine(z > 0, true);
}

void CameraController::Update() {
  Engine::Transform* target = to_follow_.Get();
  if (!target) return;
  Confine(target->Position().z < 200, false);  // per frame: no line
}

Engine::Vector3 CameraController::GetUserTouch() const {
  Engine::Camera* cam = camera_.Get();
  if (!cam) return {};
  const Engine::Vector2 p =
      Engine::Input::TouchCount() > 0 ? Engine::Input::GetTouch(0).position : Engine::Input::MousePosition();
  // Keeps NaN and infinity out of the ray and the cast.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
  const auto hit = Engine::Physics::Raycast(cam->ScreenPointToRay(Engine::Vector3{p.x, p.y, 1}), kTouchDistance, layer_);
  return hit ? hit->point : Engine::Vector3{};
}

}  // namespace Tarsk
