/*
 * Fits a 27-slot pattern to a neighbourhood, as it stands, turned or mirrored. Turns and mirrors
 * are slot lookup tables built at compile time, and applying one yields a new grid. The rotation
 * and mirror searches copy the rule's grid into a fixed array, transform the copy and pass each
 * candidate to the static Matches, writing their result only on a fit.
 */
#include "tilemap3d/rule.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Tarsk::Tilemap3D {

namespace {

// A neighbour's position relative to the centre cell, each component from -1 to 1.
struct Offset {
  int dx, dy, dz;
};
// Layers run from dy -1 upwards, rows inside a layer from dz +1 down to -1, and dx rises fastest.
// The +z neighbour (0, 0, 1) gives 9 + 0 + 1 = slot 10. OffsetOf is the exact inverse, and both
// must change together.
constexpr int SlotOf(Offset o) { return 9 * (o.dy + 1) + 3 * (1 - o.dz) + (o.dx + 1); }
constexpr Offset OffsetOf(int slot) { return {slot % 3 - 1, slot / 9 - 1, 1 - (slot % 9) / 3}; }

// For each slot of the transformed grid, the slot of the source grid it reads.
using Table = std::array<std::uint8_t, Rule::kSlots>;
// The source function maps a target offset back to the offset it is read from, so it is the
// inverse of the movement seen in the pattern.
template <class Source>
constexpr Table Build(Source source) {
  Table t{};
  for (int s = 0; s < 27; ++s) t[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(SlotOf(source(OffsetOf(s))));
  return t;
}
// Target +x, slot 14, reads offset (0, 0, 1), slot 10, so what stood at +z ends up at +x.
constexpr Table kTurnY = Build([](Offset o) { return Offset{-o.dz, o.dy, o.dx}; });
constexpr Table kTurnX = Build([](Offset o) { return Offset{o.dx, o.dz, -o.dy}; });
constexpr Table kTurnZ = Build([](Offset o) { return Offset{o.dy, -o.dx, o.dz}; });
constexpr Table kMirrorX = Build([](Offset o) { return Offset{-o.dx, o.dy, o.dz}; });
constexpr Table kMirrorY = Build([](Offset o) { return Offset{o.dx, -o.dy, o.dz}; });
constexpr Table kMirrorZ = Build([](Offset o) { return Offset{o.dx, o.dy, -o.dz}; });
// Pins the slot layout and the turning sense: changing either stops the build.
static_assert(kTurnY == Table{6, 3, 0, 7, 4, 1, 8, 5, 2, 15, 12, 9, 16, 13, 10, 17, 14, 11,
                              24, 21, 18, 25, 22, 19, 26, 23, 20});

// Fills a separate grid because an in-place pass would overwrite slots that later ones still read.
template <class Grid>
Grid Apply(const Grid& g, const Table& source) {
  Grid t;
  for (std::size_t s = 0; s < t.size(); ++s) t[s] = g[source[s]];
  return t;
}

void NeedSlots(std::size_t have, const char* what) {
  if (have < Rule::kSlots)
    throw std::out_of_range(std::string("Rule: the ") + what + " has " + std::to_string(have) +
                            " slots, 27 are needed");
}

}  // namespace

bool Rule::Matches(std::span<const EMatchType> grid, const RulesetTile*, Neighbors neighbors) {
  NeedSlots(grid.size(), "match grid");
  NeedSlots(neighbors.size(), "neighbourhood");
  for (std::size_t i = 0; i < kSlots; ++i) {
    // A destroyed tile's handle yields null here, so it counts as empty.
    const bool live = neighbors[i].Get() != nullptr;
    switch (grid[i]) {
      case EMatchType::Anything:
        break;
      case EMatchType::Empty:
        if (live) return false;
        break;
      case EMatchType::Occupied:
        if (!live) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// The size check comes before the copy, so later table lookups cannot run past the grid. Slots
// beyond the 27th are dropped.
Rule::Grid Rule::Own(std::span<const EMatchType> grid) {
  NeedSlots(grid.size(), "match grid");
  Grid g;
  std::copy_n(grid.begin(), kSlots, g.begin());
  return g;
}

Rule::Grid Rule::Rotate(const Grid& grid, ERuleRotationAxis axis, int quarterTurns) {
  const Table* turn = axis == ERuleRotationAxis::X   ? &kTurnX
                      : axis == ERuleRotationAxis::Y ? &kTurnY
                      : axis == ERuleRotationAxis::Z ? &kTurnZ
                                                     : nullptr;
  Grid t = grid;
  if (!turn) return t;
  // Turns compose by repeating the single-turn table; a count of zero or less returns the plain
  // copy.
  for (int k = 0; k < quarterTurns; ++k) t = Apply(t, *turn);
  return t;
}

Rule::Grid Rule::Mirror(const Grid& grid, ERuleMirrorAxis axis) {
  switch (axis) {
    case ERuleMirrorAxis::X: return Apply(grid, kMirrorX);
    case ERuleMirrorAxis::Y: return Apply(grid, kMirrorY);
    case ERuleMirrorAxis::Z: return Apply(grid, kMirrorZ);
    // The two mirrors flip different components, so their order does not affect the result. Slot 9
    // at (-1, 0, 1) lands on slot 17 at (1, 0, -1).
    case ERuleMirrorAxis::XZ: return Apply(Apply(grid, kMirrorX), kMirrorZ);
    case ERuleMirrorAxis::XY: return Apply(Apply(grid, kMirrorX), kMirrorY);
    case ERuleMirrorAxis::YZ: return Apply(Apply(grid, kMirrorY), kMirrorZ);
  }
  return grid;
}

bool Rule::MatchesRotation(const RulesetTile* rulesetTile, Neighbors neighbors, Engine::Quaternion& matchedRotation,
                           ERuleRotationAxis rotationAxis) const {
  const Grid own = Own(matchGrid);
  NeedSlots(neighbors.size(), "neighbourhood");
  const Engine::Vector3 axis = rotationAxis == ERuleRotationAxis::X   ? Engine::Vector3{1, 0, 0}
                               : rotationAxis == ERuleRotationAxis::Z ? Engine::Vector3{0, 0, 1}
                                                                      : Engine::Vector3{0, 1, 0};
  Grid turned = own;
  // The smallest fitting turn wins, and the untransformed grid comes last, as k = 4. With Occupied
  // at slot 10 and a lone neighbour at slot 16, k = 1 moves the pattern cell to slot 14 and fails,
  // then k = 2 reaches 16 and reports 180 degrees.
  for (int k = 1; k <= 4; ++k) {
    turned = Rotate(turned, rotationAxis, 1);  // k quarter turns in all
    if (Matches(turned, rulesetTile, neighbors)) {
      matchedRotation = Engine::Quaternion::AngleAxis(90.0f * static_cast<float>(k), axis);
      return true;
    }
  }
  return false;
}

bool Rule::MatchesMirrored(const RulesetTile* rulesetTile, Neighbors neighbors, Engine::Vector3& matchedScale,
                           ERuleMirrorAxis mirrorAxis) const {
  const Grid own = Own(matchGrid);
  // Trying the own grid first means a pattern that fits both ways keeps scale one.
  if (Matches(own, rulesetTile, neighbors)) {
    matchedScale = {1, 1, 1};
    return true;
  }
  if (!Matches(Mirror(own, mirrorAxis), rulesetTile, neighbors)) return false;
  // The signs must agree with the tables Mirror applied, so that the scale carries each pattern
  // cell onto the neighbour it matched.
  switch (mirrorAxis) {
    case ERuleMirrorAxis::X: matchedScale = {-1, 1, 1}; break;
    case ERuleMirrorAxis::Y: matchedScale = {1, -1, 1}; break;
    case ERuleMirrorAxis::Z: matchedScale = {1, 1, -1}; break;
    case ERuleMirrorAxis::XZ: matchedScale = {-1, 1, -1}; break;
    case ERuleMirrorAxis::XY: matchedScale = {-1, -1, 1}; break;
    case ERuleMirrorAxis::YZ: matchedScale = {1, -1, -1}; break;
    default: matchedScale = {1, 1, 1}; break;
  }
  return true;
}

}  // namespace Tarsk::Tilemap3D
