/*
 * Keeps the screen's size and safe area in one static state. The two are set independently:
 * SetSize leaves the safe area as it was.
 */
#include "engine/screen.h"

#include <stdexcept>

namespace Engine {
namespace {
struct State {
  int width = 1080, height = 1920;
  Rect safe{0, 0, 1080, 1920};
};
State& S() {
  static State s;
  return s;
}
}  // namespace

int Screen::Width() { return S().width; }
int Screen::Height() { return S().height; }
void Screen::SetSize(int width, int height) {
  // Checked before either write, so a refused size changes nothing.
  if (width <= 0 || height <= 0) throw std::invalid_argument("Screen: the size must be positive");
  S().width = width;
  S().height = height;
}
Rect Screen::SafeArea() { return S().safe; }
void Screen::SetSafeArea(Rect area) { S().safe = area; }
void Screen::Reset() { S() = State{}; }

}  // namespace Engine
