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
#include <algorithm>
#include <any>
#include <cstdint>
#include <cstring>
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
    return FindHashed(name);
  }
  const V* Find(std::string_view name) const { return const_cast<NamedMap*>(this)->Find(name); }
  V& operator[](std::string_view name) {
    if (V* v = Find(name)) return *v;
    // Grown first: a failure leaves the map as it was.
    if ((entries_.size() + 1) * 2 > slots_.size()) Reindex(std::max<std::size_t>(32, slots_.size() * 2));
    entries_.emplace_back(std::string(name), V{});
    Place(HashOf(name), entries_.size());
    return entries_.back().second;
  }
  void Clear() {
    slots_.clear();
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
  // Open addressing, at most half full: an entry's hash and its position + 1 (0: empty).
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t position = 0;
  };
  static std::uint64_t Load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static std::uint64_t Load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // Names are short: whole words compared in place (the last ones overlapping), no call to memcmp.
  static bool SameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char *p = a.data(), *q = b.data();
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (Load64(p + i) != Load64(q + i)) return false;
      return Load64(p + n - 8) == Load64(q + n - 8);
    }
    if (n >= 4) return Load32(p) == Load32(q) && Load32(p + n - 4) == Load32(q + n - 4);
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != q[i]) return false;
    return true;
  }
  static std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ull;
    return x ^ (x >> 32);
  }
  // A word at a time; the words read cover every byte, so equal hashes are rare.
  static std::uint64_t HashOf(std::string_view s) {
    const std::size_t n = s.size();
    const char* p = s.data();
    std::uint64_t h = n * 0x9e3779b97f4a7c15ull;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) h = Mix(h ^ Load64(p + i));
      return Mix(h ^ Load64(p + n - 8));
    }
    if (n >= 4) return Mix(h ^ (Load32(p) | Load32(p + n - 4) << 32));
    if (n > 0)
      return Mix(h ^ (std::uint64_t(std::uint8_t(p[0])) | std::uint64_t(std::uint8_t(p[n / 2])) << 8 |
                      std::uint64_t(std::uint8_t(p[n - 1])) << 16));
    return h;
  }
  [[gnu::noinline]] V* FindHashed(std::string_view name) {
    const std::uint64_t hash = HashOf(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.position == 0) return nullptr;
      if (slot.hash == hash && SameText(entries_[slot.position - 1].first, name))
        return &entries_[slot.position - 1].second;
    }
  }
  void Place(std::uint64_t hash, std::size_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].position != 0) i = (i + 1) & mask;
    slots_[i] = {hash, position};
  }
  void Reindex(std::size_t size) {
    std::vector<Slot> slots(size);
    slots_.swap(slots);
    for (std::size_t i = 0; i < entries_.size(); ++i) Place(HashOf(entries_[i].first), i + 1);
  }
  std::vector<Slot> slots_;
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
