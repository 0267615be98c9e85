#pragma once
// GuiTint: a marker that templates may carry; it has no members and does nothing.
#include "engine/game_object.h"

namespace Tarsk {

class GuiTint : public Engine::Behaviour {};

}  // namespace Tarsk
