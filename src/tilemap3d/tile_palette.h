#pragma once
// TilePalette: the entries a level is painted from. Each entry is an object (a template carrying
// a Tile) or a paintable asset (RulesetTile, RandomizerTile: anything that is an IPaletteTile).
// GetTiles answers the paintable entries in order and drops the others from the saved list as it
// goes (absent or destroyed entries, objects without a Tile, assets of another kind), logging
// WARNING_INVALID_PALETTE_TILE with the palette as context once per entry dropped. The editor's
// validation drops such entries from the end of the list until the last one is paintable.
#include <vector>

#include "engine/asset_object.h"
#include "engine/object.h"
#include "tilemap3d/palette_tile.h"

namespace Tarsk::Tilemap3D {

class TilePalette : public Engine::AssetObject {
 public:
  static constexpr Engine::AssetMenu CreateAssetMenu{"Tilemap3D/TilePalette", "MyTilePalette"};
  static constexpr const char* WARNING_INVALID_PALETTE_TILE =
      "Warning: Detected invalid palette tile, removing it. You can only add prefabs or assets that are not null and "
      "that implement 'IPaletteTile' to a tile palette.";

  const std::vector<Engine::Handle<Engine::Object>>& Tiles() const { return tiles_; }
  void SetTiles(std::vector<Engine::Handle<Engine::Object>> tiles) { tiles_ = std::move(tiles); }

  // The paintable entries, valid while their objects live.
  std::vector<IPaletteTile*> GetTiles();

 protected:
  void OnValidate() override;

 private:
  // What an entry paints with, null when nothing.
  static IPaletteTile* Paintable(const Engine::Handle<Engine::Object>& entry);
  void Drop(std::size_t index);

  std::vector<Engine::Handle<Engine::Object>> tiles_;
};

}  // namespace Tarsk::Tilemap3D
