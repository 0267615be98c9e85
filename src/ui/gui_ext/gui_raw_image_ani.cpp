/*
 * Steps a raw image through the cells of a sheet: Start fixes the image and cell size, and the
 * routine launched by OnEnable moves the uv rectangle.
 */
#include "ui/gui_ext/gui_raw_image_ani.h"

#include <algorithm>
#include <cmath>

namespace Tarsk {

void GuiRawImageAni::Start() {
  RawImage = GetComponent<Engine::RawImage>();
  OffsetX = 1.0f / float(std::max<std::int32_t>(XCount, 1));
  OffsetY = 1.0f / float(std::max<std::int32_t>(YCount, 1));
  started_ = true;
}

void GuiRawImageAni::OnEnable() { StartRoutine(Run()); }

Engine::Routine GuiRawImageAni::Run() {
  // Without this wait the first pass would find no image yet, and cell (0, 0) would be left out.
  if (!started_) co_await Engine::NextFrame{};
  std::int32_t x = 0, y = 0;
  for (;;) {
    if (Engine::RawImage* img = RawImage.Get()) img->SetUvRect({OffsetX * float(x), OffsetY * float(y), OffsetX, OffsetY});
    const float wait = std::isfinite(TimeSpan) && TimeSpan > 0 ? TimeSpan : 0.0f;
    co_await Engine::WaitForSeconds{wait};
    if (++x >= std::max<std::int32_t>(XCount, 1)) {
      x = 0;
      if (++y >= std::max<std::int32_t>(YCount, 1)) y = 0;
    }
  }
}

}  // namespace Tarsk
