/*
 * Exercises component naming, the lifecycle of the ready-made bases, the bus operations and the
 * state encodings. The small states and components at the top vary the base class and the
 * attribute, and NameRules runs them through TarskUtils::GetComponentName: a direct child of
 * ComponentOf<S> takes the name attached to S, or its own class name when S has none or an empty
 * one. Names found that way land in a static cache, so the naming tests start by clearing it. The
 * bus tests set an EventContext directly and need no scene.
 */
#include "entity/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/tarsk_utils.h"

namespace Tarsk {
namespace TestStates {
// One state per naming case: named, without attribute, with an empty name, derived from a named
// one, and a second named one for the class with two bases.
struct IBagState : IComponentState {};
struct IPlainState : IComponentState {};
struct IEmptyNamedState : IComponentState {};
struct IDerivedBagState : IBagState {};
struct IOtherState : IComponentState {};
TARSK_COMPONENT_ATTRIBUTE(IBagState, "Bag")
TARSK_COMPONENT_ATTRIBUTE(IEmptyNamedState, "")
TARSK_COMPONENT_ATTRIBUTE(IOtherState, "Other")

struct BagState : ComponentStateRecord<BagState, IBagState> {
  std::int32_t Count = 0;
  std::optional<std::string> Label;
  void ApplyDirtyState(const std::string&, const std::string&) override {}
};
// The order of the members counts: the expected bytes in StateRecordsEncodeThemselves have Count
// as field 1 and Label as field 2.
BOOST_DESCRIBE_STRUCT(BagState, (), (Count, Label))
}  // namespace TestStates

namespace TestComponents {
using namespace TestStates;

// Fills in the hooks a test does not care about.
template <class Base>
class Hooks : public Base {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  // Flattens both arguments into one text to compare: "bye" with two bytes gives "bye/2", and two
  // absent values give "/0".
  void OnDestroy(const DestroyReason& reason, const DestroyUserData& user_data) override {
    destroyed_with = reason.value_or("") + "/" + std::to_string(user_data ? user_data->size() : 0);
  }
  void HandleSelfEvent(SelfEvent&) override {}
  // Counts only events delivered to the component as a listener; callables it registers keep their
  // own counters.
  void HandleEvent(Event&) override { ++events; }
  std::string destroyed_with;
  int events = 0;
};

// Hooks stands between this class and ComponentOf<IBagState>, so the name "Bag" does not apply and
// the class name is expected.
class BagComponent : public Hooks<ComponentOf<IBagState>> {};
class PlainComponent : public Hooks<ComponentOf<IPlainState>> {};
class EmptyNamedComponent : public Hooks<ComponentOf<IEmptyNamedState>> {};
class DerivedStateComponent : public Hooks<ComponentOf<IDerivedBagState>> {};
class LocalComponent : public Hooks<ComponentLocal> {};
class BigBagComponent : public BagComponent {};
struct Mixin {
  virtual ~Mixin() = default;
  int mixed = 0;
};
class MixedBagComponent : public Hooks<ComponentOf<IOtherState>>, public Mixin {};
// Only BagComponent is marked; BigBagComponent derives from it to show that the mark is not
// inherited.
TARSK_COMPONENT_IMPL(BagComponent)
}  // namespace TestComponents

namespace {
using namespace TestComponents;

// Hooks<Base> sits between the test classes and their ComponentOf base, so the classes below
// derive from ComponentOf directly, as the rule requires.
class DirectBag : public ComponentOf<IBagState> {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
};
class DirectPlain : public ComponentOf<IPlainState> {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
};
class DirectEmptyNamed : public ComponentOf<IEmptyNamedState> {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
};
class DirectDerivedState : public ComponentOf<IDerivedBagState> {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
};
// The second base must not hide ComponentOf<IOtherState> from the name lookup, so "Other" is
// expected.
class DirectMixed : public ComponentOf<IOtherState>, public Mixin {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
};
// One level too far from ComponentOf<IBagState>: it gets its own class name, not "Bag".
class DerivedFromDirectBag : public DirectBag {};

struct EvA : Event {};
struct EvB : Event {};

// The name cache outlives a single test, so it is emptied on both sides; entries left by another
// test would upset the cached checks and the size check.
class ComponentNameTest : public ::testing::Test {
 protected:
  void SetUp() override { TarskUtils::ClearDicComponentName(); }
  void TearDown() override { TarskUtils::ClearDicComponentName(); }
};

TEST_F(ComponentNameTest, NameRules) {
  struct Case {
    const char* what;
    const ComponentType& type;
    std::string name;
    // Whether the lookup leaves an entry in the cache; expected only for direct children of a
    // ComponentOf, even when the name falls back to the class name.
    bool cached;
  };
  const std::vector<Case> cases = {
      {"direct base ComponentOf<S>, S named", ComponentType::Of<DirectBag>(), "Bag", true},
      {"S without attribute", ComponentType::Of<DirectPlain>(), "DirectPlain", true},
      {"S with an empty name", ComponentType::Of<DirectEmptyNamed>(), "DirectEmptyNamed", true},
      {"attribute of S's base is not inherited", ComponentType::Of<DirectDerivedState>(), "DirectDerivedState",
       true},
      {"second direct base besides ComponentOf<S>", ComponentType::Of<DirectMixed>(), "Other", true},
      {"derived from a concrete component", ComponentType::Of<DerivedFromDirectBag>(), "DerivedFromDirectBag",
       false},
      {"ComponentOf<S> not the direct base", ComponentType::Of<BagComponent>(), "BagComponent", false},
      {"derived from ComponentLocal", ComponentType::Of<LocalComponent>(), "LocalComponent", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TarskUtils::GetComponentName(c.type), c.name) << c.what;
    auto& cache = TarskUtils::DicComponentName();
    EXPECT_EQ(cache.contains(std::type_index(c.type.Type())), c.cached) << c.what;
    if (c.cached) {
      EXPECT_EQ(cache.at(std::type_index(c.type.Type())), c.name) << c.what;
    }
    // The second lookup can be answered from the cache where there is an entry, and must give the
    // same name either way.
    EXPECT_EQ(TarskUtils::GetComponentName(c.type), c.name) << c.what << " (again)";
  }
}

TEST_F(ComponentNameTest, StaticAndRuntimeFormsAgree) {
  EXPECT_EQ(TarskUtils::GetComponentName<DirectBag>(), "Bag");
  EXPECT_EQ(TarskUtils::GetComponentName(ComponentType::Of<DirectBag>()), "Bag");
  // Both forms share one entry, keyed by the type, so the second call adds nothing.
  EXPECT_EQ(TarskUtils::DicComponentName().size(), 1u);
}

TEST(TarskUtilsTest, DirectBases) {
  EXPECT_TRUE(TarskUtils::IsDirectBase(typeid(DirectBag), typeid(ComponentOf<IBagState>)));
  // Inheriting through DirectBag does not count: the check looks one level up only.
  EXPECT_FALSE(TarskUtils::IsDirectBase(typeid(DerivedFromDirectBag), typeid(ComponentOf<IBagState>)));
  EXPECT_TRUE(TarskUtils::IsDirectBase(typeid(DirectMixed), typeid(Mixin)));
  EXPECT_FALSE(TarskUtils::IsDirectBase(typeid(DirectBag), typeid(Mixin)));
}

TEST(ComponentFactoryTest, NamesComponentsAfterGetName) {
  TarskUtils::ClearDicComponentName();
  ComponentFactoryOf<DirectBag> factory;
  // The order matters here: a component made before the first GetName has no name, and one made
  // after it carries "Bag".
  EXPECT_FALSE(factory.CreateComponent()->Name.has_value());
  EXPECT_EQ(factory.GetName(), "Bag");
  std::shared_ptr<Component> made = factory.CreateComponent();
  EXPECT_EQ(made->Name, "Bag");
  EXPECT_NE(std::dynamic_pointer_cast<DirectBag>(made), nullptr);
  EXPECT_TRUE(made->GetDbSyncFlag());
  EXPECT_FALSE(made->GetScene());
  // Constructing through ComponentType alone leaves the name unset.
  EXPECT_EQ(ComponentType::Of<LocalComponent>().Construct()->Name, std::nullopt);
}

TEST(ComponentAttributeTest, ImplMarkBelongsToTheExactClass) {
  EXPECT_TRUE(HasComponentImplAttribute<BagComponent>);
  EXPECT_FALSE(HasComponentImplAttribute<BigBagComponent>);
  EXPECT_FALSE(HasComponentImplAttribute<LocalComponent>);
  EXPECT_EQ(FindComponentAttribute<IBagState>()->ComponentName, "Bag");
  // The attribute is looked up by std::type_identity of the exact type, which does not convert
  // from a derived interface to its base.
  EXPECT_FALSE(FindComponentAttribute<IDerivedBagState>().has_value());
}

TEST(ComponentTest, ReadyBasesDestroyThroughOnDestroy) {
  LocalComponent local;
  const ComponentStateSource no_source;
  local.Create(EntityStateSourceType::None, no_source, nullptr);
  EXPECT_EQ(local.GetState(), nullptr);
  local.Destroy(std::string("bye"), Platform::Bytes{1, 2});
  EXPECT_EQ(local.destroyed_with, "bye/2");
  PlainComponent stateful;
  // Destroy works without an earlier Create: it only forwards to OnDestroy, and the state stays
  // null.
  stateful.Destroy(std::nullopt, std::nullopt);
  EXPECT_EQ(stateful.destroyed_with, "/0");
  EXPECT_EQ(stateful.GetState(), nullptr);
}

TEST(ComponentTest, CreateWithoutSceneIsAClearError) {
  auto bag = std::make_shared<BagComponent>();
  const ComponentStateSource bytes = Platform::Bytes{1};
  // The exception comes from RequireScene, before any factory is asked; State is assigned last in
  // Create and so remains null.
  EXPECT_THROW(bag->Create(EntityStateSourceType::ProtoBuf, bytes, nullptr), std::logic_error);
  EXPECT_EQ(bag->State, nullptr);
}

TEST(ComponentTest, BusOperationsNeedABus) {
  auto bag = std::make_shared<BagComponent>();
  EXPECT_THROW(bag->GenEvent<EvA>(), std::logic_error);
  EXPECT_THROW(bag->ListenEvent<EvA>(), std::logic_error);
  // Unlike the two calls above, unsubscribing without a bus is allowed, so a component can be torn
  // down after its bus is gone.
  EXPECT_NO_THROW(bag->UnListenAllEvent());
}

TEST(ComponentTest, UnListenAllEventRemovesTheComponentAndItsCallables) {
  auto bus = std::make_shared<EventContext>();
  auto bag = std::make_shared<BagComponent>();
  bag->SetEventContext(bus);
  int calls = 0;
  Delegate<void(EvB&)> on_b = [&calls](EvB&) { ++calls; };
  bag->ListenEvent<EvA>();
  bag->ListenEvent<EvB>(on_b);
  bag->ListenEvent<EvB>(on_b);  // recorded twice, subscribed once
  bag->ListenEvent<EvA>(Delegate<void(EvA&)>([&calls](EvA&) { calls += 10; }));
  struct Target {
    void OnB(EvB&) { ++hits; }
    int hits = 0;
  } target;
  bag->ListenEvent<EvB>(&target, &Target::OnB);
  // The record holds on_b twice plus the member binding, 3 in all, while the bus holds each
  // distinct callable once, 2 in all.
  EXPECT_EQ(bag->GetMapEventListener()->at("EvB").size(), 3u);
  EXPECT_EQ(bus->GetListeners("EvB").size(), 2u);
  // EvA reaches the component (events becomes 1) and the lambda (calls becomes 10); EvB then runs
  // on_b once (calls becomes 11) and the target once.
  bag->GenEvent<EvA>().Broadcast();
  bag->GenEvent<EvB>().Broadcast();
  EXPECT_EQ(bag->events, 1);
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(target.hits, 1);

  bag->UnListenAllEvent();
  // The record is emptied but not reset to null, so it can still be dereferenced.
  EXPECT_TRUE(bag->GetMapEventListener()->empty());
  EXPECT_TRUE(bus->GetListeners("EvA").empty());
  EXPECT_TRUE(bus->GetListeners("EvB").empty());
  // Broadcasting both events again must leave the three totals as they were, which shows that
  // nothing is still subscribed.
  bus->GenEvent<EvA>().Broadcast();
  bus->GenEvent<EvB>().Broadcast();
  EXPECT_EQ(bag->events, 1);
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(target.hits, 1);
}

TEST(ComponentStateTest, StateRecordsEncodeThemselves) {
  TestStates::BagState state;
  state.Count = 3;
  state.Label = "x";
  // Encoding through the interface checks that ComponentStateRecord casts back to BagState and
  // sees its fields.
  const IComponentState& as_interface = state;
  // 0x08 0x03 is field 1 as a varint with value 3; 0x12 0x01 'x' is field 2 as a text of length 1.
  EXPECT_EQ(as_interface.EncodeProto(), (Platform::Bytes{0x08, 0x03, 0x12, 0x01, 'x'}));
  EXPECT_EQ(as_interface.EncodeJson(), R"({"Count":3,"Label":"x"})");
}

}  // namespace
}  // namespace Tarsk
