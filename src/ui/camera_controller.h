#pragma once
// Drives the scene's virtual follow camera and turns the player's touch into a world point.
//
// - When it wakes it takes the scene's first virtual follow camera and first confiner (shared by
//   every controller, see VirtualCamera() and Confiner()), the main camera, and the layer mask of
//   "CameraRaycast": 1 << (index modulo 32). A missing layer gives index -1: the mask is 0 (an
//   error line says so) and GetUserTouch hits nothing. The last controller woken is Instance().
// - SetFollow(target): the virtual camera follows and looks at target, the line
//   "toFollow.transform.position.z :" + z is logged, and the confiner's volume becomes the left
//   one when the target's world z > 0, else the right one. A null target clears the camera's
//   targets and changes nothing else.
// - Update (every frame, and callable by the logic): with a target, the volume becomes the left
//   one when its world z < 200, else the right one. So from the next frame on this rule replaces
//   the choice of SetFollow (z = -5: right, then left; z = 250: left, then right).
// - GetUserTouch(): the first touch, else the mouse position; a ray from the camera through that
//   point cast 1000 units against the mask only; the hit point, or (0, 0, 0) for no hit (as for a
//   hit at the origin). No camera, a non-finite point or a ray that only grazes a box: no hit.
// Missing pieces are error lines (camera and confiner at wake, a volume at SetFollow) and skipped
// steps, never a crash. Main thread only.
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/math_types.h"
#include "engine/physics.h"
#include "engine/virtual_camera.h"

namespace Tarsk {

class CameraController : public Engine::Behaviour {
 public:
  static constexpr float kTouchDistance = 1000;

  // The last controller that woke; null once it is destroyed.
  static CameraController* Instance();
  // Found by the last wake; null when there was none or it is gone.
  static Engine::VirtualFollowCamera* VirtualCamera();
  static Engine::VirtualCameraConfiner* Confiner();

  Engine::Camera* GetCamera() const { return camera_.Get(); }
  Engine::BoxCollider* LeftConfiner() const { return left_.Get(); }
  void SetLeftConfiner(Engine::BoxCollider* volume) { left_ = volume; }
  Engine::BoxCollider* RightConfiner() const { return right_.Get(); }
  void SetRightConfiner(Engine::BoxCollider* volume) { right_ = volume; }
  // The raycast mask of "CameraRaycast" (signed: layer 31 is the sign bit); 0 when it is missing.
  int Layer() const { return layer_; }
  Engine::Transform* ToFollow() const { return to_follow_.Get(); }

  void SetFollow(Engine::Transform* toFollow);
  void Update() override;
  Engine::Vector3 GetUserTouch() const;

 protected:
  void Awake() override;
  void RemapReferences(const Engine::CloneMap& map) override;

 private:
  void Confine(bool left, bool report);
  Engine::Handle<Engine::Camera> camera_;
  Engine::Handle<Engine::BoxCollider> left_, right_;
  int layer_ = 0;
  Engine::Handle<Engine::Transform> to_follow_;
};

}  // namespace Tarsk
