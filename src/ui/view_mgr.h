#pragma once
// ViewMgr: the process-wide registry of view factories and live views. The logic constructs it
// with its event bus, calls Create once the canvas "Canvas/TranPanel" exists, registers factories
// and opens and closes views; GUI events it forwards reach the first live view of a name.
//
// Constructing it registers the UI component types with the template reader.
// - CreateView<T>: null at once without a canvas (silently), for an unregistered class or a second
//   single-instance view while one is live (error lines). Otherwise the open sound (a factory with
//   sounds), an open request under the component name in MapViewData, the template
//   "Assets/Arts/Ui/" + component name loaded from the template source, instantiated under the
//   factory's layer (the canvas root when the layer is unknown) and named after the component;
//   then the view is listed, Created, announced (OnViewCreate) and returned. Only live views
//   count as "one is live": a second request while the first loads also makes a view.
// - A template that does not load removes its open request and fails the task (ViewLoadError).
//   A load that finishes after Destroy, or whose layer (or canvas) is gone by then, instantiates
//   nothing, removes its request and completes with null (a warning line). Requests emptied by
//   DestroyAllView or Destroy meanwhile are not removed twice.
// - Destroying one view (DestroyView and friends): the close sound, the first open request of the
//   name removed, OnViewDestroy, IsValid false, OnDestory, unlisting, the root destroyed at once.
//   Without an instance the first live view goes (a multi-instance class logs an error first).
//   A view given that is no longer live (destroyed, dropped by DestroyAllView or Destroy, in
//   its own destroy hooks) is left alone: nothing is removed, nothing is called.
// - DestroyAllView: every live view invalidated and OnDestory'd, its root destroyed at the end
//   of the frame, no sounds, no OnViewDestroy; MapView and MapViewData emptied.
// - Destroy: the same with immediate destruction while the scene is loaded (views dropped
//   without calls otherwise); the canvas is forgotten; layers, factories and callbacks stay.
// - Routing: a view that a hook destroys (its own included) stays alive until the routing call
//   returns; a click allocates nothing, except that OnButtonClick is copied for its call (so it
//   may replace itself), which allocates for a callable too large for std::function's buffer.
// Names and lists keep insertion order. Main thread only; views may be destroyed and created
// from inside every hook and callback.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/game_object.h"
#include "engine/math_types.h"
#include "entity/event/event_context.h"
#include "platform/task/task.h"
#include "platform/templates/template_source.h"
#include "ui/view.h"
#include "ui/view_factory.h"

namespace Tarsk {

class ViewLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text keys in insertion order with a hashed lookup; entries are only ever added or cleared.
template <class V>
class NamedMap {
 public:
  using Entry = std::pair<std::string, V>;
  V* Find(std::string_view name) {
    if (entries_.size() <= kLinear) {  // a few names: comparing beats hashing
      for (Entry& e : entries_)
        if (SameText(e.first, name)) return &e.second;
      return nullptr;
    }
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const V* Find(std::string_view name) const { return const_cast<NamedMap*>(this)->Find(name); }
  V& operator[](std::string_view name) {
    if (V* v = Find(name)) return *v;
    index_.emplace(std::string(name), entries_.size());
    return entries_.emplace_back(std::string(name), V{}).second;
  }
  void Clear() {
    index_.clear();
    entries_.clear();
  }
  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }

 private:
  static constexpr std::size_t kLinear = 16;
  // Names are short: a byte loop beats a call to memcmp.
  static bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
  std::vector<Entry> entries_;
};

using ViewPtr = std::shared_ptr<View>;

class ViewMgr {
 public:
  using ViewCallback = std::function<void(View&)>;
  using ButtonClickCallback = std::function<void(const std::string& view_name, const std::string& button_name,
                                                 Engine::GameObject* go_button)>;
  static constexpr const char* CanvasPath = "Canvas/TranPanel";
  static constexpr const char* TemplateFolder = "Assets/Arts/Ui/";

  explicit ViewMgr(std::shared_ptr<Tarsk::EventContext> event_context);

  // Layers: the active children of "Canvas/TranPanel" not in list_exclude_layername (null: none
  // excluded). Every name of list_safe_layer must be a layer: the first that is not throws
  // std::out_of_range naming it (the layers before it keep their anchors). std::runtime_error
  // when the scene has no "Canvas/TranPanel".
  void Create(const std::vector<std::string>* list_exclude_layername, const std::vector<std::string>& list_safe_layer);
  void Destroy();

  static void RegViewFactory(std::shared_ptr<ViewFactory<>> factory);

  template <class T>
  static Platform::Task<std::shared_ptr<T>> CreateView(std::any obj = {}, ViewCreateParams create_params = {}) {
    ViewPtr view = co_await CreateViewByName(Engine::SimpleName<T>(), std::move(obj), std::move(create_params));
    co_return std::dynamic_pointer_cast<T>(view);
  }
  template <class T>
  static std::shared_ptr<T> GetView() {
    return std::dynamic_pointer_cast<T>(GetViewByName(Engine::SimpleName<T>()));
  }
  template <class T>
  static std::shared_ptr<T> ShowView() {
    auto v = GetView<T>();
    if (v && v->Go) v->Go->SetActive(true);
    return v;
  }
  template <class T>
  static std::shared_ptr<T> HideView() {
    auto v = GetView<T>();
    if (v && v->Go) v->Go->SetActive(false);
    return v;
  }
  template <class T>
  static Platform::Task<std::shared_ptr<T>> GetOrCreateView(std::any obj = {}, ViewCreateParams create_params = {}) {
    if (auto v = GetView<T>()) return Platform::Task<std::shared_ptr<T>>::FromResult(std::move(v));
    return CreateView<T>(std::move(obj), std::move(create_params));
  }
  // Both destroy the first live view of T's class (without an instance).
  template <class T>
  static void DestroyView() {
    DestroyOne(Engine::SimpleName<T>(), nullptr);
  }
  template <class T>
  static void DestroyAllViewByType() {
    DestroyOne(Engine::SimpleName<T>(), nullptr);
  }
  // Destroys that view, by the name of its runtime class.
  static void DestroyView(View& view);
  static void DestroyAllView();

  template <class T>
  static void ListenEvent(EventListener& listener) {
    if (auto ctx = EventContext()) ctx->ListenEvent<T>(listener);
  }
  static void UnListenAllEvent(EventListener& listener);
  template <class T>
  static T& GenEvent() {
    return RequireContext().GenEvent<T>();
  }

  // Routing to the first live view of a name (the text given, or the object's name); a warning
  // and no call when the name has none.
  static void OnGuiCreateCom(Engine::GameObject* view, Engine::GameObject* obj, const std::string& script_com_name);
  static void OnGuiButtonClick(const std::string& view_name, const std::string& button_name, Engine::GameObject* go_button);
  static void OnGuiSliderValueChange(const std::string& view_name, const std::string& slider_name, float value);
  static void OnGuiMsg(Engine::GameObject* go, const std::string& msg);

  // Component names with at least one live view.
  static int GetViewCount();
  static bool IsViewVisible(std::string_view view_name);
  // Any name of the set with an open request; false for null or empty.
  static bool HasBlockUIInVisible(const std::unordered_set<std::string>* hash_care);

  // Non-template forms of the operations above (T's simple class name as view_name).
  static Platform::Task<ViewPtr> CreateViewByName(std::string view_name, std::any obj, ViewCreateParams create_params);
  static ViewPtr GetViewByName(std::string_view view_name);

  // Process-wide state.
  static Engine::GameObject* GoCanvas2D();
  static int& SafteAreaBottomY();
  static int& SafteAreaTopY();
  static Engine::Vector2& GoCanvasSize();
  static std::shared_ptr<Tarsk::EventContext> EventContext();
  static ViewCallback& OnViewCreate();
  static ViewCallback& OnViewDestroy();
  static ButtonClickCallback& OnButtonClick();
  static const NamedMap<std::shared_ptr<ViewFactory<>>>& MapViewFactory();
  static const NamedMap<std::vector<ViewPtr>>& MapView();
  static const NamedMap<std::vector<std::string>>& MapViewData();
  static const NamedMap<Engine::Handle<Engine::Transform>>& MapLayer();

  // Where templates come from; by default the host's asset package (AssetPackageWrapper).
  static void SetTemplateSource(std::shared_ptr<Platform::ITemplateSource> source);
  // Everything back to the state before the first construction (views dropped without calls).
  static void ResetState();

 private:
  static void DestroyOne(const std::string& class_name, View* instance);
  static Tarsk::EventContext& RequireContext();
};

}  // namespace Tarsk
