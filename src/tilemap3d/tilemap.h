#pragma once
// Tilemap: a 3D grid of cells on a scene object, keeping its placed tiles in a saved dictionary
// keyed by (cell, layer), and converting between cells and world positions in single precision:
//   cell -> world: local_a = ((cellSize_a + cellGap_a) * lossyScale_a) * cell_a, then rotated by
//                  the object's world rotation and added to its world position;
//   world -> cell: the point in the object's local space divided per axis by the pitch in float,
//                  widened, rounded half to even and converted with the saturating int32 rule
//                  (NaN gives 0); an axis of pitch 0 gives 0.
// Enumeration yields the dictionary's (key, tile) pairs in its runtime order, destroyed tiles
// included. Main thread only.
#include <cstdint>
#include <string>

#include "engine/game_object.h"
#include "engine/math_types.h"
#include "engine/vector3_int.h"
#include "tilemap3d/tile.h"
#include "tilemap3d/tile_dictionary.h"
#include "tilemap3d/tile_key.h"
#include "tilemap3d/tile_layer.h"

namespace Tarsk::Tilemap3D {

enum class ECellLayout : std::int32_t { Rectangle = 0 };

class Tilemap : public Engine::Behaviour {
 public:
  Tilemap() { RegisterComponentTypes(); }
  Tilemap(const Tilemap&) = default;
  static constexpr const char* kMenuPath = "Tilemap3D/Tilemap";

  // Level metadata and free slots for the logic; the library never reads them.
  std::int32_t TilemapWidth = 1;
  std::int32_t TilemapHeight = 1;
  std::int32_t TilemapHeightOffset = 0;
  std::string UserData1, UserData2, UserData3, UserData4, UserData5, UserData6, UserData7, UserData8;

  Engine::Vector3 CellSize() const { return cell_size_; }
  void SetCellSize(Engine::Vector3 v) { cell_size_ = v; }
  Engine::Vector3 CellGap() const { return cell_gap_; }
  void SetCellGap(Engine::Vector3 v) { cell_gap_ = v; }
  ECellLayout CellLayout() const { return cell_layout_; }
  void SetCellLayout(ECellLayout v) { cell_layout_ = v; }

  // The live tile stored at the key, else null.
  Tile* GetTile(Engine::Vector3Int cell, TileLayer* layer) const { return GetTile(TileKey(cell, layer)); }
  Tile* GetTile(const TileKey& key) const { return tiles_.GetLive(key); }
  bool TryGetTile(Engine::Vector3Int cell, TileLayer* layer, Engine::Handle<Tile>& tile) const {
    return TryGetTile(TileKey(cell, layer), tile);
  }
  bool TryGetTile(const TileKey& key, Engine::Handle<Tile>& tile) const { return tiles_.TryGetValue(key, tile); }

  // Stores the tile only when the key is free (a key holding a destroyed tile is not); the tile
  // then records this map, its recorded cell and layer stay as they were.
  bool TryAddTile(Engine::Vector3Int cell, TileLayer* layer, Tile& tile) { return TryAddTile(TileKey(cell, layer), tile); }
  bool TryAddTile(const TileKey& tileKey, Tile& tile);
  // Stores the tile at the key, destroying the previous occupant (given the very tile that holds
  // the key, keeps it); the tile records this map, the key's layer and cell.
  void SetTile(Engine::Vector3Int cell, TileLayer* layer, Tile& tile) { SetTile(TileKey(cell, layer), tile); }
  void SetTile(const TileKey& tileKey, Tile& tile);
  // Frees the key: a live tile there forgets this map and, with destroy, is destroyed at the end
  // of the frame. Whether the key was stored.
  bool Remove(Engine::Vector3Int cell, TileLayer* layer, bool destroy) { return Remove(TileKey(cell, layer), destroy); }
  bool Remove(const TileKey& tileKey, bool destroy);

  Engine::Vector3Int GetNearestGridCellPosition(Engine::Vector3 worldPosition) const;
  Engine::Vector3 ConvertToVector3Position(Engine::Vector3Int gridCellPosition) const;

  const TileDictionary& Tiles() const { return tiles_; }
  TileDictionary& Tiles() { return tiles_; }
  TileDictionary::const_iterator begin() const { return tiles_.begin(); }
  TileDictionary::const_iterator end() const { return tiles_.end(); }

 private:
  friend class Tile;
  friend void RegisterComponentTypes();
  // A destroyed tile's recorded key, freed while it holds that tile or a destroyed one.
  void ForgetDestroyed(const TileKey& key, const Tile& tile);

  Engine::Vector3 cell_size_{1, 1, 1};
  Engine::Vector3 cell_gap_{0, 0, 0};
  ECellLayout cell_layout_ = ECellLayout::Rectangle;
  TileDictionary tiles_;
};

}  // namespace Tarsk::Tilemap3D
