#include "engine/ui_widgets.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {
std::uint64_t g_forced_canvas_updates = 0;
}  // namespace

void Canvas::ForceUpdateCanvases() { ++g_forced_canvas_updates; }
std::uint64_t Canvas::ForcedUpdates() { return g_forced_canvas_updates; }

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
