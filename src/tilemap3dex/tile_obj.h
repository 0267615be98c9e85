#pragma once
// TileObj: level data on a placed tile's object (see tile_data.h); its lists are private.
#include "tilemap3dex/tile_data.h"

namespace Tarsk::Tilemap3D {

class TileObj : public TileData {};

}  // namespace Tarsk::Tilemap3D
