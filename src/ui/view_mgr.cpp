/*
 * Keeps the registered factories, the live views and the open requests in one process-wide State,
 * and runs views from template load to teardown. CreateViewByName lists a request, waits for the
 * template, checks that its surroundings still exist, then lists the view and calls its Create.
 * DestroyOne takes a single view down, while DestroyAllView and Destroy work on a snapshot of them
 * all. GUI hooks go to the first view listed under a name. Since callbacks may re-enter any of
 * this, flags are set before they run and lists are looked up again afterwards. ViewMgr::Create
 * must have found the canvas before a view can be made.
 */
#include "ui/view_mgr.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>

#include "engine/log.h"
#include "engine/screen.h"
#include "engine/ui_widgets.h"
#include "shell/main/asset_package_wrapper.h"
#include "ui/gui_ext/ui_component_types.h"
#include "ui/sound/sound_mgr.h"

namespace Tarsk {
namespace {

struct State {
  std::shared_ptr<Tarsk::EventContext> event_context;
  NamedMap<std::shared_ptr<ViewFactory<>>> factories;
  // Keyed by component name, in order of creation; the front entry is the one that routing and
  // lookups by name use.
  NamedMap<std::vector<ViewPtr>> views;
  // One entry per open request, added before the template loads, so a view counts here earlier
  // than it does in views.
  NamedMap<std::vector<std::string>> view_data;
  NamedMap<Engine::Handle<Engine::Transform>> layers;
  Engine::Handle<Engine::GameObject> canvas;
  int safe_bottom = 0;
  int safe_top = 0;
  Engine::Vector2 canvas_size{};
  ViewMgr::ViewCallback on_view_create, on_view_destroy;
  ViewMgr::ButtonClickCallback on_button_click;
  std::shared_ptr<Platform::ITemplateSource> templates;
  std::uint64_t generation = 0;  // bumped by Destroy: loads begun before it are stale
  std::uint64_t data_epoch = 0;  // bumped whenever MapViewData is emptied
  // Routing calls under way, and the views unlisted meanwhile: a hook may destroy its own view,
  // so unlisted views live until the outermost routing call returns (cheaper than a reference
  // per call).
  int routing_depth = 0;
  std::vector<ViewPtr> unlisted_while_routing;
};

// Never destroyed: loads still pending at exit may unwind into it. Made on first use, so merely
// loading the library allocates nothing.
[[gnu::always_inline]] inline State& S() {
  static State* const state = new State;
  return *state;
}

// Float pixels to an int, truncated toward zero; out-of-range values saturate, NaN gives 0.
int TruncateToInt(float v) {
  if (std::isnan(v)) return 0;
  // As a float this literal rounds up to 2147483648, so the test catches the first value that no
  // longer fits. Casting such a value would be undefined behaviour.
  if (v >= 2147483647.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// The entries of one list are equal strings, so only their count matters and dropping the first is
// enough.
void RemoveFirstRequest(std::string_view component) {
  if (auto* list = S().view_data.Find(component); list && !list->empty()) list->erase(list->begin());
}

// Keeps views that leave the lists alive while a routing call may still be inside one of them.
class RoutingScope {
 public:
  explicit RoutingScope(State& s) : s_(s) { ++s.routing_depth; }
  ~RoutingScope() {
    if (--s_.routing_depth == 0 && !s_.unlisted_while_routing.empty()) Release(s_);
  }
  RoutingScope(const RoutingScope&) = delete;
  RoutingScope& operator=(const RoutingScope&) = delete;

 private:
  [[gnu::noinline]] static void Release(State& s) {
    // Moved to a local first: the views die when it leaves scope, and a destructor that routes or
    // unlists again then finds the shared list empty instead of changing the one being destroyed.
    std::vector<ViewPtr> gone = std::move(s.unlisted_while_routing);
    s.unlisted_while_routing.clear();
  }
  State& s_;
};

void KeepWhileRouting(const ViewPtr& v) {
  if (S().routing_depth > 0) S().unlisted_while_routing.push_back(v);
}

// Removes the open request of a creation that does not finish, unless the requests were emptied
// meanwhile (the entry is gone already; another request's must stay).
class RequestGuard {
 public:
  explicit RequestGuard(std::string component) : component_(std::move(component)), epoch_(S().data_epoch) {}
  ~RequestGuard() {
    // If the epoch was 3 at the start and DestroyAllView made it 4, the request went with the
    // others. Removing one now would take that of a later creation.
    if (armed_ && S().data_epoch == epoch_) RemoveFirstRequest(component_);
  }
  RequestGuard(const RequestGuard&) = delete;
  RequestGuard& operator=(const RequestGuard&) = delete;
  void Dismiss() { armed_ = false; }

 private:
  std::string component_;
  std::uint64_t epoch_;
  bool armed_ = true;
};

// Takes every view of the snapshot out of the lists, dropping the names left without views.
void Unlist(const std::vector<ViewPtr>& gone) {
  // The map is rebuilt instead of cleared, so a view listed after the snapshot was taken, for
  // example from an OnDestory, stays listed.
  NamedMap<std::vector<ViewPtr>> kept;
  for (auto& [name, list] : S().views) {
    std::vector<ViewPtr> rest;
    for (ViewPtr& v : list)
      if (std::find(gone.begin(), gone.end(), v) == gone.end()) rest.push_back(std::move(v));
    if (!rest.empty()) kept[name] = std::move(rest);
  }
  S().views = std::move(kept);
  for (const ViewPtr& v : gone) KeepWhileRouting(v);
}

// The copied pointers keep the views alive and let callers run callbacks that change the lists
// during the loop.
std::vector<ViewPtr> AllViews() {
  std::vector<ViewPtr> all;
  for (const auto& [name, list] : S().views) all.insert(all.end(), list.begin(), list.end());
  return all;
}

// Takes a view down for DestroyAllView and Destroy: no callbacks but OnDestory.
void TearDown(View& v, bool immediate) {
  // Cleared first, so a Close or DestroyView made from within OnDestory returns at once. Go is
  // reset last because OnDestory may still need the root.
  v.IsValid = false;
  v.Destory();
  if (Engine::GameObject* go = v.Go.Get()) immediate ? Engine::DestroyImmediate(go) : Engine::Destroy(go);
  v.Go = nullptr;
}

void EmptyRequests() {
  S().view_data.Clear();
  // Goes with the clearing: without it, a pending RequestGuard would take its entry for one still
  // listed.
  ++S().data_epoch;
}

// The result is a bare pointer. A caller that runs code on it needs a RoutingScope opened
// beforehand, or the view could be freed during its own hook.
View* FirstLive(std::string_view name, State& s = S()) {
  const auto* list = s.views.Find(name);
  return list && !list->empty() ? list->front().get() : nullptr;
}


const std::string& NameOf(const Engine::GameObject* go) {
  // Static, so the reference returned for a null object outlives the call.
  static const std::string none;
  return go ? go->Name() : none;
}

// The warning of a routing call that finds no live view, kept out of the routing code.
[[gnu::cold, gnu::noinline]] void NoLiveView(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  Engine::Debug::LogWarning(text);
}

}  // namespace

ViewMgr::ViewMgr(std::shared_ptr<Tarsk::EventContext> event_context) {
  S().event_context = std::move(event_context);
  RegisterUiComponentTypes();  // templates may carry the UI components
}

void ViewMgr::Create(const std::vector<std::string>* list_exclude_layername, const std::vector<std::string>& list_safe_layer) {
  State& s = S();
  Engine::GameObject* canvas = Engine::GameObject::Find(CanvasPath);
  s.canvas = canvas;
  if (!canvas) throw std::runtime_error(std::string("ViewMgr.Create: the scene has no ") + CanvasPath);
  for (Engine::GameObject* child : canvas->Children()) {
    // A child that is inactive now does not become a layer; a view that names it later is put
    // directly under the canvas.
    if (!child->ActiveSelf()) continue;
    if (list_exclude_layername &&
        std::find(list_exclude_layername->begin(), list_exclude_layername->end(), child->Name()) !=
            list_exclude_layername->end())
      continue;
    s.layers[child->Name()] = child->GetTransform();
  }
  s.canvas_size = {};
  if (auto* c = canvas->GetComponentInParent<Engine::Canvas>())
    if (auto* rt = c->GetRectTransform()) s.canvas_size = {rt->GetRect().width, rt->GetRect().height};

  const Engine::Rect safe = Engine::Screen::SafeArea();
  const float w = static_cast<float>(Engine::Screen::Width());
  const float h = static_cast<float>(Engine::Screen::Height());
  // With a screen 2000 high and a safe area at y 60 with height 1840, the bottom inset is 60 and
  // the top inset 2000 - 1900 = 100.
  s.safe_bottom = TruncateToInt(safe.y);
  s.safe_top = TruncateToInt(h - (safe.y + safe.height));
  for (const std::string& name : list_safe_layer) {
    const auto* layer = s.layers.Find(name);
    if (!layer) throw std::out_of_range("ViewMgr.Create: the safe layer \"" + name + "\" is not a layer");
    if (auto* rt = dynamic_cast<Engine::RectTransform*>(layer->Get())) {
      // Anchors are fractions of the parent. The same numbers give 60 / 2000 = 0.03 for the lower
      // edge and 1900 / 2000 = 0.95 for the upper one.
      rt->SetAnchorMin({safe.x / w, safe.y / h});
      rt->SetAnchorMax({(safe.x + safe.width) / w, (safe.y + safe.height) / h});
    }
  }
}

void ViewMgr::Destroy() {
  State& s = S();
  const bool loaded = Engine::SceneManager::IsActiveSceneLoaded();
  const std::vector<ViewPtr> all = AllViews();
  // Without a loaded scene the views are only unlisted: OnDestory does not run and no root is
  // destroyed. A view already in DestroyOne is skipped, as that call finishes it.
  if (loaded)
    for (const ViewPtr& v : all)
      if (v->IsValid && !v->destroying_) TearDown(*v, true);
  Unlist(all);
  EmptyRequests();
  s.canvas = nullptr;
  ++s.generation;
}

void ViewMgr::RegViewFactory(std::shared_ptr<ViewFactory<>> factory) {
  if (!factory) throw std::invalid_argument("ViewMgr.RegViewFactory: null factory");
  // Read before the pointer is moved away. A second factory of the same name replaces the first.
  std::string name = factory->GetName();
  S().factories[name] = std::move(factory);
}

Platform::Task<ViewPtr> ViewMgr::CreateViewByName(std::string view_name, std::any obj, ViewCreateParams create_params) {
  // The parameters are taken by value because the coroutine outlives the caller's expressions once
  // it suspends at the load.
  State& s = S();
  if (!s.canvas) co_return nullptr;
  const auto* found = s.factories.Find(view_name);
  if (!found) {
    Engine::Debug::LogError("ViewMgr.CreateView()失败！ 指定ViewName=" + view_name + "没有注册！");
    co_return nullptr;
  }
  const std::shared_ptr<ViewFactory<>> factory = *found;  // kept: a replacement may come meanwhile
  const std::string component = factory->GetComponentName();
  if (!factory->IsMultiInstance())
    if (const auto* live = s.views.Find(component); live && !live->empty()) {
      Engine::Debug::LogError("单实例View不应该重复创建，ViewName=" + view_name);
      co_return nullptr;
    }
  if (!factory->DisableOpenAndCloseAudio()) SoundMgr::Play(View::SoundOpen, SoundLayer::LayerReplace);
  // Listed before the wait, so HasBlockUIInVisible already reports the view while its template
  // loads. From here on the guard takes the entry out on an early return or an exception.
  s.view_data[component].push_back(component);
  RequestGuard request(component);
  const std::uint64_t generation = s.generation;

  const std::string location = TemplateFolder + factory->GetComponentName();
  if (!s.templates)
    s.templates = std::make_shared<Platform::PackageTemplateSource>([] { return AssetPackageWrapper::AssetsPackage().get(); });
  // The frame keeps only the task, never the source (which may hold the load's producer).
  std::shared_ptr<Engine::GameObject> tpl = co_await s.templates->LoadTemplateAsync(location);
  if (!tpl) throw ViewLoadError("ViewMgr.CreateView() ViewName=" + view_name + ": the template " + location + " did not load");

  const std::string layer_name = factory->GetLayerName();
  Engine::Transform* parent = nullptr;
  const char* gone = nullptr;
  // Anything may have changed during the wait, so nothing found before it is relied on. If the
  // generation was 5 and Destroy made it 6, the view is dropped even when a new Create has found a
  // canvas since.
  if (s.generation != generation || !s.canvas) {
    gone = "the view manager was destroyed";
  } else if (const auto* layer = s.layers.Find(layer_name)) {
    // A known layer whose object has died drops the view; only a name that is no layer at all
    // falls back to the canvas.
    parent = layer->Get();
    if (!parent || !Engine::IsLive(parent)) gone = "its layer is gone";
  } else {
    parent = s.canvas->GetTransform();
    if (!Engine::IsLive(parent)) gone = "the canvas is gone";
  }
  if (gone) {
    Engine::Debug::LogWarning("ViewMgr.CreateView() ViewName=" + view_name + " dropped: " + gone +
                              " while its template loaded");
    co_return nullptr;
  }
  Engine::GameObject* go = Engine::GameObject::Instantiate(*tpl, parent->GetGameObject());
  // OnGuiCreateCom and OnGuiMsg find the view by the name of the object passed in, so the root
  // must carry the key used in views.
  go->SetName(component);

  ViewPtr view = factory->CreateView();
  if (!view) {
    Engine::DestroyImmediate(go);
    throw ViewLoadError("ViewMgr.CreateView() ViewName=" + view_name + ": the factory made no view");
  }
  // All fields are filled and the view is listed before Create, because OnCreate may use them,
  // look the view up or close it.
  view->Go = go;
  view->GuiView = go->GetComponent<Tarsk::GuiView>();
  view->Factory = factory;
  view->DicLanguage.clear();
  view->IsValid = true;
  view->SetEventContext(s.event_context);
  s.views[component].push_back(view);
  // The request now belongs to the listed view and leaves with it, so it stays even if OnCreate
  // throws.
  request.Dismiss();
  view->Create(obj, create_params);
  // The copy stays intact if the callback assigns a new one. It also runs for a view that OnCreate
  // has already closed, so it may see IsValid false.
  if (ViewCallback cb = s.on_view_create) cb(*view);
  co_return view;
}

// Takes the registered class name, such as ShopView, and translates it to the component key, Shop.
// IsViewVisible and the GUI hooks take the component key directly.
ViewPtr ViewMgr::GetViewByName(std::string_view view_name) {
  const auto* f = S().factories.Find(view_name);
  if (!f) return nullptr;
  const auto* list = S().views.Find((*f)->GetComponentName());
  return list && !list->empty() ? list->front() : nullptr;
}

// typeid on the reference yields the derived class, whose simple name is what ViewFactory<T>
// registers under.
void ViewMgr::DestroyView(View& view) { DestroyOne(Engine::SimpleName(typeid(view)), &view); }

void ViewMgr::DestroyOne(const std::string& class_name, View* instance) {
  State& s = S();
  if (instance && (!instance->IsValid || instance->destroying_)) return;
  const auto* found = s.factories.Find(class_name);
  if (!found) return;
  const std::shared_ptr<ViewFactory<>> factory = *found;
  const std::string component = factory->GetComponentName();
  // Holds a reference to the end of the call, since erasing the list entry may drop the last other
  // one.
  ViewPtr view;
  if (instance) {
    const auto* list = s.views.Find(component);
    if (list)
      for (const ViewPtr& v : *list)
        if (v.get() == instance) view = v;
    if (!view) return;  // not one of ours (any more)
  }
  if (!factory->DisableOpenAndCloseAudio()) SoundMgr::Play(View::SoundClose, SoundLayer::LayerReplace);
  if (!instance && factory->IsMultiInstance())
    Engine::Debug::LogError("多实例View销毁时应提供实例引用，ViewName=" + class_name);
  RemoveFirstRequest(component);
  if (!view) {
    const auto* list = s.views.Find(component);
    if (!list || list->empty() || list->front()->destroying_) return;
    view = list->front();
  }
  // Set before any callback, so a nested destroy of this view returns early. The destroy callback
  // still sees IsValid true; OnDestory sees it false.
  view->destroying_ = true;
  if (ViewCallback cb = s.on_view_destroy) cb(*view);
  view->IsValid = false;
  view->Destory();
  // Looked up again because the callbacks may have changed the map and left the earlier pointer
  // dangling.
  if (auto* list = s.views.Find(component)) std::erase(*list, view);
  KeepWhileRouting(view);
  if (Engine::GameObject* go = view->Go.Get()) Engine::DestroyImmediate(go);
  view->Go = nullptr;
}

void ViewMgr::DestroyAllView() {
  const std::vector<ViewPtr> all = AllViews();
  // Roots are destroyed with the deferred call here, unlike in Destroy. The generation does not
  // move, so loads under way still finish and list their views.
  for (const ViewPtr& v : all)
    if (v->IsValid && !v->destroying_) TearDown(*v, false);
  Unlist(all);
  EmptyRequests();
}

void ViewMgr::UnListenAllEvent(EventListener& listener) {
  if (auto ctx = EventContext()) ctx->UnListenAllEvent(listener);
}

Tarsk::EventContext& ViewMgr::RequireContext() {
  if (!S().event_context) throw std::logic_error("ViewMgr: no event context");
  return *S().event_context;
}

void ViewMgr::OnGuiCreateCom(Engine::GameObject* view, Engine::GameObject* obj, const std::string& script_com_name) {
  RoutingScope scope(S());
  View* v = FirstLive(NameOf(view));
  if (!v) {
    NoLiveView({"ViewMgr2.OnGuiCreateCom View==null ViewName=", NameOf(view), " ButtonName=", NameOf(obj)});
    return;
  }
  v->OnGuiCreateCom(view, obj, script_com_name);
}

void ViewMgr::OnGuiButtonClick(const std::string& view_name, const std::string& button_name, Engine::GameObject* go_button) {
  State& s = S();
  // Opened before the lookup, so the view's memory lasts until this call returns even if the
  // callback or the hook destroys it.
  RoutingScope scope(s);
  View* v = FirstLive(view_name, s);
  if (!v) {
    NoLiveView({"ViewMgr2.OnGuiButtonClick View==null ViewName=", view_name, " ButtonName=", button_name});
    return;
  }
  if (s.on_button_click) {
    ButtonClickCallback cb = s.on_button_click;
    cb(view_name, button_name, go_button);
  }
  // The callback may have destroyed the view; it still exists thanks to the scope but must not
  // receive the click.
  if (v->IsValid) v->OnGuiButtonClick(button_name, go_button);
}

void ViewMgr::OnGuiSliderValueChange(const std::string& view_name, const std::string& slider_name, float value) {
  RoutingScope scope(S());
  View* v = FirstLive(view_name);
  if (!v) {
    NoLiveView({"ViewMgr2.OnGuiSliderValueChange View==null ViewName=", view_name, " SliderName=", slider_name});
    return;
  }
  v->OnGuiSliderValueChange(slider_name, value);
}

void ViewMgr::OnGuiMsg(Engine::GameObject* go, const std::string& msg) {
  RoutingScope scope(S());
  View* v = FirstLive(NameOf(go));
  if (!v) {
    NoLiveView({"ViewMgr2.OnGuiMsg View==null ViewName=", NameOf(go)});
    return;
  }
  v->OnGuiMsg(go, msg);
}

int ViewMgr::GetViewCount() {
  int n = 0;
  // Counts names, not instances: three views under one component add 1. DestroyOne can leave an
  // empty list behind, which adds 0.
  for (const auto& [name, list] : S().views) n += list.empty() ? 0 : 1;
  return n;
}

// True for a listed view even when SetVisible(false) has switched its root off.
bool ViewMgr::IsViewVisible(std::string_view view_name) { return FirstLive(view_name) != nullptr; }

bool ViewMgr::HasBlockUIInVisible(const std::unordered_set<std::string>* hash_care) {
  if (!hash_care) return false;
  // Asks the requests, not the views, so the names are component names and one still loading
  // counts.
  for (const std::string& name : *hash_care)
    if (const auto* list = S().view_data.Find(name); list && !list->empty()) return true;
  return false;
}

Engine::GameObject* ViewMgr::GoCanvas2D() { return S().canvas.Get(); }
int& ViewMgr::SafteAreaBottomY() { return S().safe_bottom; }
int& ViewMgr::SafteAreaTopY() { return S().safe_top; }
Engine::Vector2& ViewMgr::GoCanvasSize() { return S().canvas_size; }
std::shared_ptr<Tarsk::EventContext> ViewMgr::EventContext() { return S().event_context; }
ViewMgr::ViewCallback& ViewMgr::OnViewCreate() { return S().on_view_create; }
ViewMgr::ViewCallback& ViewMgr::OnViewDestroy() { return S().on_view_destroy; }
ViewMgr::ButtonClickCallback& ViewMgr::OnButtonClick() { return S().on_button_click; }
const NamedMap<std::shared_ptr<ViewFactory<>>>& ViewMgr::MapViewFactory() { return S().factories; }
const NamedMap<std::vector<ViewPtr>>& ViewMgr::MapView() { return S().views; }
const NamedMap<std::vector<std::string>>& ViewMgr::MapViewData() { return S().view_data; }
const NamedMap<Engine::Handle<Engine::Transform>>& ViewMgr::MapLayer() { return S().layers; }

// After a null source, the next creation makes the package-based one again.
void ViewMgr::SetTemplateSource(std::shared_ptr<Platform::ITemplateSource> source) { S().templates = std::move(source); }

void ViewMgr::ResetState() {
  State& s = S();
  // Both counters go on from their old values, so pending loads and guards notice the reset;
  // starting from 0 could match a number they hold.
  const std::uint64_t generation = s.generation + 1, epoch = s.data_epoch + 1;
  const int depth = s.routing_depth;
  // Done before the state is replaced, which drops the lists: a hook on the stack may still be
  // inside one of these views. OnDestory is not called.
  for (const ViewPtr& v : AllViews()) KeepWhileRouting(v);
  std::vector<ViewPtr> kept = std::move(s.unlisted_while_routing);
  s = State{};
  s.generation = generation;
  s.data_epoch = epoch;
  // The open RoutingScopes will still count down. With two of them, 2 falls to 0 and releases the
  // views; from 0 it would go negative and skip that.
  s.routing_depth = depth;
  s.unlisted_while_routing = std::move(kept);
}

}  // namespace Tarsk
