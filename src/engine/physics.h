#pragma once
// Colliders and raycasts of the scene. Nothing moves or collides: colliders only answer rays.
//
// - A BoxCollider is a box of `Size` around `Center`, both in its object's local space, carried by
//   the object's world transform (position, rotation and scale of every level). A box with a zero
//   extent (size or world scale 0 on an axis) is flat and hit by no ray; negative sizes count as
//   their absolute value.
// - Colliders take part while active and enabled, on the layer of their object.
// - Physics::Raycast finds the nearest box that the ray enters within max_distance (inclusive),
//   among the layers of `mask` (bit 1 << layer). Distances are world units along the ray; the
//   direction need not be unit length (it is normalised); a box farther than the float range is
//   not hit. A ray that starts inside a box does not hit that box; one that starts on its surface
//   hits it at distance 0. A ray parallel to a pair of
//   faces hits only when it runs strictly between them (grazing a face is no hit). Equal distances:
//   the collider enabled first wins.
// - Bad input gives no hit, never a NaN: a zero or non-finite direction, a non-finite origin, a
//   negative or NaN max_distance (+infinity is allowed: no limit).
// - World boxes are cached and recomputed only after something moved, was (de)activated or
//   changed layer, or a collider changed. Main thread only.
#include <limits>
#include <optional>
#include <vector>

#include "engine/game_object.h"
#include "engine/math_types.h"

namespace Engine {

class Collider;

struct RaycastHit {
  Vector3 point{};
  float distance = 0;
  Handle<Collider> collider;
  Handle<GameObject> gameObject;
  Transform* GetTransform() const;  // null once the object is gone
};

class Collider : public Behaviour {
 public:
  // The collider enabled first comes first; for tests and tools.
  static std::vector<Collider*> All();

 protected:
  Collider() = default;
  Collider(const Collider& other) : Behaviour(other) {}
  void OnEnable() override;
  void OnDisable() override;
  // A collider's shape changed: the world cache is rebuilt before the next cast.
  static void ShapeChanged();
};

class BoxCollider : public Collider {
 public:
  BoxCollider() = default;
  BoxCollider(const BoxCollider& other) : Collider(other), center_(other.center_), size_(other.size_) {}

  Vector3 Center() const { return center_; }
  void SetCenter(Vector3 center);  // non-finite: std::invalid_argument
  Vector3 Size() const { return size_; }
  void SetSize(Vector3 size);  // non-finite: std::invalid_argument

 private:
  Vector3 center_{};
  Vector3 size_ = Vector3::One();
};

class Physics {
 public:
  static constexpr int kAllLayers = -1;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The nearest hit; empty when nothing is hit.
  static std::optional<RaycastHit> Raycast(const Ray& ray, float max_distance = kInfinity, int mask = kAllLayers);
  // Every box the ray enters within max_distance, nearest first (equal distances: enable order).
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float max_distance = kInfinity, int mask = kAllLayers);
};

}  // namespace Engine
