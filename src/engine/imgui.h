#pragma once
// The immediate-mode GUI. Once per frame, after the tweens, the frame clears the recorded calls and
// calls OnGUI of every active, enabled and started behaviour in creation order, each call starting
// with the colour white. There is no renderer: each Label call is recorded with its rect, text, the
// current colour and the style's font size, and Labels() reads what the latest draw step drew.
// GUI space: pixels from the top-left corner of the screen, y growing downwards.
// Main thread only.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math_types.h"

namespace Engine {

struct GuiStyle {
  int fontSize = 0;  // 0: the skin's default size
};

class Gui {
 public:
  struct LabelCall {
    Rect position;
    std::string text;
    Color color;
    int font_size = 0;
    friend bool operator==(const LabelCall&, const LabelCall&) = default;
  };

  static void Label(Rect position, std::string_view text);
  static void Label(Rect position, std::string_view text, const GuiStyle& style);
  // The tint of what is drawn next; white at the start of every OnGUI.
  static Color GetColor();
  static void SetColor(Color color);
  static const std::vector<LabelCall>& Labels();
};

// Readable test failures.
void PrintTo(const Gui::LabelCall& call, std::ostream* os);

}  // namespace Engine
