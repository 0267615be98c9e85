#pragma once
// Moving tiles and re-snapping a map to its grid.
//
// TileExtensions::AddToTilemap2(tile, tilemap, cell, layer): frees in tilemap the key of the
// tile's recorded cell and layer (the tile kept; any other map the tile may be in is not
// touched), then SetTile at (cell, layer), which destroys a different tile that held that key.
//
// TilemapExtensions::AdjustTileGrid2Transform(tilemap, cb) rebuilds the map's registrations from
// the tiles present under its object:
//   1. every Tile on the map's object and its active descendants, in hierarchy order;
//   2. every tile registered in the map, in the dictionary's order, loses its recorded key (and
//      its map reference); keys left over (a destroyed tile's, or one TryAddTile stored apart from
//      the tile's recorded cell) are freed after them, so the map ends with no old registration;
//   3. each tile of step 1 in order takes the cell nearest its world position with its recorded
//      layer, that key is freed and set to the tile, and cb (when given) hears the tile.
// Two tiles that snap to one key end with the later one registered; the earlier keeps its new
// cell without a map. std::invalid_argument for an absent map (or tile).
#include <functional>

#include "engine/object.h"
#include "engine/vector3_int.h"
#include "tilemap3d/tile.h"
#include "tilemap3d/tile_layer.h"
#include "tilemap3d/tilemap.h"

namespace Tarsk::Tilemap3D {

struct TileExtensions {
  static void AddToTilemap2(Tile* tile, Tilemap* tilemap, Engine::Vector3Int gridCellPosition, TileLayer* tileLayer);
};

struct TilemapExtensions {
  static void AdjustTileGrid2Transform(Tilemap* tilemap, const std::function<void(Engine::Object*)>& cb = {});
};

}  // namespace Tarsk::Tilemap3D
