/*
 * Checks the GUI extension inside a running engine scene: which events reach the logic, how views
 * and collectors look up entries, how a background is cropped, and what happens when handlers
 * destroy objects or drop the wrapper. LogicRecorder plays the logic by installing a wrapper whose
 * bindings turn calls into text lines. A typical test builds the Shop tree, runs a frame, raises
 * events and compares the lines. The frame must come first, because a component subscribes and
 * announces itself only in its start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/screen.h"
#include "engine/template_reader.h"
#include "engine/ui_widgets.h"
#include "shell/main/client.h"
#include "testing/engine_fixture.h"
#include "ui/gui_ext/gui_component.h"
#include "ui/gui_ext/gui_tint.h"
#include "ui/gui_ext/gui_view.h"
#include "ui/gui_ext/reference_collector.h"
#include "ui/gui_ext/ui_component_types.h"
#include "ui/gui_ext/ui_helper.h"

namespace Tarsk {
namespace {

using Engine::GameObject;

// The logic's side of the four GUI bindings: every call as one line.
struct LogicRecorder {
  std::vector<std::string> calls;
  // The client gets this same object, not a copy, so a test can clear Created or swap a binding
  // after installation and the next event already sees the change.
  std::shared_ptr<AssemblesWrapper> wrapper = std::make_shared<AssemblesWrapper>();
  LogicRecorder() {
    wrapper->FuncOnGuiCreateCom = [this](GameObject* view, GameObject* obj, const std::string& name) {
      calls.push_back("create " + view->Name() + " " + obj->Name() + " " + name);
    };
    wrapper->FuncOnGuiButtonClick = [this](const std::string& view, const std::string& button, GameObject* go) {
      calls.push_back("click " + view + " " + button + " " + (go ? go->Name() : "null"));
    };
    wrapper->FuncOnGuiSliderValueChange = [this](const std::string& view, const std::string& slider, float v) {
      calls.push_back("slider " + view + " " + slider + " " + std::to_string(v));
    };
    wrapper->FuncOnGuiMsg = [this](GameObject* go, const std::string& msg) {
      calls.push_back("msg " + go->Name() + " " + msg);
    };
    wrapper->Created = true;
    Client::SetAssemblesWrapper(wrapper);
  }
  // The bindings hold a pointer to this recorder, so they must be out of the client before calls
  // is destroyed; otherwise a later event would write into a dead vector.
  ~LogicRecorder() { Client::SetAssemblesWrapper(nullptr); }
};

class GuiExtTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    RegisterUiComponentTypes();
  }
  void TearDown() override {
    Client::SetAssemblesWrapper(nullptr);
    EngineFixture::TearDown();
  }
  // Shop (GuiView) / Panel / Buy (Button + GuiComponent)
  struct Tree {
    GameObject *view, *panel, *buy;
    GuiComponent* com;
  };
  // Returns before the components have started. Their start comes with the next Frame(), so
  // ScriptObjName can still be set after AddComponent, and a caller can still add a Slider.
  static Tree MakeTree(const std::string& script_name) {
    Tree t;
    t.view = GameObject::Create("Shop", nullptr, GameObject::TransformKind::Rect);
    t.view->AddComponent<GuiView>();
    t.panel = GameObject::Create("Panel", t.view, GameObject::TransformKind::Rect);
    t.buy = GameObject::Create("Buy", t.panel, GameObject::TransformKind::Rect);
    t.buy->AddComponent<Engine::Button>();
    t.com = t.buy->AddComponent<GuiComponent>();
    t.com->ScriptObjName = script_name;
    return t;
  }
};

TEST_F(GuiExtTest, EventsReachTheLogicOnlyWithWrapperBindingAndCreated) {
  enum class Setup { NoWrapper, NoBinding, NotCreated, All };
  struct Case {
    Setup setup;
    std::vector<std::string> want;
  };
  // Only the full setup yields lines. The two slider lines come from the two direct calls: 0.5 is
  // passed through, and of the vector (0.2, 0.7) only y is sent, giving 0.700000.
  const Case cases[] = {
      {Setup::NoWrapper, {}},
      {Setup::NoBinding, {}},
      {Setup::NotCreated, {}},
      {Setup::All,
       {"create Shop Buy BuyCom", "click Shop Buy Buy", "slider Shop Buy 0.500000", "slider Shop Buy 0.700000",
        "msg Shop open"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.setup));
    Engine::LogCapture log;
    LogicRecorder logic;
    // Each blocked case takes away one condition of the gate after the recorder has set up all of
    // them, so a gate that missed that condition would be caught here.
    if (c.setup == Setup::NoWrapper) Client::SetAssemblesWrapper(nullptr);
    if (c.setup == Setup::NoBinding) {
      logic.wrapper->FuncOnGuiCreateCom = nullptr;
      logic.wrapper->FuncOnGuiButtonClick = nullptr;
      logic.wrapper->FuncOnGuiSliderValueChange = nullptr;
      logic.wrapper->FuncOnGuiMsg = nullptr;
    }
    if (c.setup == Setup::NotCreated) logic.wrapper->Created = false;
    Tree t = MakeTree("BuyCom");
    Frame();
    t.buy->GetComponent<Engine::Button>()->Click();  // subscribed at start
    t.com->OnSliderValueChanged(0.5f);
    t.com->OnSliderValueYChanged({0.2f, 0.7f});
    t.view->GetComponent<GuiView>()->OnMessage("open");
    EXPECT_EQ(logic.calls, c.want);
    EXPECT_TRUE(log.Texts().empty());
    Engine::DestroyImmediate(t.view);
  }
}

TEST_F(GuiExtTest, CreationIsAnnouncedOnceAtStartAndClicksKeepTheViewFoundThen) {
  Engine::LogCapture log;
  LogicRecorder logic;
  logic.wrapper->Created = false;
  Tree early = MakeTree("Early");  // starts before the logic is created: never announced
  Frame();
  logic.wrapper->Created = true;
  Tree t = MakeTree("");  // no script name: no announcement, clicks still go
  auto* other = GameObject::Create("Bag", nullptr, GameObject::TransformKind::Rect);
  other->AddComponent<GuiView>();
  auto* lone = GameObject::Create("Lone", nullptr, GameObject::TransformKind::Rect);
  auto* lone_com = lone->AddComponent<GuiComponent>();
  lone_com->ScriptObjName = "LoneCom";
  auto* named = GameObject::Create("Sell", t.panel, GameObject::TransformKind::Rect);
  named->AddComponent<GuiComponent>()->ScriptObjName = "SellCom";
  Frames(3);
  early.com->OnButtonClick();
  t.com->OnButtonClick();
  // Moved under another view after start: the click still names the view found at start.
  t.buy->SetParent(other);
  t.com->OnButtonClick();
  // No view at start: a click is dropped with a warning; a slider change looks again.
  lone_com->OnButtonClick();
  lone_com->OnSliderValueChanged(0.25f);
  lone->SetParent(other);
  lone_com->OnSliderValueChanged(0.75f);
  lone_com->OnButtonClick();  // clicks never look themselves, but use what the slider found
  // The three equal click lines have different sources: the early tree, then this tree's button
  // before and after its move to Bag. Lone has no create line because it had no view at start, and
  // it sends nothing until the slider change to 0.75 finds Bag.
  EXPECT_EQ(logic.calls, (std::vector<std::string>{"create Shop Sell SellCom", "click Shop Buy Buy",
                                                   "click Shop Buy Buy", "click Shop Buy Buy",
                                                   "slider Bag Lone 0.750000", "click Bag Lone Lone"}));
  EXPECT_EQ(log.Texts(Engine::LogType::Warning),
            (std::vector<std::string>{"GuiComponent: click on \"Lone\" dropped: no GuiView on it or above",
                                      "GuiComponent: slider change on \"Lone\" dropped: no GuiView on it or above"}));
  // The view's object destroyed: nothing left to name.
  log.Clear();
  // Buy now hangs under Bag, so it survives the loss of Shop and even has a GuiView above it. The
  // click is dropped all the same, since a click uses only the stored handle, which is now empty;
  // the count of lines stays at 6.
  Engine::DestroyImmediate(t.view);
  t.com->OnButtonClick();
  EXPECT_EQ(log.Texts(Engine::LogType::Warning).size(), 1u);
  EXPECT_EQ(logic.calls.size(), 6u);
}

TEST_F(GuiExtTest, GetObjAnswersForTheFirstMatchingKey) {
  auto* root = GameObject::Create("Root", nullptr, GameObject::TransformKind::Rect);
  auto* view = root->AddComponent<GuiView>();
  auto* title = GameObject::Create("Title", root, GameObject::TransformKind::Rect);
  title->AddComponent<Engine::RichText>();
  auto* label = GameObject::Create("Label", root, GameObject::TransformKind::Rect);
  label->AddComponent<Engine::Text>();
  label->AddComponent<Engine::Image>();
  auto* ok = GameObject::Create("Ok", root, GameObject::TransformKind::Rect);
  ok->AddComponent<Engine::Button>();
  auto* gone = GameObject::Create("Gone", root);
  // Built so that a wrong search shows: the second title entry has the Text that the first lacks,
  // and label carries both a Text and an Image, so one key must answer for several types.
  view->Objs = {{"title", title}, {"label", label}, {"title", label}, {"ok", ok}, {"gone", gone}};
  Engine::DestroyImmediate(gone);
  EXPECT_EQ(view->GetObjAsGuiRichText("title"), title->GetComponent<Engine::RichText>());
  EXPECT_EQ(view->GetObjAsText("title"), nullptr);  // the first "title" has no Text; the second is never reached
  EXPECT_EQ(view->GetObjAsText("label"), label->GetComponent<Engine::Text>());
  EXPECT_EQ(view->GetObjAsImage("label"), label->GetComponent<Engine::Image>());
  EXPECT_EQ(view->GetObjAsButton("ok"), ok->GetComponent<Engine::Button>());
  EXPECT_EQ(view->GetObjAsTransform("ok"), ok->GetTransform());
  EXPECT_EQ(view->GetObj<GameObject>("label"), label);
  EXPECT_EQ(view->GetObjAsButton("Ok"), nullptr);  // keys compare exactly
  EXPECT_EQ(view->GetObjAsTransform("gone"), nullptr);
  EXPECT_EQ(view->GetObjAsTransform("none"), nullptr);
}

TEST_F(GuiExtTest, MakeBgFitScreenCropsToCoverTheScreen) {
  struct Case {
    int w, h;
    Engine::Vector2 tex;
    Engine::Rect uv;  // worked out by hand from the rule
  };
  // First case: scaled to the screen's height, the texture is 1920 * 2048 / 1024 = 3840 wide, so
  // the visible share is 1080 / 3840 = 0.28125 and the left edge (1 - 0.28125) / 2 = 0.359375. The
  // third case pins down the cut to a whole number: with 3236.76 the height would be about 0.59319
  // instead of 0.59333, far outside the tolerance of 1e-6.
  const Case cases[] = {
      {1080, 1920, {2048, 1024}, {0.359375f, 0, 0.28125f, 1}},       // SW = 3840
      {1080, 1920, {1000, 3000}, {0, 0.2037037f, 1, 0.5925926f}},   // SH = 3240
      {1080, 1920, {1001, 3000}, {0, 0.2033375f, 1, 0.5933251f}},   // SH = 3236.76 -> 3236
      {1920, 1080, {1920, 1080}, {0, 0, 1, 1}},                      // same shape: no crop
      {800, 600, {1000, 500}, {0.1666667f, 0, 0.6666667f, 1}},       // SW = 1200
  };
  auto* rt_go = GameObject::Create("Bg", nullptr, GameObject::TransformKind::Rect);
  auto* img = rt_go->AddComponent<Engine::RawImage>();
  auto* rt = dynamic_cast<Engine::RectTransform*>(rt_go->GetTransform());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tex.x);
    Engine::Screen::SetSize(c.w, c.h);
    const auto forced = Engine::RectTransform::ForcedRectUpdates();
    UiHelper::MakeBgFitScreen(true, rt, c.tex, img);
    const Engine::Rect got = img->UvRect();
    EXPECT_NEAR(got.x, c.uv.x, 1e-6);
    EXPECT_NEAR(got.y, c.uv.y, 1e-6);
    EXPECT_NEAR(got.width, c.uv.width, 1e-6);
    EXPECT_NEAR(got.height, c.uv.height, 1e-6);
    EXPECT_EQ(Engine::RectTransform::ForcedRectUpdates(), forced + 1);
  }
  Engine::LogCapture log;
  const Engine::Rect before = img->UvRect();
  for (Engine::Vector2 bad : {Engine::Vector2{0, 10}, Engine::Vector2{10, -1}, Engine::Vector2{NAN, 1}})
    UiHelper::MakeBgFitScreen(false, rt, bad, img);
  EXPECT_EQ(img->UvRect(), before);
  EXPECT_EQ(log.Count(Engine::LogType::Warning), 3u);
  UiHelper::MakeBgFitScreen(false, nullptr, {1, 1}, nullptr);  // nothing to touch
}

// Four entries but three keys: hero names A first and B second, so the first must win. The img
// entry refers to the id of an Image component rather than of an object, which the field accepts
// as well.
const char* kCollector = R"({"template": 1, "root": {"name": "Root", "id": "root", "components": [
  {"type": "GuiTint"},
  {"type": "ReferenceCollector", "fields": {"data": [
    {"key": "hero", "gameObject": {"ref": "a"}},
    {"key": "bag", "gameObject": {"ref": "b"}},
    {"key": "hero", "gameObject": {"ref": "b"}},
    {"key": "img", "gameObject": {"ref": "img"}}]}}],
  "children": [{"name": "A", "id": "a"}, {"name": "B", "id": "b", "rect": true,
    "components": [{"type": "Image", "id": "img"}]}]}})";

TEST_F(GuiExtTest, ReferenceCollectorKeepsTheFirstEntryOfAKeyAfterEveryLoad) {
  auto tmpl = Engine::TemplateReader::Read(kCollector);
  auto* rc = tmpl->GetComponent<ReferenceCollector>();
  ASSERT_NE(rc, nullptr);
  EXPECT_NE(tmpl->GetComponent<GuiTint>(), nullptr);
  EXPECT_EQ(rc->GetObject("hero"), tmpl->FindChild("A"));
  EXPECT_EQ(rc->dict.size(), 3u);
  auto* copy = GameObject::Instantiate(*tmpl);
  auto* crc = copy->GetComponent<ReferenceCollector>();
  EXPECT_EQ(crc->GetObject("hero"), copy->FindChild("A"));
  EXPECT_EQ(crc->Get<GameObject>("bag"), copy->FindChild("B"));
  EXPECT_EQ(crc->Get<Engine::Image>("img"), copy->FindChild("B")->GetComponent<Engine::Image>());
  EXPECT_EQ(crc->Get<Engine::Image>("bag"), nullptr);  // a GameObject, not an Image
  EXPECT_EQ(crc->GetObject("none"), nullptr);
  // Run-time changes to data wait for the next load.
  crc->data.insert(crc->data.begin(), {"bag", copy->FindChild("A")});
  EXPECT_EQ(crc->GetObject("bag"), copy->FindChild("B"));
  // Called by hand in place of a load. The entry put in front is now the first bag, so the rebuilt
  // lookup answers A where it answered B before.
  crc->OnAfterDeserialize();
  EXPECT_EQ(crc->GetObject("bag"), copy->FindChild("A"));
  // A is now the object behind bag. Once it is gone the answer is null; the later bag entry for B
  // does not step in, because the choice was made when the lookup was built.
  Engine::DestroyImmediate(copy->FindChild("A"));
  EXPECT_EQ(crc->GetObject("bag"), nullptr);

  // Keys sort by unsigned byte value: the empty key first, B (0x42) before a (0x61), a before its
  // extension ab, and the key starting with byte 0xc3 last. Compared as signed chars, that byte
  // would be negative and sort ahead of the letters.
  std::vector<ReferenceCollectorData> sorted = {{"b", {}}, {"B", {}}, {"a", {}}, {"ab", {}}, {"", {}}, {"\xc3\xa9", {}}};
  std::sort(sorted.begin(), sorted.end(), ReferenceCollectorDataComparer());
  std::vector<std::string> keys;
  for (auto& d : sorted) keys.push_back(d.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xc3\xa9"}));
  EXPECT_EQ(ReferenceCollectorDataComparer().Compare({"a", {}}, {"a", {}}), 0);
}

TEST_F(GuiExtTest, TemplatesCarryGuiViewsAndComponents) {
  LogicRecorder logic;
  auto tmpl = Engine::TemplateReader::Read(R"({"template": 1, "root": {"name": "Shop", "rect": true, "components": [
    {"type": "GuiView", "fields": {"Objs": [{"Key": "buy", "Obj": {"ref": "buy"}}]}}],
    "children": [{"name": "Buy", "id": "buy", "rect": true, "components": [{"type": "Button"},
      {"type": "GuiComponent", "fields": {"ScriptObjName": "BuyCom"}}]}]}})");
  auto* shop = GameObject::Instantiate(*tmpl);
  Frame();
  auto* view = shop->GetComponent<GuiView>();
  ASSERT_EQ(view->GetObj<GameObject>("buy"), shop->FindChild("Buy"));
  view->GetObjAsButton("buy")->Click();
  EXPECT_EQ(logic.calls, (std::vector<std::string>{"create Shop Buy BuyCom", "click Shop Buy Buy"}));
}

TEST_F(GuiExtTest, TheLogicMayDestroyTheElementFromInsideItsEvent) {
  LogicRecorder logic;
  Tree t = MakeTree("");
  Frame();
  // The element is destroyed while its own button is still delivering the click, so neither the
  // button nor the component may touch itself after the binding returns.
  logic.wrapper->FuncOnGuiButtonClick = [&](const std::string&, const std::string&, GameObject* go) {
    Engine::DestroyImmediate(go);
  };
  // Here the recorder still owns the wrapper, so the running binding outlives its removal from the
  // client; the case where the client is the only owner has its own test below.
  logic.wrapper->FuncOnGuiMsg = [&](GameObject* go, const std::string&) {
    Engine::DestroyImmediate(go);
    Client::SetAssemblesWrapper(nullptr);  // the logic going away inside its own handler
  };
  Engine::Handle<GameObject> buy(t.buy), view(t.view);
  t.buy->GetComponent<Engine::Button>()->Click();
  EXPECT_EQ(buy, nullptr);
  view->GetComponent<GuiView>()->OnMessage("close");
  EXPECT_EQ(view, nullptr);
}

// The logic destroys the whole view from inside a slider change and from inside the creation
// announced at start, and keeps reading the names it was given.
TEST_F(GuiExtTest, TheLogicMayDestroyTheViewFromASliderOrItsCreation) {
  LogicRecorder logic;
  std::vector<std::string> seen;
  // A slider event passes only names, so the handler has to find the view by name. Both texts are
  // read after the objects they were taken from are gone, which works only because the event sends
  // copies.
  logic.wrapper->FuncOnGuiSliderValueChange = [&](const std::string& view, const std::string& slider, float) {
    Engine::DestroyImmediate(GameObject::Find("Shop"));
    seen.push_back(view + "/" + slider);
  };
  logic.wrapper->FuncOnGuiCreateCom = [&](GameObject* view, GameObject*, const std::string& name) {
    Engine::DestroyImmediate(view);
    seen.push_back(name);
  };
  Tree t = MakeTree("");
  t.buy->AddComponent<Engine::Slider>();
  Frame();
  t.buy->GetComponent<Engine::Slider>()->SetValue(0.5f);
  EXPECT_EQ(GameObject::Find("Shop"), nullptr);
  // Now the start itself announces the element, and the handler destroys the tree while that start
  // is still running. The further frame shows that nothing is announced again afterwards.
  MakeTree("BuyScript");
  Frame();
  EXPECT_EQ(GameObject::Find("Shop"), nullptr);
  Frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"Shop/Buy", "BuyScript"}));
}

// A click sent from inside another click's handler gets its own names: the outer handler still
// reads its own afterwards (and a later element with a longer name fits as well).
TEST_F(GuiExtTest, ANestedEventLeavesTheOuterEventsNamesAlone) {
  LogicRecorder logic;
  Tree t = MakeTree("");
  auto* sell = GameObject::Create("SellEverything", t.panel, GameObject::TransformKind::Rect);
  sell->AddComponent<Engine::Button>();
  sell->AddComponent<GuiComponent>();
  Frame();
  logic.wrapper->FuncOnGuiButtonClick = [&](const std::string& view, const std::string& button, GameObject*) {
    logic.calls.push_back("click " + view + " " + button);
    // Only Buy clicks on, so the nesting stops at depth two. The line after it reads view and
    // button again, which would show SellEverything if both events shared one pair of buffers.
    if (button == "Buy") sell->GetComponent<Engine::Button>()->Click();
    logic.calls.push_back("after " + view + " " + button);
  };
  t.buy->GetComponent<Engine::Button>()->Click();
  sell->GetComponent<Engine::Button>()->Click();
  EXPECT_EQ(logic.calls, (std::vector<std::string>{"click Shop Buy", "click Shop SellEverything",
                                                   "after Shop SellEverything", "after Shop Buy",
                                                   "click Shop SellEverything", "after Shop SellEverything"}));
}

// The wrapper held only by the client, dropped or replaced by the logic inside its own handler
// (also from a nested event): it lives, with what its bindings hold, until the outermost event
// returns, and the next event reaches the new wrapper.
TEST_F(GuiExtTest, AWrapperDroppedInsideItsHandlerLivesUntilTheEventReturns) {
  Tree t = MakeTree("");
  Frame();
  std::vector<std::string> calls;
  // Reports when a wrapper's bindings are destroyed. Once make has returned, the binding's capture
  // holds the last reference to the probe, so its release marks the end of the wrapper.
  struct Probe {
    Probe(std::vector<std::string>& calls, std::string name) : calls(calls), name(std::move(name)) {}
    ~Probe() { calls.push_back(name + " released"); }
    std::vector<std::string>& calls;
    std::string name;
  };
  auto make = [&](const std::string& name, std::function<void()> then) {
    auto w = std::make_shared<AssemblesWrapper>();
    w->Created = true;
    auto probe = std::make_shared<Probe>(calls, name);
    w->FuncOnGuiButtonClick = [probe, then](const std::string&, const std::string&, GameObject*) {
      probe->calls.push_back(probe->name + " click");
      if (then) then();
      // Reads the capture after then may have dropped the wrapper that owns this very function, so
      // it depends on the wrapper being kept until the event is over.
      probe->calls.push_back(probe->name + " still here");
    };
    return w;
  };
  Engine::Button* button = t.buy->GetComponent<Engine::Button>();
  Client::SetAssemblesWrapper(make("first", [&] {
    Client::SetAssemblesWrapper(make("second", [&] { Client::SetAssemblesWrapper(nullptr); }));
    button->Click();  // reaches the second, which drops itself
    Client::SetAssemblesWrapper(nullptr);
  }));
  button->Click();
  // The second wrapper's own event ends inside the first's handler, yet its release comes last:
  // both wrappers wait for the outermost click to return and then go in the order in which they
  // were dropped.
  EXPECT_EQ(calls, (std::vector<std::string>{"first click", "second click", "second still here", "first still here",
                                             "first released", "second released"}));
  calls.clear();
  button->Click();  // no wrapper now
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace Tarsk
