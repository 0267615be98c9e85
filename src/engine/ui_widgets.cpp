#include "engine/ui_widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/screen.h"

namespace Engine {

namespace {
std::uint64_t g_forced_canvas_updates = 0;
}  // namespace

void Canvas::ForceUpdateCanvases() {
  ++g_forced_canvas_updates;
  for (Canvas* c : GameObject::FindObjectsOfType<Canvas>()) c->Refresh();
}
std::uint64_t Canvas::ForcedUpdates() { return g_forced_canvas_updates; }

Canvas* Canvas::RootCanvas() const {
  const Canvas* root = this;
  GameObject* go = GetGameObject();
  for (GameObject* p = go ? go->Parent() : nullptr; p; p = p->Parent())
    if (auto* c = p->GetComponent<Canvas>()) root = c;
  return const_cast<Canvas*>(root);
}

bool Canvas::IsRootCanvas() const { return RootCanvas() == this; }

Canvas::RenderMode Canvas::GetRenderMode() const {
  const Canvas* root = RootCanvas();
  return root->mode_;
}

void Canvas::SetRenderMode(RenderMode mode) {
  mode_ = mode;
  Refresh();
}

void Canvas::SetWorldCamera(Camera* camera) {
  world_camera_ = camera;
  Refresh();
}

void Canvas::SetPlaneDistance(float d) {
  if (!std::isfinite(d)) return;
  plane_distance_ = d;
  Refresh();
}

Camera* Canvas::EventCamera() const {
  const Canvas* root = RootCanvas();
  if (root->mode_ == RenderMode::ScreenSpaceOverlay) return nullptr;
  if (root->mode_ == RenderMode::ScreenSpaceCamera) return root->world_camera_.Get();
  return root->world_camera_ ? root->world_camera_.Get() : Camera::Main();
}

void Canvas::Refresh() {
  RectTransform* rt = GetRectTransform();
  if (!rt || !IsRootCanvas() || mode_ == RenderMode::WorldSpace) return;
  const float w = float(Screen::Width()), h = float(Screen::Height());
  if (rt->AnchorMin() != Vector2{0, 0}) rt->SetAnchorMin({0, 0});
  if (rt->AnchorMax() != Vector2{0, 0}) rt->SetAnchorMax({0, 0});
  if (rt->Pivot() != Vector2{0.5f, 0.5f}) rt->SetPivot({0.5f, 0.5f});
  if (rt->SizeDelta() != Vector2{w, h}) rt->SetSizeDelta({w, h});
  Camera* cam = mode_ == RenderMode::ScreenSpaceCamera ? world_camera_.Get() : nullptr;
  if (!cam) {
    rt->SetPosition({w * 0.5f, h * 0.5f, 0});
    rt->SetRotation(Quaternion::Identity());
    rt->SetLocalScale(Vector3::One());
    return;
  }
  const Transform* ct = cam->GetTransform();
  float d = plane_distance_;
  float half_h = cam->Orthographic() ? cam->OrthographicSize()
                                     : d * std::tan(cam->FieldOfView() * 0.5f * 3.14159265358979f / 180.0f);
  float s = 2 * half_h / h;
  rt->SetPosition(ct->Position() + ct->Forward() * d);
  rt->SetRotation(ct->Rotation());
  rt->SetLocalScale({s, s, s});
}

void CanvasGroup::SetAlpha(float a) { alpha_ = std::isnan(a) ? 0 : std::clamp(a, 0.0f, 1.0f); }

void Image::SetFillAmount(float v) { fill_amount_ = std::isnan(v) ? 0 : std::clamp(v, 0.0f, 1.0f); }

void Button::Click() {
  if (AcceptsInput()) OnClick.Invoke();
}

float Slider::Fit(float v) const {
  if (std::isnan(v)) v = min_;
  v = std::clamp(v, min_, max_);
  return whole_ ? std::round(v) : v;
}

void Slider::SetRange(float min_value, float max_value) {
  min_ = min_value;
  max_ = std::max(min_value, max_value);
  SetValue(value_);
}

void Slider::SetWholeNumbers(bool v) {
  whole_ = v;
  SetValue(value_);
}

void Slider::SetValue(float v) {
  float fitted = Fit(v);
  if (fitted == value_) return;
  value_ = fitted;
  OnValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) { value_ = Fit(v); }

float Slider::NormalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }

}  // namespace Engine
