#include "ui/gui_ext/ui_helper.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/log.h"
#include "engine/screen.h"

namespace Tarsk {

namespace {

// Truncation toward zero, saturating at the 32-bit range.
std::int32_t Truncate(double v) {
  if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

}  // namespace

void UiHelper::MakeBgFitScreen(bool is_portrait, Engine::RectTransform* rt, Engine::Vector2 textureOriginSize,
                               Engine::RawImage* img) {
  (void)is_portrait;
  const float tx = textureOriginSize.x, ty = textureOriginSize.y;
  if (!(tx > 0 && ty > 0 && std::isfinite(tx) && std::isfinite(ty))) {
    Engine::Debug::LogWarning("UiHelper.MakeBgFitScreen: bad texture size");
    return;
  }
  const float W = float(Engine::Screen::Width()), H = float(Engine::Screen::Height());
  Engine::Rect uv;
  // The scaled side is at least the screen's (the texture is wider, or taller, than the screen).
  if (tx / ty > W / H) {
    const double SW = Truncate(double(tx * (H / ty)));
    uv = {float((SW - W) * 0.5 / SW), 0, float(W / SW), 1};
  } else {
    const double SH = Truncate(double(ty * (W / tx)));
    uv = {0, float((SH - H) * 0.5 / SH), 1, float(H / SH)};
  }
  if (img) img->SetUvRect(uv);
  if (rt) rt->ForceUpdateRectTransforms();
}

}  // namespace Tarsk
