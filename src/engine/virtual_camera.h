#pragma once
// The virtual follow camera and its confiner, as scenes set them up for the camera helpers: state
// only. The follow and look-at targets, the lens's orthographic size and the confiner's bounding
// volume are held and read back; nothing here moves a camera (no scene step does).
#include "engine/game_object.h"
#include "engine/physics.h"

namespace Engine {

class VirtualFollowCamera : public Behaviour {
 public:
  VirtualFollowCamera() = default;
  VirtualFollowCamera(const VirtualFollowCamera&) = default;

  // Null once the target is destroyed.
  Transform* Follow() const { return follow_.Get(); }
  void SetFollow(Transform* target) { follow_ = target; }
  Transform* LookAt() const { return look_at_.Get(); }
  void SetLookAt(Transform* target) { look_at_ = target; }
  // Half the visible height in world units. A value that is not positive and finite is refused
  // with an error line and the old one stays.
  float LensOrthographicSize() const { return ortho_size_; }
  void SetLensOrthographicSize(float size);

 private:
  void RemapReferences(const CloneMap& map) override {
    map.Remap(follow_);
    map.Remap(look_at_);
  }
  Handle<Transform> follow_, look_at_;
  float ortho_size_ = 10;
};

// Keeps a virtual camera inside a volume: the collider that bounds it (null when none or gone).
class VirtualCameraConfiner : public Behaviour {
 public:
  VirtualCameraConfiner() = default;
  VirtualCameraConfiner(const VirtualCameraConfiner&) = default;

  Collider* BoundingVolume() const { return volume_.Get(); }
  void SetBoundingVolume(Collider* volume) { volume_ = volume; }

 private:
  void RemapReferences(const CloneMap& map) override { map.Remap(volume_); }
  Handle<Collider> volume_;
};

}  // namespace Engine
