#pragma once
// IPaletteTile: what a palette entry answers when a cell is painted: given the neighbourhood of the
// cell, which object template to place there, turned and scaled how. A placed-tile template
// answers with itself, a rule tile with the template of its first fitting rule, a randomizer with
// one of its templates. The painting itself is the caller's.
#include <optional>

#include "engine/game_object.h"
#include "engine/math_types.h"

namespace Tarsk::Tilemap3D {

class TileContext;

class IPaletteTile {
 public:
  struct PrefabData {
    Engine::Handle<Engine::GameObject> prefab;  // may be absent
    Engine::Quaternion ruleRotation = Engine::Quaternion::Identity();
    Engine::Vector3 ruleScale{1, 1, 1};
  };

  virtual ~IPaletteTile() = default;
  // The answer for a cell; std::nullopt where a kind has no answer at all (a rule tile without
  // context and without default tile). placementContext may be null.
  virtual std::optional<PrefabData> GetPrefabData(const TileContext* placementContext) const = 0;
};

}  // namespace Tarsk::Tilemap3D
