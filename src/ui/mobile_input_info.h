#pragma once
// The record of one mobile input event (pointer, drag and skill-button events) and its text form.
#include <cstdint>
#include <string>

#include "engine/math_types.h"

namespace Tarsk {

enum class MobileInputType : std::int32_t {
  None = 0,
  PointerDown = 1,
  PointerUp = 2,
  BeginDrag = 3,
  OnDrag = 4,
  EndDrag = 5,
  OnActiveSkill = 6,
  OnCastSkill = 7,
  OnDragSkill = 8,
  OnCancelSkill = 9,
};

// The member name ("PointerDown"), or the number for a value outside the list.
std::string ToString(MobileInputType type);

struct MobileInputInfo {
  MobileInputType InputType = MobileInputType::None;
  std::string KeyName;
  std::int32_t Key = 0;
  Engine::Vector3 Dir{};

  // "InputType=<name>,KeyName=<name>,Key=<key>,Dir=<Dir in the engine's vector form>".
  std::string ToString() const;
};

}  // namespace Tarsk
