#pragma once
// The UI widgets: text, image, raw image, button and slider. They hold state only (nothing is
// drawn); tests and the host read it. Clicks and value changes are invoked by code (tests, the
// host's input, later the pointer events).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/material.h"
#include "engine/math_types.h"
#include "engine/ui_event.h"

namespace Engine {

// The root of a UI tree. Render modes:
//   ScreenSpaceOverlay  the canvas is the screen: its rect is sized to the screen and placed so
//                       that world x, y are screen pixels (bottom-left origin), no rotation.
//   ScreenSpaceCamera   the canvas fills the view of its world camera at PlaneDistance in front of
//                       it, facing it; without a camera it behaves as an overlay.
//   WorldSpace          the canvas is placed like any object; its world camera serves the events.
// A root canvas in a screen-space mode re-sizes itself when it is enabled, when its mode or camera
// changes, every LateUpdate and on ForceUpdateCanvases. Nested canvases take their root's mode.
class Canvas : public Behaviour {
 public:
  enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

  // Brings every canvas's placement up to date; counted for tests.
  static void ForceUpdateCanvases();
  static std::uint64_t ForcedUpdates();

  RenderMode GetRenderMode() const;  // the root canvas's mode
  void SetRenderMode(RenderMode mode);
  // The camera that sees the canvas (camera and world modes); null for the overlay.
  Camera* WorldCamera() const { return world_camera_.Get(); }
  void SetWorldCamera(Camera* camera);
  // The camera events use: null for the overlay (and for camera mode without a camera).
  Camera* EventCamera() const;
  float PlaneDistance() const { return plane_distance_; }
  void SetPlaneDistance(float d);
  int SortingOrder() const { return sorting_order_; }
  void SetSortingOrder(int order) { sorting_order_ = order; }
  bool IsRootCanvas() const;
  // The outermost canvas at or above this one.
  Canvas* RootCanvas() const;
  RectTransform* GetRectTransform() const { return dynamic_cast<RectTransform*>(GetTransform()); }

 protected:
  void OnEnable() override { Refresh(); }
  void LateUpdate() override { Refresh(); }

 private:
  void Refresh();
  RenderMode mode_ = RenderMode::ScreenSpaceOverlay;
  Handle<Camera> world_camera_;
  float plane_distance_ = 100;
  int sorting_order_ = 0;
};

// Fades and gates a UI subtree.
class CanvasGroup : public Behaviour {
 public:
  float Alpha() const { return alpha_; }
  void SetAlpha(float a);  // clamped to [0, 1]
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool v) { interactable_ = v; }
  bool BlocksRaycasts() const { return blocks_raycasts_; }
  void SetBlocksRaycasts(bool v) { blocks_raycasts_ = v; }

 private:
  float alpha_ = 1;
  bool interactable_ = true;
  bool blocks_raycasts_ = true;
};

// Something a canvas shows. Raycast targets are what the graphic raycaster hits (see
// event_system.h); every enabled graphic is registered for it.
class Graphic : public Behaviour {
 public:
  Color GetColor() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  RectTransform* GetRectTransform() const { return dynamic_cast<RectTransform*>(GetTransform()); }
  bool RaycastTarget() const { return raycast_target_; }
  void SetRaycastTarget(bool v) { raycast_target_ = v; }
  // The nearest canvas at or above the graphic; null when none.
  Canvas* GetCanvas() const;
  // Every enabled graphic in the order it was enabled, and a count that changes with the set.
  static std::vector<Graphic*> AllGraphics();
  static std::uint64_t RegistryVersion();
  // The material the graphic is drawn with; null when it uses the default one.
  const std::shared_ptr<Material>& GetMaterial() const { return material_; }
  void SetMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }

 protected:
  Graphic() = default;
  Graphic(const Graphic& other)
      : Behaviour(other), color_(other.color_), raycast_target_(other.raycast_target_), material_(other.material_) {}
  void OnEnable() override;
  void OnDisable() override;

 private:
  Color color_{};
  bool raycast_target_ = true;
  std::shared_ptr<Material> material_;
};

class Text : public Graphic {
 public:
  const std::string& GetText() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

// Text with link markup, for UI (under a canvas, rect transform) or world space (any transform).
// `<link="id">shown</link>` (or `<link=id>`) marks a link; other tags pass through as text. An
// unterminated link tag is shown as it stands. Nothing lays text out, so each link's hit areas
// are set explicitly, as rects in the object's local space (x, y).
class RichText : public Graphic {
 public:
  struct LinkInfo {
    std::string id;
    std::string text;  // the text between the tags
    std::vector<Rect> hit_areas;
  };
  const std::string& GetText() const { return text_; }
  void SetText(std::string text);  // parses the links anew; their hit areas start empty
  const std::vector<LinkInfo>& Links() const { return links_; }
  // std::out_of_range for an index past the links.
  void SetLinkHitAreas(std::size_t index, std::vector<Rect> areas);
  // The link whose hit area lies under the screen point seen through camera (null: the overlay,
  // screen pixels are world x, y); -1 when none. Later links win where areas overlap.
  int FindIntersectingLink(Vector2 screen, const Camera* camera) const;

 private:
  std::string text_;
  std::vector<LinkInfo> links_;
};

class Image : public Graphic {
 public:
  // The name of the sprite shown; empty for none.
  const std::string& Sprite() const { return sprite_; }
  void SetSprite(std::string name) { sprite_ = std::move(name); }
  float FillAmount() const { return fill_amount_; }
  void SetFillAmount(float v);  // clamped to [0, 1]

 private:
  std::string sprite_;
  float fill_amount_ = 1;
};

class RawImage : public Graphic {
 public:
  const std::string& Texture() const { return texture_; }
  void SetTexture(std::string name) { texture_ = std::move(name); }
  Rect UvRect() const { return uv_rect_; }
  void SetUvRect(Rect r) { uv_rect_ = r; }

 private:
  std::string texture_;
  Rect uv_rect_{0, 0, 1, 1};
};

class Selectable : public Behaviour {
 public:
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool v) { interactable_ = v; }
  // Interactable, active and enabled: only then does input reach it.
  bool AcceptsInput() const { return interactable_ && IsActiveAndEnabled(); }

 private:
  bool interactable_ = true;
};

class Button : public Selectable {
 public:
  UiEvent<> OnClick;
  // A click as the player makes it: ignored unless the button accepts input.
  void Click();
};

class Slider : public Selectable {
 public:
  UiEvent<float> OnValueChanged;

  float MinValue() const { return min_; }
  float MaxValue() const { return max_; }
  // Sets both bounds (max below min is raised to min) and clamps the value (notifying a change).
  void SetRange(float min_value, float max_value);
  bool WholeNumbers() const { return whole_; }
  void SetWholeNumbers(bool v);
  float Value() const { return value_; }
  // Clamped to the range (rounded with whole numbers); OnValueChanged runs when it changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  // (value - min) / (max - min); 0 for an empty range.
  float NormalizedValue() const;

 private:
  float Fit(float v) const;
  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;
};

}  // namespace Engine
