#pragma once
// TileLayer: a behaviour without fields; its object identity separates tiles sharing a cell.
#include "engine/game_object.h"

namespace Tarsk::Tilemap3D {

class TileLayer : public Engine::Behaviour {};

}  // namespace Tarsk::Tilemap3D
