/*
 * Checks when the engine calls behaviour hooks, in what order, and which calls it skips, along
 * with handles, lookup, cloning and parenting. Small behaviours append a string to one shared log
 * whenever a hook runs, and the tests compare that log with an exact sequence. A test usually
 * builds objects, clears the log, calls Frame() or changes some state, then compares, so an
 * expectation covers just the phase since the last clear. Hooks can run inside AddComponent,
 * SetActive and DestroyImmediate as well as inside Frame(), which makes the position of each clear
 * part of the test.
 */
#include "engine/game_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/frame_loop.h"
#include "engine/log.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Handle;
using ::testing::ElementsAre;

// Shared by the logging behaviours below, in call order. It is global so that entries outlive the
// components that wrote them: OnDestroy can still be checked once its component is gone.
std::vector<std::string> g_log;

// Records each hook as "<tag>.<Hook>" and runs optional actions from inside Update.
class Recorder : public Engine::Behaviour {
 public:
  // Read at the moment a hook runs, so hooks that run before it is set log with an empty prefix,
  // as in ".Awake".
  std::string tag;
  // Runs after "Update" has been logged, so whatever it triggers appears later in the log than the
  // update itself. Lambdas stored here capture test locals by reference, so those locals must
  // outlive the frames that run them.
  std::function<void(Recorder&)> on_update;
  std::function<void(Recorder&)> on_destroy;

 protected:
  void Awake() override { Log("Awake"); }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override { Log("Start"); }
  void Update() override {
    Log("Update");
    if (on_update) on_update(*this);
  }
  void LateUpdate() override { Log("LateUpdate"); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override {
    Log("OnDestroy");
    if (on_destroy) on_destroy(*this);
  }
  // The argument becomes part of the entry, so a broadcast with the wrong value fails the
  // comparison too.
  void OnApplicationPause(bool p) override { Log(p ? "Pause(true)" : "Pause(false)"); }
  void OnApplicationFocus(bool f) override { Log(f ? "Focus(true)" : "Focus(false)"); }

 private:
  void Log(const char* hook) { g_log.push_back(tag + "." + hook); }
};

// Components added to an active object are awoken and enabled at once, so the tag comes in
// through the constructor.
class Tagged : public Recorder {
 public:
  // Assigned in the body because tag belongs to the base class and cannot appear in this
  // initializer list. Construction finishes before Awake runs, so even the first entry carries the
  // tag.
  explicit Tagged(std::string t) { tag = std::move(t); }
};

// Behaviours with only some of the per-frame hooks (the frame stops visiting the others).
class Bare : public Engine::Behaviour {};
// Overrides all three hooks but logs just those switched on by its flags. A hook with its flag off
// is still an override and leaves no trace in the log.
class Partial : public Bare {
 public:
  Partial(std::string t, bool update, bool late, bool gui) : tag(std::move(t)), update_(update), late_(late), gui_(gui) {}
  std::string tag;

 protected:
  void Update() override {
    if (update_) g_log.push_back(tag + ".Update");
  }
  void LateUpdate() override {
    if (late_) g_log.push_back(tag + ".LateUpdate");
  }
  void OnGUI() override {
    if (gui_) g_log.push_back(tag + ".OnGUI");
  }

 private:
  bool update_, late_, gui_;
};
class OnlyLate : public Engine::Behaviour {
 public:
  explicit OnlyLate(std::string t) : tag(std::move(t)) {}
  std::string tag;

 protected:
  void LateUpdate() override { g_log.push_back(tag + ".LateUpdate"); }
};
class OnlyGui : public Engine::Behaviour {
 public:
  explicit OnlyGui(std::string t) : tag(std::move(t)) {}
  std::string tag;

 protected:
  void OnGUI() override { g_log.push_back(tag + ".OnGUI"); }
};

// Gives Instantiate a component it cannot clone. Declaring the deleted copy constructor suppresses
// the implicit default one, so that is brought back for AddComponent.
class NotCopyable : public Engine::Behaviour {
 public:
  NotCopyable() = default;
  NotCopyable(const NotCopyable&) = delete;
};

// Holds a reference into its own tree, remapped on instantiation.
class Holder : public Engine::Behaviour {
 public:
  Handle<GameObject> target;

 protected:
  // Without this override a clone's target would keep pointing at the object in the source tree.
  // The map replaces the handle in place with the matching object of the new tree.
  void RemapReferences(const Engine::CloneMap& map) override { map.Remap(target); }
};

class GameObjectTest : public Testing::EngineFixture {
 protected:
  // The log is cleared after the base set-up, and likewise after the base tear-down, so entries
  // written while the fixture runs do not leak into a test.
  void SetUp() override {
    EngineFixture::SetUp();
    g_log.clear();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    g_log.clear();
  }
};

// Awake and OnEnable run inside AddComponent, one component at a time. A frame instead goes hook
// by hook: both Starts, then both Updates, then both LateUpdates.
TEST_F(GameObjectTest, HooksRunInOrderAndStartComesBeforeTheFirstUpdate) {
  auto* go = GameObject::Create("A");
  go->AddComponent<Tagged>("a");
  go->AddComponent<Tagged>("b");
  EXPECT_THAT(g_log, ElementsAre("a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"));
  g_log.clear();
  Frame();
  EXPECT_THAT(g_log, ElementsAre("a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"));
  g_log.clear();
  Frame();
  EXPECT_THAT(g_log, ElementsAre("a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"));
}

TEST_F(GameObjectTest, BehavioursWithSomeHooksKeepTheirPlaceFrameAfterFrame) {
  auto* go = GameObject::Create("A");
  go->AddComponent<Tagged>("a");
  auto* late = go->AddComponent<OnlyLate>("l");
  go->AddComponent<Bare>();
  go->AddComponent<OnlyGui>("g");
  go->AddComponent<Partial>("p", true, false, true);  // hooks declared below a class without them
  auto* bare = GameObject::Create("B")->AddComponent<Bare>();
  go->AddComponent<Tagged>("b");
  // This first frame also logs a.Start and b.Start, so the loop clears the log before measuring
  // steady frames.
  Frame();
  // Within one hook the order is that of the AddComponent calls: a, l, g, p, b. OnGUI comes after
  // the LateUpdate pass, which is why g and p close the list.
  const std::vector<std::string> all = {"a.Update",     "p.Update",     "b.Update", "a.LateUpdate",
                                        "l.LateUpdate", "b.LateUpdate", "g.OnGUI",  "p.OnGUI"};
  for (int i = 0; i < 3; ++i) {
    g_log.clear();
    Frame();
    EXPECT_EQ(g_log, all) << "frame " << i;
  }
  // Neither change logs anything itself, since OnlyLate and Bare have no OnDisable that writes.
  // The one difference in the next frame is the absent l.LateUpdate.
  late->SetEnabled(false);
  bare->GetGameObject()->SetActive(false);
  g_log.clear();
  Frame();
  EXPECT_THAT(g_log, ElementsAre("a.Update", "p.Update", "b.Update", "a.LateUpdate", "b.LateUpdate", "g.OnGUI", "p.OnGUI"));
  // Re-enabling must put l back between a and b, not at the end of the walk.
  late->SetEnabled(true);
  bare->GetGameObject()->SetActive(true);
  g_log.clear();
  Frame();
  EXPECT_EQ(g_log, all);
}

TEST_F(GameObjectTest, ActivationAndEnablingDriveAwakeEnableAndDisable) {
  auto* parent = GameObject::Create("P");
  parent->SetActive(false);
  auto* child = GameObject::Create("C", parent);
  auto* r = child->AddComponent<Tagged>("c");
  EXPECT_TRUE(g_log.empty());  // not active in the hierarchy: not even awoken
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_FALSE(child->ActiveInHierarchy());
  Frame();
  EXPECT_TRUE(g_log.empty());
  parent->SetActive(true);
  EXPECT_THAT(g_log, ElementsAre("c.Awake", "c.OnEnable"));
  g_log.clear();
  // c has not started yet. The frame run while it is disabled adds neither Start nor Update,
  // leaving just the two enable changes in the log.
  r->SetEnabled(false);
  Frame();
  r->SetEnabled(true);
  EXPECT_THAT(g_log, ElementsAre("c.OnDisable", "c.OnEnable"));
  g_log.clear();
  parent->SetActive(false);
  Frame();
  EXPECT_THAT(g_log, ElementsAre("c.OnDisable"));

  g_log.clear();
  auto* d = GameObject::Create("D")->AddComponent<Tagged>("d");
  g_log.clear();
  d->SetEnabled(false);
  EXPECT_THAT(g_log, ElementsAre("d.OnDisable"));
  g_log.clear();
  auto* e = GameObject::Create("E");
  auto* disabled = e->AddComponent<Recorder>();  // tagged after its hooks ran
  EXPECT_THAT(g_log, ElementsAre(".Awake", ".OnEnable"));
  (void)disabled;
}

TEST_F(GameObjectTest, ObjectsMadeDuringUpdateStartNextFrameAndDestroyedOnesAreSkipped) {
  auto* go = GameObject::Create("A");
  auto* a = go->AddComponent<Tagged>("a");
  auto* b = GameObject::Create("B")->AddComponent<Tagged>("b");
  // The raw pointer b dangles once its object is destroyed; the handle turns false instead.
  Handle<Recorder> hb = b;
  Frame();
  g_log.clear();
  // N is awoken at once in the middle of the walk but gets no Start, Update or LateUpdate this
  // frame. b loses its Update because it is destroyed before its turn.
  a->on_update = [&](Recorder&) {
    GameObject::Create("N")->AddComponent<Tagged>("n");
    Engine::DestroyImmediate(hb->GetGameObject());  // b comes later in this frame's walk
  };
  Frame();
  EXPECT_THAT(g_log, ElementsAre("a.Update", "n.Awake", "n.OnEnable", "b.OnDisable", "b.OnDestroy",
                                 "a.LateUpdate"));
  EXPECT_FALSE(hb);
  g_log.clear();
  // Left in place, the action would create another N and then throw on the dead handle hb.
  a->on_update = nullptr;
  Frame();
  EXPECT_THAT(g_log, ElementsAre("n.Start", "a.Update", "n.Update", "a.LateUpdate", "n.LateUpdate"));
}

TEST_F(GameObjectTest, ABehaviourMayDestroyItsOwnObjectAtOnceInsideUpdate) {
  auto* go = GameObject::Create("Self");
  Handle<GameObject> h = go;
  auto* r = go->AddComponent<Tagged>("s");
  // A start value other than "" shows that the lambda ran and really read an empty name.
  std::string name_after = "unset";
  r->on_update = [&](Recorder& self) {
    Engine::DestroyImmediate(self.GetGameObject());
    // The object is gone while its behaviour still runs: reads are defined, not dangling.
    name_after = self.Name();
    EXPECT_EQ(self.GetGameObject(), nullptr);
    EXPECT_EQ(self.GetTransform(), nullptr);
    EXPECT_EQ(self.GetComponent<Recorder>(), nullptr);
    // Disabling after destruction must add no second s.OnDisable. The destroyed behaviour gets no
    // LateUpdate either.
    self.SetEnabled(false);
  };
  Frame();
  EXPECT_EQ(name_after, "");
  EXPECT_FALSE(h);
  EXPECT_THAT(g_log, ElementsAre("s.Awake", "s.OnEnable", "s.Start", "s.Update", "s.OnDisable", "s.OnDestroy"));
}

TEST_F(GameObjectTest, DestroyWaitsForTheEndOfTheFrame) {
  auto* a = GameObject::Create("A")->AddComponent<Tagged>("a");
  auto* bgo = GameObject::Create("B");
  auto* child = GameObject::Create("BChild", bgo);
  // Added before the parent's component, so bc precedes b in the update passes. Teardown goes the
  // other way, parent first, with both OnDisable calls ahead of both OnDestroy calls.
  child->AddComponent<Tagged>("bc");
  bgo->AddComponent<Tagged>("b");
  Handle<GameObject> hb = bgo, hchild = child;
  Frame();
  g_log.clear();
  bool seen_during_frame = false;
  a->on_update = [&](Recorder&) {
    Engine::Destroy(hb.Get());
    Engine::Destroy(hb.Get());  // twice is once
    seen_during_frame = static_cast<bool>(hb);
  };
  Frame();
  EXPECT_TRUE(seen_during_frame);
  // Still updated in its last frame; children are torn down with their parent.
  EXPECT_THAT(g_log, ElementsAre("a.Update", "bc.Update", "b.Update", "a.LateUpdate", "bc.LateUpdate",
                                 "b.LateUpdate", "b.OnDisable", "bc.OnDisable", "b.OnDestroy", "bc.OnDestroy"));
  EXPECT_FALSE(hb);
  EXPECT_FALSE(hchild);
  EXPECT_TRUE(hb == nullptr);
  EXPECT_EQ(GameObject::Find("B"), nullptr);
}

TEST_F(GameObjectTest, DestroyingAComponentLeavesTheObject) {
  auto* go = GameObject::Create("A");
  auto* r = go->AddComponent<Tagged>("a");
  Handle<Recorder> h = r;
  // A handle converts to one of a base type, and both must turn false when the component dies.
  Handle<Engine::Behaviour> as_base = h;
  Engine::Destroy(r);
  EXPECT_TRUE(h);
  Frame();  // destroyed at the end of the frame: it still ran this frame
  EXPECT_THAT(g_log, ElementsAre("a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate", "a.OnDisable",
                                 "a.OnDestroy"));
  EXPECT_FALSE(h);
  EXPECT_FALSE(as_base);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  EXPECT_TRUE(go->IsInScene());

  Engine::LogCapture capture;
  // An object keeps its transform for life: the request is refused with one logged error and the
  // transform stays.
  Engine::DestroyImmediate(go->GetTransform());
  EXPECT_EQ(capture.Count(Engine::LogType::Error), 1u);
  EXPECT_NE(go->GetTransform(), nullptr);
}

TEST_F(GameObjectTest, AbsentHandlesRaiseInsteadOfTouchingFreedMemory) {
  Handle<GameObject> none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none == nullptr);
  EXPECT_THROW(none->Name(), Engine::MissingReferenceError);
  auto* go = GameObject::Create("A");
  Handle<GameObject> h1 = go, h2 = go;
  EXPECT_TRUE(h1 == h2);
  EXPECT_TRUE(h1 == go);
  EXPECT_EQ(h1->Name(), "A");
  Engine::DestroyImmediate(go);
  EXPECT_TRUE(h1 == none);  // a destroyed object equals none
  EXPECT_THROW(h1->Name(), Engine::MissingReferenceError);
  // h2 was never touched by the destruction, yet it raises as well: each handle checks the object
  // when it is used.
  EXPECT_THROW(*h2, Engine::MissingReferenceError);
}

TEST_F(GameObjectTest, HookExceptionsAreLoggedAndTheWalkGoesOn) {
  Engine::LogCapture capture;
  auto* a = GameObject::Create("A")->AddComponent<Tagged>("a");
  GameObject::Create("B")->AddComponent<Tagged>("b");
  // The exception must not escape Frame(). It is logged once, as type Exception rather than Error,
  // and b, which comes after a, still updates.
  a->on_update = [](Recorder&) { throw std::runtime_error("bad update"); };
  Frame();
  EXPECT_TRUE(capture.Contains("bad update"));
  EXPECT_EQ(capture.Count(Engine::LogType::Exception), 1u);
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "b.Update"), g_log.end());
}

TEST_F(GameObjectTest, PauseAndFocusReachActiveEnabledBehaviours) {
  GameObject::Create("A")->AddComponent<Tagged>("a");
  auto* off = GameObject::Create("Off");
  off->AddComponent<Tagged>("off");
  off->SetActive(false);
  // Drops the creation hooks and off.OnDisable. No frame runs before the broadcasts, so they reach
  // a even though it has not started.
  g_log.clear();
  Engine::FrameLoop::BroadcastApplicationPause(true);
  Engine::FrameLoop::BroadcastApplicationFocus(false);
  EXPECT_THAT(g_log, ElementsAre("a.Pause(true)", "a.Focus(false)"));
}

TEST_F(GameObjectTest, FindByPathNameAndType) {
  auto* canvas = GameObject::Create("Canvas", nullptr, GameObject::TransformKind::Rect);
  auto* panel = GameObject::Create("TranPanel", canvas, GameObject::TransformKind::Rect);
  auto* hidden = GameObject::Create("Hidden", panel);
  hidden->SetActive(false);
  auto* audio = GameObject::Create("AudioSource");
  auto* r1 = panel->AddComponent<Tagged>("p");
  auto* r2 = audio->AddComponent<Tagged>("s");
  auto* r3 = hidden->AddComponent<Tagged>("h");

  // A path without a leading "/" may begin at any depth, so the nested TranPanel is found by name
  // alone. A leading "/" ties the first name to a root object.
  EXPECT_EQ(GameObject::Find("Canvas/TranPanel"), panel);
  EXPECT_EQ(GameObject::Find("TranPanel"), panel);
  EXPECT_EQ(GameObject::Find("/Canvas/TranPanel"), panel);
  EXPECT_EQ(GameObject::Find("/TranPanel"), nullptr);  // not a root
  EXPECT_EQ(GameObject::Find("Other/TranPanel"), nullptr);
  EXPECT_EQ(GameObject::Find("AudioSource"), audio);
  EXPECT_EQ(GameObject::Find("Hidden"), nullptr);  // inactive objects are not found
  EXPECT_EQ(GameObject::Find(""), nullptr);
  // A trailing "/" is ignored; an empty name never matches.
  EXPECT_EQ(GameObject::Find("Canvas/TranPanel/"), panel);
  EXPECT_EQ(GameObject::Find("/Canvas/"), canvas);
  EXPECT_EQ(GameObject::Find("/"), nullptr);
  EXPECT_EQ(GameObject::Find("//"), nullptr);
  // Just one trailing "/" is dropped, which leaves an empty last name that matches nothing.
  EXPECT_EQ(GameObject::Find("Canvas//"), nullptr);
  EXPECT_EQ(canvas->FindChild("TranPanel/Hidden/"), hidden);
  EXPECT_EQ(canvas->GetTransform()->Find("TranPanel/"), panel->GetTransform());
  EXPECT_EQ(canvas->FindChild("TranPanel/Hidden"), hidden);  // relative search sees inactive ones
  EXPECT_EQ(canvas->GetTransform()->Find("TranPanel"), panel->GetTransform());

  EXPECT_EQ(GameObject::FindObjectOfType<Recorder>(), r1);
  EXPECT_THAT(GameObject::FindObjectsOfType<Recorder>(), ElementsAre(r1, r2));
  // Results follow the hierarchy, not the order of creation: r3 was added last but sits under the
  // panel, so it comes before r2.
  EXPECT_THAT(GameObject::FindObjectsOfType<Recorder>(true), ElementsAre(r1, r3, r2));
  EXPECT_THAT(Engine::SceneManager::GetRootGameObjects(), ElementsAre(canvas, audio));
  // The search upwards starts at the object itself, so hidden yields its own r3 and not the
  // panel's r1.
  EXPECT_EQ(hidden->GetComponentInParent<Recorder>(), r3);
  EXPECT_EQ(canvas->GetComponentInChildren<Recorder>(), r1);
  EXPECT_NE(dynamic_cast<Engine::RectTransform*>(panel->GetTransform()), nullptr);

  // Templates are not part of the scene.
  auto tmpl = GameObject::CreateTemplate("AudioSource");
  tmpl->AddComponent<Tagged>("t");
  EXPECT_EQ(GameObject::Find("AudioSource"), audio);
  EXPECT_EQ(GameObject::FindObjectsOfType<Recorder>(true).size(), 3u);
}

TEST_F(GameObjectTest, InstantiateCopiesATemplateUnderAParent) {
  auto tmpl = GameObject::CreateTemplate("View", GameObject::TransformKind::Rect);
  tmpl->GetTransform()->SetLocalScale({2, 2, 1});
  auto* title = GameObject::Create("Title", tmpl.get());
  auto* off = GameObject::Create("Off", tmpl.get());
  off->SetActive(false);
  off->AddComponent<Tagged>("off");
  title->AddComponent<Tagged>("title");
  auto* holder = tmpl->AddComponent<Holder>();
  // Points inside the template, so the copy shows whether references were remapped.
  holder->target = title;
  EXPECT_TRUE(g_log.empty());  // a template runs no hooks
  Frame();
  EXPECT_TRUE(g_log.empty());

  auto* layer = GameObject::Create("Layer");
  GameObject* copy = GameObject::Instantiate(*tmpl, layer);
  EXPECT_EQ(copy->Parent(), layer);
  EXPECT_EQ(copy->Name(), "View");
  EXPECT_TRUE(copy->IsInScene());
  EXPECT_EQ(copy->GetTransform()->LocalScale(), (Engine::Vector3{2, 2, 1}));
  EXPECT_NE(dynamic_cast<Engine::RectTransform*>(copy->GetTransform()), nullptr);
  GameObject* copy_title = copy->FindChild("Title");
  ASSERT_NE(copy_title, nullptr);
  EXPECT_NE(copy_title, title);
  EXPECT_EQ(copy->GetComponent<Holder>()->target.Get(), copy_title);  // points into the copy
  EXPECT_EQ(holder->target.Get(), title);
  EXPECT_FALSE(copy->FindChild("Off")->ActiveSelf());
  // The copied tag names the clone's entries. Off logs nothing because its inactive state was
  // copied too, so it was not awoken.
  EXPECT_THAT(g_log, ElementsAre("title.Awake", "title.OnEnable"));
  g_log.clear();
  Frame();
  EXPECT_THAT(g_log, ElementsAre("title.Start", "title.Update", "title.LateUpdate"));

  auto bad = GameObject::CreateTemplate("Bad");
  // The component that cannot be copied sits on a child, so the failure comes from below the root.
  // The root count checks that no half-built copy stays in the scene.
  GameObject::Create("Inner", bad.get())->AddComponent<NotCopyable>();
  auto roots_before = Engine::SceneManager::GetRootGameObjects().size();
  EXPECT_THROW(GameObject::Instantiate(*bad), std::logic_error);
  EXPECT_EQ(Engine::SceneManager::GetRootGameObjects().size(), roots_before);
}

TEST_F(GameObjectTest, ParentingKeepsOrderAndRefusesCycles) {
  auto* a = GameObject::Create("A");
  auto* b = GameObject::Create("B", a);
  auto* c = GameObject::Create("C", a);
  EXPECT_THAT(a->Children(), ElementsAre(b, c));
  c->SetSiblingIndex(0);
  EXPECT_THAT(a->Children(), ElementsAre(c, b));
  EXPECT_EQ(b->SiblingIndex(), 1u);
  // b is a child of a, so this would close a loop.
  EXPECT_THROW(a->SetParent(b), std::invalid_argument);
  EXPECT_THROW(a->GetChild(5), std::out_of_range);
  // A null parent makes b a root, placed after a.
  b->SetParent(nullptr);
  EXPECT_THAT(Engine::SceneManager::GetRootGameObjects(), ElementsAre(a, b));
  auto tmpl = GameObject::CreateTemplate("T");
  EXPECT_THROW(b->SetParent(tmpl.get()), std::invalid_argument);

  a->GetTransform()->SetLocalPosition({10, 0, 0});
  a->GetTransform()->SetLocalScale({2, 2, 2});
  c->GetTransform()->SetLocalPosition({1, 1, 0});
  // Parent position plus parent scale times local position: 10 + 2 * 1 = 12 and 0 + 2 * 1 = 2.
  EXPECT_EQ(c->GetTransform()->Position(), (Engine::Vector3{12, 2, 0}));
  // Setting a world position works backwards through the parent: (14 - 10) / 2 = 2.
  c->GetTransform()->SetPosition({14, 0, 0});
  EXPECT_EQ(c->GetTransform()->LocalPosition(), (Engine::Vector3{2, -0, 0}));
}

}  // namespace
