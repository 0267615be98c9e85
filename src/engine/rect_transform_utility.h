#pragma once
// Conversions between screen pixels and UI rects. A null camera means the overlay: world x, y
// are screen pixels and screen rays run along +z. Results are in the rect's local space; a screen
// point whose ray misses the rect's plane (parallel to it, or the plane behind the camera) gives
// false and leaves the output untouched.
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/math_types.h"

namespace Engine {

class RectTransformUtility {
 public:
  static Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world);
  static Ray ScreenPointToRay(const Camera* camera, Vector2 screen);
  // Where the screen point's ray meets the plane of t (through its position, facing its forward);
  // distance is along the ray. False when parallel or behind.
  static bool RayToPlane(const Ray& ray, const Transform& t, Vector3& world, float& distance);
  static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screen, const Camera* camera,
                                                 Vector3& world);
  static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screen, const Camera* camera,
                                                 Vector2& local);
  // The point lies inside the rect (lower edges included, upper ones excluded).
  static bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screen, const Camera* camera);
};

}  // namespace Engine
