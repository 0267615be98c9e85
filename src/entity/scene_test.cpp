// Scene: both New forms and the facade's scene map, entity registry, unload, blackboard and tags.
#include "entity/scene.h"

#include <gtest/gtest.h>

#include "entity/entity_test_support.h"

namespace Tarsk::EntityTesting {
namespace {

// The journal is not a member of the fixture, so it is cleared before and after each test to keep
// entries from leaking into the next. Scenes hold a raw pointer to client, which as a member
// outlives the scenes local to a test body.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Journal().clear();
    client.AddFactory<AComponent>();
    client.AddFactory<BComponent>();
  }
  void TearDown() override { Journal().clear(); }
  std::shared_ptr<EventContext> bus = std::make_shared<EventContext>();
  FakeClient client;
};

TEST_F(SceneTest, NewWithoutRecordIsNotInTheSceneMap) {
  auto s = Scene::New(bus, "lobby", &client);
  EXPECT_EQ(s->GetName(), "lobby");
  EXPECT_FALSE(s->ContainerType);
  EXPECT_EQ(s->ContainerId, "");
  EXPECT_TRUE(client.map_scene.empty());
  EXPECT_TRUE(s->GetRootEntity()->GetOnStart());
  EXPECT_EQ(s->GetRootEntity()->GetScene(), s);
  EXPECT_FALSE(s->GetRootEntitiesClone());  // the root has no children list yet
  EXPECT_FALSE(s->GetFirstChild());
  EXPECT_FALSE(s->GetNodeGraph("any"));
  EXPECT_EQ(s->GetEventContext(), bus);
  EXPECT_FALSE(s->GetIsServer());
}

TEST_F(SceneTest, NewWithRecordRegistersUnderContainerTypeThenIdAndBuildsTheTree) {
  EntityData d;
  d.Id = 8;
  d.ContainerType = "UCenter";
  d.ContainerId = "42";
  d.Name = "player";
  d.EntityStates.emplace();
  d.EntityStates->push_back({"AComponent", std::nullopt});
  auto s = Scene::New(bus, "world", d, &client);
  ASSERT_TRUE(client.map_scene.contains("UCenter42"));
  EXPECT_EQ(client.map_scene.at("UCenter42"), s);
  EXPECT_EQ(s->GetSceneKey(), "UCenter42");
  EXPECT_EQ(s->GetFirstChild()->GetName(), "player");
  EXPECT_EQ(s->GetRootEntity()->GetContainerType(), "UCenter");
  // The test itself starts nothing, so these entries show that New both built and started the
  // tree, with Awake before OnStart.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"player:AComponent.Awake", "player:AComponent.OnStart"}));
  EXPECT_EQ(s->FindComponent(8, "AComponent"), s->FindEntity(8)->GetComponent("AComponent"));
  EXPECT_FALSE(s->FindComponent(9, "AComponent"));

  // A second scene with the same key replaces the first.
  auto s2 = Scene::New(bus, "world2", d, &client);
  // The scene name is not part of the key, so "world" and "world2" share "UCenter42" and one entry
  // remains.
  EXPECT_EQ(client.map_scene.size(), 1u);
  EXPECT_EQ(client.map_scene.at("UCenter42"), s2);

  // Absent container type counts as empty text.
  EntityData only_id;
  only_id.ContainerId = "7";
  // The returned scene is dropped; the check below relies on the map entry alone.
  Scene::New(bus, "w", only_id, &client);
  EXPECT_TRUE(client.map_scene.contains("7"));
}

TEST_F(SceneTest, RemoveEntityDestroysButKeepsTheRegistration) {
  auto s = Scene::New(bus, "w", &client);
  EntityData d;
  d.Id = 3;
  d.Name = "x";
  d.EntityStates.emplace();
  d.EntityStates->push_back({"BComponent", std::nullopt});
  EntityData kid;
  kid.Id = 4;
  d.Children.emplace();
  d.Children->push_back(kid);
  auto et = s->CreateEntity(d);
  s->RemoveEntity(99);  // unknown: nothing
  EXPECT_FALSE(et->GetIsDestroy());
  s->RemoveEntity(3, std::string("gone"), std::nullopt);
  EXPECT_EQ(s->FindEntity(3), et);
  EXPECT_TRUE(et->GetIsDestroy());
  // Only id 3 was removed, so this shows that destruction reaches the child.
  EXPECT_TRUE(s->FindEntity(4)->GetIsDestroy());
  // Entity 3 is still found, so the null comes from its missing component and not from the
  // registry.
  EXPECT_FALSE(s->FindComponent(3, "BComponent"));
  // The list still exists but is empty: the destroyed entity has left its parent.
  EXPECT_EQ(s->GetRootEntitiesRef()->size(), 0u);
}

TEST_F(SceneTest, UnloadDestroysTheTreeAndDropsRootAndBlackboard) {
  EntityData d;
  d.ContainerType = "PayCenter";
  d.Id = 2;
  d.EntityStates.emplace();
  d.EntityStates->push_back({"AComponent", std::nullopt});
  auto s = Scene::New(bus, "w", d, &client);
  auto c = s->FindComponent(2, "AComponent");
  s->Add2Blackboard("a", c);
  EXPECT_EQ(s->GetComponentFromBlackboard("a"), c);
  // Drops the Awake and OnStart entries, so the comparison below sees only what Unload causes.
  Journal().clear();
  s->Unload();
  // The record has no name, so nothing stands before the colon.
  EXPECT_EQ(Journal(), (std::vector<std::string>{":AComponent.OnDestroy"}));
  EXPECT_TRUE(s->GetDestroying());
  EXPECT_FALSE(s->GetRootEntity());
  EXPECT_FALSE(s->GetComponentFromBlackboard("a"));
  EXPECT_TRUE(s->FindEntity(2)->GetIsDestroy());
  // With no ContainerId the key is the type alone, and Unload leaves the entry in place.
  EXPECT_EQ(client.map_scene.at("PayCenter"), s);
  // What needs the root or the blackboard does nothing now.
  EXPECT_EQ(s->GetName(), "");
  EXPECT_FALSE(s->GetRootEntitiesRef());
  EXPECT_FALSE(s->FindChild("x"));
  s->Add2Blackboard("b", c);
  EXPECT_FALSE(s->GetComponentFromBlackboard("b"));
  // A second call must get through with the root and blackboard already gone.
  s->Unload();
}

TEST_F(SceneTest, BlackboardAndTags) {
  auto s = Scene::New(bus, "w", &client);
  EXPECT_FALSE(s->ExistTag("t"));
  // No tag was added yet, so this runs RemoveTag while the set is still null.
  s->RemoveTag("t");
  s->AddTag("t");
  EXPECT_TRUE(s->ExistTag("t"));
  s->RemoveTag("t");
  EXPECT_FALSE(s->ExistTag("t"));
  auto et = s->CreateEntity<AComponent>("e");
  s->Add2Blackboard("k", et->GetComponent("AComponent"));
  // Overwrites the component under "k" with null, which then reads back just like a missing name.
  s->Add2Blackboard("k", nullptr);
  EXPECT_FALSE(s->GetComponentFromBlackboard("k"));
  s->RemoveFromBlackboard("k");
  EXPECT_EQ(s->FindChild("e"), et);
  // Compares pointers, so both calls must return the same list and not equal copies.
  EXPECT_EQ(s->GetChildren(), s->GetRootEntitiesRef());
}

}  // namespace
}  // namespace Tarsk::EntityTesting
