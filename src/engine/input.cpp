/*
 * Holds the polled input in one static state that the setters overwrite and the getters read back;
 * values stay as set until replaced or Reset.
 */
#include "engine/input.h"

#include <stdexcept>
#include <string>

namespace Engine {
namespace {
struct State {
  Vector2 mouse{};
  bool button = false;
  std::vector<Touch> touches;
};
State& S() {
  static State state;
  return state;
}
}  // namespace

Vector2 Input::MousePosition() { return S().mouse; }
void Input::SetMousePosition(Vector2 p) { S().mouse = p; }
bool Input::MouseButton() { return S().button; }
void Input::SetMouseButton(bool held) { S().button = held; }

int Input::TouchCount() { return static_cast<int>(S().touches.size()); }

// Returns a copy, so a later SetTouches does not change a touch the caller already holds.
Touch Input::GetTouch(int index) {
  const auto& touches = S().touches;
  if (index < 0 || static_cast<std::size_t>(index) >= touches.size())
    throw std::out_of_range("Input: no touch at index " + std::to_string(index));
  return touches[static_cast<std::size_t>(index)];
}

void Input::SetTouches(const std::vector<Vector2>& positions) {
  auto& touches = S().touches;
  touches.clear();
  // The finger id equals the index: two positions give ids 0 and 1, numbered afresh on each call.
  for (std::size_t i = 0; i < positions.size(); ++i) touches.push_back({static_cast<int>(i), positions[i]});
}

void Input::Reset() {
  S().mouse = {};
  S().button = false;
  S().touches.clear();
}

}  // namespace Engine
