/*
 * Checks the scene behaviours and the text form of MobileInputInfo. The behaviour tests build
 * named objects, add the components, then drive Frame so that start and update run, and read the
 * effect from the objects. Handles are used where an object may be destroyed, because a handle to
 * it then compares equal to null. The last test needs no engine fixture and compares strings case
 * by case.
 */
#include "ui/scene_behaviours.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/particle_system.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"
#include "ui/mobile_input_info.h"

namespace Tarsk {
namespace {

using Engine::GameObject;
constexpr auto kRect = GameObject::TransformKind::Rect;

class SceneBehavioursTest : public Testing::EngineFixture {};

// The cast is unchecked, so call this on objects created with kRect.
Engine::RectTransform* Rt(GameObject* go) { return static_cast<Engine::RectTransform*>(go->GetTransform()); }

TEST_F(SceneBehavioursTest, AdjustSizeTakesTheWiderTargetEveryFrame) {
  auto* root = GameObject::Create("Root", nullptr, kRect);
  auto* a = GameObject::Create("A", root, kRect);
  auto* b = GameObject::Create("B", root, kRect);
  auto* own = GameObject::Create("Own", root, kRect);
  Rt(a)->SetSizeDelta({120, 10});
  Rt(b)->SetSizeDelta({300, 10});
  // Minimum and maximum anchors coincide, so the rect width equals the size delta and does not
  // depend on the parent.
  Rt(own)->SetAnchorMin({0.2f, 0.5f});
  Rt(own)->SetAnchorMax({0.2f, 0.5f});
  auto* adjust = own->AddComponent<AdjustSize>();
  adjust->targtTran1 = Rt(a);
  adjust->targtTran2 = Rt(b);
  Frame();
  EXPECT_EQ(Rt(own)->GetRect().width, 300);
  Rt(a)->SetSizeDelta({500, 10});
  Frame();
  EXPECT_EQ(Rt(own)->GetRect().width, 500);
  EXPECT_EQ(Rt(own)->AnchorMin(), (Engine::Vector2{0.2f, 0.5f}));
  // With the wider target gone, the remaining 300 decides, so the width shrinks from 500 again.
  Engine::DestroyImmediate(a);
  Frame();
  EXPECT_EQ(Rt(own)->GetRect().width, 300);
}

TEST_F(SceneBehavioursTest, ParticleEffectsEndTheirObjectOnceEverySystemStopped) {
  for (bool destroy : {true, false}) {
    SCOPED_TRACE(destroy);
    auto* empty = GameObject::Create("Empty");
    auto* fx = GameObject::Create("Fx");
    auto* loop = fx->AddComponent<Engine::ParticleSystem>();
    loop->SetLoop(true);
    auto* child = GameObject::Create("Child", fx);
    child->AddComponent<Engine::ParticleSystem>();
    auto* off = GameObject::Create("Off", fx);
    off->SetActive(false);
    off->AddComponent<Engine::ParticleSystem>()->SetLoop(true);  // inactive at start: not watched
    if (destroy) {
      empty->AddComponent<ParticleAutoDestroy>();
      fx->AddComponent<ParticleAutoDestroy>();
    } else {
      empty->AddComponent<ParticleAutoInactive>();
      fx->AddComponent<ParticleAutoInactive>();
    }
    // Taken before the first frame, since in the destroy pass the raw pointers dangle once the
    // objects are gone.
    Engine::Handle<GameObject> empty_h(empty), fx_h(fx);
    Frame();
    EXPECT_EQ(GameObject::Find("Empty"), nullptr);  // no systems: ended at its first update
    // Find misses an inactive object too, so the handle tells the two endings apart: null after
    // destruction, still set after deactivation.
    EXPECT_EQ(empty_h == nullptr, destroy);
    loop->Stop();
    Frames(2);
    EXPECT_TRUE(fx->ActiveSelf());  // the spark still plays
    Engine::DestroyImmediate(child);  // gone counts as stopped
    Frame();
    EXPECT_EQ(fx_h == nullptr, destroy);
    if (!destroy) {
      EXPECT_FALSE(fx->ActiveSelf());
    }
    // The second pass reuses the names Empty and Fx, so leftovers of the first must not be found.
    Engine::SceneManager::DestroyAllObjects();
  }
}

TEST_F(SceneBehavioursTest, DontDestroyAndTestNotch) {
  auto* keep = GameObject::Create("Keep");
  keep->AddComponent<DontDestroy>();
  auto* lose = GameObject::Create("Lose");
  auto* canvas = GameObject::Create("Canvas", nullptr, kRect);
  canvas->AddComponent<Engine::Canvas>();
  auto* safe = GameObject::Create("Safe", canvas, kRect);
  Rt(safe)->SetAnchorMin({0, 0.25f});
  auto* notch = canvas->AddComponent<TestNotch>();
  notch->RectTransform = Rt(safe);
  notch->notchWidth = 54;
  const auto forced = Engine::Canvas::ForcedUpdates();
  Frame();
  EXPECT_EQ(Rt(safe)->AnchorMin(), (Engine::Vector2{54.0f / 1080.0f, 0.25f}));
  EXPECT_EQ(Engine::Canvas::ForcedUpdates(), forced + 1);
  Engine::Handle<GameObject> keep_h(keep), lose_h(lose);
  // The frame above has already run the start of DontDestroy, which has to happen before the
  // reload for Keep to survive.
  Engine::SceneManager::ReloadActiveScene();
  EXPECT_NE(keep_h, nullptr);
  EXPECT_EQ(lose_h, nullptr);
}

TEST(MobileInputInfoTest, ToStringNamesTheTypeAndPrintsTheVector) {
  struct Case {
    MobileInputInfo info;
    std::string want;
  };
  // The last case casts a number that has no named type: ToString then prints the number itself.
  const Case cases[] = {
      {{MobileInputType::PointerDown, "Attack", 3, {1, -0.5f, 0}}, "InputType=PointerDown,KeyName=Attack,Key=3,Dir=(1.00, -0.50, 0.00)"},
      {{}, "InputType=None,KeyName=,Key=0,Dir=(0.00, 0.00, 0.00)"},
      {{MobileInputType::OnCancelSkill, "技能", -1, {0, 0, 2}}, "InputType=OnCancelSkill,KeyName=技能,Key=-1,Dir=(0.00, 0.00, 2.00)"},
      {{static_cast<MobileInputType>(12), "k", 0, {}}, "InputType=12,KeyName=k,Key=0,Dir=(0.00, 0.00, 0.00)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.info.ToString(), c.want);
}

}  // namespace
}  // namespace Tarsk
