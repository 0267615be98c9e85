/*
 * Changes a map's registrations in a fixed order: old keys are freed while they can still be
 * derived, then new ones are set. Tile keys come from a tile's recorded cell and layer, so both
 * functions depend on that record being current.
 */
#include "tilemap3dex/tile_extensions.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace Tarsk::Tilemap3D {

void TileExtensions::AddToTilemap2(Tile* tile, Tilemap* tilemap, Engine::Vector3Int gridCellPosition,
                                   TileLayer* tileLayer) {
  if (!tile) throw std::invalid_argument("AddToTilemap2: no tile");
  if (!tilemap) throw std::invalid_argument("AddToTilemap2: no tilemap");
  // Must come before the tile's record changes, because the old key is built from it.
  tilemap->Remove(TileKey(*tile), false);
  tilemap->SetTile(gridCellPosition, tileLayer, *tile);
  tile->SetTilemap(tilemap);
  tile->SetLayer(tileLayer);
  tile->SetGridCellPosition(gridCellPosition);
}

void TilemapExtensions::AdjustTileGrid2Transform(Tilemap* tilemap, const std::function<void(Engine::Object*)>& cb) {
  if (!tilemap || !tilemap->GetGameObject()) throw std::invalid_argument("AdjustTileGrid2Transform: no tilemap");
  // Handles, since a callback may destroy a tile that is still waiting in this list.
  std::vector<Engine::Handle<Tile>> children;
  for (Tile* t : tilemap->GetGameObject()->GetComponentsInChildren<Tile>(false)) children.emplace_back(t);

  std::vector<std::pair<TileKey, Engine::Handle<Tile>>> registered;
  // Copied first because Remove changes the dictionary being walked.
  for (const auto& [key, tile] : *tilemap) registered.emplace_back(key, tile);
  for (const auto& [key, tile] : registered)
    if (Tile* t = tile.Get()) tilemap->Remove(TileKey(*t), false);
  for (const auto& [key, tile] : registered) tilemap->Remove(key, false);

  for (const auto& handle : children) {
    Tile* tile = handle.Get();
    if (!tile) continue;  // destroyed by an earlier callback
    const Engine::Vector3Int cell = tilemap->GetNearestGridCellPosition(tile->GetTransform()->Position());
    tile->SetGridCellPosition(cell);
    // Built after the new cell is recorded, so key and record agree.
    const TileKey key(cell, tile->Layer());
    tilemap->Remove(key, false);
    tilemap->SetTile(key, *tile);
    if (cb) cb(tile);
  }
}

}  // namespace Tarsk::Tilemap3D
