#pragma once
// TileDictionary: the placed tiles of a map, saved with it (see SDictionary for the order).
// Destroyed tiles read as absent through TryGetValue, but their keys stay until removed.
#include "engine/object.h"
#include "tilemap3d/collections/sdictionary.h"
#include "tilemap3d/tile.h"  // Handle<Tile> needs the whole type where the dictionary is made
#include "tilemap3d/tile_key.h"

namespace Tarsk::Tilemap3D {

class TileDictionary : public Collections::SDictionary<TileKey, Engine::Handle<Tile>, TileKeyHash> {
 public:
  using Base = Collections::SDictionary<TileKey, Engine::Handle<Tile>, TileKeyHash>;
  using Base::Add;
  using Base::Remove;

  // Under the tile's recorded key: replaces the stored value, or adds the pair.
  void Add(Tile& tile);
  // Removes the tile's recorded key; whether it was there.
  bool Remove(const Tile& tile);
  // True only when the key is stored and its tile still exists; out is whatever is stored.
  bool TryGetValue(const TileKey& key, Engine::Handle<Tile>& out) const;
  // The live tile stored under the key, or null.
  Tile* GetLive(const TileKey& key) const;
};

}  // namespace Tarsk::Tilemap3D
