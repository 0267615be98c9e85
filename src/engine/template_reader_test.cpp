// Saved members, serialization hooks, Instantiate and the template reader; scene reload; routines.
#include "engine/template_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/time.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"

namespace Demo {
// Described with its member names so that the reader can fill list elements of this type from JSON
// objects: "key" and "gameObject" in the templates below must match these members, and errors name
// them in the path, as in "fields.data[0].key".
struct Entry {
  std::string key;
  Engine::Handle<Engine::GameObject> gameObject;
};
BOOST_DESCRIBE_STRUCT(Entry, (), (key, gameObject))
}  // namespace Demo

namespace {

using Engine::GameObject;
using Engine::TemplateError;
using Engine::TemplateReader;
using ::testing::ElementsAre;

// Log of the hook calls in the order they happen, shared by every Collector. SetUp empties it, and
// a test clears it again before a step whose calls it wants to see alone.
std::vector<std::string> g_hooks;

// Keyed objects rebuilt from the saved list after every load (the first entry of a key wins).
class Collector : public Engine::Behaviour, public Engine::ISerializationCallbackReceiver {
 public:
  std::vector<Demo::Entry> data;
  Engine::Handle<Engine::Image> image;
  int count = 0;
  // Not registered as a field, so a copy must come up with this default whatever the original
  // holds.
  std::string scratch = "unsaved";
  // Also not registered: it is derived from data, and a copy gets its own only through
  // OnAfterDeserialize.
  std::map<std::string, Engine::Handle<GameObject>> dict;

  void OnBeforeSerialize() override { g_hooks.push_back("before:" + Name()); }
  void OnAfterDeserialize() override {
    g_hooks.push_back("after:" + Name());
    // Clearing comes first because emplace leaves an existing key alone, so entries of an earlier
    // load would otherwise win over the new ones.
    dict.clear();
    for (auto& e : data) dict.emplace(e.key, e.gameObject);
  }
};

class TemplateTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_hooks.clear();
    // These names are the ones a template's "type" and "fields" use. What is left out here,
    // scratch and dict, is neither read nor copied.
    Engine::ComponentTypes::Register<Collector>("Collector")
        .Field("data", &Collector::data)
        .Field("image", &Collector::image)
        .Field("count", &Collector::count);
  }
};

// The root's references point forward, to children that come later in the text, so they can be
// resolved only once the children are known. The key "ok" appears twice in data, the second time
// with null, to show which entry the rebuilt dict keeps.
const char* kView = R"({"template": 1, "root": {
  "name": "View", "rect": true, "sizeDelta": [400, 300],
  "components": [
    {"type": "Collector", "fields": {
      "data": [{"key": "ok", "gameObject": {"ref": "ok"}}, {"key": "title", "gameObject": {"ref": "title"}},
               {"key": "ok", "gameObject": null}],
      "image": {"ref": "bg"}, "count": 3}},
    {"type": "CanvasGroup", "fields": {"alpha": 0.5}}],
  "children": [
    {"name": "Bg", "id": "bg", "rect": true, "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0],
     "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1], "raycastTarget": false}}]},
    {"name": "Title", "id": "title", "rect": true, "anchoredPosition": [0, 120], "tag": "Label",
     "components": [{"type": "Text", "fields": {"text": "Hello"}}]},
    {"name": "Ok", "id": "ok", "rect": true, "active": false, "position": [1, 2, 3], "euler": [0, 0, 90],
     "components": [{"type": "Button"}]}
  ]}})";

TEST_F(TemplateTest, ADocumentedTemplateReadsAndInstantiatesWithItsReferences) {
  auto tmpl = TemplateReader::Read(kView);
  ASSERT_NE(tmpl, nullptr);
  EXPECT_FALSE(tmpl->IsInScene());
  EXPECT_TRUE(GameObject::AllSceneObjects(true).empty());
  // Only the root carries a Collector, so one call is expected, and reading alone must not trigger
  // the "before" hook.
  EXPECT_THAT(g_hooks, ElementsAre("after:View"));
  auto* c = tmpl->GetComponent<Collector>();
  EXPECT_EQ(c->count, 3);
  // Passes only if the first "ok" entry was kept; the later one would give null.
  EXPECT_EQ(c->dict.at("ok").Get(), tmpl->FindChild("Ok"));
  // The id "bg" belongs to the object, while the field holds an Image, so the reference lands on
  // that object's Image component.
  EXPECT_EQ(c->image.Get(), tmpl->FindChild("Bg")->GetComponent<Engine::Image>());
  EXPECT_EQ(tmpl->GetComponent<Engine::CanvasGroup>()->Alpha(), 0.5f);
  auto* bg = tmpl->FindChild("Bg");
  EXPECT_EQ(bg->GetComponent<Engine::Image>()->GetColor(), (Engine::Color{1, 0, 0, 1}));
  EXPECT_FALSE(bg->GetComponent<Engine::Image>()->RaycastTarget());
  // Anchors from 0 to 1 with a zero sizeDelta stretch Bg over its parent's 400 x 300. The rect is
  // measured from the pivot in the middle, so it starts at -400 / 2 = -200 and -300 / 2 = -150.
  EXPECT_EQ(static_cast<Engine::RectTransform*>(bg->GetTransform())->GetRect(), (Engine::Rect{-200, -150, 400, 300}));
  EXPECT_EQ(tmpl->FindChild("Title")->Tag(), "Label");
  EXPECT_EQ(tmpl->FindChild("Title")->GetComponent<Engine::Text>()->GetText(), "Hello");
  EXPECT_FALSE(tmpl->FindChild("Ok")->ActiveSelf());
  EXPECT_EQ(tmpl->FindChild("Ok")->GetTransform()->LocalEulerAngles(), (Engine::Vector3{0, 0, 90}));

  // Instantiate: before on the original, after on the copy; saved fields only, references moved
  // into the copy, the rest at its defaults.
  c->scratch = "changed";
  // Drops the "after:View" left by Read, so that the next check sees the calls of Instantiate
  // alone.
  g_hooks.clear();
  auto* copy = GameObject::Instantiate(*tmpl);
  EXPECT_THAT(g_hooks, ElementsAre("before:View", "after:View"));
  auto* cc = copy->GetComponent<Collector>();
  EXPECT_EQ(cc->scratch, "unsaved");
  EXPECT_EQ(cc->count, 3);
  // The copy's dict is filled in its own hook, so this holds only if the references in data were
  // moved into the copy before that hook ran.
  EXPECT_EQ(cc->dict.at("ok").Get(), copy->FindChild("Ok"));
  EXPECT_EQ(cc->dict.at("title").Get(), copy->FindChild("Title"));
  EXPECT_EQ(cc->image.Get(), copy->FindChild("Bg")->GetComponent<Engine::Image>());
  EXPECT_EQ(copy->FindChild("Title")->GetComponent<Engine::Text>()->GetText(), "Hello");
  EXPECT_EQ(copy->GetComponent<Engine::CanvasGroup>()->Alpha(), 0.5f);
  // A reference outside the copied tree keeps pointing where it did.
  auto* outside = GameObject::Create("Outside");
  // Goes into the original's data only, not its dict; the copy finds "out" in its dict because the
  // hook rebuilds it from the copied list.
  c->data.push_back({"out", outside});
  auto* copy2 = GameObject::Instantiate(*tmpl);
  EXPECT_EQ(copy2->GetComponent<Collector>()->dict.at("out").Get(), outside);
}

TEST_F(TemplateTest, BadTemplatesFailClearlyAndBuildNothing) {
  std::string deep = R"({"template": 1, "root": )";
  // 70 nested objects plus the leaf make 71 levels, past the MaxDepth of 64. Each opening piece
  // needs its own "]}" below, so that depth is the only thing wrong with the text.
  for (int i = 0; i < 70; ++i) deep += R"({"name": "n", "children": [)";
  deep += R"({"name": "leaf"})";
  for (int i = 0; i < 70; ++i) deep += "]}";
  deep += "}";
  std::string kv(kView);
  struct Case {
    std::string json;
    std::string message;
  };
  // Each message is the expected beginning of the error, not its full text. That lets the too deep
  // document give just "Template: root" instead of spelling out a path of dozens of children. The
  // two bad counts differ in kind: "3" is a string, and 1e20 is a number that does not fit an int.
  const Case cases[] = {
      {kv.substr(0, kv.size() / 2), "Template: not valid JSON"},
      {"", "Template: not valid JSON"},
      {"[1]", "Template: document: expected an object"},
      {R"({"template": 2, "root": {"name": "a"}})", "Template: document: expected \"template\": 1"},
      {R"({"template": 1})", "Template: document: no \"root\" object"},
      {deep, "Template: root"},
      {R"({"template": 1, "root": {"name": "a", "components": [{"type": "Nope"}]}})",
       "Template: root.components[0]: unknown component \"Nope\""},
      {R"({"template": 1, "root": {"name": "a", "components": [{"type": "Image", "fields": {"colour": [1,1,1,1]}}]}})",
       "Template: root.components[0]: the component \"Image\" has no saved field \"colour\""},
      {R"({"template": 1, "root": {"name": "a", "children": [{"name": "b", "components": [
          {"type": "Collector", "fields": {"image": {"ref": "elsewhere"}}}]}]}})",
       "Template: root.children[0].components[0].fields.image: the reference \"elsewhere\" names nothing in the template"},
      {R"({"template": 1, "root": {"name": "a", "id": "x", "components": [
          {"type": "Collector", "fields": {"image": {"ref": "x"}}}]}})",
       "Template: root.components[0].fields.image: the reference \"x\" is no Image"},
      {R"({"template": 1, "root": {"name": "a", "id": "x", "children": [{"name": "b", "id": "x"}]}})",
       "Template: root.children[0]: the id \"x\" is used twice"},
      {R"({"template": 1, "root": {"name": "a", "components": [{"type": "Collector", "fields": {"count": "3"}}]}})",
       "Template: root.components[0].fields.count: expected an integer"},
      {R"({"template": 1, "root": {"name": "a", "components": [{"type": "Collector", "fields": {"count": 1e20}}]}})",
       "Template: root.components[0].fields.count: expected an integer"},
      {R"({"template": 1, "root": {"name": "a", "components": [{"type": "Collector", "fields": {"data": [{"key": 1}]}}]}})",
       "Template: root.components[0].fields.data[0].key: expected a string"},
      {R"({"template": 1, "root": {"name": "a", "sizeDelta": [1, 2]}})", "Template: root: \"sizeDelta\" needs \"rect\": true"},
      {R"({"template": 1, "root": {"name": "a", "position": [1, 2]}})", "Template: root.position: expected an array of 3 numbers"},
      {R"({"template": 1, "root": {"nam": "a"}})", "Template: root: unknown key \"nam\""},
      {R"({"template": 1, "root": {"name": "a", "components": [{"type": "Camera", "fields": {"orthographicSize": -1}}]}})",
       "Template: Camera: the orthographic size must be positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    g_hooks.clear();
    try {
      TemplateReader::Read(c.json);
      // Reached only if Read did not throw. The failure is recorded without leaving the loop, so
      // the remaining cases still run; an exception of another type is not caught here and fails
      // the test.
      ADD_FAILURE() << "read";
    } catch (const TemplateError& e) {
      // With a start position of 0, rfind can match only at the very beginning, which makes this a
      // prefix test.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    EXPECT_TRUE(g_hooks.empty());  // no half-read component heard it was loaded
    EXPECT_TRUE(GameObject::AllSceneObjects(true).empty());
  }
  // Depth just inside the limit reads.
  std::string ok = R"({"template": 1, "root": )";
  // Counting from 1 gives 63 wrapping objects, and the leaf is the 64th level, exactly MaxDepth.
  // The closing loop must run the same number of times.
  for (int i = 1; i < TemplateReader::MaxDepth; ++i) ok += R"({"name": "n", "children": [)";
  ok += R"({"name": "leaf"})";
  for (int i = 1; i < TemplateReader::MaxDepth; ++i) ok += "]}";
  ok += "}";
  EXPECT_NE(TemplateReader::Read(ok), nullptr);
}

TEST_F(TemplateTest, SceneReloadKeepsOnlyObjectsMarkedDontDestroyOnLoad) {
  auto* keep = GameObject::Create("Keep");
  auto* keep_child = GameObject::Create("Child", keep);
  auto* gone = GameObject::Create("Gone");
  auto* gone_child = GameObject::Create("Inner", gone);
  Engine::DontDestroyOnLoad(keep_child);  // marks its root
  EXPECT_TRUE(keep->IsDontDestroyOnLoad());
  EXPECT_FALSE(gone->IsDontDestroyOnLoad());
  // Handles, because the reload destroys the Gone tree and a raw pointer could not be asked
  // whether its object still exists. Both point at children, so the checks cover whole trees and
  // not just the roots.
  Engine::Handle<GameObject> hk = keep_child, hg = gone_child;
  auto loads = Engine::SceneManager::LoadCount();
  Engine::SceneManager::ReloadActiveScene();
  EXPECT_EQ(Engine::SceneManager::LoadCount(), loads + 1);
  EXPECT_TRUE(hk);
  EXPECT_FALSE(hg);
  EXPECT_THAT(Engine::SceneManager::GetRootGameObjects(), ElementsAre(keep));
  (void)gone;
}

// Its routines log to steps, so a test can tell how far they ran and in which frame.
class Animator : public Engine::Behaviour {
 public:
  std::vector<std::string> steps;
  float span = 0.25f;
  // Logs "<round>@<frame>" before each wait. The loop has no exit of its own, so it stops only
  // when the component is disabled or destroyed.
  Engine::Routine Run() {
    for (int i = 0;; ++i) {
      steps.push_back(std::to_string(i) + "@" + std::to_string(Engine::Time::FrameCount()));
      co_await Engine::WaitForSeconds{span};
    }
  }
  // Disabling does not cut the routine off in the middle of a step: the line after SetEnabled
  // still runs, and the next co_await is where it ends. The entry "never" would show that it was
  // resumed.
  Engine::Routine DisableSelfAfterOneFrame() {
    co_await Engine::NextFrame{};
    steps.push_back("disabling");
    SetEnabled(false);
    steps.push_back("still running until the next wait");
    co_await Engine::NextFrame{};
    steps.push_back("never");
  }
};

TEST_F(TemplateTest, ScaledTimeWaitsEndInTheFrameTheirSummedTimeReachesAndDisablingEndsThem) {
  auto* a = GameObject::Create("A")->AddComponent<Animator>();
  a->StartRoutine(a->Run());  // runs up to its first wait at once
  EXPECT_THAT(a->steps, ElementsAre("0@0"));
  Frames(2, 0.1f);  // 0.2 s summed
  EXPECT_EQ(a->steps.size(), 1u);
  // 0.1 + 0.1 + 0.05 reaches the span of 0.25 in the third frame, hence "1@3" below.
  Frame(0.05f);  // 0.25 s: this frame
  EXPECT_THAT(a->steps, ElementsAre("0@0", "1@3"));
  Engine::Time::SetTimeScale(0.5f);  // scaled: 0.25 s of scaled time takes 0.5 s now
  // Frames 4 and 5 add 2 x 0.2 x 0.5 = 0.2 s of scaled time, still short of 0.25. The 0.1 s frame
  // after them adds 0.05, which ends the wait in frame 6.
  Frames(2, 0.2f);
  EXPECT_EQ(a->steps.size(), 2u);
  Frame(0.1f);
  EXPECT_EQ(a->steps.back(), "2@6");
  Engine::Time::SetTimeScale(1);
  a->SetEnabled(false);  // ends the routine
  EXPECT_EQ(a->RunningRoutines(), 0u);
  Frames(5, 1.0f);
  a->SetEnabled(true);
  // Enabling again does not revive the ended routine: these seconds would cover many waits, yet
  // steps stays at three entries.
  Frames(5, 1.0f);
  EXPECT_EQ(a->steps.size(), 3u);
  // The comma operator finishes its left side first, so "Off" exists and is disabled by the time
  // Find looks it up. The outer parentheses keep the whole expression one macro argument.
  EXPECT_THROW((GameObject::Create("Off")->AddComponent<Animator>()->SetEnabled(false),
                GameObject::Find("Off")->GetComponent<Animator>()->StartRoutine(a->Run())),
               std::logic_error);

  // Disabled from inside itself: it runs on to its next wait and is gone from then on.
  a->steps.clear();
  a->StartRoutine(a->DisableSelfAfterOneFrame());
  // The first frame resumes the routine, which disables its component and stops at the second
  // wait; the other two frames would resume it if it were still held.
  Frames(3);
  EXPECT_THAT(a->steps, ElementsAre("disabling", "still running until the next wait"));
  // Destroyed while waiting: nothing leaks (ASan) and nothing runs.
  auto* b = GameObject::Create("B")->AddComponent<Animator>();
  b->StartRoutine(b->Run());
  // Run has already made its first entry and is waiting. Each frame below is longer than its 0.25
  // s span, so a routine that survived would be resumed.
  Engine::Destroy(b->GetGameObject());
  Frames(3, 1.0f);
}

}  // namespace
