/*
 * Registers component types for serialization, giving each a type name and, where it has any, the
 * members bound to field names. One function does the binding through a chain of Field calls per
 * type, and the result lives in the ComponentTypes registry, not in anything returned here. Field
 * names are strings separate from the members, so cellSize stands for cell_size_ and renaming a
 * member need not change its string.
 */
#include "engine/serialization.h"
#include "tilemap3d/palette_tile_behaviors.h"
#include "tilemap3d/tile.h"
#include "tilemap3d/tile_layer.h"
#include "tilemap3d/tilemap.h"

namespace Tarsk::Tilemap3D {

void RegisterComponentTypes() {
  // The initializer of a function-local static runs a single time, even when threads race to the
  // first call, so calling the function again registers nothing twice.
  static const bool once = [] {
    using Engine::ComponentTypes;
    ComponentTypes::Register<Tilemap>("Tilemap")
        .Field("TilemapWidth", &Tilemap::TilemapWidth)
        .Field("TilemapHeight", &Tilemap::TilemapHeight)
        .Field("TilemapHeightOffset", &Tilemap::TilemapHeightOffset)
        .Field("UserData1", &Tilemap::UserData1)
        .Field("UserData2", &Tilemap::UserData2)
        .Field("UserData3", &Tilemap::UserData3)
        .Field("UserData4", &Tilemap::UserData4)
        .Field("UserData5", &Tilemap::UserData5)
        .Field("UserData6", &Tilemap::UserData6)
        .Field("UserData7", &Tilemap::UserData7)
        .Field("UserData8", &Tilemap::UserData8)
        .Field("cellSize", &Tilemap::cell_size_)
        .Field("cellGap", &Tilemap::cell_gap_)
        .Field("cellLayout", &Tilemap::cell_layout_)
        .Field("tilesDictionary", &Tilemap::tiles_);
    ComponentTypes::Register<Tile>("Tile")
        .Field("sourcePrefab", &Tile::source_prefab_)
        .Field("placementOffset", &Tile::placement_offset_)
        .Field("rotationOffset", &Tile::rotation_offset_)
        .Field("scaleOffset", &Tile::scale_offset_)
        .Field("tilemap", &Tile::tilemap_)
        .Field("layer", &Tile::layer_)
        .Field("gridCellPosition", &Tile::grid_cell_position_);
    ComponentTypes::Register<TileLayer>("TileLayer");
    // Both behaviours bind a member called asset_, under different names and handle types:
    // rulesetTile here, randomizerTile below.
    ComponentTypes::Register<RulesetTileBehavior>("RulesetTileBehavior")
        .Field<Engine::Handle<RulesetTile>>("rulesetTile", &RulesetTileBehavior::asset_)
        .Field("sourcePrefab", &RulesetTileBehavior::source_prefab_)
        .Field("ruleRotation", &RulesetTileBehavior::ruleRotation)
        .Field("ruleScale", &RulesetTileBehavior::ruleScale);
    ComponentTypes::Register<RandomizerTileBehavior>("RandomizerTileBehavior")
        .Field<Engine::Handle<RandomizerTile>>("randomizerTile", &RandomizerTileBehavior::asset_);
    return true;
  }();
  (void)once;
}

}  // namespace Tarsk::Tilemap3D
