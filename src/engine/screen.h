#pragma once
// The screen as the code sees it: size in pixels and the safe area (the part no notch or rounded
// corner covers). Settable for tests and the host; defaults 1080 x 1920 with the whole screen safe.
#include "engine/math_types.h"

namespace Engine {

class Screen {
 public:
  static int Width();
  static int Height();
  // std::invalid_argument unless both are positive.
  static void SetSize(int width, int height);
  static Rect SafeArea();
  static void SetSafeArea(Rect area);
  static void Reset();
};

}  // namespace Engine
