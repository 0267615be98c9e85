#pragma once
// One y-layer of a tile map as an ASCII grid, for failure messages: a header line with the
// layer and the x range, then one row per z from the highest down, each cell one mark:
//   '#' a live tile is keyed there (any layer), 'x' only destroyed tiles are, '.' nothing.
// The ranges span the keys of that layer plus the extra cells given (so an expected cell that
// is missing still shows). A layer without keys prints the header and "(empty)".
#include <string>
#include <vector>

#include "engine/vector3_int.h"
#include "tilemap3d/tilemap.h"

namespace Testing {

std::string TilemapAscii(const Tarsk::Tilemap3D::Tilemap& map, int y,
                         const std::vector<Engine::Vector3Int>& also_show = {});

}  // namespace Testing
