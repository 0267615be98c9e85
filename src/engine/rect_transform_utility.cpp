/*
 * Turns screen points into points on a rect by casting a ray, meeting it with the rect's plane and
 * converting the hit to local space. Each step builds on the one before, and a miss in RayToPlane
 * passes up as false.
 */
#include "engine/rect_transform_utility.h"

#include <cmath>

namespace Engine {

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vector3 world) {
  if (!camera) return {world.x, world.y};
  Vector3 s = camera->WorldToScreenPoint(world);
  return {s.x, s.y};
}

Ray RectTransformUtility::ScreenPointToRay(const Camera* camera, Vector2 screen) {
  // Starting far back on z puts planes at z above -100000 ahead of the ray.
  if (!camera) return {{screen.x, screen.y, -100000.0f}, {0, 0, 1}};
  return camera->ScreenPointToRay(screen);
}

bool RectTransformUtility::RayToPlane(const Ray& ray, const Transform& t, Vector3& world, float& distance) {
  Vector3 normal = t.Forward();
  float denom = Vector3::Dot(ray.direction, normal);
  if (std::abs(denom) < 1e-6f) return false;
  float d = Vector3::Dot(t.Position() - ray.origin, normal) / denom;
  // The negated test rejects NaN as well as planes behind the origin.
  if (!(d >= 0) || !std::isfinite(d)) return false;
  world = ray.GetPoint(d);
  distance = d;
  return true;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screen,
                                                              const Camera* camera, Vector3& world) {
  float distance;
  return RayToPlane(ScreenPointToRay(camera, screen), rect, world, distance);
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screen,
                                                              const Camera* camera, Vector2& local) {
  Vector3 world;
  if (!ScreenPointToWorldPointInRectangle(rect, screen, camera, world)) return false;
  // In local space a rotated or scaled rect is axis-aligned again, so GetRect can be tested
  // directly.
  Vector3 l = rect.InverseTransformPoint(world);
  local = {l.x, l.y};
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screen,
                                                        const Camera* camera) {
  Vector2 local;
  // local is read only after success, since a miss leaves it unset.
  return ScreenPointToLocalPointInRectangle(rect, screen, camera, local) && rect.GetRect().Contains(local);
}

}  // namespace Engine
