/*
 * Keeps canvases fitted to the screen or a camera, tracks enabled graphics, and holds the rules
 * for link text, buttons and sliders. Canvas setters and the per-frame hook all end in Refresh,
 * which acts only on a root canvas in a screen-space mode, while nested canvases read mode and
 * camera from the root. Graphics enter and leave a shared registry as they are enabled and
 * disabled, and its version tells readers when to fetch the list again. Slider changes all pass
 * through Fit, so a stored value has been fitted to the current settings.
 */
#include "engine/ui_widgets.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "engine/camera.h"
#include "engine/rect_transform_utility.h"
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
  // The walk goes on to the top of the tree instead of stopping at the first canvas, so the
  // outermost one wins.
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
  // A NaN or infinite distance would spread into the canvas's position and scale, so the old one
  // is kept.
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
  // With both anchors on one point the size delta is the rect's whole size. The comparisons avoid
  // writes when nothing changed, as this runs every LateUpdate.
  if (rt->AnchorMin() != Vector2{0, 0}) rt->SetAnchorMin({0, 0});
  if (rt->AnchorMax() != Vector2{0, 0}) rt->SetAnchorMax({0, 0});
  if (rt->Pivot() != Vector2{0.5f, 0.5f}) rt->SetPivot({0.5f, 0.5f});
  if (rt->SizeDelta() != Vector2{w, h}) rt->SetSizeDelta({w, h});
  Camera* cam = mode_ == RenderMode::ScreenSpaceCamera ? world_camera_.Get() : nullptr;
  if (!cam) {
    if (rt->Position() != Vector3{w * 0.5f, h * 0.5f, 0}) rt->SetPosition({w * 0.5f, h * 0.5f, 0});
    if (rt->Rotation() != Quaternion::Identity()) rt->SetRotation(Quaternion::Identity());
    rt->SetLocalScale(Vector3::One());
    return;
  }
  const Transform* ct = cam->GetTransform();
  float d = plane_distance_;
  // Half the view's height at distance d; an orthographic view has the same height at any
  // distance. With a 60 degree field of view, d = 100 and h = 1920, half_h is about 57.74 and s
  // about 0.06 world units per pixel.
  float half_h = cam->Orthographic() ? cam->OrthographicSize()
                                     : d * std::tan(cam->FieldOfView() * 0.5f * 3.14159265358979f / 180.0f);
  float s = 2 * half_h / h;
  rt->SetPosition(ct->Position() + ct->Forward() * d);
  rt->SetRotation(ct->Rotation());
  rt->SetLocalScale({s, s, s});
}

namespace {
std::vector<Handle<Graphic>>& Registry() {
  static std::vector<Handle<Graphic>> graphics;
  return graphics;
}
std::uint64_t g_registry_version = 1;
}  // namespace

Canvas* Graphic::GetCanvas() const {
  GameObject* go = GetGameObject();
  return go ? go->GetComponentInParent<Canvas>() : nullptr;
}

std::vector<Graphic*> Graphic::AllGraphics() {
  std::vector<Graphic*> out;
  for (auto& h : Registry())
    if (Graphic* g = h.Get(); g && g->IsActiveAndEnabled()) out.push_back(g);
  return out;
}
std::uint64_t Graphic::RegistryVersion() { return g_registry_version; }

// Handles: an override that forgets to call these leaves nothing dangling.
void Graphic::OnEnable() {
  Registry().emplace_back(this);
  ++g_registry_version;
}

void Graphic::OnDisable() {
  // Entries whose graphic is gone are swept out too; the others keep their order.
  std::erase_if(Registry(), [&](const Handle<Graphic>& h) { return !h || h.Get() == this; });
  ++g_registry_version;
}

void RichText::SetText(std::string text) {
  text_ = std::move(text);
  links_.clear();
  // The view must be taken after text_ is assigned; links_ gets copies, so nothing refers to the
  // text later.
  std::string_view t = text_;
  std::size_t at = 0;
  while ((at = t.find("<link=", at)) != std::string_view::npos) {
    std::size_t close = t.find('>', at);
    if (close == std::string_view::npos) break;
    // 6 is the length of the opening marker up to the equals sign. With the tag at 0 and its
    // closing bracket at 9, the id is the 3 characters from 6, quotes included.
    std::string_view id = t.substr(at + 6, close - at - 6);
    if (id.size() >= 2 && id.front() == '"' && id.back() == '"') id = id.substr(1, id.size() - 2);
    std::size_t end = t.find("</link>", close + 1);
    if (end == std::string_view::npos) break;
    links_.push_back({std::string(id), std::string(t.substr(close + 1, end - close - 1)), {}});
    at = end + 7;
  }
}

void RichText::SetLinkHitAreas(std::size_t index, std::vector<Rect> areas) {
  if (index >= links_.size()) throw std::out_of_range("RichText: no link at that index");
  links_[index].hit_areas = std::move(areas);
}

int RichText::FindIntersectingLink(Vector2 screen, const Camera* camera) const {
  const Transform* t = GetTransform();
  if (!t) return -1;
  Vector3 world;
  float distance;
  if (!RectTransformUtility::RayToPlane(RectTransformUtility::ScreenPointToRay(camera, screen), *t, world, distance))
    return -1;
  Vector3 local = t->InverseTransformPoint(world);
  // Testing i before the decrement lets the unsigned index run down to 0 and skips an empty list.
  for (std::size_t i = links_.size(); i-- > 0;)
    for (const Rect& r : links_[i].hit_areas)
      if (r.Contains({local.x, local.y})) return static_cast<int>(i);
  return -1;
}

// NaN is handled first because clamp's comparisons would let it through.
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
  // Fits the old value to the new bounds: 0.25 under a range of 5 to 10 becomes 5, and listeners
  // hear of it.
  SetValue(value_);
}

void Slider::SetWholeNumbers(bool v) {
  whole_ = v;
  SetValue(value_);
}

void Slider::SetValue(float v) {
  float fitted = Fit(v);
  if (fitted == value_) return;
  // Stored before the call, so a listener that reads Value sees the new value, and one that sets
  // the same value again stops at the check above.
  value_ = fitted;
  OnValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) { value_ = Fit(v); }

float Slider::NormalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }

}  // namespace Engine
