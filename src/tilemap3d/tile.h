#pragma once
// Tile: a placed tile, a behaviour on its own object. It records the map it is registered in, its
// layer and its cell; the map's operations keep these in step with the map's dictionary. When its
// object is destroyed, a tile that was awoken (its object was once active) and records a map frees
// its recorded key, but only while that key holds this tile or a destroyed one: a key that another
// live tile took over (TryAddTile leaves recorded cells alone) stays with that tile.
#include <array>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/math_types.h"
#include "engine/vector3_int.h"
#include "tilemap3d/tile_key.h"
#include "tilemap3d/palette_tile.h"
#include "tilemap3d/tile_layer.h"

namespace Tarsk::Tilemap3D {

class Tilemap;

// The saved members of the map's components, for Instantiate and the template reader: "Tilemap",
// "Tile", "TileLayer", "RulesetTileBehavior" and "RandomizerTileBehavior". Runs once; creating a
// map, a tile or one of the two behaviours runs it.
void RegisterComponentTypes();

class Tile : public Engine::Behaviour, public IPaletteTile {
 public:
  Tile() { RegisterComponentTypes(); }
  Tile(const Tile&) = default;
  static constexpr const char* kMenuPath = "Tilemap3D/Tile";

  Engine::Handle<Engine::GameObject> SourcePrefab() const { return source_prefab_; }
  Engine::Vector3 PlacementOffset() const { return placement_offset_; }
  void SetPlacementOffset(Engine::Vector3 v) { placement_offset_ = v; }
  Engine::Vector3 RotationOffset() const { return rotation_offset_; }
  void SetRotationOffset(Engine::Vector3 v) { rotation_offset_ = v; }
  Engine::Vector3 ScaleOffset() const { return scale_offset_; }
  void SetScaleOffset(Engine::Vector3 v) { scale_offset_ = v; }
  Tilemap* GetTilemap() const;
  void SetTilemap(Tilemap* map);
  TileLayer* Layer() const { return layer_.Get(); }
  void SetLayer(TileLayer* layer) { layer_ = layer; }
  Engine::Vector3Int GridCellPosition() const { return grid_cell_position_; }
  void SetGridCellPosition(Engine::Vector3Int cell) { grid_cell_position_ = cell; }

  // Moves the tile: out of the map it records (its key freed, the tile kept), into tilemap at
  // (cell, layer), replacing whatever held that key.
  void AddToTilemap(Tilemap& tilemap, Engine::Vector3Int gridCellPosition, TileLayer* tileLayer);

  // The 27 cells around gridCellPosition in one layer: slot 9*(dy+1) + 3*(1-dz) + (dx+1) holds
  // the live tile at offset (dx, dy, dz), absent when none; slot 13, the cell itself, stays absent.
  static std::vector<Engine::Handle<Tile>> GetNeighborTiles(const Tilemap& tilemap, TileLayer* tileLayer,
                                                           Engine::Vector3Int gridCellPosition);
  // The same into raw pointers (null where absent), valid until the next change of the scene: for
  // loops that read many neighbourhoods at once.
  static void GetNeighborTiles(const Tilemap& tilemap, TileLayer* tileLayer, Engine::Vector3Int gridCellPosition,
                               std::array<Tile*, 27>& out);
  static constexpr int NeighborSlot(int dx, int dy, int dz) { return 9 * (dy + 1) + 3 * (1 - dz) + (dx + 1); }

  // Its own object, identity rotation, scale one; the context is not used.
  std::optional<PrefabData> GetPrefabData(const TileContext* placementContext) const override;

  // "name (Tile)"
  std::string ToString() const;

 protected:
  void OnDestroy() override;

 private:
  friend class Tilemap;
  friend struct TileKey;
  friend void RegisterComponentTypes();
  Engine::Handle<Engine::GameObject> source_prefab_;
  Engine::Vector3 placement_offset_{};
  Engine::Vector3 rotation_offset_{};
  Engine::Vector3 scale_offset_{1, 1, 1};
  Engine::Handle<Tilemap> tilemap_;
  Engine::Handle<TileLayer> layer_;
  Engine::Vector3Int grid_cell_position_{};
};

}  // namespace Tarsk::Tilemap3D
