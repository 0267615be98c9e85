/*
 * Runs the labelling behaviour on small levels built in code and reads back label texts, "Order"
 * values and logged errors. A test first adds its objects, then calls Run, which creates the
 * behaviour and lets one frame pass so that Start happens. Objects added after Run would be
 * neither labelled nor numbered by that start. Later changes reach a label only through the info's
 * slot.
 */
#include "tilemap3dex/tilemap4bramblo.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset_object.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"
#include "tilemap3d/tile.h"

namespace Tarsk::Tilemap3D {
namespace {

using Engine::GameObject;

// The level object carries the TilemapInfo, and objects from Add land under it, directly or
// through a group, where Start searches.
class Tilemap4BrambloTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    level_ = GameObject::Create("Level");
    info_ = level_->AddComponent<TilemapInfo>();
  }
  // A tile object at grid z with a world-space label referenced as "Info".
  TileObj* Add(const std::string& name, const std::string& type, int z, std::vector<TileProperty> props,
               GameObject* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent ? parent : level_);
    // Only the recorded cell is set; numbering reads nothing else from the tile, so no map is
    // needed.
    go->AddComponent<Tile>()->SetGridCellPosition({0, 0, z});
    GameObject* label = GameObject::Create("Label", go);
    label->AddComponent<Engine::RichText>();
    auto* o = go->AddComponent<TileObj>();
    o->TileType = type;
    o->SetSavedData(std::move(props), {{"Info", label}});
    return o;
  }
  static std::string Label(const TileObj* o) { return o->GetObjAsRichText("Info")->GetText(); }
  Tilemap4Bramblo* Run() {
    auto* b = GameObject::Create("Bramblo")->AddComponent<Tilemap4Bramblo>();
    Frame();
    return b;
  }

  GameObject* level_ = nullptr;
  TilemapInfo* info_ = nullptr;
};

TEST_F(Tilemap4BrambloTest, LabelsJoinTheirLinesByType) {
  auto* pit = Add("Pit", "Pit", 0, {{"OreLv", "3"}, {"ChestId", "305"}, {"CardId", "12"}, {"CardAutoLv", "2"}});
  // "abc" does not parse, so the chest line stays empty.
  auto* door = Add("Door", "DoorEnd", 0, {{"Order", "7"}, {"Lv", "4"}, {"ChestId", "abc"}});
  auto* bare = Add("Bare", "Pit", 0, {});
  auto* other = Add("Tree", "Tree", 0, {{"Lv", "1"}});
  // An ore writes "Lv" into the first world-space rich text under "LvInfo", inactive ones included.
  GameObject* ore_go = GameObject::Create("Ore", level_);
  GameObject* lv_info = GameObject::Create("LvInfo", ore_go);
  // Comes first in the hierarchy but sits on a rect transform, so it is passed over as not
  // world-space and the hidden text gets the level.
  GameObject::Create("UiText", lv_info, GameObject::TransformKind::Rect)->AddComponent<Engine::RichText>();
  GameObject* hidden = GameObject::Create("Hidden", lv_info);
  auto* ore_text = hidden->AddComponent<Engine::RichText>();
  hidden->SetActive(false);
  // This object has neither a Tile nor an "Info" reference, which is fine for an ore: it is not
  // numbered and uses "LvInfo".
  auto* ore = ore_go->AddComponent<TileObj>();
  ore->TileType = "Ore";
  ore->SetSavedData({{"Lv", "17"}}, {{"LvInfo", lv_info}});
  Run();
  EXPECT_EQ(Label(pit), "Lv=3\nChest=金宝箱\nCard=12\nAutoLv=2");
  EXPECT_EQ(Label(door), "Order=0\nLv=4\nChest=");  // numbered from 0 at start
  EXPECT_EQ(Label(bare), "Lv=\nChest=\nCard=\nAutoLv=");
  EXPECT_EQ(Label(other), "");
  EXPECT_EQ(ore_text->GetText(), "17");
}

TEST_F(Tilemap4BrambloTest, ChestNames) {
  // 4294967597 is 2^32 + 301, so a parse that wrapped around would wrongly find the first chest.
  // Spaces around a number are accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"300", ""},          {"301", "木宝箱"},   {"302", "铁宝箱"}, {"303", "铜宝箱"},
      {"304", "银宝箱"},    {"305", "金宝箱"},   {"306", "神秘宝箱"}, {"307", "皇家宝箱"},
      {"308", "史诗宝箱"},  {"309", "传奇宝箱"}, {"310", ""},        {"abc", ""},
      {" 301 ", "木宝箱"},  {"4294967597", ""},  {"", ""},
  };
  for (auto [id, name] : cases) EXPECT_EQ(Tilemap4Bramblo::ChestName(std::string_view(id)), name) << id;
}

TEST_F(Tilemap4BrambloTest, SpawnPointsAndDoorsAreNumberedByGridZThenHierarchyOrder) {
  auto* s5 = Add("S5", "PointSpawn", 5, {{"Order", ""}});
  auto* s1 = Add("S1", "PointSpawn", 1, {{"Order", ""}});
  auto* s3a = Add("S3a", "PointSpawn", 3, {{"Order", ""}});
  auto* s3b = Add("S3b", "PointSpawn", 3, {{"Order", ""}});
  auto* unnumbered = Add("S0", "PointSpawn", 0, {});
  GameObject* group = GameObject::Create("Doors", level_);
  auto* d2 = Add("D2", "Door", 2, {{"Order", ""}}, group);
  // Doors of both types share one count, so this one at z -1 gets 0 and D2 at z 2 gets 1, although
  // D2 was added first.
  auto* d1 = Add("D1", "DoorEnd", -1, {{"Order", ""}}, group);
  // Its z of -9 would put it first if inactive objects were counted, shifting the other spawn
  // points by one.
  auto* inactive = Add("Off", "PointSpawn", -9, {{"Order", "x"}});
  inactive->GetGameObject()->SetActive(false);
  Run();
  auto order = [](const TileObj* o) { return o->GetPropertyAsString("Order"); };
  EXPECT_EQ(order(s1), "1");  // S0 (z 0) took number 0 but has no entry to keep it
  EXPECT_EQ(order(s3a), "2");
  EXPECT_EQ(order(s3b), "3");
  EXPECT_EQ(order(s5), "4");
  // Holds only for an optional with a value, so a missing entry reads as empty text here, not as
  // nullopt.
  EXPECT_EQ(order(unnumbered), "");
  EXPECT_EQ(Label(unnumbered), "");
  EXPECT_EQ(Label(s3b), "3");
  EXPECT_EQ(order(d1), "0");
  EXPECT_EQ(order(d2), "1");
  EXPECT_EQ(Label(d2), "Order=1\nLv=\nChest=");
  EXPECT_EQ(order(inactive), "x");
}

TEST_F(Tilemap4BrambloTest, EqualZKeepHierarchyOrderInLargeLevels) {
  // Enough points that an unstable sort would reorder equal keys.
  std::vector<TileObj*> spawns;
  // 7 % 3 is 1, so z is simply i % 3, and each of the three values is shared by 20 points.
  for (int i = 0; i < 60; ++i)
    spawns.push_back(Add("S" + std::to_string(i), "PointSpawn", (i * 7) % 3, {{"Order", ""}}));
  Run();
  // The expected list counts through z 0, 1, 2 in creation order: S0=0, S3=1, S6=2 and so on, with
  // S1=20 opening z 1. The actual list is gathered in the same grouping, so the two compare entry
  // by entry.
  std::vector<std::string> got, want;
  for (int z = 0, n = 0; z < 3; ++z)
    for (int i = 0; i < 60; ++i)
      if ((i * 7) % 3 == z) want.push_back("S" + std::to_string(i) + "=" + std::to_string(n++));
  for (int z = 0; z < 3; ++z)
    for (TileObj* o : spawns)
      if (o->GetComponent<Tile>()->GridCellPosition().z == z)
        got.push_back(o->Name() + "=" + o->GetPropertyAsString("Order").value_or("?"));
  EXPECT_EQ(got, want);
}

TEST_F(Tilemap4BrambloTest, TheInfoSlotRefreshesLabelsUntilTheBehaviourIsGone) {
  auto* pit = Add("Pit", "Pit", 0, {{"OreLv", "1"}});
  // Fails the test if this earlier handler is still in place when the slot is called.
  info_->ActionTileObjPropValueChanged = [](TileObj*) { FAIL() << "replaced at start"; };
  Tilemap4Bramblo* b = Run();
  EXPECT_EQ(b->Info(), info_);
  pit->SetProperty("OreLv", "2");
  EXPECT_EQ(Label(pit), "Lv=1\nChest=\nCard=\nAutoLv=");  // setters never notify
  info_->OnTileObjPropValueChanged(pit);
  EXPECT_EQ(Label(pit), "Lv=2\nChest=\nCard=\nAutoLv=");
  // The slot itself stays set on the info; its handle now yields null, so the next call leaves the
  // label at "Lv=2".
  Engine::DestroyImmediate(b->GetGameObject());
  pit->SetProperty("OreLv", "3");
  info_->OnTileObjPropValueChanged(pit);
  EXPECT_EQ(Label(pit), "Lv=2\nChest=\nCard=\nAutoLv=");
}

// The type's name appears in the error expected for "Info is an asset", so renaming it changes
// that text.
struct Asset : Engine::AssetObject {};

TEST_F(Tilemap4BrambloTest, MissingReferencesRaiseAndStopTheStart) {
  struct Case {
    const char* name;
    std::function<void()> build;
    std::string error;
  };
  auto asset = Engine::AssetObject::Create<Asset>();
  const Case cases[] = {
      {"no TilemapInfo", [this] { Engine::DestroyImmediate(info_); },
       "Tilemap4Bramblo: no active TilemapInfo in the scene"},
      {"no Info", [this] { Add("Pit", "Pit", 0, {})->SetSavedData({}, {}); },
       "Pit (Pit): no world-space rich text under \"Info\""},
      {"no LvInfo", [this] { Add("Ore", "Ore", 0, {}); }, "Ore (Ore): no \"LvInfo\" reference"},
      {"Info is an asset",
       [&, this] { Add("Pit", "Pit", 0, {})->SetSavedData({}, {{"Info", asset.get()}}); },
       "Object \"Info\" of Pit is not a scene object (Asset)"},
      {"spawn point without a Tile",
       [this] {
         // The level object above has no Tile either, so the search through the ancestors finds
         // none.
         Engine::DestroyImmediate(Add("S", "PointSpawn", 0, {{"Order", "9"}})->GetComponent<Tile>());
       },
       "Spawn point S has no Tile on it or an ancestor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the scene by hand for each case, since one of them destroys the info and the others
    // leave broken objects behind.
    TearDown();
    SetUp();
    // Added before the faulty object, so it is visited first; its untouched "7" shows that numbers
    // are not written until the whole pass has succeeded.
    auto* later = Add("Later", "PointSpawn", 1, {{"Order", "7"}});
    c.build();
    // Must exist before Run: the exception from Start is logged by the engine and does not reach
    // the test as a throw.
    Engine::LogCapture log;
    Run();
    EXPECT_EQ(log.Texts(Engine::LogType::Exception), std::vector<std::string>{c.error});
    EXPECT_EQ(later->GetPropertyAsString("Order"), "7");  // numbering never came
  }
}

}  // namespace
}  // namespace Tarsk::Tilemap3D
