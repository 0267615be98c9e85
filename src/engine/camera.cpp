/*
 * Converts points between world, viewport and screen space for orthographic and perspective
 * cameras. Each conversion goes through camera space, where z is the depth along the view
 * direction, and scales by half the visible width and height at that depth. The setters reject
 * values that would make those extents zero or meaningless. World to screen builds on the viewport
 * result, and rays build on the screen to world conversion at the near plane.
 */
#include "engine/camera.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "engine/screen.h"

namespace Engine {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// Keeps results finite: NaN becomes 0 and an infinity the largest float of the same sign.
float Fin(float v) {
  if (std::isnan(v)) return 0;
  if (std::isinf(v)) return v > 0 ? FLT_MAX : -FLT_MAX;
  return v;
}
}  // namespace

std::vector<Camera*> Camera::AllCameras() {
  std::vector<Camera*> out;
  for (Camera* c : GameObject::FindObjectsOfType<Camera>())
    if (c->IsActiveAndEnabled()) out.push_back(c);
  return out;
}

// With several active cameras tagged this way, the first one in the search order wins; null when
// there is none.
Camera* Camera::Main() {
  for (Camera* c : AllCameras())
    if (c->GetGameObject()->Tag() == "MainCamera") return c;
  return nullptr;
}

void Camera::SetOrthographicSize(float v) {
  if (!(v > 0) || !std::isfinite(v)) throw std::invalid_argument("Camera: the orthographic size must be positive");
  orthographic_size_ = v;
}

void Camera::SetFieldOfView(float degrees) {
  if (!(degrees > 0 && degrees < 180)) throw std::invalid_argument("Camera: the field of view must lie in (0, 180)");
  field_of_view_ = degrees;
}

void Camera::SetClipPlanes(float near_plane, float far_plane) {
  // The negated test also refuses NaN, and a finite far plane above the near one means that near
  // is finite as well.
  if (!(near_plane > 0 && far_plane > near_plane) || !std::isfinite(far_plane))
    throw std::invalid_argument("Camera: the clip planes must satisfy 0 < near < far");
  near_ = near_plane;
  far_ = far_plane;
}

Rect Camera::PixelRect() const { return {0, 0, float(Screen::Width()), float(Screen::Height())}; }

float Camera::Aspect() const { return float(Screen::Width()) / float(Screen::Height()); }

Vector2 Camera::HalfExtents(float z) const {
  // Half the visible height: fixed for an orthographic camera, growing with depth for a
  // perspective one. At 60 degrees and depth 10 it is 10 * tan(30°), about 5.77.
  float h = orthographic_ ? orthographic_size_ : z * std::tan(field_of_view_ * 0.5f * kDegToRad);
  return {h * Aspect(), h};
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform* t = GetTransform();
  if (!t) throw MissingReferenceError("Camera");
  Vector3 v = t->Rotation().Inverse() * (world - t->Position());
  float z = v.z;
  // A point in the camera's own plane would divide by zero, so the depth is moved to a tiny value
  // of the same sign. Only the scaling uses it; the returned z is the real depth.
  if (!orthographic_ && std::abs(z) < 1e-6f) z = std::copysign(1e-6f, z == 0 ? 1.0f : z);
  Vector2 half = HalfExtents(orthographic_ ? 1.0f : z);
  // The view's centre maps to 0.5 and its edges to 0 and 1: with a half height of 5, a point 2.5
  // above the centre gets 0.75.
  return {Fin(0.5f + 0.5f * v.x / half.x), Fin(0.5f + 0.5f * v.y / half.y), Fin(v.z)};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 vp = WorldToViewportPoint(world);
  Rect r = PixelRect();
  return {Fin(r.x + vp.x * r.width), Fin(r.y + vp.y * r.height), vp.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const Transform* t = GetTransform();
  if (!t) throw MissingReferenceError("Camera");
  Rect r = PixelRect();
  Vector2 half = HalfExtents(screen.z);
  // Maps pixels to -1 through 1 across the screen: x = 200 on a width of 800 gives -0.5.
  float nx = (screen.x - r.x) / r.width * 2 - 1, ny = (screen.y - r.y) / r.height * 2 - 1;
  Vector3 local{nx * half.x, ny * half.y, screen.z};
  return t->Position() + t->Rotation() * local;
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  const Transform* t = GetTransform();
  if (!t) throw MissingReferenceError("Camera");
  Vector3 on_near = ScreenToWorldPoint({screen.x, screen.y, near_});
  // Orthographic rays are parallel, so they share the camera's forward direction and differ only
  // in origin.
  if (orthographic_) return {on_near, t->Forward()};
  // Perspective rays spread from the camera's position; the near distance is above zero, so the
  // difference has a direction.
  return {on_near, (on_near - t->Position()).Normalized()};
}

}  // namespace Engine
