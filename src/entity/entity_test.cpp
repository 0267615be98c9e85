// Entity: the four ways of construction, lifecycle orders, the tree, named functions, export.
#include "entity/entity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "engine/log.h"
#include "entity/entity_test_support.h"
#include "entity/scene.h"

namespace Tarsk::EntityTesting {
namespace Other {
// Has the same short name as the AComponent used elsewhere in these tests, so a lookup by
// component name finds an object of the wrong class.
class AComponent : public Recorder<ComponentLocal> {};
}  // namespace Other
namespace {

using Strings = std::vector<std::string>;

// Destroys its own entity from OnDestroy.
class SelfDestroyer : public Recorder<ComponentLocal> {
 public:
  // Journals first and then destroys again. The nested calls must return without running the hooks
  // a second time, or the journal would show duplicates or the recursion would not end.
  void OnDestroy(const DestroyReason& r, const DestroyUserData& u) override {
    Recorder::OnDestroy(r, u);
    if (auto et = GetEntity()) et->Destroy();
    // The child "c" also destroys its parent, which is being destroyed already.
    if (auto et = GetEntity(); et && et->GetName() == "c" && et->GetParent()) et->GetParent()->Destroy();
  }
};
// Adds a component to its own entity from OnStart.
class Grower : public Recorder<ComponentLocal> {
 public:
  // Adds the component while the entity is walking its components to start them, which would
  // disturb a walk over the live list.
  void OnStart() override {
    Recorder::OnStart();
    GetEntity()->AddComponent<CComponent>();
  }
};
// Destroys its entity's next sibling from OnDestroy.
class SiblingKiller : public Recorder<ComponentLocal> {
 public:
  void OnDestroy(const DestroyReason& r, const DestroyUserData& u) override {
    Recorder::OnDestroy(r, u);
    auto et = GetEntity();
    auto parent = et ? et->GetParent() : nullptr;
    if (!parent) return;
    // A reference to the parent's live list, which Destroy may change. The loop therefore breaks
    // straight after the call and does not touch the list again. The bound i + 1 means the last
    // child has no sibling to destroy.
    auto& kids = *parent->GetChildrenRef();
    for (std::size_t i = 0; i + 1 < kids.size(); ++i)
      if (kids[i] == et) {
        kids[i + 1]->Destroy();
        break;
      }
  }
};
// Throws before writing to the journal, so a failed Awake leaves no entry of its own.
class Throwing : public Recorder<ComponentLocal> {
 public:
  void Awake(const CreateParams*) override { throw std::runtime_error("awake failed"); }
};

// Carries no data; only its arrival at the components matters.
struct Ping : SelfEvent {};

// Gives each test a fresh scene whose client has factories for AComponent, BComponent and Hp.
// CComponent is left without one on purpose: several tests rely on that. The journal is shared
// between tests, so it is cleared on both sides.
class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Journal().clear();
    client.AddFactory<AComponent>();
    client.AddFactory<BComponent>();
    client.AddFactory<HpComponent>();
    client.AddStateFactory(std::make_shared<HpStateFactory>());
    scene = Scene::New(bus, "main", &client);
  }
  void TearDown() override { Journal().clear(); }

  std::shared_ptr<EventContext> bus = std::make_shared<EventContext>();
  // Declared before the scene, which receives its address; members are destroyed in reverse order,
  // so the client outlives the scene member.
  FakeClient client;
  std::shared_ptr<Scene> scene;
};

// The repeated AComponent is ignored, leaving two components. All Awake calls come before the
// first OnStart. An entity made this way has id 0 and is not entered in the scene's id map.
TEST_F(EntityTest, FromClassesAddsEachNameOnceAndStartsAfterAwake) {
  auto et = scene->CreateEntity<AComponent, BComponent, AComponent>("e");
  EXPECT_EQ(Journal(), (Strings{"e:AComponent.Awake", "e:BComponent.Awake", "e:AComponent.OnStart", "e:BComponent.OnStart"}));
  ASSERT_EQ(et->GetListComponent()->size(), 2u);
  EXPECT_TRUE(et->ExistComponent<AComponent>());
  EXPECT_FALSE(et->ExistComponent<CComponent>());
  EXPECT_EQ(et->GetParent(), scene->GetRootEntity());
  EXPECT_EQ(et->GetId(), 0);
  EXPECT_TRUE(scene->GetMapAllEntity().empty());
}

// An unknown or missing name gives null, but a name that is found with a different class throws,
// so a mix-up is not mistaken for absence.
TEST_F(EntityTest, GetComponentOfAnotherClassIsATypeError) {
  auto et = scene->CreateEntity<AComponent>("e");
  EXPECT_TRUE(et->GetComponent<AComponent>());
  EXPECT_FALSE(et->GetComponent("Nope"));
  EXPECT_FALSE(et->GetComponent<HpComponent>());
  // Another class under the same component name.
  EXPECT_THROW(et->GetComponent<Other::AComponent>(), std::bad_cast);
}

// A record shared by several tests: a state with bytes, a name without a factory, a stateless
// component, and a child with a negative id. The tag maps are present but empty.
EntityData Record() {
  EntityData d;
  d.Id = 5;
  d.ContainerType = "UCenter";
  d.ContainerId = "42";
  d.Name = "hero";
  d.EntityStates.emplace();
  d.EntityStates->push_back({"Hp", Platform::ProtoEncode(MakeHp(7, "x"))});
  d.EntityStates->push_back({"Ghost", std::nullopt});
  d.EntityStates->push_back({"AComponent", std::nullopt});
  EntityData child;
  child.Name = "child";
  child.Id = -1;
  child.EntityStates.emplace();
  child.EntityStates->push_back({"BComponent", std::nullopt});
  d.Children.emplace();
  d.Children->push_back(child);
  d.Tags = std::make_shared<EntityTagValueMap>();
  d.TagsRefCount = std::make_shared<EntityTagCountMap>();
  return d;
}

TEST_F(EntityTest, FromEntityDataUsesFactoriesLogsUnknownNamesAndRegistersPositiveIds) {
  Engine::LogCapture log;
  const EntityData d = Record();
  auto et = scene->CreateEntity(d);
  // The message says that no ComponentFactory with Name=Ghost was found. The unknown component is
  // skipped, and the others are still created.
  EXPECT_TRUE(log.Contains("找不到Name=Ghost的ComponentFactory！"));
  EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
  // The whole tree, child included, is awake before any component starts, so OnStart can count on
  // every component in the tree having run Awake.
  EXPECT_EQ(Journal(), (Strings{"hero:Hp.Awake", "hero:AComponent.Awake", "child:BComponent.Awake",
                                "hero:Hp.OnStart", "hero:AComponent.OnStart", "child:BComponent.OnStart"}));
  auto hp = et->GetComponent<HpComponent>();
  ASSERT_TRUE(hp && hp->State);
  EXPECT_EQ(hp->State->Value, 7);
  EXPECT_EQ(hp->StateSourceType, EntityStateSourceType::ProtoBuf);
  EXPECT_EQ(scene->FindEntity(5), et);
  // The child's id of -1 is kept on the entity but not registered, so it cannot be found by id.
  EXPECT_FALSE(scene->FindEntity(-1));
  EXPECT_EQ(et->GetContainerType(), "UCenter");
  // Compares pointers: the entity shares the record's map, so tag changes on the entity also show
  // in the record.
  EXPECT_EQ(et->GetEntityTag()->GetTags(), d.Tags);  // the record's maps become the entity's
  EXPECT_EQ(et->GetFirstChild()->GetName(), "child");
  // The child's record sets no container type, and the parent's is not handed down.
  EXPECT_EQ(et->GetFirstChild()->GetContainerType(), std::nullopt);
}

TEST_F(EntityTest, FromPrefabAndFromDef) {
  Engine::LogCapture log;
  AssetPrefab p;
  p.Name = "tmpl";
  p.Components.emplace();
  // The state is given as JSON text here and must still arrive as a typed HpState with Value 3.
  p.Components->push_back({"Hp", R"({"Value":3,"Note":"j"})", {}, {}, {}});
  p.Components->push_back({"Ghost", std::nullopt, {}, {}, {}});
  p.Children.emplace();
  // A completely blank child template, without even a name, still becomes a child entity.
  p.Children->push_back(AssetPrefab{});
  auto et = scene->CreateEntity(p);
  EXPECT_TRUE(log.Contains("找不到Name=Ghost的ComponentFactory！"));
  EXPECT_EQ(et->GetComponent<HpComponent>()->State->Value, 3);
  EXPECT_EQ(et->GetComponent<HpComponent>()->StateSourceType, EntityStateSourceType::ProtoBuf);
  EXPECT_EQ(et->GetId(), 0);
  EXPECT_EQ(et->GetChildrenRef()->size(), 1u);

  log.Clear();
  Journal().clear();
  // In a definition, a class without a factory is skipped without a log entry, unlike the unknown
  // names in a record or a template. That is why the log must stay empty below.
  EntityDef def = EntityDef::Of<AComponent, CComponent>("def");  // CComponent has no factory
  def.Children.emplace();
  def.Children->push_back(EntityDef::Of<BComponent>("kid"));
  auto de = scene->CreateEntity(def);
  EXPECT_EQ(log.Texts().size(), 0u);
  EXPECT_EQ(de->GetListComponent()->size(), 1u);
  EXPECT_EQ(Journal(), (Strings{"def:AComponent.Awake", "kid:BComponent.Awake", "def:AComponent.OnStart",
                                "kid:BComponent.OnStart"}));
}

TEST_F(EntityTest, AppendComponentLocalKeepsTheReplacedOneInTheList) {
  auto et = scene->CreateEntity("e", nullptr);
  // The cast picks the CreateParams overload explicitly, while the call above passes a bare
  // nullptr. From here on et is the second entity, e2.
  et = scene->CreateEntity("e2", static_cast<const CreateParams*>(nullptr));
  Journal().clear();
  // Both components have the same name. Lookup by name gives the later one, but the list keeps
  // both, so each still gets its OnDestroy at the end.
  auto first = et->AppendComponentLocal<AComponent>();
  auto second = et->AppendComponentLocal<AComponent>();
  EXPECT_FALSE(et->AppendComponentLocal<CComponent>());  // no factory
  ASSERT_EQ(et->GetListComponent()->size(), 2u);
  EXPECT_EQ(et->GetComponent("AComponent"), second);
  EXPECT_EQ(Journal(), (Strings{"e2:AComponent.Awake", "e2:AComponent.Awake"}));  // no OnStart
  Journal().clear();
  et->Destroy();
  EXPECT_EQ(Journal(), (Strings{"e2:AComponent.OnDestroy", "e2:AComponent.OnDestroy"}));
}

// The tree is p with children c1 and c2, and g under c1. Children go in list order, each after its
// own descendants, and p's own components come last in reverse order of addition.
TEST_F(EntityTest, DestroyRunsDescendantsFirstThenComponentsLastAddedFirst) {
  auto parent = scene->CreateEntity<AComponent, BComponent>("p");
  auto c1 = scene->CreateEntity<AComponent>("c1", parent);
  auto g = scene->CreateEntity<BComponent>("g", c1);
  auto c2 = scene->CreateEntity<BComponent>("c2", parent);
  Journal().clear();
  parent->Destroy(std::string("why"), Platform::Bytes{1}, true);
  EXPECT_EQ(Journal(), (Strings{"g:BComponent.OnDestroy", "c1:AComponent.OnDestroy", "c2:BComponent.OnDestroy",
                                "p:BComponent.OnDestroy", "p:AComponent.OnDestroy"}));
  // Destroying the top entity must also release the links and component maps of every entity below
  // it.
  for (const auto& e : {parent, c1, g, c2}) {
    EXPECT_TRUE(e->GetIsDestroy());
    EXPECT_FALSE(e->GetMapComponent());
    EXPECT_FALSE(e->GetChildrenRef());
    EXPECT_FALSE(e->GetParent());
  }
  EXPECT_EQ(scene->GetRootEntity()->GetChildrenRef()->size(), 0u);
  parent->Destroy();  // nothing left to do
}

// Destroying p reaches c, whose hook calls Destroy on both c and p. Both are already being
// destroyed, so the calls do nothing and each component is journalled once.
TEST_F(EntityTest, DestroyFromOwnOnDestroyDoesNotRecurse) {
  auto parent = scene->CreateEntity<AComponent>("p");
  auto child = scene->CreateEntity<SelfDestroyer>("c", parent);
  Journal().clear();
  parent->Destroy();
  EXPECT_EQ(Journal(), (Strings{"c:SelfDestroyer.OnDestroy", "p:AComponent.OnDestroy"}));
  EXPECT_TRUE(child->GetIsDestroy());
  EXPECT_TRUE(parent->GetIsDestroy());

  auto alone = scene->CreateEntity<SelfDestroyer, AComponent>("alone");
  Journal().clear();
  alone->Destroy();
  // AComponent was added last, so it goes first. The nested Destroy from SelfDestroyer then finds
  // the work under way and adds nothing.
  EXPECT_EQ(Journal(), (Strings{"alone:AComponent.OnDestroy", "alone:SelfDestroyer.OnDestroy"}));
}

// While the parent walks its children, a destroys b, which changes the list being walked. Each
// child must still be destroyed exactly once, with b following directly after a.
TEST_F(EntityTest, ChildrenDestroyedWhileTheParentWalksThemAreWalkedOverASnapshot) {
  auto parent = scene->CreateEntity("p");
  scene->CreateEntity<SiblingKiller>("a", parent);
  scene->CreateEntity<BComponent>("b", parent);
  scene->CreateEntity<BComponent>("c", parent);
  Journal().clear();
  parent->Destroy();
  EXPECT_EQ(Journal(), (Strings{"a:SiblingKiller.OnDestroy", "b:BComponent.OnDestroy", "c:BComponent.OnDestroy"}));
}

// The component added by Grower wakes at once, but it is not in the snapshot being walked, so it
// gets no OnStart here. BComponent, added before the walk, still starts.
TEST_F(EntityTest, StartWalksASnapshotOfTheComponents) {
  auto et = scene->CreateEntity<Grower, BComponent>("e");
  EXPECT_EQ(Journal(), (Strings{"e:Grower.Awake", "e:BComponent.Awake", "e:Grower.OnStart", "e:CComponent.Awake",
                                "e:BComponent.OnStart"}));
  EXPECT_EQ(et->GetListComponent()->size(), 3u);
}

TEST_F(EntityTest, AThrowingHookLeavesALinkedValidEntity) {
  // The inner parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_THROW((scene->CreateEntity<AComponent, Throwing>("bad")), std::runtime_error);
  // The entity was linked under the root before its hooks ran, so it can still be found and
  // destroyed after the exception. OnStart was not reached.
  auto bad = scene->FindChild("bad");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->GetParent(), scene->GetRootEntity());
  EXPECT_FALSE(bad->GetOnStart());
  bad->Destroy();
  EXPECT_FALSE(scene->FindChild("bad"));
}

// Goes through moving, removing and ordering children, and the refusals that keep the tree free of
// cycles. The steps build on each other, so their order matters.
TEST_F(EntityTest, TreeOperations) {
  auto a = scene->CreateEntity("a");
  auto b = scene->CreateEntity("b");
  auto c = scene->CreateEntity("c", a);
  EXPECT_EQ(a->FindChild("c"), c);
  EXPECT_FALSE(a->FindChild("C"));
  b->AddChild(c);  // moves
  EXPECT_EQ(a->GetChildrenRef()->size(), 0u);
  // Adding c under b took it out of a's list as well, so an entity is never in two lists after a
  // move.
  EXPECT_EQ(c->GetParent(), b);
  // All children removed: the clone is the live empty list.
  EXPECT_EQ(a->GetChildrenClone(), a->GetChildrenRef());
  auto clone = b->GetChildrenClone();
  EXPECT_NE(clone, b->GetChildrenRef());
  EXPECT_EQ(*clone, *b->GetChildrenRef());
  b->RemoveChild(c);
  EXPECT_EQ(c->GetParent(), b);  // RemoveChild keeps the child's parent link
  // A null parent is ignored and does not detach c, so the link to b remains.
  c->SetParent(nullptr);
  EXPECT_EQ(c->GetParent(), b);
  // Setting the parent also enters c in a's child list, as the next check shows.
  c->SetParent(a);
  EXPECT_EQ(a->GetFirstChild(), c);
  // Re-adding moves to the end.
  auto d = scene->CreateEntity("d", a);
  // The list of a was c, d and becomes d, c.
  a->AddChild(c);
  EXPECT_EQ(a->GetFirstChild(), d);
  // The tree stays a tree.
  EXPECT_THROW(c->AddChild(a), std::invalid_argument);
  EXPECT_THROW(c->AddChild(c), std::invalid_argument);
  EXPECT_THROW(c->AddChild(nullptr), std::invalid_argument);
  auto fresh = scene->CreateEntity("fresh");
  // The list is absent until a first child is added, which differs from a's list above, emptied
  // but still present.
  EXPECT_FALSE(fresh->GetChildrenRef());
  EXPECT_FALSE(fresh->GetChildrenClone());
  EXPECT_FALSE(fresh->GetFirstChild());
}

// A name must be declared with DefFunc before SetFunc stores anything under it. Calling an
// undeclared name gives a default value, while calling a declared name without a callable throws.
TEST_F(EntityTest, NamedFunctions) {
  auto et = scene->CreateEntity("e");
  EXPECT_EQ(et->InvokeFunc<int>("none"), 0);  // no table yet
  et->SetFunc("undeclared", [] { return 3; });
  EXPECT_EQ(et->InvokeFunc<int>("undeclared"), 0);
  // Setting an undeclared name must not create the table either.
  EXPECT_FALSE(et->GetMapFunc());

  et->DefFunc("add");
  EXPECT_THROW(et->InvokeFunc<int>("add", 1, 2), EntityFuncError);  // declared, no callable
  et->SetFunc("add", [](int x, int y) { return x + y; });
  EXPECT_EQ(et->InvokeFunc<int>("add", 1, 2), 3);
  EXPECT_THROW(et->InvokeFunc<int>("add", 1), EntityFuncError);      // wrong arguments
  EXPECT_EQ(et->InvokeFunc<long>("add", 1, 2), 3L);                          // the result converts
  EXPECT_THROW(et->InvokeFunc<std::string>("add", 1, 2), EntityFuncError);  // or does not
  et->DefFunc("add");                                                // declaring again clears it
  EXPECT_THROW(et->InvokeFunc<int>("add", 1, 2), EntityFuncError);

  et->DefFunc("five");
  et->SetFunc("five", std::function<std::string(int, int, int, int, const std::string&)>(
                          [](int a, int b, int c, int d, const std::string& s) { return s + std::to_string(a + b + c + d); }));
  const std::string s = "n";
  // The explicit template arguments pass the string by const reference. The sum is 1 + 2 + 3 + 4 =
  // 10, which gives n10.
  EXPECT_EQ((et->InvokeFunc<std::string, int, int, int, int, const std::string&>("five", 1, 2, 3, 4, s)), "n10");
  et->DefFunc("void");
  int called = 0;
  et->SetFunc("void", [&called] { ++called; });
  et->InvokeFunc<void>("void");
  EXPECT_EQ(called, 1);
}

TEST_F(EntityTest, NamedFunctionArgumentsConvertAsInADirectCall) {
  auto et = scene->CreateEntity("e");
  et->DefFunc("shout");
  std::string heard;
  et->SetFunc("shout", [&heard](const std::string& text, int times) {
    for (int i = 0; i < times; ++i) heard += text;
  });
  const std::string_view view = "v";
  char buffer[] = "b";
  const long two = 2;
  // The repeat counts are 2, 1 (from 1.0), 1 and 1, so the four calls append lit twice, then v, b
  // and s.
  et->InvokeFunc<void>("shout", "lit", two);        // literal to std::string, long to int
  et->InvokeFunc<void>("shout", view, 1.0);          // string_view to std::string, double to int
  et->InvokeFunc<void>("shout", buffer, short{1});   // char array
  et->InvokeFunc<void>("shout", std::string("s"), 1u);
  EXPECT_EQ(heard, "litlitvbs");

  et->DefFunc("scale");
  et->SetFunc("scale", [](double x, std::int64_t k) { return x * static_cast<double>(k); });
  EXPECT_EQ(et->InvokeFunc<double>("scale", 1.5f, 2), 3.0);

  et->DefFunc("grow");
  et->SetFunc("grow", [](std::vector<int>& v) { v.push_back(1); });
  // The vector is passed as a modifiable lvalue, so the callable changes this very object and the
  // change is visible after the call.
  std::vector<int> v;
  et->InvokeFunc<void>("grow", v);  // a non-const reference binds the caller's own object
  EXPECT_EQ(v, std::vector<int>{1});

  // Real mismatches stay errors: no conversion, a temporary for a non-const reference, a count.
  EXPECT_THROW(et->InvokeFunc<void>("shout", 1, 1), EntityFuncError);
  EXPECT_THROW(et->InvokeFunc<void>("shout", "x", "y"), EntityFuncError);
  EXPECT_THROW(et->InvokeFunc<void>("grow", std::vector<int>{}), EntityFuncError);
  // A const object cannot bind to the callable's non-const reference, so the call must fail
  // instead of changing a copy.
  const std::vector<int> fixed;
  EXPECT_THROW(et->InvokeFunc<void>("grow", fixed), EntityFuncError);
  EXPECT_THROW(et->InvokeFunc<void>("shout", "x"), EntityFuncError);
}

TEST_F(EntityTest, BlackboardLocalTagsAndSelfEvents) {
  auto et = scene->CreateEntity<AComponent, BComponent>("e");
  EXPECT_FALSE(et->GetStateBalckboard("k").has_value());
  et->SetStateBalckboard("k", 1);
  // Overwrites an int with a string under the same key; std::any_cast succeeds only for the exact
  // type stored last.
  et->SetStateBalckboard("k", std::string("v"));
  EXPECT_EQ(std::any_cast<std::string>(et->GetStateBalckboard("k")), "v");

  EXPECT_FALSE(et->ExistLocalTag("t"));
  // Removing a local tag before any was added must do nothing.
  et->RemoveLocalTag("t");
  et->AddLocalTag("t");
  EXPECT_TRUE(et->ExistLocalTag("t"));
  et->RemoveLocalTag("t");
  EXPECT_FALSE(et->ExistLocalTag("t"));

  Journal().clear();
  auto ev = et->GenSelfEvent<Ping>();
  ev->Broadcast();
  // The event reaches the components of this entity in the order in which they were added.
  EXPECT_EQ(Journal(), (Strings{"e:AComponent.Self", "e:BComponent.Self"}));
  auto empty = scene->CreateEntity("empty");
  empty->GenSelfEvent<Ping>()->Broadcast();  // no components: nothing
}

// The tree is hero with children child, mid and last, and below-mid under mid. The flag on mid
// decides whether that whole branch is exported.
TEST_F(EntityTest, ExportHonoursExportFlagAndKeepsOrder) {
  auto top = scene->CreateEntity(Record());
  // Changes the state after creation, so the exported value of 9 proves that the export encodes
  // the live state and not the bytes the entity was built from.
  top->GetComponent<HpComponent>()->State->Value = 9;
  auto mid = scene->CreateEntity<AComponent>("mid", top);
  scene->CreateEntity<BComponent>("below-mid", mid);
  scene->CreateEntity<BComponent>("last", top);
  mid->SetExportFlag(ExportFlag::OnlyDb);

  auto d = top->GetEntityData(true);
  ASSERT_TRUE(d && d->Children);
  Strings names;
  for (const auto& c : *d->Children) names.push_back(*c.Name);
  EXPECT_EQ(names, (Strings{"child", "last"}));  // mid and its subtree left out
  ASSERT_EQ(d->EntityStates->size(), 2u);        // Ghost was skipped at construction
  EXPECT_EQ((*d->EntityStates)[0].first, "Hp");
  EXPECT_EQ(Platform::ProtoDecode<HpState>(*(*d->EntityStates)[0].second).Value, 9);
  EXPECT_FALSE((*d->EntityStates)[1].second);  // stateless: no bytes
  EXPECT_EQ(d->Id, 5);
  // Passing false leaves the children out altogether, whatever their flags.
  EXPECT_FALSE(top->GetEntityData(false)->Children);
  mid->SetExportFlag(ExportFlag::None);
  // The flag also applies to the entity the export starts from: None gives no record at all, and
  // OnlyNetwork gives one again.
  EXPECT_FALSE(mid->GetEntityData(true));
  mid->SetExportFlag(ExportFlag::OnlyNetwork);
  EXPECT_TRUE(mid->GetEntityData(true));

  // Through the wire into another scene, and out again unchanged.
  const EntityData back = EntityData::Decode(d->Encode());
  // The copied client brings the same factories, so the second scene can rebuild each component in
  // the record.
  FakeClient other_client = client;
  auto other = Scene::New(std::make_shared<EventContext>(), "other", &other_client);
  auto rebuilt = other->CreateEntity(back);
  auto again = rebuilt->GetEntityData(true);
  // Comparing encoded bytes covers the order of states and children as well as their content.
  EXPECT_EQ(again->Encode(), d->Encode());

  // The template form: JSON states, every child, no tags.
  auto p = top->GetAssetPrefab();
  EXPECT_EQ(p->Name, "hero");
  EXPECT_FALSE(p->Tags);
  EXPECT_EQ((*p->Components)[0].States, R"({"Value":9,"Note":"x"})");
  EXPECT_FALSE((*p->Components)[1].States);
  // Counts child, mid and last: the template does not filter by export flag, unlike the network
  // record above, which had only two children.
  EXPECT_EQ(p->Children->size(), 3u);
}

TEST_F(EntityTest, ToDebugString) {
  auto bare = scene->CreateEntity("bare");
  // A missing container id still prints its label, with nothing after it.
  EXPECT_EQ(bare->ToDebugString(), "Name: bare\nId: 0\nContainerId: \n");
  auto et = scene->CreateEntity(Record());
  // The Chinese label means component name. Components are printed in list order, then each child
  // follows in the same form. Ghost does not appear because it never became a component.
  EXPECT_EQ(et->ToDebugString(),
            "Name: hero\nId: 5\nContainerId: 42\n组件名: Hp\n组件名: AComponent\n"
            "Name: child\nId: -1\nContainerId: \n组件名: BComponent\n");
}

}  // namespace
}  // namespace Tarsk::EntityTesting
