#pragma once
// RandomizerTile: a palette asset that answers with one of its templates, chosen uniformly by the
// engine's shared random generator. The first answer of a run seeds that generator with the low
// 32 bits of the current Unix milliseconds (the seed is not saved). An empty list answers with an
// absent template; an absent or destroyed entry that is chosen is MissingReferenceError.
//
// The editor's validation drops scene tiles from the end of the list (only templates belong in
// it), each with WARNING_RANDOMIZER_PALETTE_TILE and the asset as context, and stops at the first
// absent entry or template.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/asset_object.h"
#include "tilemap3d/palette_tile.h"
#include "tilemap3d/tile.h"
#include "tilemap3d/tile_observers.h"

namespace Tarsk::Tilemap3D {

class RandomizerTile : public ObservableAsset<RandomizerTile>, public IPaletteTile {
 public:
  static constexpr Engine::AssetMenu CreateAssetMenu{"Tilemap3D/RandomizerTile", "MyRandomizerTile"};
  static constexpr const char* WARNING_RANDOMIZER_PALETTE_TILE =
      "Warning: Detected invalid tile in randomizer list, removing it. You can only add Tile prefabs that are not "
      "null to a randomizer list.";

  std::vector<Engine::Handle<Tile>> tiles;
  bool tileListHasChanged = false;  // saved, hidden from the inspector

  // The context is not used.
  std::optional<PrefabData> GetPrefabData(const TileContext* placementContext) const override;
  // Tells the observers that the list changed: tileListHasChanged is set while they hear it.
  void ReRandomizeTilesInScene();
  // 0 until the first answer of the run.
  std::int32_t Seed() const { return seed_; }

 protected:
  void OnValidate() override;

 private:
  mutable std::int32_t seed_ = 0;
};

}  // namespace Tarsk::Tilemap3D
