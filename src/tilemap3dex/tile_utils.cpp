/*
 * Builds a footprint with z running fastest: 2 by 2 from (3, 7, 4) gives (3, 0, 4), (3, 0, 5),
 * then x 4.
 */
#include "tilemap3dex/tile_utils.h"

namespace Tarsk::Tilemap3D {

std::vector<Engine::Vector3Int> TileUtils::GetGridList(Engine::Vector3Int pos_cell, int w, int h) {
  std::vector<Engine::Vector3Int> out;
  if (w < 1 || w > 5 || h < 1 || h > 5) return out;
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) out.push_back({pos_cell.x + i, 0, pos_cell.z + j});
  return out;
}

}  // namespace Tarsk::Tilemap3D
