#pragma once
// TileContext: the neighbourhood a palette tile is placed in, in the 27-slot layout of
// Tile::GetNeighborTiles. Created without slots; its creator assigns them.
#include <cstddef>
#include <vector>

#include "engine/object.h"
#include "engine/vector3_int.h"
#include "tilemap3d/tile.h"

namespace Tarsk::Tilemap3D {

class TileContext {
 public:
  std::vector<Engine::Handle<Tile>> neighbors;

  // std::out_of_range past the slots.
  Engine::Handle<Tile> GetNeighborTile(int matchGridIndex) const { return GetNeighborTile(neighbors, matchGridIndex); }
  void SetNeighborTile(int matchGridIndex, Tile* tile) { SetNeighborTile(neighbors, matchGridIndex, tile); }
  static Engine::Handle<Tile> GetNeighborTile(const std::vector<Engine::Handle<Tile>>& n, int matchGridIndex) {
    return n.at(static_cast<std::size_t>(matchGridIndex));
  }
  static void SetNeighborTile(std::vector<Engine::Handle<Tile>>& n, int matchGridIndex, Tile* tile) {
    n.at(static_cast<std::size_t>(matchGridIndex)) = tile;
  }
  // One horizontal plane by offset: slot 3*(1-dz) + (dx+1) for dy = 0 and |dx|, |dz| <= 1 (in the
  // 27-slot layout these slots are the layer below the cell); absent for any other offset.
  Engine::Handle<Tile> GetNeighborTile(Engine::Vector3Int offset) const {
    if (offset.y != 0 || offset.x < -1 || offset.x > 1 || offset.z < -1 || offset.z > 1) return nullptr;
    const int slot = 3 * (1 - offset.z) + (offset.x + 1);
    return static_cast<std::size_t>(slot) < neighbors.size() ? neighbors[static_cast<std::size_t>(slot)] : nullptr;
  }
};

}  // namespace Tarsk::Tilemap3D
