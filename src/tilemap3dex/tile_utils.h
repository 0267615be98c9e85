#pragma once
// Footprints on the grid's ground plane.
#include <vector>

#include "engine/vector3_int.h"

namespace Tarsk::Tilemap3D {

struct TileUtils {
  // The w x h cells (pos_cell.x + i, 0, pos_cell.z + j), i outer, j inner; y is always 0. Empty
  // unless both w and h lie in 1..5.
  static std::vector<Engine::Vector3Int> GetGridList(Engine::Vector3Int pos_cell, int w, int h);
  // Whether the lowest bit is set: odd n, negative ones included.
  static bool OddorEven(int n) { return (n & 1) != 0; }
};

}  // namespace Tarsk::Tilemap3D
