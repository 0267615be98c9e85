/*
 * Checks how palette entries choose the prefab to paint and how their change notifications reach
 * subscribers. The tests share a fixture that makes template tiles, kept alive in a list, and one
 * live scene tile that fills neighbour slots. Choosing is driven through GetPrefabData with
 * hand-built rules, contexts, clock and random seed, so the answers are predictable. Later tests
 * capture the warnings of list validation, then follow subscriptions while assets, observers and
 * behaviours are disposed or destroyed in a set order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/time.h"
#include "testing/engine_fixture.h"
#include "tilemap3d/palette_tile_behaviors.h"
#include "tilemap3d/randomizer_tile.h"
#include "tilemap3d/ruleset_tile.h"
#include "tilemap3d/tile_context.h"
#include "tilemap3d/tile_palette.h"
#include "tilemap3d/tilemap.h"

namespace Tarsk::Tilemap3D {
namespace {

using Engine::AssetObject;
using Engine::GameObject;
using Engine::Handle;
using Engine::Quaternion;
using Engine::Vector3;

class PaletteTest : public Testing::EngineFixture {
 protected:
  // An object template carrying a Tile.
  Tile* Template(const std::string& name) {
    // The list owns the template and the caller gets a plain pointer into it, so the tile lasts as
    // long as its entry here. Tests also reach templates by index, which makes the order of these
    // calls matter.
    templates_.push_back(GameObject::CreateTemplate(name));
    return templates_.back()->AddComponent<Tile>();
  }
  Tile* SceneTile(const std::string& name) { return GameObject::Create(name)->AddComponent<Tile>(); }
  // A context with a live tile in the given slots.
  TileContext Around(const std::vector<int>& slots) {
    // Slots must lie in 0 to 26, as the index is not checked. An empty list gives 27 vacant slots,
    // which is not the same as a context whose neighbour list is empty.
    TileContext ctx;
    ctx.neighbors.resize(27);
    for (int s : slots) ctx.neighbors[static_cast<std::size_t>(s)] = neighbour_;
    return ctx;
  }
  // Constrains one slot and leaves the other 26 at Rule's defaults. The expectations below rely on
  // those defaults accepting both vacant and occupied neighbours.
  static Rule MakeRule(Tile* tile, int slot, EMatchType type, ETransformation tr) {
    Rule r;
    r.tile = tile;
    r.matchGrid[static_cast<std::size_t>(slot)] = type;
    r.transformation = tr;
    return r;
  }
  static float YDegrees(Quaternion q) { return q.EulerAngles().y; }

  void SetUp() override {
    EngineFixture::SetUp();
    // Made anew for each test, after the base set-up; Around would hand out null neighbours before
    // this.
    neighbour_ = SceneTile("neighbour");
  }
  std::vector<std::shared_ptr<GameObject>> templates_;
  Tile* neighbour_ = nullptr;
};

TEST_F(PaletteTest, RulesetAnswersWithTheFirstFittingRule) {
  Tile* fallback = Template("fallback");
  Tile* a = Template("a");
  Tile* b = Template("b");
  auto ruleset = AssetObject::CreateFromMenu<RulesetTile>();
  EXPECT_EQ(ruleset->Name(), "MyRulesetTile");
  EXPECT_EQ(RulesetTile::CreateAssetMenu.MenuName, "Tilemap3D/RulesetTile");
  // With a default tile set, a case where no rule fits still yields an answer, so the loop can
  // demand a value every time.
  ruleset->defaultTile = fallback;
  // The slots behave as x + 3z + 9y with each coordinate from 0 to 2: 13 is the centre, 4 is below
  // it and 22 above. Quarter turns about y take 10 (x 1, z 0) to 14, 16 and then 12. Mirroring x
  // swaps 12 and 14, mirroring y and z takes 1 to 25, and mirroring x and y takes 0 to 20.
  struct Case {
    const char* name;
    std::vector<Rule> rules;
    std::vector<int> occupied;
    Tile* want;
    float yDegrees;
    Vector3 scale;
  } cases[] = {
      {"no rules", {}, {22}, fallback, 0, {1, 1, 1}},
      {"above", {MakeRule(a, 22, EMatchType::Occupied, ETransformation::Fixed)}, {22}, a, 0, {1, 1, 1}},
      {"not above", {MakeRule(a, 22, EMatchType::Occupied, ETransformation::Fixed)}, {4}, fallback, 0, {1, 1, 1}},
      {"turn 1", {MakeRule(a, 10, EMatchType::Occupied, ETransformation::RotateY)}, {14}, a, 90, {1, 1, 1}},
      {"turn 2", {MakeRule(a, 10, EMatchType::Occupied, ETransformation::RotateY)}, {16}, a, 180, {1, 1, 1}},
      {"turn 3", {MakeRule(a, 10, EMatchType::Occupied, ETransformation::RotateY)}, {12}, a, 270, {1, 1, 1}},
      // Tried as it is first: no turn reported.
      {"unturned", {MakeRule(a, 10, EMatchType::Occupied, ETransformation::RotateY)}, {10}, a, 0, {1, 1, 1}},
      {"mirror x", {MakeRule(a, 12, EMatchType::Occupied, ETransformation::MirrorX)}, {14}, a, 0, {-1, 1, 1}},
      {"mirror x as is", {MakeRule(a, 12, EMatchType::Occupied, ETransformation::MirrorX)}, {12}, a, 0, {1, 1, 1}},
      {"mirror yz", {MakeRule(a, 1, EMatchType::Occupied, ETransformation::MirrorYZ)}, {25}, a, 0, {1, -1, -1}},
      {"mirror xy", {MakeRule(a, 0, EMatchType::Occupied, ETransformation::MirrorXY)}, {20}, a, 0, {-1, -1, 1}},
      // The ruleset turns about y only.
      {"rotate x", {MakeRule(a, 10, EMatchType::Occupied, ETransformation::RotateX)}, {4}, fallback, 0, {1, 1, 1}},
      {"rotate z", {MakeRule(a, 14, EMatchType::Occupied, ETransformation::RotateZ)}, {22}, fallback, 0, {1, 1, 1}},
      {"rotate z as is", {MakeRule(a, 14, EMatchType::Occupied, ETransformation::RotateZ)}, {14}, a, 0, {1, 1, 1}},
      {"first wins",
       {MakeRule(b, 4, EMatchType::Empty, ETransformation::Fixed), MakeRule(a, 22, EMatchType::Occupied, ETransformation::Fixed)},
       {22}, b, 0, {1, 1, 1}},
      {"fits without tile", {MakeRule(nullptr, 22, EMatchType::Occupied, ETransformation::Fixed)}, {22}, nullptr, 0, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    ruleset->rules = c.rules;
    const TileContext ctx = Around(c.occupied);
    const auto got = ruleset->GetPrefabData(&ctx);
    ASSERT_TRUE(got.has_value()) << c.name;
    // A null want means a rule fitted but carries no tile: the answer then has a null prefab and
    // does not fall back to the default tile.
    EXPECT_EQ(got->prefab.Get(), c.want ? c.want->GetGameObject() : nullptr) << c.name;
    // Compares by the angle between the rotations, in degrees, because a quaternion and its
    // negation have different components but are the same rotation.
    EXPECT_NEAR(Quaternion::Angle(got->ruleRotation, Quaternion::AngleAxis(c.yDegrees, {0, 1, 0})), 0, 1e-2) << c.name;
    EXPECT_EQ(got->ruleScale, c.scale) << c.name;
  }
  for (auto& r : ruleset->rules) EXPECT_EQ(r.matchGrid.size(), 27u);  // never changed by a try
}

TEST_F(PaletteTest, RulesetWithoutContextAndItsErrors) {
  Tile* fallback = Template("fallback");
  auto ruleset = AssetObject::Create<RulesetTile>();
  ruleset->rules.push_back(MakeRule(Template("a"), 22, EMatchType::Occupied, ETransformation::Fixed));
  // Has no neighbour slots at all, which the ruleset treats like a null context: it skips its
  // rules and answers with the default tile, or with nothing when there is none.
  const TileContext empty;
  EXPECT_FALSE(ruleset->GetPrefabData(nullptr).has_value());
  EXPECT_FALSE(ruleset->GetPrefabData(&empty).has_value());
  ruleset->defaultTile = fallback;
  for (const TileContext* ctx : {static_cast<const TileContext*>(nullptr), &empty}) {
    const auto got = ruleset->GetPrefabData(ctx);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->prefab.Get(), fallback->GetGameObject());
    EXPECT_EQ(got->ruleRotation, Quaternion::Identity());
  }
  // A destroyed default tile is none.
  Engine::DestroyImmediate(templates_[0].get());
  // templates_[0] is the fallback, since it was the first template made in this test. The
  // ruleset's defaultTile was not reset, yet it now counts as absent.
  EXPECT_FALSE(ruleset->GetPrefabData(nullptr).has_value());
  // Short neighbourhoods and grids stop the answer.
  TileContext shortCtx;
  shortCtx.neighbors.resize(26);
  // The rule constrains only slot 22, which 26 entries still cover, but a neighbourhood one slot
  // short is refused all the same.
  EXPECT_THROW(ruleset->GetPrefabData(&shortCtx), std::out_of_range);
  ruleset->rules[0].matchGrid.resize(5);
  const TileContext full = Around({});
  // Here the context has its full 27 slots, so the error comes from the rule's grid of 5.
  EXPECT_THROW(ruleset->GetPrefabData(&full), std::out_of_range);

  // A placed-tile template answers with itself; the context is not used.
  Tile* t = Template("t");
  // Passes the same short context that made the ruleset throw, to show that a tile does not look
  // at it.
  const auto own = t->GetPrefabData(&shortCtx);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->prefab.Get(), t->GetGameObject());
  EXPECT_EQ(own->ruleRotation, Quaternion::Identity());
  EXPECT_EQ(own->ruleScale, (Vector3{1, 1, 1}));
}

TEST_F(PaletteTest, RandomizerSeedsTheSharedGeneratorOncePerRun) {
  auto randomizer = AssetObject::CreateFromMenu<RandomizerTile>();
  EXPECT_EQ(randomizer->Name(), "MyRandomizerTile");
  const std::int64_t now = 0x0000'1234'89AB'CDEFll;  // low 32 bits: a negative int32
  // The clock must be set before the first GetPrefabData, because that call reads it for the seed.
  // Until then Seed stays 0.
  Engine::Time::SetUnixMilliseconds(now);
  EXPECT_EQ(randomizer->Seed(), 0);
  const auto none = randomizer->GetPrefabData(nullptr);  // an empty list still seeds
  ASSERT_TRUE(none.has_value());
  // An empty list gives an answer with a null prefab, unlike a ruleset without a default tile,
  // which gives no answer.
  EXPECT_EQ(none->prefab, nullptr);
  // The low half 0x89ABCDEF is 2309737967 unsigned, which wraps to -1985229329 as a 32-bit signed
  // value.
  EXPECT_EQ(randomizer->Seed(), static_cast<std::int32_t>(0x89ABCDEFu));

  Tile* picks[] = {Template("p0"), Template("p1"), Template("p2")};
  for (Tile* p : picks) randomizer->tiles.push_back(p);
  // A second reading of the clock would change the seed to 0x89ABCDF0 and make the last Seed check
  // fail.
  Engine::Time::SetUnixMilliseconds(now + 1);  // not read again
  // The expected picks are drawn first, then the shared generator is put back to the same state
  // for the randomizer. The lists match only if each call takes exactly one draw over the three
  // entries and does not seed again.
  Engine::Random::InitState(0x89ABCDEFu);
  std::vector<GameObject*> want, got;
  for (int i = 0; i < 30; ++i) want.push_back(picks[Engine::Random::Range(0, 3)]->GetGameObject());
  Engine::Random::InitState(0x89ABCDEFu);
  for (int i = 0; i < 30; ++i) {
    const auto d = randomizer->GetPrefabData(nullptr);
    got.push_back(d->prefab.Get());
    EXPECT_EQ(d->ruleScale, (Vector3{1, 1, 1}));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(randomizer->Seed(), static_cast<std::int32_t>(0x89ABCDEFu));

  // A chosen entry that is absent stops the answer.
  auto broken = AssetObject::Create<RandomizerTile>();
  // With a single entry, whatever is drawn must land on the absent one.
  broken->tiles.push_back(nullptr);
  EXPECT_THROW(broken->GetPrefabData(nullptr), Engine::MissingReferenceError);
}

TEST_F(PaletteTest, PaletteKeepsPaintableEntriesAndWarnsForEachDropped) {
  auto palette = AssetObject::CreateFromMenu<TilePalette>();
  EXPECT_EQ(palette->Name(), "MyTilePalette");
  auto ruleset = AssetObject::Create<RulesetTile>();
  auto randomizer = AssetObject::Create<RandomizerTile>();
  auto otherPalette = AssetObject::Create<TilePalette>();
  Tile* t = Template("t");
  templates_.push_back(GameObject::CreateTemplate("bare"));
  GameObject* bare = templates_.back().get();
  GameObject* gone = GameObject::Create("gone");
  gone->AddComponent<Tile>();
  // The handle is taken while the object is alive, so that after the destruction it is an entry
  // that once pointed at something valid.
  const Handle<Engine::Object> goneEntry(gone);
  Engine::DestroyImmediate(gone);
  // Of the seven entries, three stay: the tile's object, the ruleset and the randomizer. The four
  // dropped are the null, the object without a tile component, the other palette and the destroyed
  // object, hence four warnings.
  palette->SetTiles({t->GetGameObject(), nullptr, ruleset.get(), bare, otherPalette.get(), goneEntry, randomizer.get()});

  Engine::LogCapture log;
  const std::vector<IPaletteTile*> tiles = palette->GetTiles();
  EXPECT_EQ(tiles, (std::vector<IPaletteTile*>{t, ruleset.get(), randomizer.get()}));
  // GetTiles also rewrites the stored list, so the invalid entries are gone from the palette
  // itself and not just from the result.
  EXPECT_EQ(palette->Tiles(), (std::vector<Handle<Engine::Object>>{t->GetGameObject(), ruleset.get(), randomizer.get()}));
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 4u);
  for (const auto& e : entries) {
    EXPECT_EQ(e.text, "Warning: Detected invalid palette tile, removing it. You can only add prefabs or assets that are "
                      "not null and that implement 'IPaletteTile' to a tile palette.");
    EXPECT_EQ(e.type, Engine::LogType::Warning);
    EXPECT_EQ(e.context_id, palette->InstanceId());
  }

  // The editor's validation drops invalid entries from the end only.
  palette->SetTiles({t->GetGameObject(), nullptr, ruleset.get(), bare, nullptr});
  log.Clear();
  // Working back from the end, it drops the null and then bare, and stops at the ruleset. The null
  // at index 1 is never reached, so there are two warnings.
  palette->Validate();
  EXPECT_EQ(palette->Tiles(), (std::vector<Handle<Engine::Object>>{t->GetGameObject(), nullptr, ruleset.get()}));
  EXPECT_EQ(log.Count(Engine::LogType::Warning), 2u);
}

TEST_F(PaletteTest, EditorValidationOfRandomizersAndRulesets) {
  auto randomizer = AssetObject::Create<RandomizerTile>();
  Tile* tmpl = Template("tmpl");
  Tile *s1 = SceneTile("s1"), *s2 = SceneTile("s2"), *s3 = SceneTile("s3");
  Engine::LogCapture log;
  randomizer->tiles = {tmpl, s1, nullptr, s2, s3};
  randomizer->Validate();  // drops scene tiles from the end, stops at the absent entry
  EXPECT_EQ(randomizer->tiles, (std::vector<Handle<Tile>>{tmpl, s1, nullptr}));
  randomizer->tiles = {s1, tmpl, s2};
  randomizer->Validate();  // stops at the template
  EXPECT_EQ(randomizer->tiles, (std::vector<Handle<Tile>>{s1, tmpl}));
  const auto entries = log.Entries();
  // The capture is not cleared between the two validations: s3 and s2 give two warnings in the
  // first, s2 gives one in the second. s1 stays both times because it sits before the entry that
  // ends the pass.
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& e : entries) {
    EXPECT_EQ(e.text, "Warning: Detected invalid tile in randomizer list, removing it. You can only add Tile prefabs "
                      "that are not null to a randomizer list.");
    EXPECT_EQ(e.context_id, randomizer->InstanceId());
  }

  auto ruleset = AssetObject::Create<RulesetTile>();
  ruleset->rules.resize(3);
  ruleset->rules[0].matchGrid.assign(30, EMatchType::Occupied);
  ruleset->rules[1].matchGrid.assign(20, EMatchType::Empty);
  // Validation only shortens: a grid of 30 is cut to 27, while one of 20 is left as it is and
  // would still make GetPrefabData throw.
  ruleset->Validate();
  EXPECT_EQ(ruleset->rules[0].matchGrid, std::vector<EMatchType>(27, EMatchType::Occupied));
  EXPECT_EQ(ruleset->rules[1].matchGrid.size(), 20u);
  EXPECT_EQ(ruleset->rules[2].matchGrid.size(), 27u);
}

// Writes each notification to a log shared by several observers, so their relative order can be
// checked. The log is not owned and must outlive the recorder.
struct Recorder : IObserver<RulesetTile> {
  std::vector<std::string>* log;
  std::string name;
  std::function<void()> onNext;
  Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  void OnNext(RulesetTile& r) override {
    // The flag is read during the call, and the entry is written before onNext runs, so whatever
    // the callback changes shows up only in later entries.
    log->push_back(name + (r.rulesAreDirty ? ":dirty" : ":clean"));
    if (onNext) onNext();
  }
  void OnError(const std::exception&) override { log->push_back(name + ":error"); }
  void OnCompleted() override { log->push_back(name + ":done"); }
};

TEST_F(PaletteTest, ObserversOverSnapshotsAndHandlesThatOutliveTheAsset) {
  std::vector<std::string> log;
  auto ruleset = AssetObject::Create<RulesetTile>();
  Recorder a(&log, "a"), b(&log, "b"), c(&log, "c");
  auto ha1 = ruleset->Subscribe(&a);
  auto hb = ruleset->Subscribe(&b);
  auto ha2 = ruleset->Subscribe(&a);  // listed twice
  std::unique_ptr<Unsubscriber<RulesetTile>> hc;
  // a's first call unsubscribes b and subscribes c: b is skipped, c waits for the next time.
  a.onNext = [&] {
    // This runs twice in the first notification because a is listed twice. The second Dispose of
    // hb has nothing left to do, and the test on hc keeps c from being subscribed again.
    hb->Dispose();
    if (!hc) hc = ruleset->Subscribe(&c);
  };
  ruleset->ValidateRulesetTilesInScene();
  // The pass walks the list as it stood at the start, a, b, a. Both listings of a are called, b is
  // left out once disposed, and c was added too late.
  EXPECT_EQ(log, (std::vector<std::string>{"a:dirty", "a:dirty"}));
  EXPECT_FALSE(ruleset->rulesAreDirty);
  a.onNext = nullptr;
  log.clear();
  ha1->Dispose();
  ha1->Dispose();  // once only: the second listing of a stays
  ruleset->ValidateRulesetTilesInScene();
  // The list went from a, b, a, c to a, c. Had the second Dispose removed another listing of a,
  // only c would be logged.
  EXPECT_EQ(log, (std::vector<std::string>{"a:dirty", "c:dirty"}));

  // The asset's end: every observer completes, the list empties, the handles stay safe.
  log.clear();
  Engine::DestroyImmediate(ruleset.get());
  EXPECT_EQ(log, (std::vector<std::string>{"a:done", "c:done"}));
  EXPECT_TRUE(ruleset->Observers().empty());
  // The test gives up its pointer to the asset before using the remaining handles, so disposing
  // them must not depend on the asset still existing.
  ruleset.reset();
  ha2->Dispose();
  hc.reset();

  // The randomizer's notification flags its list while observers hear it.
  struct Seen : IObserver<RandomizerTile> {
    bool changed = false;
    void OnNext(RandomizerTile& r) override { changed = r.tileListHasChanged; }
    void OnError(const std::exception&) override {}
    void OnCompleted() override {}
  } seen;
  auto randomizer = AssetObject::Create<RandomizerTile>();
  // The handle has to be held in a variable: it unsubscribes when it goes out of scope.
  auto h = randomizer->Subscribe(&seen);
  randomizer->ReRandomizeTilesInScene();
  EXPECT_TRUE(seen.changed);
  EXPECT_FALSE(randomizer->tileListHasChanged);
}

TEST_F(PaletteTest, BehavioursFollowTheirAsset) {
  auto first = AssetObject::Create<RulesetTile>();
  auto second = AssetObject::Create<RulesetTile>();
  GameObject* go = GameObject::Create("placed");
  Tile* tile = go->AddComponent<Tile>();
  auto* b = go->AddComponent<RulesetTileBehavior>();
  // The starting rotation is all zeros, not the identity.
  EXPECT_EQ(b->ruleRotation, (Quaternion{0, 0, 0, 0}));
  EXPECT_EQ(b->ruleScale, (Vector3{1, 1, 1}));
  EXPECT_EQ(b->GetTile(), tile);
  EXPECT_EQ(b->Subscription(), nullptr);

  b->SetRulesetTile(first.get());
  b->SetRulesetTile(first.get());  // the same asset: one subscription
  EXPECT_EQ(first->Observers().size(), 1u);
  b->SetEnabled(false);
  b->SetEnabled(true);  // re-applied, still one
  EXPECT_EQ(first->Observers().size(), 1u);
  b->SetRulesetTile(second.get());
  EXPECT_TRUE(first->Observers().empty());
  EXPECT_EQ(second->Observers().size(), 1u);
  EXPECT_EQ(b->GetRulesetTile(), second.get());
  b->SetRulesetTile(nullptr);
  EXPECT_TRUE(second->Observers().empty());
  EXPECT_EQ(b->Subscription(), nullptr);

  // The asset's end disposes the handle but keeps it: setting the (now absent) asset again adds
  // nothing.
  b->SetRulesetTile(first.get());
  Engine::DestroyImmediate(first.get());
  // A kept but disposed handle differs from the null one left by setting a null asset, as above.
  ASSERT_NE(b->Subscription(), nullptr);
  EXPECT_TRUE(b->Subscription()->Disposed());
  b->SetRulesetTile(first.get());
  EXPECT_TRUE(b->Subscription()->Disposed());

  // The cached tile is fetched again once destroyed.
  Engine::DestroyImmediate(tile);
  Tile* again = go->AddComponent<Tile>();
  // The earlier GetTile call cached the first tile, so this passes only if the dead reference is
  // noticed and the component looked up again.
  EXPECT_EQ(b->GetTile(), again);

  // A saved behaviour subscribes when its copy wakes up; destroying the copy unsubscribes.
  auto randomizer = AssetObject::Create<RandomizerTile>();
  auto tmpl = GameObject::CreateTemplate("painted");
  tmpl->AddComponent<Tile>();
  tmpl->AddComponent<RandomizerTileBehavior>()->SetRandomizerTile(randomizer.get());
  EXPECT_EQ(randomizer->Observers().size(), 1u);  // set by hand on the template
  GameObject* copy = GameObject::Instantiate(*tmpl);
  auto* cb = copy->GetComponent<RandomizerTileBehavior>();
  EXPECT_EQ(cb->GetRandomizerTile(), randomizer.get());
  // One observer is the template's behaviour and the other is the copy's, which subscribed with no
  // setter call on it.
  EXPECT_EQ(randomizer->Observers().size(), 2u);
  Engine::DestroyImmediate(copy);
  EXPECT_EQ(randomizer->Observers().size(), 1u);
  tmpl.reset();  // the template's behaviour is never destroyed: its handle disposes as it goes
  EXPECT_TRUE(randomizer->Observers().empty());
}

}  // namespace
}  // namespace Tarsk::Tilemap3D
