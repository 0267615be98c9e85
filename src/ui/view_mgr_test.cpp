/*
 * Runs the view registry through creation, routing, teardown and late loads on a small scene built
 * per test, after two tests of its helpers (the name map and the view-word removal) that need no
 * scene. Test views write their hook calls to one shared log, so order across views, callbacks and
 * the manager can be compared as a list of texts. Template loads wait at a gate, which lets a test
 * destroy views, layers or the manager between the request and its result. The registry is
 * process-wide, so the fixture resets it before and after a test, and a test must create the
 * layers before a view can open.
 */
#include "ui/view_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/screen.h"
#include "engine/ui_widgets.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/asset_package_wrapper.h"
#include "testing/assets_package_builder.h"
#include "testing/engine_fixture.h"
#include "testing/ui_tree_dump.h"
#include "ui/sound/sound_mgr.h"
#include "shell/main/client.h"
#include "ui/gui_ext/gui_component.h"

namespace Tarsk {
namespace {

using Log = std::vector<std::string>;
// Global because hooks of several views and the manager's callbacks must land in one sequence.
// SetUp empties it; tests clear it again after opening views when the OnCreate lines would be in
// the way.
Log g_log;  // hooks of the test views, in call order

// Carries no data; the type alone ties the listener to the broadcast.
class TestEvent : public Event {};

// Base of the test views. Hooks whose order across views matters write to g_log; the rest write to
// the instance's own clicks, which shows which of two views with the same name was reached.
class MainView : public View {
 public:
  int destroyed = 0;
  int events = 0;
  Log clicks;
  void HandleEvent(Event&) override { ++events; }
  // The payload must be a std::string when there is one: any_cast throws std::bad_any_cast for
  // another type, a string literal's const char* included. Go is read here, so the root must be
  // set and renamed before this hook runs.
  void OnCreate(const std::any& obj, const ViewCreateParams& params) override {
    g_log.push_back("OnCreate " + Go->Name() + (obj.has_value() ? " obj=" + std::any_cast<std::string>(obj) : "") +
                    (params.count("k") ? " k=" + params.at("k") : ""));
  }
  // A missing root is logged as "?" instead of being dereferenced. The expected logs hold the
  // view's name, so they also prove that the root is still attached while this hook runs.
  void OnDestory() override {
    ++destroyed;
    g_log.push_back("OnDestory " + std::string(Go ? Go->Name() : "?"));
  }
  void OnGuiCreateCom(Engine::GameObject*, Engine::GameObject* obj, const std::string& name) override {
    clicks.push_back("com " + obj->Name() + " " + name);
  }
  void OnGuiButtonClick(const std::string& button_name, Engine::GameObject*) override {
    g_log.push_back("hook " + button_name);
  }
  // std::to_string prints six decimals, so 0.5 is logged as 0.500000.
  void OnGuiSliderValueChange(const std::string& slider_name, float value) override {
    clicks.push_back("slider " + slider_name + " " + std::to_string(value));
  }
  void OnGuiMsg(Engine::GameObject* go, const std::string& msg) override { clicks.push_back("msg " + go->Name() + " " + msg); }
};
class ShopView : public MainView {};      // sounds, canvas group
// The word View occurs twice in the name, so the component name "Item" comes out only if both are
// dropped.
class ItemViewView : public MainView {};  // multi-instance, unknown layer
class BagView : public MainView {};       // layer "Popup1"
// Tears itself down from inside its click hook, then still touches its own members.
class CloserView : public MainView {
 public:
  // Instance count read inside the hook to tell whether the destructor has run. It reads 1 for a
  // living view only while a single CloserView exists, so tests open one at a time.
  static inline int alive = 0;
  CloserView() { ++alive; }
  ~CloserView() override { --alive; }
  void OnGuiButtonClick(const std::string& button_name, Engine::GameObject*) override {
    // The button name picks how the manager loses its reference: the view's own close, the
    // teardown of all views, or the full reset, which drops views without calling them.
    if (button_name == "Close") Close();
    if (button_name == "All") ViewMgr::DestroyAllView();
    if (button_name == "Reset") ViewMgr::ResetState();
    // Runs after the teardown and uses both the counter and the name passed in, so the view and
    // the caller's string must outlive the destruction started above.
    g_log.push_back("after " + button_name + (alive == 1 ? " alive" : " gone"));
  }
};

// Leaves everything but the layer to the ViewFactory defaults: a single instance and no open or
// close sound.
struct MainFactory : ViewFactory<MainView> {
  std::string GetLayerName() override { return "Main"; }
};
struct ShopFactory : ViewFactory<ShopView> {
  // The flag is a negative: false turns the sounds on.
  bool DisableOpenAndCloseAudio() override { return false; }
  std::string GetLayerName() override { return "Top"; }
};
struct ItemFactory : ViewFactory<ItemViewView> {
  bool IsMultiInstance() override { return true; }
  // The scene has no such layer, which sends the view to the canvas root.
  std::string GetLayerName() override { return "NoSuchLayer"; }
};
struct BagFactory : ViewFactory<BagView> {
  std::string GetLayerName() override { return "Popup1"; }
};
struct CloserFactory : ViewFactory<CloserView> {
  std::string GetLayerName() override { return "Main"; }
};

// Records every sound request; no clip ever loads, so nothing plays.
class RecordingClips : public ISoundClipSource {
 public:
  Log requests;
  // Recording happens at the lookup, so a request counts although the load after it hands back
  // null.
  std::optional<Platform::AssetInfo> GetAssetInfo(std::string_view location) override {
    requests.emplace_back(location);
    return Platform::AssetInfo{std::string(location), "f", Platform::AssetKind::AudioClip, ""};
  }
  Platform::Task<std::shared_ptr<Engine::AudioClip>> LoadClipAsync(std::string) override {
    return Platform::Task<std::shared_ptr<Engine::AudioClip>>::FromResult(nullptr);
  }
};

// Templates by location; each load waits until the test finishes it.
class GatedTemplates : public Platform::ITemplateSource {
 public:
  // Template text by full location. A location without an entry finishes as a failed load.
  std::map<std::string, std::string> texts;
  // Loads not yet finished, oldest first. The completion source is kept so that Finish can settle
  // the task handed out earlier.
  std::vector<std::pair<std::string, Platform::TaskCompletionSource<std::shared_ptr<Engine::GameObject>>>> pending;
  // Grows with each request and is not shortened by Finish, so it also shows loads that are long
  // done.
  Log asked;
  Platform::Task<std::shared_ptr<Engine::GameObject>> LoadTemplateAsync(std::string location) override {
    asked.push_back(location);
    pending.emplace_back(location, Platform::TaskCompletionSource<std::shared_ptr<Engine::GameObject>>());
    // Handed out unfinished: the creation awaiting it stays suspended, with its open request
    // listed, until Finish sets the result.
    return pending.back().second.GetTask();
  }
  // Finishes the oldest pending load (with its template, or with nothing) and drains the queue.
  void Finish(bool ok = true) {
    // A fatal assertion in a helper returns from the helper alone. It keeps front() off an empty
    // vector, but the calling test runs on.
    ASSERT_FALSE(pending.empty());
    // Copied out and erased before the result is set, so whatever the result sets off may add
    // loads to pending without disturbing an entry in use.
    auto [location, tcs] = pending.front();
    pending.erase(pending.begin());
    // The count check comes before operator[], which would insert an empty text for an unknown
    // location. Null is how a source reports that nothing loaded.
    tcs.SetResult(ok && texts.count(location) ? Platform::ReadTemplateLogged(location, texts[location]) : nullptr);
    // Without the drain, code awaiting the task could still be queued when the test looks at the
    // outcome.
    Platform::MainThreadQueue::Drain();
  }
};

// A view template: a rect root with a GuiView, and a canvas group when asked.
std::string Tpl(const std::string& name, bool canvas_group) {
  // The root is called "Main-tpl" for "Main", so a view object found under the plain name proves
  // that the manager renamed it.
  return R"({"template": 1, "root": {"name": ")" + name + R"(-tpl", "rect": true, "components": [{"type": "GuiView"})" +
         (canvas_group ? R"(, {"type": "CanvasGroup"})" : "") + "]}}";
}

// Builds the scene, the bus and the manager with four factories, but leaves the layers out: a test
// calls CreateLayers itself, so it can also look at the time before a canvas exists or pass its
// own lists.
class ViewMgrTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_log.clear();
    // Comes before the template source is set, because a reset puts the registry back to its
    // initial state, source included.
    ViewMgr::ResetState();
    SoundMgr::ResetState();
    clips_ = std::make_shared<RecordingClips>();
    SoundMgr::SetClipSource(clips_);
    templates_ = std::make_shared<GatedTemplates>();
    // Shop alone gets a canvas group and with it the opening and closing tweens; the other
    // templates show and close at once.
    for (const char* n : {"Main", "Shop", "Item", "Bag"})
      templates_->texts[std::string("Assets/Arts/Ui/") + n] = Tpl(n, std::string(n) == "Shop");
    ViewMgr::SetTemplateSource(templates_);
    auto* canvas = Engine::GameObject::Create("Canvas", nullptr, kRect);
    canvas->AddComponent<Engine::Canvas>();
    panel_ = Engine::GameObject::Create("TranPanel", canvas, kRect);
    for (const char* layer : {"Background", "Main", "Popup1", "Hidden", "Top"})
      Engine::GameObject::Create(layer, panel_, kRect);
    // Inactive before Create runs, so it must not become a layer: five children give four layers.
    panel_->FindChild("Hidden")->SetActive(false);
    bus_ = std::make_shared<EventContext>();
    // Has to exist before a template is read, since its constructor registers the component types
    // that the template texts name, such as GuiView.
    mgr_ = std::make_unique<ViewMgr>(bus_);
    ViewMgr::RegViewFactory(std::make_shared<MainFactory>());
    ViewMgr::RegViewFactory(std::make_shared<ShopFactory>());
    ViewMgr::RegViewFactory(std::make_shared<ItemFactory>());
    ViewMgr::RegViewFactory(std::make_shared<BagFactory>());
  }
  void TearDown() override {
    // The registry lets go of its views before the engine underneath them is torn down.
    ViewMgr::ResetState();
    SoundMgr::ResetState();
    EngineFixture::TearDown();
  }
  // A null exclusion list makes each active child of the panel a layer. Names in safe must be
  // among those layers, or Create throws.
  void CreateLayers(const std::vector<std::string>& safe = {}) { mgr_->Create(nullptr, safe); }
  // Creates a view whose template loads at once.
  template <class T>
  std::shared_ptr<T> Open(std::any obj = {}, ViewCreateParams params = {}) {
    // A refused creation completes without a load, hence the check before Finish. Finish settles
    // the oldest load, so call this only while no other load is waiting, or that one completes
    // instead.
    auto task = ViewMgr::CreateView<T>(std::move(obj), std::move(params));
    if (!templates_->pending.empty()) templates_->Finish();
    EXPECT_TRUE(task.IsCompleted()) << Testing::DumpUiTree();
    // An unfinished task gives null, so the caller's null check reports it rather than Result
    // being read too early.
    return task.IsCompleted() ? task.Result() : nullptr;
  }
  // Takes the component name ("Main", not "MainView"). A name that was not requested and one whose
  // list has run empty both give 0.
  int Requests(const std::string& name) {
    const auto* list = ViewMgr::MapViewData().Find(name);
    return list ? static_cast<int>(list->size()) : 0;
  }
  static constexpr auto kRect = Engine::GameObject::TransformKind::Rect;
  std::shared_ptr<RecordingClips> clips_;
  std::shared_ptr<GatedTemplates> templates_;
  std::shared_ptr<EventContext> bus_;
  std::unique_ptr<ViewMgr> mgr_;
  // Points into the scene, which owns the object.
  Engine::GameObject* panel_ = nullptr;
};

const std::string kOpen = "Assets/Arts/Sound/SfxUiOpen.wav";
const std::string kClose = "Assets/Arts/Sound/SfxUiClose.wav";

// Names that differ only in one byte at each place the comparison and the hash read words
// (first, middle and last byte; lengths around 4, 8 and 16), checked against std::map while the
// map grows from compared names to hashed ones.
TEST(NamedMapTest, FindsEveryNameAndNothingElseAtEverySize) {
  // The empty name takes the one path through the hash that reads no bytes.
  std::vector<std::string> names = {""};
  // The lengths sit on the edges of the word reads: up to 3 go byte by byte, 4 to 7 as two
  // overlapping 4-byte words, 8 and more as 8-byte words with the last one overlapping.
  for (std::size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 33}) {
    const std::string base(n, 'a');
    names.push_back(base);
    for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
      std::string other = base;
      other[at] = 'b';
      names.push_back(other);
    }
  }
  // std::unique drops equal neighbours only, which is enough here: length 1 yields "b" three times
  // in a row, length 2 yields "ab" twice. Of 53 names 50 remain.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  NamedMap<int> map;
  std::map<std::string, int> oracle;
  std::vector<std::string> order;  // every other name first: neighbours are absent for long
  for (std::size_t start : {0, 1})
    for (std::size_t i = start; i < names.size(); i += 2) order.push_back(names[i]);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& name = order[i];
    // Up to 16 entries are compared one by one; the 17th switches lookups to the hash. The index
    // starts at 32 slots, grows to 64 at the 17th entry (17 * 2 > 32) and to 128 at the 33rd, so
    // 50 names cross both steps.
    map[name] = static_cast<int>(i);
    oracle[name] = static_cast<int>(i);
    for (const std::string& probe : names) {
      SCOPED_TRACE("size " + std::to_string(oracle.size()) + " probe \"" + probe + "\"");
      const int* found = map.Find(probe);
      const auto want = oracle.find(probe);
      ASSERT_EQ(found != nullptr, want != oracle.end());
      if (found) {
        EXPECT_EQ(*found, want->second);
      }
    }
  }
  EXPECT_EQ(map.Size(), oracle.size());
  // With 50 entries this miss takes the hashed path, which ends at an empty slot; keeping the
  // index at most half full guarantees that there is one.
  EXPECT_EQ(map.Find(std::string(16, 'c')), nullptr);
  map.Clear();
  EXPECT_EQ(map.Find("a"), nullptr);
  // Clear empties the slots as well, so this insert has to build the index anew: 2 > 0 makes it 32
  // slots before the entry is placed.
  map["a"] = 7;
  EXPECT_EQ(*map.Find("a"), 7);
}

TEST(ViewFactoryTest, ComponentNameDropsEveryViewInOnePass) {
  // Removal is one pass and case-sensitive: taking the inner View out of "VViewiew" leaves a new
  // "View" that stays, and "Preview" keeps its lower-case "view".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ShopView", "Shop"}, {"MainView", "Main"},   {"ViewViewView", ""}, {"VViewiew", "View"},
      {"Preview", "Preview"}, {"ViewShopView", "Shop"}, {"Shop", "Shop"}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(RemoveViewWord(in), out) << in;
  ItemFactory f;
  // The two names have different uses: the class name finds the factory, while the component name
  // keys the view maps and names the template and the root object.
  EXPECT_EQ(f.GetName(), "ItemViewView");
  EXPECT_EQ(f.GetComponentName(), "Item");
  EXPECT_TRUE(f.DisableOpenAndCloseAudio());
}

TEST_F(ViewMgrTest, AViewFromTheAssetPackageIsNamedListedAndPlacedOnItsLayer) {
  const auto root = temp_dir_ / "buildin";
  Testing::PackageBuilder("DefaultPackage", "1")
      .Add("ui/main.tpl", Tpl("Main", false), "Assets/Arts/Ui/Main", Platform::AssetKind::Template)
      .WriteTo(root);
  AssetPackageWrapper::AssetsPackage() = std::make_shared<Platform::AssetPackage>("DefaultPackage", root);
  AssetPackageWrapper::AssetsPackage()->InitializeOffline();
  ViewMgr::SetTemplateSource(nullptr);  // the host's package
  CreateLayers();
  ViewMgr::OnViewCreate() = [](View& v) { g_log.push_back("OnViewCreate " + v.Go->Name()); };
  auto task = ViewMgr::CreateView<MainView>(std::string("o"), ViewCreateParams{{"k", "v"}});
  EXPECT_EQ(Requests("Main"), 1);  // requested before the load
  Frame();
  ASSERT_TRUE(task.IsCompletedSuccessfully()) << Testing::DumpUiTree();
  auto view = task.Result();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Go->Parent(), panel_->FindChild("Main")) << Testing::DumpUiTree();
  EXPECT_EQ(view->Go->Name(), "Main");
  EXPECT_EQ(view->GuiView.Get(), view->Go->GetComponent<GuiView>());
  EXPECT_NE(view->GuiView, nullptr);
  EXPECT_EQ(ViewMgr::GetView<MainView>(), view);
  EXPECT_TRUE(view->IsValid);
  EXPECT_EQ(view->Factory->GetName(), "MainView");
  EXPECT_EQ(view->GetEventContext(), bus_);
  // The view's own hook runs before the manager's callback, so the callback sees a view that has
  // finished its OnCreate.
  EXPECT_EQ(g_log, (Log{"OnCreate Main obj=o k=v", "OnViewCreate Main"}));
  EXPECT_TRUE(clips_->requests.empty());  // the default factory plays no sound
  EXPECT_EQ(ViewMgr::GetViewCount(), 1);
  // The package holder is process-wide and this fixture's TearDown does not touch it, so the test
  // empties it itself.
  AssetPackageWrapper::AssetsPackage().reset();
}

TEST_F(ViewMgrTest, CreationsThatAreRefused) {
  Engine::LogCapture log;
  // Being called before Create is the one silent refusal here; the two below log an error.
  auto none = ViewMgr::CreateView<MainView>();  // no canvas yet
  ASSERT_TRUE(none.IsCompleted());
  EXPECT_EQ(none.Result(), nullptr);
  EXPECT_TRUE(log.Entries().empty());

  CreateLayers();
  // Inherits everything from MainView, yet the lookup goes by the simple name of the class, so the
  // MainView factory does not serve it.
  class Unregistered : public MainView {};
  EXPECT_EQ(ViewMgr::CreateView<Unregistered>().Result(), nullptr);
  EXPECT_TRUE(log.Contains("ViewMgr.CreateView()失败！ 指定ViewName=Unregistered没有注册！"));

  ASSERT_NE(Open<MainView>(), nullptr);
  auto second = ViewMgr::CreateView<MainView>();
  ASSERT_TRUE(second.IsCompleted());
  EXPECT_EQ(second.Result(), nullptr);
  EXPECT_TRUE(log.Contains("单实例View不应该重复创建，ViewName=MainView"));
  // The refusal comes before any request or load: the one request belongs to the first view, and
  // nothing waits at the gate.
  EXPECT_EQ(Requests("Main"), 1);
  EXPECT_TRUE(templates_->pending.empty());
}

TEST_F(ViewMgrTest, ASecondSingleInstanceCreationWhileTheFirstLoadsAlsoMakesAView) {
  CreateLayers();
  auto a = ViewMgr::CreateView<MainView>();
  auto b = ViewMgr::CreateView<MainView>();  // only live views count
  templates_->Finish();
  templates_->Finish();
  ASSERT_NE(a.Result(), nullptr);
  ASSERT_NE(b.Result(), nullptr);
  EXPECT_EQ(ViewMgr::MapView().Find("Main")->size(), 2u) << Testing::DumpUiTree();
  // Each creation lists its own request, and destroying one view later takes away one of them.
  EXPECT_EQ(Requests("Main"), 2);
}

TEST_F(ViewMgrTest, AnUnknownLayerPlacesTheViewUnderTheCanvasRoot) {
  CreateLayers();
  auto item = Open<ItemViewView>();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Go->Parent(), panel_);
  EXPECT_EQ(item->Go->Name(), "Item");
  EXPECT_EQ(templates_->asked, (Log{"Assets/Arts/Ui/Item"}));
  EXPECT_EQ(ViewMgr::GetView<ItemViewView>(), item);
}

TEST_F(ViewMgrTest, OpeningAndClosingTweenTheScaleWithTheAlphaFollowingIt) {
  CreateLayers();
  auto shop = Open<ShopView>();
  ASSERT_NE(shop, nullptr);
  // Both open requests: one when the creation starts, one from Create (the Replace layer drops
  // the second while the first plays).
  EXPECT_EQ(clips_->requests, (Log{kOpen, kOpen}));
  auto* group = shop->Go->GetComponent<Engine::CanvasGroup>();
  auto* root = shop->Go->GetTransform();
  EXPECT_EQ(group->Alpha(), 0);
  EXPECT_EQ(root->LocalScale(), (Engine::Vector3{0, 0, 0}));
  std::vector<float> scales;
  // Four steps of 0.05 s fill the 0.2 s; the fifth shows that the scale stays at 1 and does not
  // overshoot.
  for (int i = 0; i < 5; ++i) {
    Frame(0.05f);
    scales.push_back(root->LocalScale().x);
    // Compared exactly: the alpha has to be the scale's own value, not the result of a second
    // tween that is merely close.
    EXPECT_EQ(group->Alpha(), root->LocalScale().x) << "step " << i << "\n" << Testing::DumpUiTree();
    EXPECT_EQ(root->LocalScale().y, root->LocalScale().x);
  }
  // Linear over 0.2 s: a quarter per 0.05 s step.
  ASSERT_EQ(scales.size(), 5u);
  EXPECT_NEAR(scales[0], 0.25f, 1e-4);
  EXPECT_NEAR(scales[1], 0.5f, 1e-4);
  EXPECT_EQ(scales[3], 1.0f);
  EXPECT_EQ(scales[4], 1.0f);

  clips_->requests.clear();
  shop->Close();
  shop->Close();  // closing already: nothing more
  EXPECT_EQ(clips_->requests, (Log{kClose}));
  ASSERT_NE(shop->TweenClose(), nullptr);
  // Closing has only started the tween; nothing fades until the next frame.
  EXPECT_EQ(group->Alpha(), 1);
  Frame(0.1f);
  EXPECT_NEAR(root->LocalScale().x, 0.5f, 1e-4);
  EXPECT_EQ(group->Alpha(), root->LocalScale().x);
  EXPECT_TRUE(shop->IsValid);
  Frame(0.1f);  // completes: destroyed through the single-view path, its second close request
  // From here on root and group point into a destroyed object, so the checks read the view alone.
  EXPECT_FALSE(shop->IsValid);
  EXPECT_EQ(shop->destroyed, 1);
  EXPECT_EQ(shop->Go, nullptr);
  EXPECT_EQ(clips_->requests, (Log{kClose, kClose}));
  EXPECT_EQ(Requests("Shop"), 0);
  EXPECT_FALSE(ViewMgr::IsViewVisible("Shop"));
}

TEST_F(ViewMgrTest, WithoutACanvasGroupAViewShowsAndClosesAtOnce) {
  CreateLayers();
  auto main = Open<MainView>();
  ASSERT_NE(main, nullptr);
  Engine::GameObject* go = main->Go.Get();
  EXPECT_EQ(go->GetTransform()->LocalScale(), Engine::Vector3::One());
  EXPECT_EQ(Engine::Tweens::ActiveCount(), 0u);
  main->Close();
  EXPECT_FALSE(main->IsValid);
  EXPECT_EQ(main->Go, nullptr);
  // The first Main is the layer, the second the view's root under it.
  EXPECT_EQ(panel_->FindChild("Main/Main"), nullptr) << Testing::DumpUiTree();
  EXPECT_TRUE(clips_->requests.empty());
}

TEST_F(ViewMgrTest, DestroyingOneView) {
  CreateLayers();
  // Reads the root's name and IsValid to pin the moment of the call: after the request is removed,
  // but before the view is invalidated and loses its root.
  ViewMgr::OnViewDestroy() = [](View& v) { g_log.push_back("OnViewDestroy " + v.Go->Name() + (v.IsValid ? " valid" : "")); };
  auto a = Open<ItemViewView>();
  auto b = Open<ItemViewView>();
  auto c = Open<ItemViewView>();
  ASSERT_TRUE(a && b && c);
  g_log.clear();
  Engine::LogCapture log;
  ViewMgr::DestroyView<ItemViewView>();  // no instance: the error, then the first goes
  EXPECT_TRUE(log.Contains("多实例View销毁时应提供实例引用，ViewName=ItemViewView"));
  EXPECT_EQ(g_log, (Log{"OnViewDestroy Item valid", "OnDestory Item"}));
  EXPECT_FALSE(a->IsValid);
  EXPECT_EQ(a->Go, nullptr);
  EXPECT_TRUE(b->IsValid && c->IsValid);
  EXPECT_EQ(ViewMgr::MapView().Find("Item")->size(), 2u);
  EXPECT_EQ(Requests("Item"), 2);

  ViewMgr::DestroyView(*c);
  ViewMgr::DestroyView(*b);
  EXPECT_EQ(Requests("Item"), 0);
  ASSERT_NE(ViewMgr::MapView().Find("Item"), nullptr);  // the empty list stays
  EXPECT_TRUE(ViewMgr::MapView().Find("Item")->empty());
  EXPECT_EQ(ViewMgr::GetViewCount(), 0);
  EXPECT_FALSE(ViewMgr::IsViewVisible("Item"));
  // The items hung directly under the panel, their layer being unknown, so a leftover root would
  // raise the count above the five layer objects.
  EXPECT_EQ(panel_->ChildCount(), 5u) << Testing::DumpUiTree();

  // Nothing live: the class path still removes the first open request of the name.
  auto pending = ViewMgr::CreateView<MainView>();
  EXPECT_EQ(Requests("Main"), 1);
  std::unordered_set<std::string> care{"Main"};
  EXPECT_TRUE(ViewMgr::HasBlockUIInVisible(&care));
  ViewMgr::DestroyAllViewByType<MainView>();
  EXPECT_EQ(Requests("Main"), 0);
  EXPECT_FALSE(ViewMgr::HasBlockUIInVisible(&care));
  EXPECT_FALSE(ViewMgr::HasBlockUIInVisible(nullptr));
  std::unordered_set<std::string> empty;
  EXPECT_FALSE(ViewMgr::HasBlockUIInVisible(&empty));
  class NoFactory : public MainView {};
  ViewMgr::DestroyView<NoFactory>();  // ignored
}

TEST_F(ViewMgrTest, DestroyAllViewDefersTheRootsAndCallsNothingButOnDestory) {
  CreateLayers();
  ViewMgr::OnViewDestroy() = [](View&) { g_log.push_back("OnViewDestroy"); };
  auto shop = Open<ShopView>();
  auto main = Open<MainView>();
  auto loading = ViewMgr::CreateView<BagView>();
  clips_->requests.clear();
  g_log.clear();
  Engine::GameObject* shop_go = shop->Go.Get();
  // A handle can still be tested once the object is gone, which the raw pointer beside it cannot.
  Engine::Handle<Engine::GameObject> shop_root(shop_go);
  ViewMgr::DestroyAllView();
  EXPECT_EQ(g_log, (Log{"OnDestory Shop", "OnDestory Main"}));
  EXPECT_TRUE(clips_->requests.empty());
  EXPECT_FALSE(shop->IsValid || main->IsValid);
  EXPECT_EQ(shop->Go, nullptr);
  EXPECT_TRUE(shop_root);  // destroyed at the end of the frame
  EXPECT_TRUE(ViewMgr::MapView().Empty());
  EXPECT_TRUE(ViewMgr::MapViewData().Empty());
  Frame();
  EXPECT_FALSE(shop_root);
  ViewMgr::DestroyView(*shop);  // no longer valid: nothing
  EXPECT_EQ(shop->destroyed, 1);
  EXPECT_TRUE(clips_->requests.empty());

  // A view torn down while its close tween runs is not destroyed again when the tween would end.
  templates_->Finish();  // the Bag request emptied by DestroyAllView still makes its view
  ASSERT_NE(loading.Result(), nullptr);
  auto closing = Open<ShopView>();
  // 0.25 s, enough for the 0.2 s opening tween to end before the close begins.
  Frames(5, 0.05f);
  closing->Close();
  // Stops the 0.2 s close tween three quarters through; the 0.3 s after the teardown then run past
  // the point where it would have destroyed the view.
  Frame(0.15f);
  clips_->requests.clear();
  ViewMgr::DestroyAllView();
  Frames(3, 0.1f);
  EXPECT_EQ(closing->destroyed, 1);
  EXPECT_TRUE(clips_->requests.empty());
  EXPECT_EQ(Engine::GameObject::Find("Canvas/TranPanel/Top/Shop"), nullptr) << Testing::DumpUiTree();
}

TEST_F(ViewMgrTest, TheTreeDumpShowsLayersViewsAndTheMaps) {
  CreateLayers();
  auto shop = Open<ShopView>();
  // One step of the opening tween, so the dump catches Shop at a quarter: 0.05 / 0.2 = 0.25.
  Frame(0.05f);
  auto item = Open<ItemViewView>();
  item->SetVisible(false);
  // Left loading on purpose: Main then shows up among the open requests but not among the live
  // views.
  auto pending = ViewMgr::CreateView<MainView>();
  // "Hidden" is printed without the word layer because it is not in MapLayer, and Item stands
  // beside the layers because it hangs under the panel itself. A dash for alpha marks an object
  // without a canvas group.
  EXPECT_EQ(Testing::DumpUiTree(),
            "Canvas/TranPanel\n"
            "  layer Background active=1 scale=(1, 1, 1) alpha=-\n"
            "  layer Main active=1 scale=(1, 1, 1) alpha=-\n"
            "  layer Popup1 active=1 scale=(1, 1, 1) alpha=-\n"
            "  Hidden active=0 scale=(1, 1, 1) alpha=-\n"
            "  layer Top active=1 scale=(1, 1, 1) alpha=-\n"
            "    Shop active=1 scale=(0.25, 0.25, 0.25) alpha=0.25\n"
            "  Item active=0 scale=(1, 1, 1) alpha=-\n"
            "MapView: Shop=[Shop] Item=[Item]\n"
            "MapViewData: Shop=1 Item=1 Main=1\n"
            "MapLayer: Background Main Popup1 Top\n");
}

TEST_F(ViewMgrTest, DestroyForgetsTheCanvasAndKeepsLayersFactoriesAndCallbacks) {
  CreateLayers();
  int created = 0;
  ViewMgr::OnViewCreate() = [&](View&) { ++created; };
  auto main = Open<MainView>();
  Engine::Handle<Engine::GameObject> root(main->Go.Get());
  mgr_->Destroy();
  // Contrast with DestroyAllView, which leaves the roots standing until the frame ends.
  EXPECT_FALSE(root);  // at once
  EXPECT_EQ(main->destroyed, 1);
  EXPECT_EQ(ViewMgr::GoCanvas2D(), nullptr);
  EXPECT_TRUE(ViewMgr::MapView().Empty());
  EXPECT_EQ(ViewMgr::MapLayer().Size(), 4u);
  EXPECT_EQ(ViewMgr::MapViewFactory().Size(), 4u);
  EXPECT_TRUE(ViewMgr::OnViewCreate());
  EXPECT_EQ(ViewMgr::CreateView<MainView>().Result(), nullptr);
  CreateLayers();
  ASSERT_NE(Open<MainView>(), nullptr);
  // The second view was counted by the callback set before Destroy, which shows that it is still
  // installed and not just non-empty.
  EXPECT_EQ(created, 2);
}

TEST_F(ViewMgrTest, RoutingReachesTheFirstLiveViewOrLogsTheWarning) {
  CreateLayers();
  Engine::LogCapture log;
  auto* stray = Engine::GameObject::Create("Stray");
  auto* button = Engine::GameObject::Create("BtnOk");
  ViewMgr::OnButtonClick() = [](const std::string& v, const std::string& b, Engine::GameObject*) {
    g_log.push_back("callback " + v + " " + b);
  };
  ViewMgr::OnGuiCreateCom(stray, button, "Script");
  ViewMgr::OnGuiButtonClick("Main", "BtnOk", button);
  ViewMgr::OnGuiSliderValueChange("Main", "Volume", 0.5f);
  ViewMgr::OnGuiMsg(stray, "hi");
  // The first and last warnings take the view name from the object passed in, the middle two from
  // the text argument.
  EXPECT_EQ(log.Texts(Engine::LogType::Warning),
            (Log{"ViewMgr2.OnGuiCreateCom View==null ViewName=Stray ButtonName=BtnOk",
                 "ViewMgr2.OnGuiButtonClick View==null ViewName=Main ButtonName=BtnOk",
                 "ViewMgr2.OnGuiSliderValueChange View==null ViewName=Main SliderName=Volume",
                 "ViewMgr2.OnGuiMsg View==null ViewName=Stray"}));
  EXPECT_TRUE(g_log.empty());  // the callback neither

  auto first = Open<ItemViewView>();
  auto second = Open<ItemViewView>();
  log.Clear();
  g_log.clear();
  ViewMgr::OnGuiButtonClick("Item", "BtnOk", button);
  // The global callback runs before the view's own hook.
  EXPECT_EQ(g_log, (Log{"callback Item BtnOk", "hook BtnOk"}));
  ViewMgr::OnGuiCreateCom(first->Go.Get(), button, "Script");
  ViewMgr::OnGuiSliderValueChange("Item", "Volume", 0.5f);
  ViewMgr::OnGuiMsg(first->Go.Get(), "hi");
  EXPECT_EQ(first->clicks, (Log{"com BtnOk Script", "slider Volume 0.500000", "msg Item hi"}));
  // Both views answer to "Item"; the one listed first receives everything.
  EXPECT_TRUE(second->clicks.empty());
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ViewMgrTest, AHookMayDestroyItsOwnViewAndGoOn) {
  CreateLayers();
  ViewMgr::RegViewFactory(std::make_shared<CloserFactory>());
  templates_->texts["Assets/Arts/Ui/Closer"] = Tpl("Closer", false);
  // "Reset" has to stay last: it also takes away the canvas and the template source, which a
  // further round would need to open a view.
  for (const char* button : {"Close", "All", "Reset"}) {
    if (std::string(button) == "Reset") CreateLayers();
    ViewMgr::RegViewFactory(std::make_shared<CloserFactory>());
    ASSERT_NE(Open<CloserView>(), nullptr);  // only the view manager holds it now
    ASSERT_EQ(CloserView::alive, 1);
    g_log.clear();
    ViewMgr::OnGuiButtonClick("Closer", button, nullptr);
    EXPECT_EQ(g_log.back(), std::string("after ") + button + " alive") << Testing::DumpUiTree();
    EXPECT_EQ(CloserView::alive, 0) << button;  // released once the routing call returned
    EXPECT_EQ(ViewMgr::GetViewCount(), 0);
  }
}

// The real click path: a button inside the view, its GuiComponent, the logic's binding forwarding
// to the view manager; the hook closes its own view (the root and the button go at once) and goes
// on reading the names it was given.
TEST_F(ViewMgrTest, AClickedButtonMayCloseItsViewAndTheHookStillReadsItsNames) {
  CreateLayers();
  ViewMgr::RegViewFactory(std::make_shared<CloserFactory>());
  templates_->texts["Assets/Arts/Ui/Closer"] = Tpl("Closer", false);
  for (const char* name : {"Close", "All", "Reset"}) {
    if (std::string(name) == "Reset") CreateLayers();
    ViewMgr::RegViewFactory(std::make_shared<CloserFactory>());
    std::shared_ptr<CloserView> view = Open<CloserView>();
    ASSERT_NE(view, nullptr);
    auto* button = Engine::GameObject::Create(name, view->Go.Get(), kRect);
    button->AddComponent<Engine::Button>();
    button->AddComponent<GuiComponent>();
    Frame();
    auto wrapper = std::make_shared<AssemblesWrapper>();
    wrapper->Created = true;
    // Hands the names on by reference without copying them, so the hook ends up reading the
    // strings of the component that raised the click.
    wrapper->FuncOnGuiButtonClick = [](const std::string& v, const std::string& b, Engine::GameObject* go) {
      ViewMgr::OnGuiButtonClick(v, b, go);
    };
    Client::SetAssemblesWrapper(wrapper);
    // Drops the test's own reference. While it is held the view would survive its hook whatever
    // the manager did, and the check would prove nothing.
    view.reset();
    g_log.clear();
    // The button may be destroyed during this call, so it is not used again afterwards.
    button->GetComponent<Engine::Button>()->Click();
    // The wrapper is process-wide; removing it keeps later clicks from reaching this binding.
    Client::SetAssemblesWrapper(nullptr);
    EXPECT_EQ(g_log.back(), std::string("after ") + name + " alive") << Testing::DumpUiTree();
    EXPECT_EQ(CloserView::alive, 0) << name;
    EXPECT_EQ(ViewMgr::GetViewCount(), 0);
  }
}

// A view with a canvas group that closes itself inside OnCreate: only the closing tween runs.
class QuitView : public MainView {
 public:
  // Runs while the manager is still in the middle of creating the view, before any opening tween
  // could be seen.
  void OnCreate(const std::any&, const ViewCreateParams&) override { Close(); }
};
struct QuitFactory : ViewFactory<QuitView> {
  std::string GetLayerName() override { return "Main"; }
};

TEST_F(ViewMgrTest, AViewClosedInsideOnCreateOnlyCloses) {
  CreateLayers();
  ViewMgr::RegViewFactory(std::make_shared<QuitFactory>());
  templates_->texts["Assets/Arts/Ui/Quit"] = Tpl("Quit", true);
  auto quit = Open<QuitView>();
  ASSERT_NE(quit, nullptr);
  ASSERT_NE(quit->TweenClose(), nullptr);
  Engine::Transform* root = quit->Go->GetTransform();
  // Taken before any frame: an opening tween would have set the scale to 0, so the 1 expected
  // below shows that none took hold.
  std::vector<float> scales{root->LocalScale().x};
  for (int i = 0; i < 3; ++i) {
    Frame(0.05f);
    scales.push_back(root->LocalScale().x);
  }
  // Sorted when read backwards, so the scale does not rise between samples, as it would if an
  // opening tween worked against the closing one.
  EXPECT_TRUE(std::is_sorted(scales.rbegin(), scales.rend())) << ::testing::PrintToString(scales);
  EXPECT_EQ(scales.front(), 1.0f);
  // Brings the total to 0.25 s, past the 0.2 s of the closing tween.
  Frame(0.1f);
  EXPECT_FALSE(quit->IsValid);
  EXPECT_EQ(quit->destroyed, 1);
}

TEST_F(ViewMgrTest, LayersCanvasSizeAndTheSafeArea) {
  Engine::Screen::SetSize(1000, 2000);
  // Fractions on purpose, to tell truncation from rounding. The right edge is 10.5 + 979.5 = 990
  // and the top edge 80.9 + 1800 = 1880.9.
  Engine::Screen::SetSafeArea({10.5f, 80.9f, 979.5f, 1800});
  panel_->GetTransform()->GetGameObject()->Parent()->GetTransform();
  const std::vector<std::string> exclude{"Background"};
  mgr_->Create(&exclude, {"Main", "Top"});
  std::vector<std::string> layers;
  for (const auto& [name, t] : ViewMgr::MapLayer()) layers.push_back(name);
  EXPECT_EQ(layers, (Log{"Main", "Popup1", "Top"}));  // active children, not excluded
  EXPECT_EQ(ViewMgr::GoCanvas2D(), panel_);
  // 80.9 truncated; rounding would give 81.
  EXPECT_EQ(ViewMgr::SafteAreaBottomY(), 80);
  EXPECT_EQ(ViewMgr::SafteAreaTopY(), 119);  // 2000 - 1880.9, truncated
  // The size comes from the Canvas object above the panel, not from the panel that GoCanvas2D
  // returns.
  const Engine::Rect canvas_rect =
      static_cast<Engine::RectTransform*>(panel_->Parent()->GetTransform())->GetRect();
  EXPECT_EQ(ViewMgr::GoCanvasSize(), (Engine::Vector2{canvas_rect.width, canvas_rect.height}));
  for (const char* name : {"Main", "Top"}) {
    auto* rt = static_cast<Engine::RectTransform*>(panel_->FindChild(name)->GetTransform());
    // The anchors are the safe area's edges as fractions of the screen, with the fractional pixels
    // kept, unlike the integer margins above.
    EXPECT_EQ(rt->AnchorMin(), (Engine::Vector2{10.5f / 1000, 80.9f / 2000})) << name;
    EXPECT_EQ(rt->AnchorMax(), (Engine::Vector2{990.0f / 1000, 1880.9f / 2000})) << name;
  }
  auto* popup = static_cast<Engine::RectTransform*>(panel_->FindChild("Popup1")->GetTransform());
  // A layer that is not in the safe list keeps its centred anchors.
  EXPECT_EQ(popup->AnchorMin(), (Engine::Vector2{0.5f, 0.5f}));

  // A safe-layer name that is not a layer fails there; the ones before it are fitted.
  Engine::Screen::SetSafeArea({0, 0, 1000, 1000});
  try {
    // Hidden is inactive and therefore no layer. It stands between two real ones, which shows
    // where the fitting stops.
    mgr_->Create(nullptr, {"Popup1", "Hidden", "Main"});
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("Hidden"), std::string::npos) << e.what();
  }
  // Popup1 came before the bad name and has the new area: 1000 / 1000 = 1 and 1000 / 2000 = 0.5.
  EXPECT_EQ(popup->AnchorMax(), (Engine::Vector2{1, 0.5f}));
  auto* main = static_cast<Engine::RectTransform*>(panel_->FindChild("Main")->GetTransform());
  // Main came after the bad name, so it still has the anchors of the first Create.
  EXPECT_EQ(main->AnchorMax(), (Engine::Vector2{990.0f / 1000, 1880.9f / 2000}));
}

TEST_F(ViewMgrTest, LanguageStringsEventsAndVisibility) {
  CreateLayers();
  auto main = Open<MainView>();
  // An empty text counts as missing: the lookup returns the key and warns, just as for an unknown
  // key.
  main->DicLanguage = {{"Title", "Hello"}, {"Empty", ""}};
  Engine::LogCapture log;
  EXPECT_EQ(main->GetLanguageString("Title"), "Hello");
  EXPECT_EQ(main->GetLanguageString("Empty"), "Empty");
  EXPECT_EQ(main->GetLanguageString("None"), "None");
  EXPECT_EQ(log.Texts(Engine::LogType::Warning), (Log{"多语言Key不存在！Key=Empty", "多语言Key不存在！Key=None"}));

  main->ListenEvent<TestEvent>();
  ViewMgr::GenEvent<TestEvent>().Broadcast();
  EXPECT_EQ(main->events, 1);
  main->UnListenAllEvent();
  // Sent through the view this time, while the first went through the manager. The count stays at
  // 1 because the view has stopped listening.
  main->GenEvent<TestEvent>().Broadcast();
  EXPECT_EQ(main->events, 1);

  EXPECT_EQ(ViewMgr::HideView<MainView>(), main);
  EXPECT_FALSE(main->GetVisible());
  EXPECT_TRUE(ViewMgr::IsViewVisible("Main"));  // hidden is still live
  ViewMgr::ShowView<MainView>();
  EXPECT_TRUE(main->GetVisible());
  // The live view is handed back in a task that is already complete, so no template is requested.
  auto again = ViewMgr::GetOrCreateView<MainView>();
  ASSERT_TRUE(again.IsCompleted());
  EXPECT_EQ(again.Result(), main);
  // Cover-crop: a square texture on a 1000 x 2000 screen shows its middle half.
  Engine::Screen::SetSize(1000, 2000);
  auto* img = main->Go->AddComponent<Engine::RawImage>();
  main->MakeBgFitScreen(true, static_cast<Engine::RectTransform*>(main->Go->GetTransform()), {2000, 2000}, img);
  // Fitting the height of 2000 leaves the texture 2000 wide on a 1000 wide screen: half of it
  // shows, starting a quarter in.
  EXPECT_EQ(img->UvRect(), (Engine::Rect{0.25f, 0, 0.5f, 1}));
  // Set away from 1 first, so that the 0.3 below can only come from the animation's start.
  main->Go->GetTransform()->SetLocalScale({2, 2, 2});
  main->ShowAnim(main->Go->GetTransform(), ShowAnimType::PopupLeft);
  EXPECT_EQ(main->Go->GetTransform()->LocalScale(), (Engine::Vector3{0.3f, 0.3f, 1}));
}

// ---- loads that do not end as planned ----

TEST_F(ViewMgrTest, ATemplateThatDoesNotLoadRemovesItsRequestAndFailsTheTask) {
  CreateLayers();
  auto task = ViewMgr::CreateView<MainView>();
  std::unordered_set<std::string> care{"Main"};
  EXPECT_TRUE(ViewMgr::HasBlockUIInVisible(&care));
  // The text for Main exists; false makes the source answer null all the same.
  templates_->Finish(false);
  ASSERT_TRUE(task.IsFaulted());
  EXPECT_THROW(task.Result(), ViewLoadError);
  EXPECT_FALSE(ViewMgr::HasBlockUIInVisible(&care)) << Testing::DumpUiTree();
  EXPECT_EQ(ViewMgr::GetViewCount(), 0);
}

TEST_F(ViewMgrTest, ALoadThatFinishesAfterDestroyOrWithoutItsLayerMakesNothing) {
  CreateLayers();
  Engine::LogCapture log;
  auto stale = ViewMgr::CreateView<MainView>();
  mgr_->Destroy();
  CreateLayers();
  auto fresh = ViewMgr::CreateView<MainView>();  // its request must survive the stale load
  // The gate finishes the oldest load first, so this is the one from before Destroy. Destroy has
  // already emptied its request, and removing one by name now would take the request of the newer
  // creation.
  templates_->Finish();
  ASSERT_TRUE(stale.IsCompletedSuccessfully());
  EXPECT_EQ(stale.Result(), nullptr);
  EXPECT_EQ(Requests("Main"), 1) << Testing::DumpUiTree();
  EXPECT_EQ(panel_->FindChild("Main")->ChildCount(), 0u);
  EXPECT_TRUE(log.ContainsSubstring("ViewName=MainView dropped"));
  templates_->Finish();
  ASSERT_NE(fresh.Result(), nullptr);

  auto bag = ViewMgr::CreateView<BagView>();
  // MapLayer still has an entry for Popup1, but its object is gone. That differs from an unknown
  // layer name, where the view falls back to the canvas root.
  Engine::DestroyImmediate(panel_->FindChild("Popup1"));
  templates_->Finish();
  ASSERT_TRUE(bag.IsCompletedSuccessfully());
  EXPECT_EQ(bag.Result(), nullptr);
  EXPECT_EQ(Requests("Bag"), 0);
  // Searches by the bare name, so a root left without a parent would be caught too.
  EXPECT_EQ(Engine::GameObject::Find("Bag"), nullptr) << Testing::DumpUiTree();
  // Null rather than an empty list: no Bag view was listed at any time.
  EXPECT_EQ(ViewMgr::MapView().Find("Bag"), nullptr);
}

TEST_F(ViewMgrTest, DestroyingAViewThatIsNoLongerValidDoesNothing) {
  CreateLayers();
  auto main = Open<MainView>();
  auto shop = Open<ShopView>();
  ViewMgr::OnViewDestroy() = [](View& v) {
    // Reenters for a view whose destruction is under way. Unless this is ignored, the callback and
    // the destruction would call each other without end.
    ViewMgr::DestroyView(v);  // from inside its own destroy: ignored
    g_log.push_back("OnViewDestroy");
  };
  ViewMgr::DestroyView(*main);
  // Gives the second destroy something to damage: it has the same component name, so a removal by
  // name would take this request.
  auto again = ViewMgr::CreateView<MainView>();  // another request of the name, still loading
  ViewMgr::DestroyView(*main);                   // twice
  EXPECT_EQ(main->destroyed, 1);
  EXPECT_EQ(Requests("Main"), 1) << Testing::DumpUiTree();

  shop->Close();
  // One second in total, far beyond the 0.2 s of the tween.
  Frames(20, 0.05f);  // the close tween has destroyed it
  auto shop2 = ViewMgr::CreateView<ShopView>();
  clips_->requests.clear();
  ViewMgr::DestroyView(*shop);
  EXPECT_EQ(shop->destroyed, 1);
  EXPECT_EQ(Requests("Shop"), 1);
  EXPECT_TRUE(clips_->requests.empty());
  // One OnViewDestroy and one OnDestory per view, whether it went by a direct call or by its close
  // tween; the repeated calls added nothing.
  EXPECT_EQ(g_log, (Log{"OnCreate Main", "OnCreate Shop", "OnViewDestroy", "OnDestory Main", "OnViewDestroy",
                        "OnDestory Shop"}));
}

}  // namespace
}  // namespace Tarsk
