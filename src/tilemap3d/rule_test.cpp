#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "testing/engine_fixture.h"
#include "tilemap3d/rule.h"
#include "tilemap3d/tilemap.h"

namespace Tarsk::Tilemap3D {
namespace {

using Engine::GameObject;
using Engine::Handle;
using Engine::Quaternion;
using Engine::Vector3;
using Engine::Vector3Int;

Vector3Int OffsetOf(int slot) { return {slot % 3 - 1, slot / 9 - 1, 1 - (slot % 9) / 3}; }
int SlotOf(Vector3Int o) { return Tile::NeighborSlot(o.x, o.y, o.z); }
Vector3 ToFloat(Vector3Int o) { return {float(o.x), float(o.y), float(o.z)}; }
Vector3Int Round(Vector3 v) { return {int(std::lround(v.x)), int(std::lround(v.y)), int(std::lround(v.z))}; }

class RuleTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    tile_ = GameObject::Create("t")->AddComponent<Tile>();
  }
  // A neighbourhood with the live tile in the given slots only.
  std::vector<Handle<Tile>> With(std::initializer_list<int> slots) const {
    std::vector<Handle<Tile>> n(27);
    for (int s : slots) n[static_cast<std::size_t>(s)] = tile_;
    return n;
  }
  static Rule Only(int slot, EMatchType type, ETransformation tr = ETransformation::Fixed) {
    Rule r;
    r.matchGrid[static_cast<std::size_t>(slot)] = type;
    r.transformation = tr;
    return r;
  }
  Tile* tile_ = nullptr;
};

TEST_F(RuleTest, MatchTypesAgainstAbsentLiveAndDestroyedNeighbours) {
  Tile* doomed = GameObject::Create("doomed")->AddComponent<Tile>();
  Engine::DestroyImmediate(doomed->GetGameObject());
  struct Case {
    EMatchType type;
    bool absent, live, destroyed;
  } cases[] = {
      {EMatchType::Anything, true, true, true},
      {EMatchType::Empty, true, false, true},
      {EMatchType::Occupied, false, true, false},
      {static_cast<EMatchType>(3), false, false, false},
      {static_cast<EMatchType>(-1), false, false, false},
  };
  for (const Case& c : cases) {
    const Rule r = Only(5, c.type);
    std::vector<Handle<Tile>> n(27);
    EXPECT_EQ(r.Matches(nullptr, n), c.absent) << int(c.type);
    n[5] = tile_;
    EXPECT_EQ(r.Matches(nullptr, n), c.live) << int(c.type);
    n[5] = Handle<Tile>(doomed);
    EXPECT_EQ(r.Matches(nullptr, n), c.destroyed) << int(c.type);
  }

  // Against a real neighbourhood: the cell itself (slot 13) is never filled.
  Tilemap* map = GameObject::Create("Map")->AddComponent<Tilemap>();
  map->SetTile({0, 0, 0}, nullptr, *GameObject::Create("self")->AddComponent<Tile>());
  map->SetTile({0, 1, 0}, nullptr, *GameObject::Create("above")->AddComponent<Tile>());
  const auto n = Tile::GetNeighborTiles(*map, nullptr, {0, 0, 0});
  EXPECT_TRUE(Only(22, EMatchType::Occupied).Matches(nullptr, n));
  EXPECT_FALSE(Only(4, EMatchType::Occupied).Matches(nullptr, n));
  EXPECT_FALSE(Only(13, EMatchType::Occupied).Matches(nullptr, n));
  EXPECT_TRUE(Only(13, EMatchType::Empty).Matches(nullptr, n));
}

TEST_F(RuleTest, ShortGridsAndNeighbourhoodsAreRefusedBeforeMatching) {
  Rule shortGrid;
  shortGrid.matchGrid.assign(26, EMatchType::Anything);
  Rule full;
  const std::vector<Handle<Tile>> n27(27), n26(26), none;
  Quaternion q;
  Vector3 s;
  EXPECT_THROW(shortGrid.Matches(nullptr, n27), std::out_of_range);
  EXPECT_THROW(shortGrid.MatchesRotation(nullptr, n27, q, ERuleRotationAxis::Y), std::out_of_range);
  EXPECT_THROW(shortGrid.MatchesMirrored(nullptr, n27, s, ERuleMirrorAxis::X), std::out_of_range);
  for (const auto* n : {&n26, &none}) {
    EXPECT_THROW(full.Matches(nullptr, *n), std::out_of_range);
    EXPECT_THROW(full.MatchesRotation(nullptr, *n, q, ERuleRotationAxis::Z), std::out_of_range);
    EXPECT_THROW(full.MatchesMirrored(nullptr, *n, s, ERuleMirrorAxis::YZ), std::out_of_range);
  }
  // A longer grid: its first 27 slots count.
  Rule longGrid;
  longGrid.matchGrid.assign(30, EMatchType::Occupied);
  for (int i = 0; i < 27; ++i) longGrid.matchGrid[static_cast<std::size_t>(i)] = EMatchType::Anything;
  EXPECT_TRUE(longGrid.Matches(nullptr, n27));
}

// Every quarter turn about every axis, for a pattern cell in each slot and a lone neighbour in
// each slot: the fit and its k against Eigen's right-hand rotations (about y, +z goes to +x;
// about x, +y to +z; about z, +x to +y), and the reported rotation carries the pattern cell onto
// the neighbour.
TEST_F(RuleTest, QuarterTurnsAboutEachAxisFollowEigen) {
  const Eigen::Vector3d axes[] = {Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitZ()};
  const Vector3 engineAxes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  constexpr double kPi = 3.14159265358979323846;
  for (int a = 0; a < 3; ++a) {
    for (int p = 0; p < 27; ++p) {
      if (p == 13) continue;
      const Rule r = Only(p, EMatchType::Occupied);
      const Vector3Int po = OffsetOf(p);
      for (int q = 0; q < 27; ++q) {
        if (q == 13) continue;
        int want = 0;
        for (int k = 1; k <= 4 && !want; ++k) {
          const Eigen::Vector3d v = Eigen::AngleAxisd(k * kPi / 2, axes[a]) * Eigen::Vector3d(po.x, po.y, po.z);
          if (Vector3Int{int(std::lround(v.x())), int(std::lround(v.y())), int(std::lround(v.z()))} == OffsetOf(q))
            want = k;
        }
        Quaternion got{9, 9, 9, 9};
        const bool fit = r.MatchesRotation(nullptr, With({q}), got, static_cast<ERuleRotationAxis>(a));
        ASSERT_EQ(fit, want != 0) << "axis " << a << " pattern " << p << " neighbour " << q;
        if (!fit) {
          EXPECT_EQ(got, (Quaternion{9, 9, 9, 9}));
          continue;
        }
        EXPECT_NEAR(Quaternion::Angle(got, Quaternion::AngleAxis(90.0f * want, engineAxes[a])), 0, 1e-2)
            << "axis " << a << " pattern " << p << " neighbour " << q;
        EXPECT_EQ(Round(got * ToFloat(po)), OffsetOf(q));
      }
    }
  }
}

TEST_F(RuleTest, TheTabledTurnAboutYAndRepeatedTurnsAboutZ) {
  // Slot s of a grid turned once about y reads slot kSource[s] of the rule's grid.
  const int kSource[27] = {6,  3,  0,  7,  4,  1,  8,  5,  2,  15, 12, 9,  16, 13,
                           10, 17, 14, 11, 24, 21, 18, 25, 22, 19, 26, 23, 20};
  for (int s = 0; s < 27; ++s) {
    if (s == 13) continue;
    Quaternion got;
    ASSERT_TRUE(Only(kSource[s], EMatchType::Occupied).MatchesRotation(nullptr, With({s}), got, ERuleRotationAxis::Y));
    EXPECT_NEAR(Quaternion::Angle(got, Quaternion::AngleAxis(90, {0, 1, 0})), 0, 1e-2) << s;
  }
  // +z (slot 10) fits +x (14) with one turn, -z (16) with two, -x (12) with three; a grid that
  // fits as it is reports four.
  const Rule r = Only(10, EMatchType::Occupied, ETransformation::RotateY);
  const struct {
    int slot;
    float degrees;
  } cases[] = {{14, 90}, {16, 180}, {12, 270}, {10, 360}};
  for (const auto& c : cases) {
    Quaternion got;
    ASSERT_TRUE(r.MatchesRotation(nullptr, With({c.slot}), got, ERuleRotationAxis::Y)) << c.slot;
    EXPECT_NEAR(Quaternion::Angle(got, Quaternion::AngleAxis(c.degrees, {0, 1, 0})), 0, 1e-2) << c.slot;
    EXPECT_NEAR(got.y, std::sin(c.degrees * 3.14159265f / 360.0f), 1e-5) << c.slot;
  }
  // About z the turns add up too: +x reaches -x with two of them.
  Quaternion got;
  ASSERT_TRUE(Only(14, EMatchType::Occupied).MatchesRotation(nullptr, With({12}), got, ERuleRotationAxis::Z));
  EXPECT_NEAR(Quaternion::Angle(got, Quaternion::AngleAxis(180, {0, 0, 1})), 0, 1e-2);
  EXPECT_FALSE(Only(14, EMatchType::Occupied).MatchesRotation(nullptr, With({16}), got, ERuleRotationAxis::Z));
}

// Every mirror, for a pattern cell in each slot and a lone neighbour in each slot: the own grid
// fits with scale one, else the mirrored one with the axis's scale, and the scale applied to the
// pattern cell gives the neighbour.
TEST_F(RuleTest, MirrorsFollowTheScaleTable) {
  const struct {
    ERuleMirrorAxis axis;
    Vector3 scale;
  } mirrors[] = {{ERuleMirrorAxis::X, {-1, 1, 1}},   {ERuleMirrorAxis::Y, {1, -1, 1}},  {ERuleMirrorAxis::Z, {1, 1, -1}},
                 {ERuleMirrorAxis::XZ, {-1, 1, -1}}, {ERuleMirrorAxis::XY, {-1, -1, 1}}, {ERuleMirrorAxis::YZ, {1, -1, -1}}};
  for (const auto& m : mirrors) {
    for (int p = 0; p < 27; ++p) {
      if (p == 13) continue;
      const Rule r = Only(p, EMatchType::Occupied);
      const Vector3Int po = OffsetOf(p);
      const Vector3Int mirrored{po.x * int(m.scale.x), po.y * int(m.scale.y), po.z * int(m.scale.z)};
      for (int q = 0; q < 27; ++q) {
        if (q == 13) continue;
        Vector3 got{9, 9, 9};
        const bool fit = r.MatchesMirrored(nullptr, With({q}), got, m.axis);
        const std::string where = "axis " + std::to_string(int(m.axis)) + " pattern " + std::to_string(p) +
                                  " neighbour " + std::to_string(q);
        if (q == p) {
          ASSERT_TRUE(fit) << where;
          EXPECT_EQ(got, (Vector3{1, 1, 1})) << where;
        } else if (q == SlotOf(mirrored)) {
          ASSERT_TRUE(fit) << where;
          EXPECT_EQ(got, m.scale) << where;
        } else {
          ASSERT_FALSE(fit) << where;
          EXPECT_EQ(got, (Vector3{9, 9, 9})) << where;
        }
      }
    }
  }
  // Mirror Y swaps the layers below and above.
  Vector3 got;
  ASSERT_TRUE(Only(1, EMatchType::Occupied).MatchesMirrored(nullptr, With({19}), got, ERuleMirrorAxis::Y));
  EXPECT_EQ(got, (Vector3{1, -1, 1}));
}

}  // namespace
}  // namespace Tarsk::Tilemap3D
