/*
 * Builds the text forms of an input type and of a whole input record.
 */
#include "ui/mobile_input_info.h"

namespace Tarsk {

std::string ToString(MobileInputType type) {
  // Indexed by the enum's value, so the order must follow the enumerators.
  static const char* const kNames[] = {"None",    "PointerDown",   "PointerUp",   "BeginDrag",   "OnDrag",
                                       "EndDrag", "OnActiveSkill", "OnCastSkill", "OnDragSkill", "OnCancelSkill"};
  const auto n = static_cast<std::int32_t>(type);
  return n >= 0 && n < 10 ? kNames[n] : std::to_string(n);
}

// The Tarsk:: prefix is needed because this member hides the free function.
std::string MobileInputInfo::ToString() const {
  return "InputType=" + Tarsk::ToString(InputType) + ",KeyName=" + KeyName + ",Key=" + std::to_string(Key) +
         ",Dir=" + Engine::ToString(Dir);
}

}  // namespace Tarsk
