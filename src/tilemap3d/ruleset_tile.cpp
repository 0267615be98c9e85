/*
 * Turns the neighbourhood of a placement into a prefab with a rotation and a scale. GetPrefabData
 * walks the rules in list order, so an earlier rule hides a later one that would fit too, and
 * Answer packs the winner. Rule changes reach the observers through ValidateRulesetTilesInScene,
 * which calls them before it returns.
 */
#include "tilemap3d/ruleset_tile.h"

#include "tilemap3d/tile_context.h"

namespace Tarsk::Tilemap3D {

namespace {
// An absent or destroyed tile leaves prefab as PrefabData creates it, while rotation and scale are
// still filled in.
IPaletteTile::PrefabData Answer(const Engine::Handle<Tile>& tile, Engine::Quaternion rotation, Engine::Vector3 scale) {
  IPaletteTile::PrefabData out;
  if (const Tile* t = tile.Get()) out.prefab = t->GetGameObject();
  out.ruleRotation = rotation;
  out.ruleScale = scale;
  return out;
}

// The mirror a transformation asks for; false for the others.
bool MirrorOf(ETransformation t, ERuleMirrorAxis& axis) {
  switch (t) {
    case ETransformation::MirrorX: axis = ERuleMirrorAxis::X; return true;
    case ETransformation::MirrorY: axis = ERuleMirrorAxis::Y; return true;
    case ETransformation::MirrorZ: axis = ERuleMirrorAxis::Z; return true;
    case ETransformation::MirrorXZ: axis = ERuleMirrorAxis::XZ; return true;
    case ETransformation::MirrorXY: axis = ERuleMirrorAxis::XY; return true;
    case ETransformation::MirrorYZ: axis = ERuleMirrorAxis::YZ; return true;
    default: return false;
  }
}
}  // namespace

std::optional<IPaletteTile::PrefabData> RulesetTile::GetPrefabData(const TileContext* placementContext) const {
  if (!placementContext || placementContext->neighbors.empty()) {
    if (!defaultTile) return std::nullopt;
    return Answer(defaultTile, Engine::Quaternion::Identity(), {1, 1, 1});
  }
  const Rule::Neighbors neighbors = placementContext->neighbors;
  for (const Rule& rule : rules) {
    Engine::Quaternion rotation = Engine::Quaternion::Identity();
    Engine::Vector3 scale{1, 1, 1};
    ERuleMirrorAxis mirror{};
    // The chain stops at the first fit: a rule that matches as it stands keeps identity and scale
    // one, even if a turned or mirrored form fits too. MirrorOf must run before MatchesMirrored
    // because it sets the axis.
    const bool fits = rule.Matches(this, neighbors) ||
                      (rule.transformation == ETransformation::RotateY &&
                       rule.MatchesRotation(this, neighbors, rotation, ERuleRotationAxis::Y)) ||
                      (MirrorOf(rule.transformation, mirror) && rule.MatchesMirrored(this, neighbors, scale, mirror));
    if (fits) return Answer(rule.tile, rotation, scale);
  }
  // Unlike the branch without neighbours, this returns a value even when defaultTile is absent.
  return Answer(defaultTile, Engine::Quaternion::Identity(), {1, 1, 1});
}

void RulesetTile::ValidateRulesetTilesInScene() {
  rulesAreDirty = true;
  Notify();
  rulesAreDirty = false;
}

void RulesetTile::OnValidate() {
  for (Rule& rule : rules)
    if (rule.matchGrid.size() > Rule::kSlots) rule.matchGrid.resize(Rule::kSlots);
}

}  // namespace Tarsk::Tilemap3D
