/*
 * Checks level data through TileObj and SceneObj: which entry a key selects, which texts parse,
 * what the setters change, how references resolve, and what copies and loaded templates keep. The
 * tests build objects under the engine fixture, fill their lists and query them through the
 * getters. TilemapInfo takes part to show that setters do not reach its slots, that a copy starts
 * without them, and that a slot may replace itself while running.
 */
#include "tilemap3dex/tile_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/asset_object.h"
#include "engine/game_object.h"
#include "engine/serialization.h"
#include "engine/template_reader.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"
#include "tilemap3dex/fps_counter.h"
#include "tilemap3dex/scene_obj.h"
#include "tilemap3dex/tile_obj.h"
#include "tilemap3dex/tilemap_info.h"

namespace Tarsk::Tilemap3D {
namespace {

using Engine::GameObject;
using std::nullopt;

class TileDataTest : public Testing::EngineFixture {};

// Passing nullopt stores the key or value as absent, which the getters treat differently from an
// empty string.
TileProperty P(std::optional<std::string> k, std::optional<std::string> v) { return {std::move(k), std::move(v)}; }

TEST_F(TileDataTest, GettersTakeTheFirstMatchAndTheNumberGettersSkipEmptyValues) {
  auto* o = GameObject::Create("Pit")->AddComponent<TileObj>();
  o->SetSavedData({P("Lv", ""), P("Lv", "5"), P("lv", "9"), P(nullopt, "7"), P("Name", nullopt), P("Name", "x"),
                   P("On", nullopt), P("On", "1"), P("Off", "0"), P("Off", "1")},
                  {});
  // The int getter passes over the empty first "Lv" and reads 5, while the string getter below
  // stops at that empty entry.
  EXPECT_EQ(o->GetPropertyAsInt("Lv"), 5);
  EXPECT_EQ(o->GetPropertyAsString("Lv"), "");
  EXPECT_EQ(o->GetPropertyAsInt("lv"), 9);             // keys are case-sensitive
  EXPECT_EQ(o->GetPropertyAsString("Name"), nullopt);  // stored absent, answered as stored
  EXPECT_EQ(o->GetPropertyAsString("Missing"), "");
  EXPECT_EQ(o->GetPropertyAsInt("Missing"), 0);
  EXPECT_FALSE(o->GetPropertyAsBool("Missing"));
  EXPECT_TRUE(o->GetPropertyAsBool("On"));
  // "0" is a value, not an empty one, so the search stops there and never reaches the "1" after
  // it.
  EXPECT_FALSE(o->GetPropertyAsBool("Off"));
  // IsEmpty depends on the key alone, whatever the value holds.
  EXPECT_TRUE(P("", "v").IsEmpty());
  EXPECT_TRUE(P(nullopt, "v").IsEmpty());
  EXPECT_FALSE(P("k", nullopt).IsEmpty());
}

TEST_F(TileDataTest, ValuesParseAsDecimalInt32AndBooleansOrRaise) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> as_int;  // empty: PropertyFormatError
    std::optional<bool> as_bool;
  };
  // Only "0" and "1" are valid as both kinds. "01" is the int 1 but no boolean, since the bool
  // getter compares exact text before trying the words. "- 1" fails because blanks are trimmed
  // before the sign is taken, not after it. The explicit length 5 keeps the NUL inside the string,
  // and only boolean parsing trims it.
  const Case cases[] = {
      {"0", 0, false},
      {"1", 1, true},
      {" -12 ", -12, nullopt},
      {"+7", 7, nullopt},
      {"\t42\n", 42, nullopt},
      {"01", 1, nullopt},
      {"2147483647", INT32_MAX, nullopt},
      {"-2147483648", INT32_MIN, nullopt},
      {"2147483648", nullopt, nullopt},
      {"-2147483649", nullopt, nullopt},
      {"99999999999999999999", nullopt, nullopt},
      {"1.5", nullopt, nullopt},
      {"0x10", nullopt, nullopt},
      {"- 1", nullopt, nullopt},
      {"-", nullopt, nullopt},
      {" ", nullopt, nullopt},
      {"True", nullopt, true},
      {" fAlSe\t", nullopt, false},
      {std::string("TRUE\0", 5), nullopt, true},
      {"yes", nullopt, nullopt},
      {"truee", nullopt, nullopt},
  };
  // SceneObj hands out its property list for writing, so each case can swap in a single entry on
  // the same object.
  auto* o = GameObject::Create("Obj")->AddComponent<SceneObj>();
  for (const Case& c : cases) {
    SCOPED_TRACE("value \"" + c.text + "\"");
    o->Props() = {P("K", c.text)};
    if (c.as_int)
      EXPECT_EQ(o->GetPropertyAsInt("K"), *c.as_int);
    else
      EXPECT_THROW(o->GetPropertyAsInt("K"), PropertyFormatError);
    if (c.as_bool)
      EXPECT_EQ(o->GetPropertyAsBool("K"), *c.as_bool);
    else
      EXPECT_THROW(o->GetPropertyAsBool("K"), PropertyFormatError);
  }
}

TEST_F(TileDataTest, SettersChangeOnlyTheFirstExistingEntryAndNeverNotify) {
  auto* go = GameObject::Create("Level");
  auto* info = go->AddComponent<TilemapInfo>();
  int heard = 0;
  info->ActionTileObjPropValueChanged = [&](TileObj*) { ++heard; };
  auto* o = GameObject::Create("Door", go)->AddComponent<TileObj>();
  o->SetSavedData({P("Order", "9"), P("Order", "8"), P("Open", "1")}, {});
  o->SetPropertyAsInt("Order", -3);
  o->SetPropertyAsBool("Open", false);
  o->SetPropertyAsBool("Locked", true);  // no such key: nothing added
  o->SetProperty("Name", "x");
  EXPECT_FALSE(o->GetPropertyAsBool("Locked"));
  // Still three entries: the writes to "Locked" and "Name" left no trace.
  ASSERT_EQ(o->Props().size(), 3u);
  EXPECT_EQ(o->Props()[0].Value, "-3");
  EXPECT_EQ(o->Props()[1].Value, "8");
  EXPECT_EQ(o->Props()[2].Value, "0");
  // The setters wrote straight to the entries; the count moves only when the relay is called
  // directly, as below.
  EXPECT_EQ(heard, 0);
  info->OnTileObjPropValueChanged(o);
  EXPECT_EQ(heard, 1);
  info->OnSceneObjPropValueChanged(nullptr);  // no slot: nothing
}

// The slot overwrites the member it was called through and then destroys that member's owner. If
// it ran straight out of the member, its captured tag would be gone before the slot finished. The
// test therefore requires the relay to keep the running slot alive until it returns.
TEST_F(TileDataTest, ASlotMayReplaceItselfAndDestroyTheInfoWhileItRuns) {
  auto* info = GameObject::Create("Level")->AddComponent<TilemapInfo>();
  auto* o = GameObject::Create("Obj")->AddComponent<SceneObj>();
  std::vector<std::string> heard;
  info->ActionSceneObjPropValueChanged = [&, tag = std::string("first")](SceneObj* s) {
    info->ActionSceneObjPropValueChanged = [&](SceneObj*) { heard.push_back("second"); };
    heard.push_back(tag + " " + s->Name());  // its captures still live
    Engine::DestroyImmediate(info->GetGameObject());
  };
  info->OnSceneObjPropValueChanged(o);
  // The replacement is not run for the change already being reported, so "second" is absent.
  EXPECT_EQ(heard, std::vector<std::string>{"first Obj"});
}

// An engine object that is not a scene object, used to provoke the cast error.
struct Ruleset : Engine::AssetObject {};

TEST_F(TileDataTest, NamedObjectsMustBeLiveSceneObjects) {
  auto* root = GameObject::Create("Tile");
  auto* world = GameObject::Create("Label", root);
  auto* world_text = world->AddComponent<Engine::RichText>();
  auto* ui = GameObject::Create("UiLabel", root, GameObject::TransformKind::Rect);
  auto* ui_text = ui->AddComponent<Engine::RichText>();
  auto* button = ui->AddComponent<Engine::Button>();
  auto* gone = GameObject::Create("Gone", root);
  auto asset = Engine::AssetObject::Create<Ruleset>();
  auto* o = root->AddComponent<TileObj>();
  // "AsComponent" and "Asset" hold live objects of the wrong kind, while "Gone" and "Null" lead to
  // no object: two cases for each of the two exceptions.
  o->SetSavedData({}, {{"Info", world},
                       {"Info", ui},
                       {"Ui", ui},
                       {"AsComponent", world_text},
                       {"Asset", asset.get()},
                       {"Gone", gone},
                       {"Null", {}}});
  // Destroyed only after the list is filled, so the stored reference was valid at first and has
  // since gone stale.
  Engine::DestroyImmediate(gone);
  EXPECT_EQ(o->GetObjAsRichText("Info"), world_text);
  EXPECT_EQ(o->GetObjAsGuiRichText("Info"), nullptr);  // the first "Info" is world space
  EXPECT_EQ(o->GetObjAsGuiRichText("Ui"), ui_text);
  EXPECT_EQ(o->GetObjAsRichText("Ui"), nullptr);
  EXPECT_EQ(o->GetObjAsButton("Ui"), button);
  // The key exists and its object is live but carries no Image, which gives null and not an
  // exception.
  EXPECT_EQ(o->GetObjAsImage("Ui"), nullptr);
  EXPECT_EQ(o->GetObjAsTransform("Info"), world->GetTransform());
  EXPECT_EQ(o->GetObj<Engine::Button>("Missing"), nullptr);
  // The reference is to the RichText itself. The lookup does not step from a component to the
  // object that carries it, so this raises.
  EXPECT_THROW(o->GetObjAsTransform("AsComponent"), ObjectCastError);
  EXPECT_THROW(o->GetObjAsTransform("Asset"), ObjectCastError);
  EXPECT_THROW(o->GetObjAsTransform("Gone"), Engine::MissingReferenceError);
  EXPECT_THROW(o->GetObjAsTransform("Null"), Engine::MissingReferenceError);
}

TEST_F(TileDataTest, CopiesPointTheirReferencesIntoTheCopy) {
  auto tmpl = GameObject::CreateTemplate("Door");
  // A child of the template, so the copy must end up with its own "Label"; "Outside" is not in the
  // tree, and its reference must stay as it is.
  auto* label = GameObject::Create("Label", tmpl.get());
  label->AddComponent<Engine::RichText>();
  auto* outside = GameObject::Create("Outside");
  auto* o = tmpl->AddComponent<TileObj>();
  o->TileType = "Door";
  o->SetSavedData({P("Order", "")}, {{"Info", label}, {"Far", outside}});
  auto* info = tmpl->AddComponent<TilemapInfo>();
  info->ActionTileObjPropValueChanged = [](TileObj*) { FAIL() << "a copy has no slots"; };
  GameObject* copy = GameObject::Instantiate(*tmpl);
  auto* c = copy->GetComponent<TileObj>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->TileType, "Door");
  EXPECT_EQ(c->Props()[0].Key, "Order");
  EXPECT_EQ(c->GetObjAsTransform("Info"), copy->FindChild("Label")->GetTransform());
  EXPECT_EQ(c->GetObjAsTransform("Far"), outside->GetTransform());
  // Had the copy taken over the template's slot, this call would run it and fail the test.
  copy->GetComponent<TilemapInfo>()->OnTileObjPropValueChanged(c);
}

}  // namespace
}  // namespace Tarsk::Tilemap3D

namespace Tarsk::Tilemap3D {
namespace {

TEST_F(TileDataTest, LevelDataLoadsFromTemplatesAndSurvivesInstantiate) {
  // The type and field names must be registered before the template text is read, and no
  // level-data behaviour has been constructed in this test yet.
  RegisterLevelDataTypes();
  // The text covers a null value, an entry without a key, a null reference, and a reference by id
  // to a child that is declared further down.
  auto tmpl = Engine::TemplateReader::Read(R"({"template": 1, "root": {"name": "Pit", "components": [
      {"type": "TileObj", "fields": {"TileType": "Pit",
        "Props": [{"Key": "OreLv", "Value": "3"}, {"Key": "CardId", "Value": null}, {"Value": "x"}],
        "Objs": [{"Key": "Info", "Obj": {"ref": "label"}}, {"Key": "None", "Obj": null}]}},
      {"type": "FPSCounter", "fields": {"checkInterval": 0.5}}],
    "children": [{"name": "Label", "id": "label", "components": [{"type": "RichText"}]}]}})");
  GameObject* pit = GameObject::Instantiate(*tmpl);
  auto* o = pit->GetComponent<TileObj>();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->TileType, "Pit");
  EXPECT_EQ(o->GetPropertyAsInt("OreLv"), 3);
  // A JSON null loads as an absent value, not as an empty string.
  EXPECT_EQ(o->GetPropertyAsString("CardId"), std::nullopt);
  ASSERT_EQ(o->Props().size(), 3u);
  // The entry without a key is kept in the list, not dropped.
  EXPECT_TRUE(o->Props()[2].IsEmpty());
  EXPECT_EQ(o->GetObjAsRichText("Info"), pit->FindChild("Label")->GetComponent<Engine::RichText>());
  // The null reference is loaded as an entry too, so asking for it raises where a missing key
  // would give null.
  EXPECT_THROW(o->GetObjAsTransform("None"), Engine::MissingReferenceError);
  EXPECT_EQ(pit->GetComponent<FPSCounter>()->checkInterval, 0.5f);
  // A number where text is expected is refused while reading, not converted to "1".
  EXPECT_THROW(Engine::TemplateReader::Read(R"({"template": 1, "root": {"name": "x", "components": [
      {"type": "TileObj", "fields": {"Props": [{"Key": 1}]}}]}})"), Engine::TemplateError);
}

}  // namespace
}  // namespace Tarsk::Tilemap3D
