#pragma once
// Rule: one pattern of a rule tile. Its match grid gives, for each of the 27 slots of a
// neighbourhood (the layout of Tile::GetNeighborTiles), what the cell there must hold: Anything,
// Empty (no tile, or a destroyed one) or Occupied (a live tile of any kind). A rule may also be
// tried turned or mirrored; the turned or mirrored grid is a copy, the rule's own grid is never
// changed.
//
// Quarter turns (g the rule's grid, t the turned one, indexed by offset):
//   about Y  t[dx, dy, dz] = g[-dz, dy, dx]   the pattern cell at +z moves to +x
//   about X  t[dx, dy, dz] = g[dx, dz, -dy]   +y moves to +z
//   about Z  t[dx, dy, dz] = g[dy, -dx, dz]   +x moves to +y
// MatchesRotation tries k = 1, 2, 3, 4 quarter turns about the axis it is given and reports the
// first fit as the rotation of 90*k degrees about that same axis (Quaternion::AngleAxis, the
// sense that carries the pattern cell onto the neighbour that fitted), so a grid that fits
// untransformed is reported with 360 degrees. The ruleset itself only turns about Y, where this
// is 90*k degrees about the vertical axis.
//
// Both the match grid and the neighbourhood need at least 27 slots: a shorter one is
// std::out_of_range before anything is matched. Slot values outside EMatchType never fit.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math_types.h"
#include "engine/object.h"
#include "tilemap3d/tile.h"

namespace Tarsk::Tilemap3D {

class RulesetTile;

enum class EMatchType : std::int32_t { Anything = 0, Empty = 1, Occupied = 2 };
enum class ETransformation : std::int32_t {
  Fixed = 0,
  RotateX = 1,
  RotateY = 2,
  RotateZ = 3,
  MirrorX = 4,
  MirrorY = 5,
  MirrorZ = 6,
  MirrorXZ = 7,
  MirrorXY = 8,
  MirrorYZ = 9,
};
enum class ERuleRotationAxis : std::int32_t { X = 0, Y = 1, Z = 2 };
enum class ERuleMirrorAxis : std::int32_t { X = 0, Y = 1, Z = 2, XZ = 3, XY = 4, YZ = 5 };

class Rule {
 public:
  static constexpr std::size_t kSlots = 27;
  using Neighbors = std::span<const Engine::Handle<Tile>>;

  // The template placed when the rule fits.
  Engine::Handle<Tile> tile;
  std::vector<EMatchType> matchGrid = std::vector<EMatchType>(kSlots, EMatchType::Anything);
  ETransformation transformation = ETransformation::Fixed;

  // The rule's own grid against the neighbourhood. The ruleset is not consulted (may be null).
  bool Matches(const RulesetTile* rulesetTile, Neighbors neighbors) const {
    return Matches(matchGrid, rulesetTile, neighbors);
  }
  static bool Matches(std::span<const EMatchType> grid, const RulesetTile* rulesetTile, Neighbors neighbors);
  // The grid turned 1..4 quarter turns about the axis; matchedRotation is left alone without a
  // fit. An axis outside X, Y, Z tries the grid unturned and reports about Y.
  bool MatchesRotation(const RulesetTile* rulesetTile, Neighbors neighbors, Engine::Quaternion& matchedRotation,
                       ERuleRotationAxis rotationAxis) const;
  // The own grid (scale one), else the mirrored one (scale -1 on each mirrored axis: X (-1, 1, 1),
  // XZ (-1, 1, -1)...); matchedScale is left alone without a fit. XZ is mirror X then Z, XY X
  // then Y, YZ Y then Z; an axis outside the six leaves the grid as it is.
  bool MatchesMirrored(const RulesetTile* rulesetTile, Neighbors neighbors, Engine::Vector3& matchedScale,
                       ERuleMirrorAxis mirrorAxis) const;

 private:
  using Grid = std::array<EMatchType, kSlots>;
  static Grid Own(std::span<const EMatchType> grid);
  static Grid Rotate(const Grid& grid, ERuleRotationAxis axis, int quarterTurns);
  static Grid Mirror(const Grid& grid, ERuleMirrorAxis axis);
};

}  // namespace Tarsk::Tilemap3D
