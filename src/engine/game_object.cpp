/*
 * Keeps the tree of objects with their components and runs the life-cycle hooks on them. A parent
 * owns its children and the world's root list owns the top objects, while the frame's lists hold
 * behaviours weakly. SceneAccess changes the life-cycle state: Sync follows changes of activity,
 * parent or enabled flag, and the walks call per-frame hooks over snapshots. Hooks may call back
 * into these methods, so flags are set before a hook runs and shared pointers are held across it.
 * Destroy queues an object for the end of the frame; DestroyImmediate acts at once.
 */
#include "engine/game_object.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "engine/asset_object.h"
#include "engine/log.h"
#include "engine/scene_internal.h"
#include "engine/serialization.h"

namespace Engine {

namespace {
// Atomic, so objects built on different threads still get different ids. Counting starts at 1.
std::atomic<std::uint64_t> g_next_instance_id{1};

// A snapshot buffer for walks that hooks may re-enter: one vector per nesting depth, kept between
// walks and cleared after each, so a warm walk allocates nothing.
template <class T>
struct Scratch {
  // Takes the buffer of the current depth and goes one deeper; the destructor steps back. Buffers
  // must therefore end in reverse order of their creation, which scoped locals do.
  Scratch() : v(Take()) {}
  ~Scratch() {
    v.clear();
    --Depth();
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::vector<T>& v;

 private:
  static std::size_t& Depth() {
    static std::size_t depth = 0;
    return depth;
  }
  static std::vector<T>& Take() {
    // The vectors are held through pointers so that growing the pool in a nested walk does not
    // move the buffer an outer walk still refers to.
    static std::vector<std::unique_ptr<std::vector<T>>> pool;
    if (pool.size() <= Depth()) pool.push_back(std::make_unique<std::vector<T>>());
    return *pool[Depth()++];
  }
};
}  // namespace

Object::Object() : id_(g_next_instance_id.fetch_add(1)) {}
// A copy is a new object: it gets its own id and does not share the source's ownership.
Object::Object(const Object&) : std::enable_shared_from_this<Object>(), id_(g_next_instance_id.fetch_add(1)) {}

// Everything that touches the private lifecycle state lives here.
struct SceneAccess {
  struct World {
    std::vector<std::shared_ptr<GameObject>> roots;
    std::vector<std::weak_ptr<Behaviour>> behaviours;  // creation order
    // The same order narrowed for the frame's walks: not yet started, and those whose Update,
    // LateUpdate or OnGUI may do something (dropped once the class is seen to keep the empty one).
    std::vector<std::weak_ptr<Behaviour>> unstarted, update, late, gui;
    // Weak, so an object that DestroyImmediate frees before the end of the frame simply drops out.
    std::vector<std::weak_ptr<Object>> pending_destroy;
    bool destroyed_since_compact = false;  // the lists may hold destroyed behaviours
  };
  static World& W() {
    static World world;
    return world;
  }

  // Enters a behaviour into all five lists once; later calls do nothing. The order of first
  // registration is the order in which the walks call the hooks.
  static void Register(Behaviour& b) {
    if (b.registered_) return;
    b.registered_ = true;
    std::weak_ptr<Behaviour> w = std::static_pointer_cast<Behaviour>(b.shared_from_this());
    for (auto* list : Lists()) list->push_back(w);
  }

  static std::array<std::vector<std::weak_ptr<Behaviour>>*, 5> Lists() {
    World& w = W();
    return {&w.behaviours, &w.unstarted, &w.update, &w.late, &w.gui};
  }

  // Brings a behaviour's Awake/OnEnable/OnDisable state in line with its object.
  static void Sync(Behaviour& b) {
    // A hook may destroy this behaviour, which would otherwise free it while it is still in use
    // here.
    auto keep = b.shared_from_this();
    // A lambda and not a stored value, because Awake may deactivate or destroy the object, and the
    // answer is needed again afterwards.
    auto live = [&] {
      GameObject* go = b.game_object_;
      return go && !b.IsDestroyed() && !b.destroying_ && go->in_scene_ && !go->destroying_ &&
             go->ActiveInHierarchy();
    };
    // The enabled flag is not asked here: a disabled behaviour on an active object gets Awake, but
    // OnEnable waits until it is enabled.
    if (live() && !b.awoken_) {
      Register(b);
      b.awoken_ = true;
      detail::Guarded([&] { b.Awake(); });
    }
    bool want = live() && b.enabled_;
    if (want && !b.enable_called_) {
      // Set before the hook, so a Sync caused from inside OnEnable does not call it a second time.
      b.enable_called_ = true;
      detail::Guarded([&] { b.OnEnable(); });
    } else if (!want && b.enable_called_) {
      b.enable_called_ = false;
      // Routines belong to the enabled time; enabling again does not bring them back.
      b.StopAllRoutines();
      detail::Guarded([&] { b.OnDisable(); });
    }
  }

  // Lists parents before their children and holds shared ownership, so the whole tree stays alive
  // while hooks run over it.
  static void Subtree(GameObject& root, std::vector<std::shared_ptr<GameObject>>& out) {
    out.push_back(std::static_pointer_cast<GameObject>(root.shared_from_this()));
    for (std::size_t i = 0; i < root.children_.size(); ++i) Subtree(*root.children_[i], out);
  }

  static void SyncTree(GameObject& root) {
    // Template objects get no hooks.
    if (!root.in_scene_) return;
    Scratch<std::shared_ptr<GameObject>> objs;
    Subtree(root, objs.v);
    for (auto& go : objs.v) {
      // A hook of an earlier object in this walk may have destroyed this one.
      if (go->IsDestroyed()) continue;
      Scratch<std::shared_ptr<Component>> comps;  // hooks may add or remove components
      comps.v.assign(go->components_.begin(), go->components_.end());
      for (auto& c : comps.v)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) Sync(*b);
    }
  }

  static void Detach(GameObject& go) {
    auto& list = go.parent_ ? go.parent_->children_ : W().roots;
    if (!go.parent_ && !go.in_scene_) return;  // a template root: owned by its caller
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &go; });
    // This may drop the last owner, so the caller has to hold a shared pointer; otherwise the next
    // statement would write to freed memory.
    if (it != list.end()) list.erase(it);
    go.parent_ = nullptr;
  }

  static void MarkDestroyed(GameObject& go) {
    go.destroyed_ = true;
    for (auto& c : go.components_) {
      c->destroyed_ = true;
      c->game_object_ = nullptr;  // a component kept alive elsewhere must not reach its freed object
    }
    for (auto& ch : go.children_) {
      // A child held elsewhere would otherwise keep a pointer to a parent that is gone.
      ch->parent_ = nullptr;
      MarkDestroyed(*ch);
    }
  }

  // Works in passes over the whole subtree: mark, OnDisable for those enabled, OnDestroy for those
  // awoken, and only then detach and free. The hooks thus still find their object, its parent and
  // the components beside them.
  static void DestroyObject(GameObject& go) {
    detail::BumpHierarchy();
    // The second test ends the recursion when a hook destroys its own object or one of its
    // ancestors' subtrees already on the way out.
    if (go.IsDestroyed() || go.destroying_) return;
    W().destroyed_since_compact = true;
    std::vector<std::shared_ptr<GameObject>> objs;
    Subtree(go, objs);
    for (auto& o : objs) o->destroying_ = true;
    std::vector<std::shared_ptr<Behaviour>> behaviours;
    for (auto& o : objs)
      for (auto& c : o->components_)
        if (auto b = std::dynamic_pointer_cast<Behaviour>(c)) behaviours.push_back(b);
    for (auto& b : behaviours) {
      b->destroying_ = true;
      b->StopAllRoutines();
      if (b->enable_called_) {
        b->enable_called_ = false;
        detail::Guarded([&] { b->OnDisable(); });
      }
    }
    // A behaviour whose object was never active has had no Awake, and so gets no OnDestroy.
    for (auto& b : behaviours)
      if (b->awoken_) detail::Guarded([&] { b->OnDestroy(); });
    Detach(go);
    MarkDestroyed(go);
    // Ownership goes with the snapshot; free the tree bottom-up.
    for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
      (*it)->transform_ = nullptr;
      (*it)->children_.clear();
      (*it)->components_.clear();
    }
  }

  static void DestroyComponent(Component& c) {
    detail::BumpHierarchy();
    if (c.IsDestroyed()) return;
    // The object keeps a raw pointer to its transform and its hierarchy calls go through it, so
    // the transform can go only with the object.
    if (dynamic_cast<Transform*>(&c)) {
      Debug::LogError("Destroying the transform component is not permitted; destroy the object instead");
      return;
    }
    // The object's component list may hold the last owner, and erasing the entry below would free
    // the component in the middle of this method.
    auto keep = c.shared_from_this();
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
      if (b->destroying_) return;
      W().destroyed_since_compact = true;
      b->destroying_ = true;
      b->StopAllRoutines();
      if (b->enable_called_) {
        b->enable_called_ = false;
        detail::Guarded([&] { b->OnDisable(); });
      }
      if (b->awoken_) detail::Guarded([&] { b->OnDestroy(); });
    }
    // Set after the hooks, so OnDestroy can still reach the object.
    c.destroyed_ = true;
    if (GameObject* go = c.game_object_) {
      c.game_object_ = nullptr;
      auto& list = go->components_;
      auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
      if (it != list.end()) list.erase(it);
    }
  }

  // Picks the way of destruction by the real type. Null and already destroyed objects are ignored,
  // so queueing something twice does no harm.
  static void DestroyNow(Object* obj) {
    if (!obj || obj->IsDestroyed()) return;
    auto keep = obj->shared_from_this();
    if (auto* go = dynamic_cast<GameObject*>(obj))
      DestroyObject(*go);
    else if (auto* c = dynamic_cast<Component*>(obj))
      DestroyComponent(*c);
    else if (auto* a = dynamic_cast<AssetObject*>(obj))
      DestroyAsset(*a);
  }

  static void DestroyAsset(AssetObject& a) {
    if (a.destroying_) return;  // Destroy from inside its own OnDestroy
    a.destroying_ = true;
    detail::Guarded([&] { a.OnDestroy(); });
    a.destroyed_ = true;
  }

  // enable_called_ sums up both the behaviour's own flag and the activity of its ancestors, as
  // Sync last saw them.
  static bool Runnable(const std::shared_ptr<Behaviour>& b) {
    return b && !b->IsDestroyed() && b->enable_called_;
  }

  // fn returns true when the behaviour no longer belongs in the list; such entries are taken
  // out after the walk (the list keeps its order).
  template <class F>
  static void ForEachRunnable(std::vector<std::weak_ptr<Behaviour>>& list, F&& fn) {
    bool drop = false;
    {
      Scratch<std::weak_ptr<Behaviour>> snapshot;  // additions during the walk wait for the next frame
      snapshot.v.assign(list.begin(), list.end());
      for (auto& w : snapshot.v) {
        auto b = w.lock();
        // Checked at its turn and not when the snapshot is taken, so what an earlier hook disabled
        // or destroyed is skipped. The |= does not short-circuit, so fn runs even when drop is
        // already true.
        if (Runnable(b)) drop |= fn(*b);
      }
    }
    // Works on the live list, which hooks may have extended meanwhile. New entries stay unless
    // they are destroyed or Gone says otherwise.
    if (drop)
      std::erase_if(list, [&](auto& w) {
        auto b = w.lock();
        return !b || b->IsDestroyed() || fn.Gone(*b);
      });
  }

  // A walk calling one per-frame hook of started behaviours.
  template <unsigned char Absent, class Call>
  struct HookWalk {
    Call call;
    bool operator()(Behaviour& b) const {
      // Returns false to stay listed: the behaviour may be started in a later frame.
      if (!b.started_) return false;
      call(b);
      // Asked after the call, so a hook found to be absent during it takes the behaviour out after
      // this same walk.
      return Gone(b);
    }
    static bool Gone(const Behaviour& b) { return (b.absent_hooks_ & Absent) != 0; }
  };
  template <unsigned char Absent, class Call>
  static void WalkHook(std::vector<std::weak_ptr<Behaviour>>& list, Call call) {
    ForEachRunnable(list, HookWalk<Absent, Call>{call});
  }

  // Gives Start once and drops the behaviour from the list. One that is disabled or inactive is
  // not reached by the walk and keeps its place until it can run.
  struct StartWalk {
    bool operator()(Behaviour& b) const {
      if (b.started_) return true;
      b.started_ = true;
      detail::Guarded([&] { b.Start(); });
      return true;
    }
    static bool Gone(const Behaviour& b) { return b.started_; }
  };

  // Pause and focus reach every behaviour, so their walks drop nothing.
  template <class Call>
  struct BroadcastWalk {
    Call call;
    bool operator()(Behaviour& b) const {
      call(b);
      return false;
    }
    static bool Gone(const Behaviour&) { return false; }
  };
  template <class Call>
  static void Broadcast(Call call) {
    ForEachRunnable(W().behaviours, BroadcastWalk<Call>{call});
  }

  // Two full walks, so the Starts of this frame come before its first Update. A behaviour added by
  // a Start is not in the first snapshot, and the second walk skips it as not started; it begins
  // next frame.
  static void StartAndUpdate() {
    ForEachRunnable(W().unstarted, StartWalk{});
    WalkHook<Behaviour::kNoUpdate>(W().update, [](Behaviour& b) { detail::Guarded([&] { b.Update(); }); });
  }

  static void LateUpdate() {
    WalkHook<Behaviour::kNoLateUpdate>(W().late, [](Behaviour& b) { detail::Guarded([&] { b.LateUpdate(); }); });
  }

  static void Gui() {
    WalkHook<Behaviour::kNoGui>(W().gui, [](Behaviour& b) {
      detail::BeginGuiCall();
      detail::Guarded([&] { b.OnGUI(); });
    });
  }

  static void Pause(bool paused) {
    Broadcast([&](Behaviour& b) { detail::Guarded([&] { b.OnApplicationPause(paused); }); });
  }

  static void Focus(bool focused) {
    Broadcast([&](Behaviour& b) { detail::Guarded([&] { b.OnApplicationFocus(focused); }); });
  }

  // Removes freed and destroyed entries from the five lists, keeping the order of the rest. The
  // flag spares frames without destruction this pass.
  static void CompactRegistry() {
    W().destroyed_since_compact = false;
    for (auto* list : Lists())
      std::erase_if(*list, [](auto& w) {
        auto b = w.lock();
        return !b || b->IsDestroyed();
      });
  }

  // Pairs a copied component with its source for the second pass in Instantiate, which fills in
  // fields and references.
  struct Made {
    std::shared_ptr<Component> copy;
    const Component* original;
    const ComponentTypes::TypeInfo* saved;  // registered: copied as its saved fields only
  };

  // First pass of a copy: builds the objects and components and records old and new in the map.
  // References still point at the originals afterwards, because their targets may not have been
  // copied yet.
  static std::shared_ptr<GameObject> CloneTree(const GameObject& src, CloneMap& map, std::vector<Made>& made) {
    const Transform* st = src.GetTransform();
    auto kind = dynamic_cast<const RectTransform*>(st) ? GameObject::TransformKind::Rect
                                                       : GameObject::TransformKind::Plain;
    // Built outside the scene, so no hook runs on a half-finished copy.
    auto copy = std::shared_ptr<GameObject>(new GameObject(src.name_, false, kind));
    copy->active_self_ = src.active_self_;
    copy->tag_ = src.tag_;
    copy->layer_ = src.layer_;
    map.Add(&src, copy.get());
    Transform* ct = copy->GetTransform();
    ct->CopyValuesFrom(*st);
    map.Add(st, ct);
    // Starts at 1 because component 0 is the transform, which the constructor has made and the
    // lines above have filled.
    for (std::size_t i = 1; i < src.components_.size(); ++i) {
      const auto& c = src.components_[i];
      if (c->IsDestroyed()) continue;
      const Component& original = *c;
      const ComponentTypes::TypeInfo* saved = ComponentTypes::Find(typeid(original));
      // A registered type starts from a fresh instance and gets its saved fields later. Otherwise
      // the cloner copies the component whole, and saved is cleared so that the field pass skips
      // it.
      std::shared_ptr<Component> cc = saved ? saved->make() : nullptr;
      if (!cc) {
        saved = nullptr;
        if (!c->cloner_) throw std::logic_error("Instantiate: a component cannot be copied");
        cc = c->cloner_(*c);
      }
      cc->game_object_ = copy.get();
      // Handed on so that the copy can itself be instantiated.
      cc->cloner_ = c->cloner_;
      copy->components_.push_back(cc);
      map.Add(c.get(), cc.get());
      made.push_back({cc, c.get(), saved});
    }
    for (const auto& ch : src.children_) {
      auto cch = CloneTree(*ch, map, made);
      cch->parent_ = copy.get();
      copy->children_.push_back(std::move(cch));
    }
    return copy;
  }

  static void CollectComponents(const GameObject& go, std::vector<Component*>& out) {
    for (auto& c : go.components_)
      if (!c->IsDestroyed()) out.push_back(c.get());
    for (auto& ch : go.children_) CollectComponents(*ch, out);
  }

  static void KeepOnLoad(GameObject& root) { root.keep_on_load_ = true; }

  static void SetInScene(GameObject& go, bool in_scene) {
    go.in_scene_ = in_scene;
    for (auto& ch : go.children_) SetInScene(*ch, in_scene);
  }

  // Registers inactive behaviours as well, before hooks run. Their place in the walks then follows
  // the tree and not the moment they first wake up.
  static void RegisterTree(GameObject& go) {
    for (auto& c : go.components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) Register(*b);
    for (auto& ch : go.children_) RegisterTree(*ch);
  }
};

// ---- Object ----

void Destroy(Object* obj) {
  // Nothing is freed here: the object works on until the end of the frame, but IsLive already
  // answers false.
  if (!obj || obj->IsDestroyed()) return;
  obj->destroy_pending_ = true;
  SceneAccess::W().pending_destroy.push_back(obj->weak_from_this());
}

void DestroyImmediate(Object* obj) { SceneAccess::DestroyNow(obj); }

// Follows the ancestors too: a child under a parent marked for destruction is not live, although
// its own flags are clear.
bool IsLive(const Object* obj) {
  if (!obj || obj->IsDestroyed() || obj->IsDestroyPending()) return false;
  const GameObject* go = dynamic_cast<const GameObject*>(obj);
  if (!go)
    if (auto* c = dynamic_cast<const Component*>(obj)) go = c->GetGameObject();
  for (; go; go = go->Parent())
    if (go->IsDestroyed() || go->IsDestroyPending()) return false;
  return true;
}

std::uint64_t SceneManager::HierarchyVersion() { return detail::HierarchyVersion(); }

namespace detail {
namespace {
// Cached data can be checked against this number. Calls raise it even when they end up changing
// nothing, which costs a needless rebuild, whereas a missed raise would leave stale data in use.
std::uint64_t g_hierarchy_version = 1;
}
std::uint64_t HierarchyVersion() { return g_hierarchy_version; }
void BumpHierarchy() { ++g_hierarchy_version; }
}  // namespace detail

// ---- Component ----

Transform* Component::GetTransform() const {
  GameObject* go = GetGameObject();
  return go ? go->GetTransform() : nullptr;
}

const std::string& Component::Name() const {
  // The result is a reference, so the empty name has to outlive the call.
  static const std::string none;
  GameObject* go = GetGameObject();
  return go ? go->Name() : none;
}

// ---- routines ----

namespace {
std::vector<std::weak_ptr<Behaviour>>& RoutineOwners() {
  static std::vector<std::weak_ptr<Behaviour>> owners;  // in the order they first started one
  return owners;
}
}  // namespace

void Behaviour::StartRoutine(Routine routine) {
  // The flag is set just before OnEnable, so starting a routine there works, while in the first
  // Awake it throws.
  if (!enable_called_ || IsDestroyed()) throw std::logic_error("StartRoutine: the behaviour is not active and enabled");
  auto slot = std::make_shared<detail::RoutineSlot>();
  // Takes the handle out of the routine, so that the slot alone holds it.
  slot->h = std::exchange(routine.h_, {});
  if (routines_.empty()) {  // stopped routines leave the owner listed until the next step
    auto& owners = RoutineOwners();
    if (std::none_of(owners.begin(), owners.end(), [this](auto& w) { return w.lock().get() == this; }))
      owners.push_back(std::static_pointer_cast<Behaviour>(shared_from_this()));
  }
  // Entered before the first resume, so a StopAllRoutines called by the routine itself finds it.
  routines_.push_back(slot);
  auto self = shared_from_this();
  slot->h.resume();  // up to the first wait
  // The coroutine keeps its exception in the promise; throwing it again inside Guarded gets it
  // reported like one from a hook.
  if (slot->h.promise().error) detail::Guarded([&] { std::rethrow_exception(slot->h.promise().error); });
  if (slot->h.done() || slot->h.promise().error) std::erase(routines_, slot);
}

void Behaviour::StopAllRoutines() {
  // StepRoutines goes over a copy of the list, so clearing the list alone would not stop a routine
  // whose turn is still to come.
  for (auto& s : routines_) s->stopped = true;
  routines_.clear();  // a routine running right now is kept alive by the stepper until it waits
}

namespace detail {

// Resumes each routine whose wait is over, owners in the order in which they were listed. It walks
// copies of both lists, since a routine may start or stop others.
void StepRoutines(float scaled_dt) {
  auto owners = RoutineOwners();
  for (auto& w : owners) {
    auto b = w.lock();
    if (!b || b->routines_.empty()) continue;
    auto slots = b->routines_;  // routines started meanwhile wait for the next frame
    for (auto& slot : slots) {
      if (slot->stopped || slot->h.done()) continue;
      auto& p = slot->h.promise();
      // A negative wait has no time to count and resumes at the next step. A wait of 0.5 with
      // steps of 0.2 collects 0.2, 0.4 and 0.6, and resumes at the third.
      if (p.wait_seconds >= 0) {
        p.waited += scaled_dt;
        if (p.waited < p.wait_seconds) continue;
      }
      p.waiting = false;
      slot->h.resume();
      if (p.error) {
        auto e = p.error;
        detail::Guarded([&] { std::rethrow_exception(e); });
      }
      if (slot->h.done() || p.error) std::erase(b->routines_, slot);
    }
  }
  // Owners without routines leave the list here; StartRoutine enters them again when needed.
  std::erase_if(RoutineOwners(), [](auto& w) {
    auto b = w.lock();
    return !b || b->routines_.empty();
  });
}

void ResetRoutines() { RoutineOwners().clear(); }

}  // namespace detail

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (GetGameObject()) SceneAccess::Sync(*this);
}

// ---- Transform ----

Transform* Transform::Parent() const {
  GameObject* go = GetGameObject();
  return go && go->Parent() ? go->Parent()->GetTransform() : nullptr;
}

std::size_t Transform::ChildCount() const {
  GameObject* go = GetGameObject();
  return go ? go->ChildCount() : 0;
}

Transform* Transform::GetChild(std::size_t index) const {
  GameObject* go = GetGameObject();
  if (!go) throw MissingReferenceError("Transform");
  return go->GetChild(index)->GetTransform();
}

Transform* Transform::Find(std::string_view path) const {
  GameObject* go = GetGameObject();
  GameObject* found = go ? go->FindChild(path) : nullptr;
  return found ? found->GetTransform() : nullptr;
}

// ---- GameObject ----

GameObject::GameObject(std::string name, bool in_scene, TransformKind kind)
    : name_(std::move(name)), in_scene_(in_scene) {
  // The transform is made first and so is component 0, which CloneTree relies on.
  std::shared_ptr<Transform> t;
  if (kind == TransformKind::Rect)
    t = std::make_shared<RectTransform>();
  else
    t = std::make_shared<Transform>();
  t->game_object_ = this;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

// The returned pointer does not own the object; the parent or the root list does. A child takes
// over whether its parent is in the scene, so children of a template stay outside it.
GameObject* GameObject::Create(std::string name, GameObject* parent, TransformKind kind) {
  detail::BumpHierarchy();
  if (parent && parent->IsDestroyed()) throw MissingReferenceError("GameObject");
  bool in_scene = parent ? parent->in_scene_ : true;
  auto go = std::shared_ptr<GameObject>(new GameObject(std::move(name), in_scene, kind));
  GameObject* raw = go.get();
  if (parent) {
    go->parent_ = parent;
    parent->children_.push_back(std::move(go));
  } else {
    SceneAccess::W().roots.push_back(std::move(go));
  }
  raw->GetTransform()->OnParentChanged();
  return raw;
}

// The caller holds the only ownership. The tree is not among the roots, and its behaviours get no
// hooks.
std::shared_ptr<GameObject> GameObject::CreateTemplate(std::string name, TransformKind kind) {
  return std::shared_ptr<GameObject>(new GameObject(std::move(name), false, kind));
}

// Copies in order: tell the originals to prepare, build the tree, fill fields and references, tell
// the copies they are loaded, place the tree, then wake it. Awake therefore sees a complete copy
// under its final parent.
GameObject* GameObject::Instantiate(const GameObject& original, GameObject* parent) {
  detail::BumpHierarchy();
  if (original.IsDestroyed()) throw MissingReferenceError("GameObject");
  if (parent && parent->IsDestroyed()) throw MissingReferenceError("GameObject");
  std::vector<Component*> originals;
  SceneAccess::CollectComponents(original, originals);
  for (Component* c : originals)
    if (auto* r = dynamic_cast<ISerializationCallbackReceiver*>(c)) detail::Guarded([&] { r->OnBeforeSerialize(); });
  CloneMap map;
  std::vector<SceneAccess::Made> made;
  auto copy = SceneAccess::CloneTree(original, map, made);
  // Runs after the whole tree exists, so a reference from one copied object to another can be
  // turned to the copy, whichever of them was built first.
  for (auto& m : made) {
    if (m.saved)
      for (const auto& f : m.saved->fields) f.copy(*m.copy, *m.original, map);
    m.copy->RemapReferences(map);
  }
  for (auto& m : made)
    if (auto* r = dynamic_cast<ISerializationCallbackReceiver*>(m.copy.get()))
      detail::Guarded([&] { r->OnAfterDeserialize(); });
  GameObject* raw = copy.get();
  bool in_scene = parent ? parent->in_scene_ : true;
  SceneAccess::SetInScene(*copy, in_scene);
  Transform* placed = copy->GetTransform();
  if (parent) {
    copy->parent_ = parent;
    parent->children_.push_back(std::move(copy));
  } else {
    SceneAccess::W().roots.push_back(std::move(copy));
  }
  placed->Invalidate();  // an after-load hook may have read the copy's world before it was placed
  placed->OnParentChanged();
  if (in_scene) {
    // Registration comes before the hooks, so an Awake that creates objects does not push them
    // ahead of this tree.
    SceneAccess::RegisterTree(*raw);
    SceneAccess::SyncTree(*raw);
  }
  return raw;
}

void GameObject::CollectSubtree(std::vector<const GameObject*>& out, bool include_inactive) const {
  // An inactive object hides its whole subtree, so there is no need to look further down.
  if (!include_inactive && !ActiveInHierarchy()) return;
  out.push_back(this);
  for (const auto& ch : children_) ch->CollectSubtree(out, include_inactive);
}

std::vector<GameObject*> GameObject::AllSceneObjects(bool include_inactive) {
  std::vector<const GameObject*> all;
  for (const auto& r : SceneAccess::W().roots) r->CollectSubtree(all, include_inactive);
  std::vector<GameObject*> out;
  out.reserve(all.size());
  for (const GameObject* g : all)
    if (!g->IsDestroyed()) out.push_back(const_cast<GameObject*>(g));
  return out;
}

namespace {
// Names between the slashes; a trailing "/" is ignored ("Panel/Icon/" is "Panel/Icon").
std::vector<std::string_view> SplitPath(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The <= lets an empty path give one empty name. For "Panel/Icon" the parts are 0 to 5 and 6 to
  // 10; start then becomes 11, past the size of 10, and the loop ends.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}
}  // namespace

// Looks for an active object with the last name, then compares its ancestors with the remaining
// names from the end. "Panel/Icon" matches at any depth; "/Panel/Icon" also requires Panel to be a
// root. The first match in tree order wins.
GameObject* GameObject::Find(std::string_view path) {
  bool rooted = !path.empty() && path.front() == '/';
  if (rooted) path.remove_prefix(1);
  if (path.empty() || path == "/") return nullptr;
  auto parts = SplitPath(path);
  for (GameObject* go : AllSceneObjects(false)) {
    if (go->name_ != parts.back()) continue;
    const GameObject* p = go->parent_;
    bool ok = true;
    // Counts down without passing below 0: with two parts the body runs once, for i = 0.
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
      if (!p || p->name_ != parts[i]) {
        ok = false;
        break;
      }
      p = p->parent_;
    }
    if (ok && (!rooted || p == nullptr)) return go;
  }
  return nullptr;
}

// Goes down one name per level and takes the first child with that name, without trying a later
// namesake if the rest of the path fails. Unlike Find, it sees inactive objects.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* cur = this;
  for (std::string_view part : SplitPath(path)) {
    const GameObject* next = nullptr;
    for (const auto& ch : cur->children_)
      if (ch->name_ == part) {
        next = ch.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return cur == this ? nullptr : const_cast<GameObject*>(cur);
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer >= LayerMask::kLayerCount)
    throw std::invalid_argument("GameObject: the layer " + std::to_string(layer) + " is outside 0..31");
  if (layer_ == layer) return;
  layer_ = layer;
  detail::BumpHierarchy();  // raycast caches hold layers
}

namespace {
std::array<std::string, LayerMask::kLayerCount>& LayerNames() {
  static std::array<std::string, LayerMask::kLayerCount> names{"Default"};
  return names;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Layers without a name hold an empty string, so an empty search would otherwise match the first
  // of them.
  if (name.empty()) return -1;
  const auto& names = LayerNames();
  for (int i = 0; i < kLayerCount; ++i)
    if (names[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  return LayerNames()[static_cast<std::size_t>(layer)];
}

void LayerMask::SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer >= kLayerCount)
    throw std::invalid_argument("LayerMask: the layer " + std::to_string(layer) + " is outside 0..31");
  LayerNames()[static_cast<std::size_t>(layer)] = std::move(name);
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  std::uint32_t mask = 0;
  // Names that match no layer are left out. Names for layers 0 and 3 give 1 + 8 = 9. The mask is
  // built unsigned so that layer 31 can use the top bit.
  for (std::string_view n : names)
    if (int layer = NameToLayer(n); layer >= 0) mask |= std::uint32_t{1} << layer;
  return static_cast<int>(mask);
}

void LayerMask::Reset() {
  LayerNames() = {};
  LayerNames()[0] = "Default";
}

bool GameObject::ActiveInHierarchy() const {
  for (const GameObject* g = this; g; g = g->parent_)
    if (!g->active_self_) return false;
  return !IsDestroyed();
}

void GameObject::SetActive(bool active) {
  detail::BumpHierarchy();
  if (IsDestroyed()) throw MissingReferenceError("GameObject");
  // An object's own flag may already match while an ancestor is inactive; nothing changes then and
  // no hook is due.
  if (active_self_ == active) return;
  active_self_ = active;
  SceneAccess::SyncTree(*this);
}


void GameObject::SetParent(GameObject* parent) {
  detail::BumpHierarchy();
  if (IsDestroyed()) throw MissingReferenceError("GameObject");
  // Setting the same parent changes nothing. A root given a null parent goes on, and moves to the
  // end of the root list.
  if (parent == parent_ && parent) return;
  if (parent) {
    if (parent->IsDestroyed()) throw MissingReferenceError("GameObject");
    // If the new parent lies below this object, the tree would become a loop that owns itself.
    for (const GameObject* p = parent; p; p = p->parent_)
      if (p == this) throw std::invalid_argument("SetParent: an object cannot move under itself");
    if (parent->in_scene_ != in_scene_)
      throw std::invalid_argument("SetParent: cannot move an object between the scene and a template");
  } else if (!in_scene_) {
    throw std::invalid_argument("SetParent: a template object cannot become a scene root");
  }
  // Between leaving the old list and entering the new one, this pointer is what keeps the object
  // alive.
  auto self = std::static_pointer_cast<GameObject>(shared_from_this());
  SceneAccess::Detach(*this);
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(std::move(self));
  } else {
    SceneAccess::W().roots.push_back(std::move(self));
  }
  GetTransform()->OnParentChanged();
  GetTransform()->Invalidate();
  // The new ancestors may be active where the old ones were not, or the reverse, so the subtree's
  // behaviours are brought in line.
  SceneAccess::SyncTree(*this);
}

GameObject* GameObject::GetChild(std::size_t index) const {
  if (index >= children_.size()) throw std::out_of_range("GetChild: index past the last child");
  return children_[index].get();
}

std::vector<GameObject*> GameObject::Children() const {
  std::vector<GameObject*> out;
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

std::size_t GameObject::SiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : SceneAccess::W().roots;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return i;
  return 0;
}

void GameObject::SetSiblingIndex(std::size_t index) {
  detail::BumpHierarchy();
  if (!parent_ && !in_scene_) return;
  auto& list = parent_ ? parent_->children_ : SceneAccess::W().roots;
  std::size_t cur = SiblingIndex();
  if (cur >= list.size()) return;
  // A copy of the shared pointer, because the erase would otherwise free the object.
  auto self = list[cur];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(cur));
  // Measured after the removal: among three siblings an index of 5 becomes 2, the last place.
  index = std::min(index, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

std::vector<Component*> GameObject::GetAllComponents() const {
  std::vector<Component*> out;
  for (const auto& c : components_) out.push_back(c.get());
  return out;
}

void GameObject::AttachComponent(std::shared_ptr<Component> component, Component::Cloner cloner) {
  detail::BumpHierarchy();
  component->game_object_ = this;
  component->cloner_ = cloner;
  Component* raw = component.get();
  components_.push_back(std::move(component));
  // In the scene this may run Awake and OnEnable before the call returns; on a template the
  // component stays silent.
  if (in_scene_)
    if (auto* b = dynamic_cast<Behaviour*>(raw)) SceneAccess::Sync(*b);
}

// ---- SceneManager ----

std::vector<GameObject*> SceneManager::GetRootGameObjects() {
  std::vector<GameObject*> out;
  for (const auto& r : SceneAccess::W().roots) out.push_back(r.get());
  return out;
}

bool SceneManager::IsActiveSceneLoaded() { return true; }

namespace {
std::uint64_t g_load_count = 1;
}

// The mark counts on the root alone, so a child moved under a kept root is kept as well, and loses
// that when it is moved elsewhere.
bool GameObject::IsDontDestroyOnLoad() const {
  const GameObject* root = this;
  while (root->parent_) root = root->parent_;
  return root->keep_on_load_;
}

void DontDestroyOnLoad(GameObject* obj) {
  if (!obj || obj->IsDestroyed() || !obj->IsInScene()) return;
  GameObject* root = obj;
  while (root->Parent()) root = root->Parent();
  SceneAccess::KeepOnLoad(*root);
}

void SceneManager::ReloadActiveScene() {
  // A copy, because destroying a root takes it out of the list. Roots that hooks create meanwhile
  // are not in it and stay.
  auto roots = SceneAccess::W().roots;
  for (auto& r : roots)
    if (!r->IsDontDestroyOnLoad()) SceneAccess::DestroyNow(r.get());
  SceneAccess::CompactRegistry();
  ++g_load_count;
}

std::uint64_t SceneManager::LoadCount() { return g_load_count; }

void SceneManager::DestroyAllObjects() {
  auto roots = SceneAccess::W().roots;
  for (auto& r : roots) SceneAccess::DestroyNow(r.get());
  SceneAccess::CompactRegistry();
}

// ---- frame steps ----

namespace detail {

void RunStartAndUpdate() { SceneAccess::StartAndUpdate(); }
void RunLateUpdate() { SceneAccess::LateUpdate(); }
void RunGuiDraw() { SceneAccess::Gui(); }

void RunEndOfFrameDestruction() {
  auto& pending = SceneAccess::W().pending_destroy;
  // Repeats because OnDestroy hooks may call Destroy; what they mark goes in this same frame. The
  // batch is moved out first, so such additions do not disturb the walk over it.
  while (!pending.empty()) {
    auto batch = std::move(pending);
    pending.clear();
    for (auto& w : batch)
      if (auto o = w.lock()) SceneAccess::DestroyNow(o.get());
  }
  if (SceneAccess::W().destroyed_since_compact) SceneAccess::CompactRegistry();
}

void BroadcastPause(bool paused) { SceneAccess::Pause(paused); }
void BroadcastFocus(bool focused) { SceneAccess::Focus(focused); }

void ResetScene() {
  SceneManager::DestroyAllObjects();
  g_load_count = 1;
  // Comes after the destruction, whose hooks may have queued more.
  SceneAccess::W().pending_destroy.clear();
  for (auto* list : SceneAccess::Lists()) list->clear();
}

std::size_t PendingDestroyCount() { return SceneAccess::W().pending_destroy.size(); }

}  // namespace detail
}  // namespace Engine
