#pragma once
// The player's input as code polls it: the mouse (position and left button) and the touches down
// this frame. Nothing reads a device: tests set the state, and the pointer driver (event_system.h)
// sets it as it moves its pointer (one touch while pressed, and the mouse position). Screen
// pixels, origin bottom-left. Main thread only.
#include <vector>

#include "engine/math_types.h"

namespace Engine {

struct Touch {
  int fingerId = 0;
  Vector2 position{};
};

class Input {
 public:
  static Vector2 MousePosition();
  static void SetMousePosition(Vector2 p);
  static bool MouseButton();  // held
  static void SetMouseButton(bool held);

  static int TouchCount();
  // The touch at index 0..TouchCount()-1 in the order set; std::out_of_range otherwise.
  static Touch GetTouch(int index);
  // Replaces the touches down: finger ids 0, 1, ... in order.
  static void SetTouches(const std::vector<Vector2>& positions);
  static void ClearTouches() { SetTouches({}); }

  // No touches, the mouse at (0, 0) and released.
  static void Reset();
};

}  // namespace Engine
