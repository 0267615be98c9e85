#pragma once
// RulesetTile: a palette asset that answers with the template of the first of its rules that fits
// the neighbourhood, else with its default tile. Each rule is first tried as it is; a RotateY
// rule is then tried under one to four quarter turns about y (its answer turned 90*k degrees
// about y), a mirror rule under its mirror (its answer scaled -1 on the mirrored axes); Fixed,
// RotateX and RotateZ rules are tried as they are only.
//
// Without a context or without neighbours the answer is the default tile's own (std::nullopt
// when there is none). A neighbourhood or rule grid shorter than 27 slots is std::out_of_range
// (see Rule). Rules are held by value, so a rule is never absent.
//
// The editor's validation cuts every rule grid longer than 27 slots to its first 27.
#include <optional>
#include <vector>

#include "engine/asset_object.h"
#include "tilemap3d/palette_tile.h"
#include "tilemap3d/rule.h"
#include "tilemap3d/tile.h"
#include "tilemap3d/tile_observers.h"

namespace Tarsk::Tilemap3D {

class RulesetTile : public ObservableAsset<RulesetTile>, public IPaletteTile {
 public:
  static constexpr Engine::AssetMenu CreateAssetMenu{"Tilemap3D/RulesetTile", "MyRulesetTile"};

  Engine::Handle<Tile> defaultTile;
  std::vector<Rule> rules;
  bool rulesAreDirty = false;  // saved, hidden from the inspector

  std::optional<PrefabData> GetPrefabData(const TileContext* placementContext) const override;
  // Tells the observers that the rules changed: rulesAreDirty is set while they hear it.
  void ValidateRulesetTilesInScene();

 protected:
  void OnValidate() override;
};

}  // namespace Tarsk::Tilemap3D
