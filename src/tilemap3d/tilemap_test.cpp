/*
 * Checks the map, its tiles and its keys through their public calls: conversions, the neighbour
 * table, placing and removing, and how a saved map comes through Instantiate and the template
 * reader. The conversion tests take their expected values from Eigen, from python3 or from
 * literals. Tests that look at destruction either use DestroyImmediate or call Frame first,
 * because SetTile and Remove with destroy leave the old object alive until the end of the frame.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/template_reader.h"
#include "testing/engine_fixture.h"
#include "testing/run_tool.h"
#include "tilemap3d/tile_context.h"
#include "tilemap3d/tilemap.h"

namespace Tarsk::Tilemap3D {
namespace {

using Engine::GameObject;
using Engine::Handle;
using Engine::Vector3;
using Engine::Vector3Int;

// A fresh map object without a parent, with one layer below it. NewTile hangs a tile under the map
// object without registering it: until SetTile, TryAddTile or AddToTilemap runs, the dictionary
// does not know it.
class TilemapTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    map_go_ = GameObject::Create("Map");
    map_ = map_go_->AddComponent<Tilemap>();
    layer_ = GameObject::Create("Ground", map_go_)->AddComponent<TileLayer>();
  }
  Tile* NewTile(const std::string& name) { return GameObject::Create(name, map_go_)->AddComponent<Tile>(); }
  std::string Dump() const { return map_->Tiles().ToString(true); }

  GameObject* map_go_ = nullptr;
  Tilemap* map_ = nullptr;
  TileLayer* layer_ = nullptr;
};

TEST_F(TilemapTest, ConversionsMatchEigenAndRoundTrip) {
  std::mt19937 rng(11);
  // Sizes and scales stay away from zero: the smallest scaled pitch is 0.25 * 0.2 = 0.05, far
  // above the float error of these positions, so the round trip has one clear answer.
  std::uniform_real_distribution<float> pos(-50, 50), ang(0, 360), mag(0.2f, 4.0f), pitch(0.25f, 3.0f);
  std::uniform_int_distribution<int> cell(-40, 40), sign(0, 1);
  constexpr double kPi = 3.14159265358979323846;
  for (int round = 0; round < 200; ++round) {
    const Vector3 p{pos(rng), pos(rng), pos(rng)}, e{ang(rng), ang(rng), ang(rng)};
    auto signed_mag = [&] { return sign(rng) ? mag(rng) : -mag(rng); };
    const Vector3 s{signed_mag(), signed_mag(), signed_mag()};
    Engine::Transform* tr = map_go_->GetTransform();
    // The map object has no parent, so p, e and s are also the world pose the conversion reads.
    tr->SetLocalPosition(p);
    tr->SetLocalEulerAngles(e);
    tr->SetLocalScale(s);
    map_->SetCellSize({pitch(rng), pitch(rng), pitch(rng)});
    map_->SetCellGap({pitch(rng) * 0.1f, 0.0f, pitch(rng) * 0.2f});
    const Vector3 size = map_->CellSize(), gap = map_->CellGap();
    const Vector3Int c{cell(rng), cell(rng), cell(rng)};

    auto rad = [&](float d) { return static_cast<double>(d) * kPi / 180.0; };
    // The product turns a column vector about z first, then x, then y, the order expected of the
    // engine's Euler angles.
    const Eigen::Matrix3d r = (Eigen::AngleAxisd(rad(e.y), Eigen::Vector3d::UnitY()) *
                               Eigen::AngleAxisd(rad(e.x), Eigen::Vector3d::UnitX()) *
                               Eigen::AngleAxisd(rad(e.z), Eigen::Vector3d::UnitZ()))
                                  .toRotationMatrix();
    // Casting the size widens the whole product, so the reference is computed in double from the
    // same float inputs.
    const Eigen::Vector3d local{(double(size.x) + gap.x) * s.x * c.x, (double(size.y) + gap.y) * s.y * c.y,
                                (double(size.z) + gap.z) * s.z * c.z};
    const Eigen::Vector3d want = Eigen::Vector3d{p.x, p.y, p.z} + r * local;
    const Vector3 got = map_->ConvertToVector3Position(c);
    // Float error grows with the coordinates and the rotation mixes the axes, so the largest
    // component sets the tolerance for all three: 300 allows 0.006. Below 1 it stays at 2e-5.
    const double tol = 2e-5 * std::max(1.0, want.cwiseAbs().maxCoeff());
    EXPECT_NEAR(got.x, want.x(), tol) << round;
    EXPECT_NEAR(got.y, want.y(), tol) << round;
    EXPECT_NEAR(got.z, want.z(), tol) << round;
    EXPECT_EQ(map_->GetNearestGridCellPosition(got), c) << round << " got " << map_->GetNearestGridCellPosition(got).ToString();
  }
}

// The single-precision quotients of an untransformed map, rounded by python3's round (halves to
// even), beside the map's nearest cell.
TEST_F(TilemapTest, NearestCellRoundsHalvesToEvenAsPython) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pitch(0.1f, 4.0f), any(-3000, 3000);
  std::uniform_int_distribution<int> half(-4000, 4000);
  std::vector<std::pair<Vector3, Vector3>> cases;  // point, pitch
  for (int i = 0; i < 300; ++i) {
    // y is a tie in each case, k + 0.5 over pitch 1. z is k / 2 over pitch 1 for odd i, a tie when
    // k is odd, and over 0.5 for even i, which gives the whole number k. These y and z values are
    // exact in float, so no tie is lost.
    const Vector3 pt{any(rng), static_cast<float>(half(rng)) + 0.5f, static_cast<float>(half(rng)) * 0.5f};
    const Vector3 pc{pitch(rng), 1.0f, i % 2 ? 1.0f : 0.5f};
    cases.push_back({pt, pc});
  }
  // Small ties on both sides of zero: the even neighbours are 2, 0, 4 here and -2, -4, 0 in the
  // next line.
  cases.push_back({{2.5f, -0.5f, 3.5f}, {1, 1, 1}});
  cases.push_back({{-2.5f, -3.5f, 0.5f}, {1, 1, 1}});
  std::ostringstream in;
  // Seventeen digits carry a double through text unchanged, so Python rounds the very quotient the
  // map sees.
  in.precision(17);
  // The division is done in float and widened after, as NearestCell does; dividing doubles could
  // move a quotient off or onto a tie.
  for (const auto& [pt, pc] : cases) {
    in << static_cast<double>(pt.x / pc.x) << ' ' << static_cast<double>(pt.y / pc.y) << ' '
       << static_cast<double>(pt.z / pc.z) << '\n';
  }
  const std::string out = Testing::RunTool(
      "python3 -c \"import sys\nfor l in sys.stdin: print(' '.join(str(round(float(v))) for v in l.split()))\"",
      in.str());
  std::istringstream want(out);
  for (const auto& [pt, pc] : cases) {
    map_->SetCellSize(pc);
    Vector3Int w;
    // Stops when the tool's output runs short, instead of comparing with values that were never
    // read.
    ASSERT_TRUE(want >> w.x >> w.y >> w.z);
    EXPECT_EQ(map_->GetNearestGridCellPosition(pt), w) << pt.x << ' ' << pt.y << ' ' << pt.z;
  }
  map_->SetCellSize({1, 1, 1});
  EXPECT_EQ(map_->GetNearestGridCellPosition({2.5f, -0.5f, 3.5f}), (Vector3Int{2, 0, 4}));
}

TEST_F(TilemapTest, NearestCellOfZeroPitchAndNonFinitePointsSaturates) {
  constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  // The quotient is formed in float, which decides the last two rows: 1 / 1e-40 and 3e38 / 0.01
  // exceed the float range and become infinite, hence lo, while a finite 1e30 is clamped to hi. In
  // double, 3e38 / 0.01 would be a finite 3e40 and give hi. 3e9 is clamped because it passes
  // 2147483647.
  struct Case {
    Vector3 point, size, gap;
    Vector3Int want;
  } cases[] = {
      {{5, 7, 9}, {0, 1, 1}, {0, 0, 0}, {0, 7, 9}},     // pitch 0 on x
      {{5, 7, 9}, {1, 2, 1}, {-1, -2, 0}, {0, 0, 9}},  // gap cancels the size
      // A non-finite point has the origin as its local point (the engine's inverse transform).
      {{nan, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {{1e30f, -1e30f, 3e9f}, {1, 1, 1}, {0, 0, 0}, {hi, lo, hi}},
      {{inf, -inf, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      // An infinite quotient: the conversion rule gives INT32_MIN for either sign.
      {{1, -1, 1}, {1e-40f, 1e-40f, 1}, {0, 0, 0}, {lo, lo, 1}},
      {{3e38f, 1, 1}, {0.01f, 1, 1}, {0, 0, 0}, {lo, 1, 1}},
  };
  for (const Case& c : cases) {
    map_->SetCellSize(c.size);
    map_->SetCellGap(c.gap);
    EXPECT_EQ(map_->GetNearestGridCellPosition(c.point), c.want) << map_->GetNearestGridCellPosition(c.point).ToString();
  }
}

// The neighbourhood table, written out: slot -> offset (dx, dy, dz).
TEST_F(TilemapTest, NeighbourSlotsFollowTheTable) {
  // x runs fastest, then z from 1 down to -1, then y upwards. By NeighborSlot, (1, -1, 0) is slot
  // 9 * 0 + 3 * 1 + 2 = 5.
  const int table[27][3] = {
      {-1, -1, 1}, {0, -1, 1}, {1, -1, 1}, {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}, {-1, -1, -1}, {0, -1, -1}, {1, -1, -1},
      {-1, 0, 1},  {0, 0, 1},  {1, 0, 1},  {-1, 0, 0},  {0, 0, 0},  {1, 0, 0},  {-1, 0, -1},  {0, 0, -1},  {1, 0, -1},
      {-1, 1, 1},  {0, 1, 1},  {1, 1, 1},  {-1, 1, 0},  {0, 1, 0},  {1, 1, 0},  {-1, 1, -1},  {0, 1, -1},  {1, 1, -1},
  };
  const Vector3Int centre{4, -2, 7};
  std::vector<Tile*> placed(27, nullptr);
  // The centre gets a tile as well, so an absent slot 13 shows that the lookup skips it and not
  // that the cell is empty.
  for (int s = 0; s < 27; ++s) {
    placed[s] = NewTile("n" + std::to_string(s));
    map_->SetTile(centre + Vector3Int{table[s][0], table[s][1], table[s][2]}, layer_, *placed[s]);
  }
  auto n = Tile::GetNeighborTiles(*map_, layer_, centre);
  ASSERT_EQ(n.size(), 27u);
  for (int s = 0; s < 27; ++s) {
    if (s == 13) {
      EXPECT_EQ(n[s], nullptr);  // the cell itself, though a tile is there
    } else {
      EXPECT_EQ(n[s].Get(), placed[s]) << "slot " << s;
    }
  }
  // Another layer sees none of them; a lone tile above lands in slot 22.
  TileLayer* other = GameObject::Create("Other", map_go_)->AddComponent<TileLayer>();
  Tile* above = NewTile("above");
  map_->SetTile(centre + Vector3Int{0, 1, 0}, other, *above);
  // The tile sits at offset (0, 1, 0): 9 * 2 + 3 * 1 + 1 = 22. The same cell in layer_ holds
  // another tile, and the layer in the key keeps them apart.
  auto lone = Tile::GetNeighborTiles(*map_, other, centre);
  for (int s = 0; s < 27; ++s) EXPECT_EQ(lone[s].Get(), s == 22 ? above : nullptr) << "slot " << s;

  TileContext ctx;
  ctx.neighbors = lone;
  EXPECT_EQ(ctx.GetNeighborTile(22).Get(), above);
  EXPECT_THROW(ctx.GetNeighborTile(27), std::out_of_range);
  // The offset overload reads the first nine slots: (0, 0, 0) maps to 3 * 1 + 1 = 4. With y = 1 it
  // answers absent although slot 22 is filled.
  ctx.SetNeighborTile(4, above);
  EXPECT_EQ(ctx.GetNeighborTile(Vector3Int{0, 0, 0}).Get(), above);
  EXPECT_EQ(ctx.GetNeighborTile(Vector3Int{0, 1, 0}), nullptr);
}

TEST_F(TilemapTest, SetTileReplacesAndKeepsTheVeryTileThatHoldsTheKey) {
  Tile* a = NewTile("a");
  Tile* b = NewTile("b");
  const Vector3Int c{1, 2, 3};
  map_->SetTile(c, layer_, *a);
  map_->SetTile(c, layer_, *a);  // the same tile again: kept, records refreshed
  // Had the second SetTile gone through Remove, a would be destroyed by the end of this frame.
  Frame();
  ASSERT_EQ(map_->GetTile(c, layer_), a) << Dump();
  EXPECT_EQ(a->GetTilemap(), map_);

  map_->SetTile(c, layer_, *b);  // another tile: the old one is destroyed at the end of the frame
  // a still exists here, because destruction waits for the end of the frame, but Remove has
  // already cleared its map. After Frame the raw pointer must not be used, so a handle is taken
  // first.
  EXPECT_EQ(a->GetTilemap(), nullptr);
  Handle<Tile> ha(a);
  Frame();
  EXPECT_EQ(ha, nullptr);
  EXPECT_EQ(map_->GetTile(c, layer_), b);
  EXPECT_EQ(b->GridCellPosition(), c);
  EXPECT_EQ(b->Layer(), layer_);
  EXPECT_EQ(map_->Tiles().Count(), 1) << Dump();
}

// TryAddTile leaves the recorded cell alone, so a tile's destruction frees the key of its recorded
// cell. When another live tile holds that key, it keeps it (and its map).
TEST_F(TilemapTest, DestructionFreesOnlyItsOwnKey) {
  Tile* stray = NewTile("stray");  // records cell (0, 0, 0) and no layer
  // From here the tile is stored at (5, 0, 0) but records (0, 0, 0), the mismatch the rest of the
  // test rests on.
  ASSERT_TRUE(map_->TryAddTile({5, 0, 0}, nullptr, *stray));
  EXPECT_EQ(stray->GridCellPosition(), (Vector3Int{0, 0, 0}));
  EXPECT_EQ(stray->GetTilemap(), map_);
  EXPECT_FALSE(map_->TryAddTile({5, 0, 0}, nullptr, *NewTile("late")));

  Tile* owner = NewTile("owner");
  map_->SetTile({0, 0, 0}, nullptr, *owner);
  // Runs OnDestroy at once. It asks ForgetDestroyed to free (0, 0, 0), which finds owner alive
  // there and keeps the entry.
  Engine::DestroyImmediate(stray->GetGameObject());
  EXPECT_EQ(map_->GetTile({0, 0, 0}, nullptr), owner) << Dump();
  EXPECT_EQ(owner->GetTilemap(), map_);
  // The stray's own key still holds it, destroyed: absent to reads, occupied for TryAddTile.
  Handle<Tile> held;
  EXPECT_FALSE(map_->TryGetTile({5, 0, 0}, nullptr, held));
  EXPECT_TRUE(map_->Tiles().ContainsKey(TileKey({5, 0, 0}, nullptr)));
  EXPECT_FALSE(map_->TryAddTile({5, 0, 0}, nullptr, *NewTile("again")));
  // SetTile on that key replaces the destroyed tile.
  Tile* fresh = NewTile("fresh");
  map_->SetTile({5, 0, 0}, nullptr, *fresh);
  EXPECT_EQ(map_->GetTile({5, 0, 0}, nullptr), fresh);

  // A tile destroyed while registered at its recorded key frees it.
  Engine::DestroyImmediate(owner->GetGameObject());
  EXPECT_FALSE(map_->Tiles().ContainsKey(TileKey({0, 0, 0}, nullptr))) << Dump();
}

TEST_F(TilemapTest, InactiveTileIsNeverWokenAndUnregistersNothing) {
  GameObject* off = GameObject::Create("off", map_go_);
  // Must precede AddComponent: a tile added to an active object would be awoken, and its
  // destruction would then free the key.
  off->SetActive(false);
  Tile* t = off->AddComponent<Tile>();
  map_->SetTile({1, 1, 1}, layer_, *t);
  // A tile that was never awoken gets no OnDestroy, so ForgetDestroyed does not run and the key
  // stays with a dead handle.
  Engine::DestroyImmediate(off);
  EXPECT_TRUE(map_->Tiles().ContainsKey(TileKey({1, 1, 1}, layer_)));
  EXPECT_EQ(map_->GetTile({1, 1, 1}, layer_), nullptr);
}

TEST_F(TilemapTest, AddToTilemapMovesTheTileAndRemoveUnplaces) {
  Tilemap* other = GameObject::Create("Other")->AddComponent<Tilemap>();
  Tile* t = NewTile("t");
  t->AddToTilemap(*map_, {1, 0, 0}, layer_);
  t->AddToTilemap(*map_, {2, 0, 0}, layer_);
  EXPECT_EQ(map_->GetTile({1, 0, 0}, layer_), nullptr);
  EXPECT_FALSE(map_->Tiles().ContainsKey(TileKey({1, 0, 0}, layer_)));
  EXPECT_EQ(map_->GetTile({2, 0, 0}, layer_), t);
  // The move removes the tile from the first map with destroy false, so it is still there after
  // Frame. An absent layer is a valid part of a key.
  t->AddToTilemap(*other, {3, 0, 0}, nullptr);
  Frame();
  ASSERT_EQ(other->GetTile({3, 0, 0}, nullptr), t);
  EXPECT_EQ(map_->Tiles().Count(), 0);
  EXPECT_EQ(t->GetTilemap(), other);
  EXPECT_EQ(t->Layer(), nullptr);

  EXPECT_TRUE(other->Remove({3, 0, 0}, nullptr, false));
  EXPECT_EQ(t->GetTilemap(), nullptr);
  EXPECT_FALSE(other->Remove({3, 0, 0}, nullptr, false));
}

TEST_F(TilemapTest, KeysCompareByCellAndLayerAndTheMapKeepsTheDictionaryOrder) {
  EXPECT_EQ(TileKey({1, 2, 3}, nullptr), TileKey({1, 2, 3}, nullptr));
  EXPECT_FALSE(TileKey({1, 2, 3}, layer_) == TileKey({1, 2, 3}, nullptr));
  EXPECT_EQ(TileKey({1, -2, 3}, layer_).ToString(), "((1, -2, 3), Ground)");
  const char* names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) map_->SetTile({i, 0, 0}, layer_, *NewTile(names[i]));
  // Removing a opens the first place in the dictionary; the next new key fills it, which gives d,
  // b, c instead of b, c, d.
  map_->Remove({0, 0, 0}, layer_, true);
  map_->SetTile({9, 0, 0}, layer_, *NewTile("d"));  // takes the freed place
  std::vector<std::string> order;
  for (const auto& [key, tile] : *map_) order.push_back(tile->GetGameObject()->Name());
  EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "c"})) << Dump();
  EXPECT_EQ(map_->Tiles().keyTypeName, "TileKey");
  EXPECT_EQ(map_->Tiles().valueTypeName, "Tile");
  EXPECT_EQ(map_->Tiles().ToString(), "{ (((9, 0, 0), Ground) : d (Tile)), (((1, 0, 0), Ground) : b (Tile)), "
                                      "(((2, 0, 0), Ground) : c (Tile)) }");
}

// A map saved in a template and instantiated: the copy's runtime view is rebuilt from the saved
// entries (so it takes their order), and every reference points into the copied tree.
TEST_F(TilemapTest, InstantiatedMapsRebuildTheirTilesFromTheSavedEntries) {
  auto tmpl = GameObject::CreateTemplate("Level");
  Tilemap* map = tmpl->AddComponent<Tilemap>();
  map->SetCellSize({2, 1, 3});
  map->TilemapWidth = 7;
  map->UserData3 = "three";
  TileLayer* layer = GameObject::Create("L", tmpl.get())->AddComponent<TileLayer>();
  auto make = [&](const char* name) { return GameObject::Create(name, tmpl.get())->AddComponent<Tile>(); };
  Tile *a = make("a"), *b = make("b"), *c = make("c");
  map->SetTile({0, 0, 0}, layer, *a);
  map->SetTile({1, 0, 0}, layer, *b);
  // a is unplaced but kept, so the copy has an a as well, whose map must be absent.
  map->Remove({0, 0, 0}, layer, false);
  map->SetTile({2, 0, 0}, layer, *c);  // takes the freed place: c before b until the next load
  auto names = [](const Tilemap& m) {
    std::string out;
    for (const auto& [key, tile] : m) out += tile->GetGameObject()->Name() + key.cellPosition.ToString();
    return out;
  };
  ASSERT_EQ(names(*map), "c(2, 0, 0)b(1, 0, 0)");

  GameObject* copy = GameObject::Instantiate(*tmpl);
  Tilemap* cmap = copy->GetComponent<Tilemap>();
  ASSERT_NE(cmap, nullptr);
  TileLayer* clayer = copy->FindChild("L")->GetComponent<TileLayer>();
  Tile* cb = copy->FindChild("b")->GetComponent<Tile>();
  Tile* cc = copy->FindChild("c")->GetComponent<Tile>();
  // The order differs from the template's runtime order because the saved entries keep b, set
  // first, before c.
  EXPECT_EQ(names(*cmap), "b(1, 0, 0)c(2, 0, 0)") << cmap->Tiles().ToString(true);
  EXPECT_EQ(cmap->GetTile({1, 0, 0}, clayer), cb);
  EXPECT_EQ(cmap->GetTile({2, 0, 0}, clayer), cc);
  // The template's layer is another object, so a key built with it matches nothing in the copy.
  EXPECT_EQ(cmap->GetTile({1, 0, 0}, layer), nullptr);
  EXPECT_EQ(cb->GetTilemap(), cmap);
  EXPECT_EQ(cb->Layer(), clayer);
  EXPECT_EQ(cc->GridCellPosition(), (Vector3Int{2, 0, 0}));
  EXPECT_EQ(copy->FindChild("a")->GetComponent<Tile>()->GetTilemap(), nullptr);
  EXPECT_EQ(cmap->CellSize(), (Vector3{2, 1, 3}));
  EXPECT_EQ(cmap->TilemapWidth, 7);
  EXPECT_EQ(cmap->UserData3, "three");
  EXPECT_EQ(cmap->Tiles().keyTypeName, "TileKey");

  // The copy is on its own: destroying its tile frees its key, not the template's.
  Engine::DestroyImmediate(cb->GetGameObject());
  EXPECT_FALSE(cmap->Tiles().ContainsKey(TileKey({1, 0, 0}, clayer)));
  EXPECT_EQ(map->GetTile({1, 0, 0}, layer), b);
  // A plain copy of the dictionary keeps the runtime order of its original.
  TileDictionary dup = map->Tiles();
  EXPECT_EQ(dup.ToString(), map->Tiles().ToString());
  dup.Remove(TileKey({2, 0, 0}, layer));
  EXPECT_EQ(map->Tiles().Count(), 2);
}

// A map read from a template document: duplicates and the load rebuild as saved data gives them.
TEST_F(TilemapTest, TemplateDocumentsLoadTheSavedEntries) {
  // The reader finds types and fields by their registered names. Registration runs once, so this
  // adds nothing if the fixture's map has already caused it.
  RegisterComponentTypes();
  // Entries 0 and 2 share a key: the first keeps it, so t1 is found, and index 2 is listed as a
  // collision while the three entries stay saved. The entries refer to ids defined further down,
  // so these can be resolved only after the children are read.
  auto tmpl = Engine::TemplateReader::Read(R"({"template": 1, "root": {"name": "Level", "id": "Level",
    "components": [{"type": "Tilemap", "fields": {"cellGap": [0.5, 0, 0], "tilesDictionary": {"entries": [
      {"key": {"cellPosition": [1, 2, 3], "tileLayer": {"ref": "L"}}, "value": {"ref": "t1"}},
      {"key": {"cellPosition": [0, 0, 0], "tileLayer": null}, "value": {"ref": "t2"}},
      {"key": {"cellPosition": [1, 2, 3], "tileLayer": {"ref": "L"}}, "value": {"ref": "t2"}}]}}}],
    "children": [
      {"name": "L", "id": "L", "components": [{"type": "TileLayer"}]},
      {"name": "t1", "id": "t1", "components": [{"type": "Tile", "fields": {"gridCellPosition": [1, 2, 3],
        "layer": {"ref": "L"}, "tilemap": {"ref": "Level"}}}]},
      {"name": "t2", "id": "t2", "components": [{"type": "Tile"}]}]}})");
  Tilemap* map = tmpl->GetComponent<Tilemap>();
  ASSERT_NE(map, nullptr);
  TileLayer* layer = tmpl->FindChild("L")->GetComponent<TileLayer>();
  Tile* t1 = tmpl->FindChild("t1")->GetComponent<Tile>();
  EXPECT_EQ(map->Tiles().Count(), 2);
  EXPECT_EQ(map->Tiles().keyCollisions, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(map->Tiles().entries.size(), 3u);
  EXPECT_EQ(map->GetTile({1, 2, 3}, layer), t1);
  EXPECT_EQ(t1->GetTilemap(), map);
  EXPECT_EQ(map->CellGap(), (Vector3{0.5f, 0, 0}));

  GameObject* copy = GameObject::Instantiate(*tmpl);
  Tilemap* cmap = copy->GetComponent<Tilemap>();
  EXPECT_EQ(cmap->GetTile({1, 2, 3}, copy->FindChild("L")->GetComponent<TileLayer>()),
            copy->FindChild("t1")->GetComponent<Tile>());
  // The copy carries the duplicate entry along, so the collision shows again.
  EXPECT_EQ(cmap->Tiles().keyCollisions, (std::vector<std::int32_t>{2}));

  // A cell of two numbers is refused, not filled up with zero; below, an unknown member name is
  // refused as well.
  EXPECT_THROW(Engine::TemplateReader::Read(R"({"template": 1, "root": {"name": "x", "components": [
      {"type": "Tilemap", "fields": {"tilesDictionary": {"entries": [{"key": {"cellPosition": [1, 2]}}]}}}]}})"),
               Engine::TemplateError);
  EXPECT_THROW(Engine::TemplateReader::Read(R"({"template": 1, "root": {"name": "x", "components": [
      {"type": "Tilemap", "fields": {"tilesDictionary": {"entries": [{"kee": 1}]}}}]}})"),
               Engine::TemplateError);
}

}  // namespace
}  // namespace Tarsk::Tilemap3D
