/*
 * Checks moving a single tile, re-snapping a whole map, the text picture used to compare maps, and
 * the footprint helpers. The map tests place tiles by key, change their cells or transforms, run
 * the operation and then compare lookups, tile records and the drawn grid. Grid supplies the
 * failure message, showing both the picture and the raw dictionary.
 */
#include "tilemap3dex/tile_extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "testing/engine_fixture.h"
#include "testing/tilemap_ascii.h"
#include "tilemap3dex/tile_utils.h"

namespace Tarsk::Tilemap3D {
namespace {

using Engine::GameObject;
using Engine::Vector3;
using Engine::Vector3Int;

// New tiles go under the map's object unless a parent is given, which is what lets the re-snap
// find them. The layer's object is a child of the map too.
class TileExtensionsTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    map_go_ = GameObject::Create("Map");
    map_ = map_go_->AddComponent<Tilemap>();
    layer_ = GameObject::Create("Ground", map_go_)->AddComponent<TileLayer>();
  }
  Tile* NewTile(const std::string& name, GameObject* parent = nullptr) {
    return GameObject::Create(name, parent ? parent : map_go_)->AddComponent<Tile>();
  }
  std::string Grid(int y = 0) const { return Testing::TilemapAscii(*map_, y) + map_->Tiles().ToString(true); }

  GameObject* map_go_ = nullptr;
  Tilemap* map_ = nullptr;
  TileLayer* layer_ = nullptr;
};

TEST_F(TileExtensionsTest, AddToTilemap2MovesATileAndReplacesTheOccupant) {
  Tile* a = NewTile("A");
  Tile* b = NewTile("B");
  map_->SetTile({0, 0, 0}, layer_, *a);
  map_->SetTile({1, 0, 0}, layer_, *b);
  TileExtensions::AddToTilemap2(a, map_, {2, 0, 0}, layer_);
  EXPECT_EQ(map_->GetTile({2, 0, 0}, layer_), a) << Grid();
  EXPECT_FALSE(map_->Tiles().ContainsKey(TileKey({0, 0, 0}, layer_))) << Grid();
  EXPECT_EQ(a->GridCellPosition(), (Vector3Int{2, 0, 0}));
  // Onto B's key: B loses its map and is destroyed at the end of the frame.
  TileExtensions::AddToTilemap2(a, map_, {1, 0, 0}, layer_);
  EXPECT_EQ(map_->GetTile({1, 0, 0}, layer_), a) << Grid();
  EXPECT_EQ(b->GetTilemap(), nullptr);
  // Taken before the frame ends, so the destruction can be seen without touching the raw pointer.
  Engine::Handle<Tile> b_handle(b);
  Frame();
  EXPECT_FALSE(b_handle);
  // One column only: the cells A held at x 0 and x 2 are both free again.
  EXPECT_EQ(Testing::TilemapAscii(*map_, 0), "y=0 x=1..1\nz=   0 | #\n");
  // Into another map: the first one is not touched.
  auto* other = GameObject::Create("Other")->AddComponent<Tilemap>();
  TileExtensions::AddToTilemap2(a, other, {5, 0, 5}, layer_);
  EXPECT_EQ(other->GetTile({5, 0, 5}, layer_), a);
  // The old key stays in the first map even though the tile now names the other map as its own.
  EXPECT_TRUE(map_->Tiles().ContainsKey(TileKey({1, 0, 0}, layer_))) << Grid();
  EXPECT_EQ(a->GetTilemap(), other);
  EXPECT_THROW(TileExtensions::AddToTilemap2(a, nullptr, {0, 0, 0}, layer_), std::invalid_argument);
}

TEST_F(TileExtensionsTest, ResnapRegistersEveryActiveTileAtItsNearestCellInHierarchyOrder) {
  // With cells 2 wide in x and z, A at (4.2, 0, 0.9) gives 2.1 and 0.45, which round to cell (2,
  // 0, 0).
  map_->SetCellSize({2, 1, 2});
  Tile* a = NewTile("A");
  Tile* b = NewTile("B");
  GameObject* group = GameObject::Create("Group", map_go_);
  Tile* c = NewTile("C", group);
  Tile* hidden = NewTile("Hidden");
  Tile* stray = GameObject::Create("Stray")->AddComponent<Tile>();  // registered, not under the map
  Tile* dead = NewTile("Dead");
  Tile* side = NewTile("Side");
  map_->SetTile({0, 0, 0}, layer_, *a);
  map_->SetTile({1, 0, 0}, layer_, *b);
  map_->SetTile({2, 0, 0}, layer_, *c);
  map_->SetTile({3, 0, 0}, layer_, *hidden);
  map_->SetTile({4, 0, 0}, layer_, *stray);
  map_->SetTile({5, 0, 0}, layer_, *dead);
  ASSERT_TRUE(map_->TryAddTile({6, 0, 0}, layer_, *side));  // stored apart from its recorded cell
  hidden->GetGameObject()->SetActive(false);
  Engine::DestroyImmediate(dead->GetGameObject());
  // Moved by hand; B lands where C lands, and C comes later in the hierarchy.
  a->GetTransform()->SetPosition({4.2f, 0, 0.9f});
  // Gives -1.05 and 3.15, so B snaps to (-1, 0, 3).
  b->GetTransform()->SetPosition({-2.1f, 0, 6.3f});
  // C is moved through its parent, which shows that world positions count: -2 / 2 and 6 / 2 give
  // the same cell as B.
  group->GetTransform()->SetPosition({-2, 0, 6});
  side->GetTransform()->SetPosition({0, 1, 0});
  // A null layer is a valid part of a key, so Side is later looked up with nullptr.
  side->SetLayer(nullptr);

  std::vector<std::string> heard;
  TilemapExtensions::AdjustTileGrid2Transform(map_, [&](Engine::Object* o) {
    heard.push_back(dynamic_cast<Tile*>(o)->Name());
  });
  // B is heard although it ends without a map, because its callback runs before C takes the key.
  // Hidden is inactive, Stray lies outside the map's object and Dead is gone, so none of them is
  // heard.
  EXPECT_EQ(heard, (std::vector<std::string>{"A", "B", "C", "Side"}));
  EXPECT_EQ(map_->GetTile({2, 0, 0}, layer_), a) << Grid();
  EXPECT_EQ(map_->GetTile({-1, 0, 3}, layer_), c) << Grid();
  EXPECT_EQ(map_->GetTile({0, 1, 0}, nullptr), side) << Grid(1);
  EXPECT_EQ(b->GetTilemap(), nullptr);  // the earlier of two on one key keeps its cell, no map
  EXPECT_EQ(b->GridCellPosition(), (Vector3Int{-1, 0, 3}));
  EXPECT_EQ(hidden->GetTilemap(), nullptr);
  EXPECT_EQ(stray->GetTilemap(), nullptr);
  // A, C and Side remain; the old keys of Stray, Dead and Hidden were freed with no new ones set.
  EXPECT_EQ(map_->Tiles().Count(), 3) << Grid() << Grid(1);
  // Rows run from high z to low: C is the first column of the top row, A the last column of the
  // bottom one.
  EXPECT_EQ(Testing::TilemapAscii(*map_, 0, {{0, 0, 0}}),
            "y=0 x=-1..2\n"
            "z=   3 | # . . .\n"
            "z=   2 | . . . .\n"
            "z=   1 | . . . .\n"
            "z=   0 | . . . #\n");
  EXPECT_THROW(TilemapExtensions::AdjustTileGrid2Transform(nullptr), std::invalid_argument);
}

TEST_F(TileExtensionsTest, AsciiGridMarksDestroyedTilesStillKeyed) {
  Tile* a = NewTile("A");
  Tile* b = NewTile("B");
  map_->SetTile({-1, 0, 1}, layer_, *a);
  ASSERT_TRUE(map_->TryAddTile({1, 0, 0}, layer_, *b));
  Engine::DestroyImmediate(b->GetGameObject());  // recorded cell (0,0,0): its stored key stays
  // The x stands at the stored key (1, 0, 0), not at the cell the destroyed tile had recorded.
  EXPECT_EQ(Testing::TilemapAscii(*map_, 0),
            "y=0 x=-1..1\n"
            "z=   1 | # . .\n"
            "z=   0 | . . x\n");
  EXPECT_EQ(Testing::TilemapAscii(*map_, 3), "y=3 (empty)\n");
}

TEST(TileUtilsTest, GridListsAndParity) {
  using V = std::vector<Vector3Int>;
  struct Case {
    Vector3Int pos;
    int w, h;
    V cells;
  };
  // The first case starts at y 7 and the second at y -9, yet the cells expected have y 0. The last
  // three have one side outside 1..5, which empties the whole list rather than clamping it.
  const Case cases[] = {
      {{3, 7, 4}, 2, 2, V{{3, 0, 4}, {3, 0, 5}, {4, 0, 4}, {4, 0, 5}}},
      {{-2, -9, 1}, 1, 1, V{{-2, 0, 1}}},
      {{0, 0, 0}, 1, 3, V{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}},
      {{0, 0, 0}, 0, 2, V{}},
      {{0, 0, 0}, 2, 6, V{}},
      {{0, 0, 0}, -1, 1, V{}},
  };
  for (const Case& c : cases) EXPECT_EQ(TileUtils::GetGridList(c.pos, c.w, c.h), c.cells) << c.w << "x" << c.h;
  EXPECT_EQ(TileUtils::GetGridList({0, 0, 0}, 5, 5).size(), 25u);
  // Negative odd numbers matter here: -3 % 2 is -1 in C++, so a test for a remainder of 1 would
  // miss them. INT32_MIN has only its top bit set and counts as even.
  for (int n : {1, 3, -1, -3, INT32_MIN + 1}) EXPECT_TRUE(TileUtils::OddorEven(n)) << n;
  for (int n : {0, 2, -2, INT32_MIN}) EXPECT_FALSE(TileUtils::OddorEven(n)) << n;
}

}  // namespace
}  // namespace Tarsk::Tilemap3D
