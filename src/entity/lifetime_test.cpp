// Components destroyed from inside their own callbacks, and callables that outlive what they
// captured. Run under AddressSanitizer: the faults here are use-after-free, not wrong values.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "entity/delegate.h"
#include "entity/entity.h"
#include "entity/entity_test_support.h"
#include "entity/scene.h"

namespace Tarsk::EntityTesting {
namespace {

using Strings = std::vector<std::string>;

struct Hit : Event {};

// Destroys its own entity (or unloads the scene) from a bus handler or a per-frame callback, then
// writes to its own members, as a component naturally does.
class Suicidal : public ComponentLocal {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override { destroyed = true; }
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}

  void OnHit(Hit&) { Die(); }
  void Tick(float) { Die(); }
  void Die() {
    if (unload_scene)
      GetScene()->Unload();
    else
      GetEntity()->Destroy();
    hits += 1;  // after the destruction
    label = "dead " + std::to_string(hits);
  }

  bool unload_scene = false;
  bool destroyed = false;
  int hits = 0;
  std::string label;
};

class LifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Journal().clear();
    scene = Scene::New(bus, "main", &client);
  }
  void TearDown() override { Journal().clear(); }

  std::shared_ptr<Suicidal> Make(bool unload_scene) {
    auto et = scene->CreateEntity<Suicidal>("victim");
    auto c = et->GetComponent<Suicidal>();
    c->unload_scene = unload_scene;
    return c;
  }

  std::shared_ptr<EventContext> bus = std::make_shared<EventContext>();
  FakeClient client;
  std::shared_ptr<Scene> scene;
};

TEST_F(LifetimeTest, ACallbackMayDestroyItsOwnComponent) {
  // How the callback is registered x what it destroys. The component is held only by its entity.
  enum class Via { MemberListener, DelegateListener, PerFrameMember };
  for (Via via : {Via::MemberListener, Via::DelegateListener, Via::PerFrameMember}) {
    for (bool unload : {false, true}) {
      SetUp();
      std::weak_ptr<Suicidal> watch;
      {
        auto c = Make(unload);
        watch = c;
        switch (via) {
          case Via::MemberListener: c->ListenEvent<Hit>(c.get(), &Suicidal::OnHit); break;
          case Via::DelegateListener: c->ListenEvent<Hit>(Delegate<void(Hit&)>(c.get(), &Suicidal::OnHit)); break;
          case Via::PerFrameMember: scene->GetUpdater()->Add(UpdateManager::UpdateFunc(c.get(), &Suicidal::Tick)); break;
        }
      }
      if (via == Via::PerFrameMember)
        scene->GetUpdater()->Update(0.016f);
      else
        bus->GenEvent<Hit>().Broadcast();
      EXPECT_TRUE(watch.expired()) << static_cast<int>(via) << unload;  // freed once the call returned
      // Gone: later broadcasts and frames skip it.
      bus->GenEvent<Hit>().Broadcast();
      scene->GetUpdater()->Update(0.016f);
    }
  }
}

TEST_F(LifetimeTest, WeakBindingsSkipCallsOnceTheirObjectIsGone) {
  auto c = Make(false);
  int delayed = 0, heard = 0, frames = 0;
  // Lambdas capturing the component, tied to its lifetime.
  scene->GetUpdater()->Delay(WeakBind(c, [raw = c.get(), &delayed] { delayed += raw->hits + 1; }), 0.0f);
  scene->GetUpdater()->Add(WeakBind(c, [raw = c.get(), &frames](float) { frames += raw->hits + 1; }));
  bus->ListenEvent<Hit>(WeakBind(c, [raw = c.get(), &heard](Hit&) { heard += raw->hits + 1; }));
  // A member delegate on the UpdateManager outlives its component too.
  scene->GetUpdater()->Add(UpdateManager::UpdateFunc(c.get(), &Suicidal::Tick));
  std::weak_ptr<Suicidal> watch = c;
  scene->Unload();
  c.reset();
  ASSERT_TRUE(watch.expired());
  scene->GetUpdater()->Update(1.0f);
  scene->GetUpdater()->Update(1.0f);
  bus->GenEvent<Hit>().Broadcast();
  EXPECT_EQ(delayed + heard + frames, 0);

  // While the object lives, the binding calls through and keeps it alive for the call.
  auto alive = std::make_shared<int>(4);
  auto bound = WeakBind(alive, [](int x) { return x * 2; });
  EXPECT_EQ(bound(3), 6);
  alive.reset();
  EXPECT_EQ(bound(3), 0);  // skipped: the result's default
}

// Adds to its own entity while it is being destroyed.
class LateAdder : public ComponentLocal {
 public:
  void Awake(const CreateParams*) override {}
  void OnStart() override {}
  void HandleSelfEvent(SelfEvent&) override {}
  void HandleEvent(Event&) override {}
  void OnDestroy(const DestroyReason&, const DestroyUserData&) override {
    auto et = GetEntity();
    auto sc = GetScene();
    auto attempt = [&](const char* what, auto&& f) {
      try {
        f();
        Journal().push_back(std::string(what) + " added");
      } catch (const std::logic_error& e) {
        Journal().push_back(std::string(what) + " refused");
      }
    };
    attempt("component", [&] { et->AddComponent<AComponent>(); });
    attempt("local component", [&] { et->AppendComponentLocal<AComponent>(); });
    attempt("child", [&] { sc->CreateEntity("late child", et); });
    attempt("adopted", [&] { et->AddChild(sc->CreateEntity("orphan")); });
  }
};

TEST_F(LifetimeTest, AnEntityBeingDestroyedRefusesAdditions) {
  client.AddFactory<AComponent>();
  auto et = scene->CreateEntity<LateAdder>("e");
  Journal().clear();
  et->Destroy();
  EXPECT_EQ(Journal(), (Strings{"component refused", "local component refused", "child refused", "adopted refused"}));
  EXPECT_FALSE(et->GetChildrenRef());
  EXPECT_FALSE(et->GetListComponent());
  // Nothing was left registered or parented to the destroyed entity.
  for (const auto& child : *scene->GetRootEntitiesRef()) EXPECT_NE(child->GetName(), "late child");
}

// Destroys its entity from OnStart.
class StartKiller : public Recorder<ComponentLocal> {
 public:
  void OnStart() override {
    Recorder::OnStart();
    GetEntity()->Destroy();
  }
};

TEST_F(LifetimeTest, StartStopsOnceTheEntityIsBeingDestroyed) {
  client.AddFactory<AComponent>();
  auto parent = scene->CreateEntity("p");
  Journal().clear();
  auto made = scene->CreateEntity<AComponent, StartKiller, BComponent>("k", parent);
  EXPECT_TRUE(made->GetIsDestroy());
  EXPECT_EQ(Journal(), (Strings{"k:AComponent.Awake", "k:StartKiller.Awake",
                                "k:BComponent.Awake", "k:AComponent.OnStart", "k:StartKiller.OnStart",
                                "k:BComponent.OnDestroy", "k:StartKiller.OnDestroy", "k:AComponent.OnDestroy"}));
}

TEST_F(LifetimeTest, CreateEntityAfterUnloadDoesNothing) {
  client.AddFactory<AComponent>();
  scene->Unload();
  Journal().clear();
  EXPECT_EQ(scene->CreateEntity("a"), nullptr);
  EXPECT_EQ(scene->CreateEntity<AComponent>("b"), nullptr);
  EntityData data;
  data.Id = 9;
  data.Name = "c";
  EXPECT_EQ(scene->CreateEntity(data), nullptr);
  EXPECT_EQ(scene->CreateEntity(AssetPrefab{}), nullptr);
  EXPECT_EQ(scene->CreateEntity(EntityDef::Of<AComponent>("d")), nullptr);
  EXPECT_EQ(scene->FindEntity(9), nullptr);
  EXPECT_TRUE(Journal().empty());  // no component was made
}

}  // namespace
}  // namespace Tarsk::EntityTesting
