#pragma once
// ItemColorState: tints the UI images of a set of objects by state. ChangeState(state) gives every
// object of colorItems that has an Image activeColor for a non-zero state, else normalColor;
// absent objects and objects without an image are skipped.
#include <cstdint>
#include <vector>

#include "engine/game_object.h"
#include "engine/math_types.h"

namespace Tarsk {

enum class ColorStateEnum : std::int32_t { normal = 0, active = 1 };

class ItemColorState : public Engine::Behaviour {
 public:
  std::vector<Engine::Handle<Engine::GameObject>> colorItems;
  Engine::Color normalColor;
  Engine::Color activeColor;

  void ChangeState(ColorStateEnum state);
};

}  // namespace Tarsk
