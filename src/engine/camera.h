#pragma once
// Cameras: the view through which world points meet screen pixels. Nothing is drawn.
//
// A camera looks along its transform's forward (+z) with its up (+y); its pixel rect is the whole
// screen (Screen::Width() x Screen::Height(), origin bottom-left). Orthographic cameras see a box
// of half-height OrthographicSize; perspective ones a frustum of vertical FieldOfView degrees.
// The camera's own scale is ignored. Screen points are (x, y) pixels with z the distance in front
// of the camera along its forward, in world units.
//
// A point in the camera's own plane (z = 0) projects as if it lay a hair in front of it; points
// behind a perspective camera project mirrored (negative z tells them apart). No result is NaN.
#include <vector>

#include "engine/game_object.h"
#include "engine/math_types.h"

namespace Engine {

class Camera : public Behaviour {
 public:
  // The first active and enabled camera, in creation order, whose object is tagged "MainCamera";
  // null when there is none.
  static Camera* Main();
  // Every active and enabled camera in creation order.
  static std::vector<Camera*> AllCameras();

  bool Orthographic() const { return orthographic_; }
  void SetOrthographic(bool v) { orthographic_ = v; }
  float OrthographicSize() const { return orthographic_size_; }
  void SetOrthographicSize(float v);  // positive and finite, else std::invalid_argument
  float FieldOfView() const { return field_of_view_; }
  void SetFieldOfView(float degrees);  // in (0, 180), else std::invalid_argument
  float NearClipPlane() const { return near_; }
  float FarClipPlane() const { return far_; }
  void SetClipPlanes(float near_plane, float far_plane);  // 0 < near < far, else std::invalid_argument
  float Depth() const { return depth_; }
  void SetDepth(float v) { depth_ = v; }

  Rect PixelRect() const;
  float Aspect() const;

  Vector3 WorldToScreenPoint(Vector3 world) const;
  // screen.z is the distance in front of the camera.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  // (0, 0) bottom-left to (1, 1) top-right; z as for screen points.
  Vector3 WorldToViewportPoint(Vector3 world) const;
  // The ray from the near plane through the pixel: along forward for orthographic cameras, away
  // from the camera's position for perspective ones.
  Ray ScreenPointToRay(Vector2 screen) const;
  Ray ScreenPointToRay(Vector3 screen) const { return ScreenPointToRay(Vector2{screen.x, screen.y}); }

 private:
  // Half extents of the view at distance z (orthographic: independent of z).
  Vector2 HalfExtents(float z) const;
  bool orthographic_ = false;
  float orthographic_size_ = 5;
  float field_of_view_ = 60;
  float near_ = 0.3f, far_ = 1000;
  float depth_ = 0;
};

}  // namespace Engine
