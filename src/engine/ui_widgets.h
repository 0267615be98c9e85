#pragma once
// The UI widgets: text, image, raw image, button and slider. They hold state only (nothing is
// drawn); tests and the host read it. Clicks and value changes are invoked by code (tests, the
// host's input, later the pointer events).
#include <cstdint>
#include <string>

#include "engine/game_object.h"
#include "engine/math_types.h"
#include "engine/ui_event.h"

namespace Engine {

// The root of a UI tree. Its rect transform's size is the canvas size.
class Canvas : public Behaviour {
 public:
  // Brings every canvas's layout up to date (nothing is laid out yet; counted for tests).
  static void ForceUpdateCanvases();
  static std::uint64_t ForcedUpdates();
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

class Graphic : public Behaviour {
 public:
  Color GetColor() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  RectTransform* GetRectTransform() const { return dynamic_cast<RectTransform*>(GetTransform()); }

 private:
  Color color_{};
};

class Text : public Graphic {
 public:
  const std::string& GetText() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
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
