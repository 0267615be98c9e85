#pragma once
// Cover-crop of a background: MakeBgFitScreen sets the uv rectangle of a raw image so that a
// texture of size tx x ty covers the W x H pixel screen (Engine::Screen) without distortion, then
// forces rt to update its rect transforms. is_portrait is not used.
//
//   tx / ty > W / H:  SW = tx * (H / ty) truncated, uv = ((SW - W) * 0.5 / SW, 0, W / SW, 1)
//   otherwise:        SH = ty * (W / tx) truncated, uv = (0, (SH - H) * 0.5 / SH, 1, H / SH)
//
// A texture size that is not positive and finite leaves the uv rectangle as it was (warning
// "UiHelper.MakeBgFitScreen: bad texture size"); a scaled size past the 32-bit range saturates.
// A null img changes no uv; a null rt is not updated. View.MakeBgFitScreen is this operation.
#include "engine/game_object.h"
#include "engine/math_types.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

class UiHelper {
 public:
  static void MakeBgFitScreen(bool is_portrait, Engine::RectTransform* rt, Engine::Vector2 textureOriginSize,
                              Engine::RawImage* img);
};

}  // namespace Tarsk
