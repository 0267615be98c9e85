#pragma once
// Scene objects, their components and the behaviour lifecycle.
//
// A GameObject lives either in the active scene (created with Create, or instantiated) or in a
// template tree (created with CreateTemplate; a prefab that the scene does not run). The scene owns
// its root objects; every object owns its children and components. Callers keep Handle<T> to
// objects they do not own: it reads as absent once the object is destroyed.
//
// Lifecycle of a Behaviour in the scene (templates run none of it):
//   Awake      once, when its object is first active in the hierarchy (at AddComponent,
//              SetActive or Instantiate);
//   OnEnable   each time it becomes active and enabled; OnDisable each time it stops being so;
//   Start      once, in the first frame's update step in which it is active and enabled, before
//              any Update of that frame; a behaviour added during a frame starts in the next one;
//   Update, LateUpdate, OnGUI  every frame while active and enabled and started, in creation order;
//   OnDestroy  when destroyed, after OnDisable, if it was awoken;
//   OnApplicationPause / OnApplicationFocus  broadcast to every active and enabled behaviour.
// Exceptions escaping a hook are logged at exception level and do not stop the caller.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math_types.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace Engine {

class GameObject;
class Transform;
class Component;

// Original object -> its copy, handed to components of a fresh clone so they can point their
// references at the copied tree instead of the original.
class CloneMap {
 public:
  void Add(const Object* original, Object* copy) { map_[original] = copy; }
  Object* Find(const Object* original) const {
    auto it = map_.find(original);
    return it == map_.end() ? nullptr : it->second;
  }
  // Points a handle into the original tree at the same object in the copy; others stay as they are.
  template <class T>
  void Remap(Handle<T>& h) const {
    if (T* p = h.Get())
      if (Object* c = Find(p)) h = Handle<T>(static_cast<T*>(c));
  }

 private:
  std::unordered_map<const Object*, Object*> map_;  // lookup only; never enumerated
};

class Component : public Object {
 public:
  // The object carrying this component; null once the component is destroyed.
  GameObject* GetGameObject() const { return IsDestroyed() ? nullptr : game_object_; }
  Transform* GetTransform() const;
  // The name of the carrying object.
  const std::string& Name() const;
  template <class T>
  T* GetComponent() const;

 protected:
  Component() = default;
  Component(const Component& other) : Object(other) {}
  // Called on each component of a new clone once the whole tree is copied.
  virtual void RemapReferences(const CloneMap& map) { (void)map; }

 private:
  friend class GameObject;
  friend class Transform;
  friend struct SceneAccess;
  using Cloner = std::shared_ptr<Component> (*)(const Component&);
  GameObject* game_object_ = nullptr;
  Cloner cloner_ = nullptr;
};

class Behaviour : public Component {
 public:
  // Runs the routine (see routine.h) until it ends, the behaviour is disabled or destroyed, or
  // StopAllRoutines. std::logic_error unless the behaviour is active and enabled.
  void StartRoutine(Routine routine);
  void StopAllRoutines();
  std::size_t RunningRoutines() const { return routines_.size(); }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, its object active in the hierarchy and in the scene.
  bool IsActiveAndEnabled() const { return enable_called_; }

 protected:
  Behaviour() = default;
  Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) { (void)paused; }
  virtual void OnApplicationFocus(bool focused) { (void)focused; }

 private:
  // Per-frame hooks. The frame stops visiting a behaviour for a hook its class does not override:
  // these bodies mark it the first time they run, which is why they are private (an override
  // cannot call them, so running one means the class has none of its own).
  virtual void Update() { absent_hooks_ |= kNoUpdate; }
  virtual void LateUpdate() { absent_hooks_ |= kNoLateUpdate; }
  // Immediate-mode drawing, once per frame after the tweens (see imgui.h).
  virtual void OnGUI() { absent_hooks_ |= kNoGui; }
  enum : unsigned char { kNoUpdate = 1, kNoLateUpdate = 2, kNoGui = 4 };

  friend struct SceneAccess;
  unsigned char absent_hooks_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enable_called_ = false;
  bool started_ = false;
  bool registered_ = false;
  bool destroying_ = false;
  std::vector<std::shared_ptr<detail::RoutineSlot>> routines_;
  friend void detail::StepRoutines(float);
};

// Placement of an object: position, rotation and scale relative to the parent. The world
// placement composes every level from the root down, world = parent * T(position) * R(rotation) *
// S(scale), so a parent's position, rotation and scale all move its children. World values are
// cached per object and recomputed, when read, only where the object or a level above it changed;
// a change costs the same however many objects lie below it.
//
// Rotation is kept as a quaternion beside the Euler angles as last set (degrees, not normalised;
// see math_types.h for the axes and the Euler order). Setting a quaternion sets the Euler angles
// to its canonical ones in [0, 360).
//
// Degenerate input: a non-finite position, angle, scale or rotation (or a zero quaternion) is
// refused with an error line and the old value stays, so no NaN reaches the children. A world
// value that overflows the float range saturates to +/- the largest float (a NaN from
// infinity * 0 reads 0). A zero scale is allowed and collapses that axis; the inverse of such a
// singular transform (InverseTransformPoint, SetPosition, setting world rotation under it) undoes
// each level in turn and maps a collapsed axis to 0.
class Transform : public Component {
 public:
  Transform() = default;
  Transform(const Transform&) = delete;

  Vector3 LocalPosition() const { return local_position_; }
  void SetLocalPosition(Vector3 v);
  Vector3 Position() const { return GetWorld().position; }
  void SetPosition(Vector3 world);
  Vector3 LocalEulerAngles() const { return local_euler_; }
  void SetLocalEulerAngles(Vector3 v);
  Quaternion LocalRotation() const { return local_rotation_; }
  void SetLocalRotation(Quaternion q);
  Quaternion Rotation() const { return GetWorld().rotation; }
  void SetRotation(Quaternion world);
  // The world rotation's canonical Euler angles; setting them sets the world rotation.
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(Vector3 world) { SetRotation(Quaternion::Euler(world)); }
  Vector3 LocalScale() const { return local_scale_; }
  void SetLocalScale(Vector3 v);
  // The world scale along the object's own axes: the diagonal of the world matrix with the world
  // rotation taken out. Exact without skew (uniform parent scales, or no rotation in between).
  Vector3 LossyScale() const;
  void SetLocalPositionAndRotation(Vector3 position, Quaternion rotation);

  // Local point -> world point, and back (see the class comment for singular transforms).
  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const {
    const World& w = GetWorld();
    if (inverse_.made_for == computed_ && inverse_.invertible) {  // anything unusual takes the careful way
      const float* m = inverse_.inv;
      const Vector3 d = world - w.position;
      const Vector3 p{m[0] * d.x + m[1] * d.y + m[2] * d.z, m[3] * d.x + m[4] * d.y + m[5] * d.z,
                      m[6] * d.x + m[7] * d.y + m[8] * d.z};
      if (p.IsFinite()) return p;
    }
    return InverseTransformPointSlow(world);
  }
  // The inverse of the world matrix (rotation * scale part) into inv; false when singular.
  bool GetWorldInverse(float (&inv)[9]) const;
  // Changes whenever any transform's placement changes; caches of world values compare it.
  static std::uint64_t ChangeEpoch();
  // Directions are rotated only; vectors are rotated and scaled (no translation).
  Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return Rotation().Inverse() * world; }
  Vector3 TransformVector(Vector3 local) const;
  Vector3 Forward() const {  // the rotation's third column
    const Quaternion q = Rotation();
    return {2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y)};
  }
  Vector3 Right() const { return Rotation() * Vector3::Right(); }
  Vector3 Up() const { return Rotation() * Vector3::Up(); }

  // The parent's transform; null for a root.
  Transform* Parent() const;
  std::size_t ChildCount() const;
  Transform* GetChild(std::size_t index) const;  // std::out_of_range past the end
  // Descendant by relative path ("Panel/Title"), inactive ones included (a trailing "/" ignored);
  // null when none.
  Transform* Find(std::string_view path) const;

 protected:
  virtual void CopyValuesFrom(const Transform& other);
  // Called after the local position was set (RectTransform derives its anchored position).
  virtual void OnLocalPositionSet() {}
  // Called when the object moved to another parent.
  virtual void OnParentChanged() {}
  // Marks this transform's world values and its descendants' out of date.
  void Invalidate();
  bool Refuse(bool finite, const char* what) const;
  // Sets x and y of the local position without OnLocalPositionSet.
  void PlaceLocal(Vector2 xy) {
    local_position_.x = xy.x;
    local_position_.y = xy.y;
    Invalidate();
  }

 private:
  friend class GameObject;
  friend struct SceneAccess;
  struct World {
    float m[9];  // row-major rotation * scale of every level
    Vector3 position;
    Quaternion rotation;
  };
  // The inverse of world_.m, made when first asked for after each recompute.
  struct WorldInverse {
    float inv[9];
    std::uint64_t made_for = 0;  // the computed_ it belongs to; 0 never made
    bool invertible = false;
  };
  const WorldInverse& GetInverse() const;
  const World& GetWorld() const {
    if (checked_ != ChangeEpochRef()) ComputeWorld();
    return world_;
  }
  void ComputeWorld() const;
  // Bumped by every change of any transform. A function-local static, not a static data member:
  // the library exports no data symbol, so a second copy of it loaded into one process shares nothing.
  static std::uint64_t& ChangeEpochRef() noexcept {
    static constinit std::uint64_t epoch = 1;
    return epoch;
  }
  Vector3 InverseTransformPointSlow(Vector3 world) const;
  // The parent's transform without the checks of Parent() (null once destroyed or for a root).
  inline const Transform* ParentFast() const;
  Vector3 LocalFromWorldPoint(Vector3 world) const;  // undoes the parents' levels

  // world_ is known good while checked_ equals the change epoch. Otherwise it is still good when
  // this transform did not change since it was computed (changed_ <= computed_) and it was built
  // on the same parent's same world (parent_seen_, parent_computed_), checked from the root down.
  // parent_object_seen_ is the parent object world_ was built under: while the object still has
  // it, parent_seen_ is its transform (a transform never changes objects). Invalidate() clears
  // both, so a reparented transform looks its parent up again.
  mutable std::uint64_t checked_ = 0;
  mutable std::uint64_t computed_ = 0;
  mutable std::uint64_t parent_computed_ = 0;
  mutable const Transform* parent_seen_ = nullptr;
  mutable const GameObject* parent_object_seen_ = nullptr;
  std::uint64_t changed_ = 1;
  Vector3 local_position_{};
  Quaternion local_rotation_{};
  Vector3 local_scale_ = Vector3::One();
  mutable World world_{};
  mutable WorldInverse inverse_{};
  Vector3 local_euler_{};
};

// The transform of UI objects: a rectangle placed in the parent's rectangle.
//
// The anchors (anchor_min, anchor_max: fractions of the parent's rect) pick a span of the parent's
// rect; the rect's size is that span's size plus the size delta. The anchored position is the
// pivot's offset from the anchor reference point, the point of the span at the pivot fraction, so
// local position (x, y) = parent rect min + parent size * lerp(anchor_min, anchor_max, pivot) +
// anchored position; z is the local position's own. A root (or a parent without a rect)
// contributes a zero span at its origin. Setting the local position sets the anchored position
// to match. Rect changes of a parent re-place its rect children at once.
class RectTransform : public Transform {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };

  RectTransform() = default;
  Vector2 AnchorMin() const { return anchor_min_; }
  void SetAnchorMin(Vector2 v);
  Vector2 AnchorMax() const { return anchor_max_; }
  void SetAnchorMax(Vector2 v);
  Vector2 SizeDelta() const { return size_delta_; }
  void SetSizeDelta(Vector2 v);
  Vector2 Pivot() const { return pivot_; }
  void SetPivot(Vector2 v);
  Vector2 AnchoredPosition() const { return anchored_position_; }
  void SetAnchoredPosition(Vector2 v);
  // Local rectangle: its corner relative to the pivot and its size.
  Rect GetRect() const { return rect_; }
  // Sets the size along one axis by changing the size delta, the anchors kept.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // The rect's corners in world space: bottom-left, top-left, top-right, bottom-right.
  void GetWorldCorners(Vector3 (&corners)[4]) const;
  void GetLocalCorners(Vector3 (&corners)[4]) const;
  // Re-places this rect and its rect descendants; counted for tests.
  void ForceUpdateRectTransforms();
  static std::uint64_t ForcedRectUpdates();

 protected:
  void CopyValuesFrom(const Transform& other) override;
  void OnLocalPositionSet() override;
  void OnParentChanged() override { Place(); }

 private:
  friend class Canvas;
  Vector2 ParentSize() const;
  Vector2 ReferencePoint() const;  // anchor reference point in the parent's local space
  void Place();                    // local position from the anchored position, then children
  void PlaceChildren();
  Vector2 anchor_min_{0.5f, 0.5f};
  Vector2 anchor_max_{0.5f, 0.5f};
  Vector2 size_delta_{100, 100};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 anchored_position_{};
  Rect rect_{-50, -50, 100, 100};  // kept up to date by Place()
};

class GameObject final : public Object {
 public:
  enum class TransformKind { Plain, Rect };

  // A new object in the active scene, under parent when given (else a root object). Under a
  // template parent the object becomes part of that template.
  static GameObject* Create(std::string name, GameObject* parent = nullptr,
                            TransformKind kind = TransformKind::Plain);
  // The root of a new template tree, owned by the caller. Add children with Create(name, root).
  static std::shared_ptr<GameObject> CreateTemplate(std::string name,
                                                    TransformKind kind = TransformKind::Plain);
  // Copies original (a template or a scene object) with its children and components under parent
  // (null: a scene root). The copy keeps the original's name and local placement. Components
  // that cannot be copied make it fail with std::logic_error before anything enters the scene.
  static GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);

  // An active scene object by name ("AudioSource") or by path ("Canvas/TranPanel": the last
  // segment's object whose parents carry the earlier names; a leading "/" anchors at a root, a
  // trailing "/" is ignored).
  static GameObject* Find(std::string_view path);
  // The first component of type T on an object of the scene, depth first over the roots in
  // order, components in order; inactive objects only when asked.
  template <class T>
  static T* FindObjectOfType(bool include_inactive = false);
  template <class T>
  static std::vector<T*> FindObjectsOfType(bool include_inactive = false);
  // Every scene object in depth-first order.
  static std::vector<GameObject*> AllSceneObjects(bool include_inactive);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // A label for finding objects ("MainCamera" marks the main camera); "Untagged" by default.
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  // The object's layer, 0..31 (0 by default; copies keep it); others raise std::invalid_argument.
  // Physics raycasts pick colliders by it (1 << layer in a mask).
  int Layer() const { return layer_; }
  void SetLayer(int layer);
  bool ActiveSelf() const { return active_self_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);
  // False for objects of a template tree.
  bool IsInScene() const { return in_scene_; }
  // Kept by a scene reload (set on its root object by DontDestroyOnLoad).
  bool IsDontDestroyOnLoad() const;

  Transform* GetTransform() const { return transform_; }
  GameObject* Parent() const { return parent_; }
  // Moves this object (with its subtree) to the end of parent's children, or to the scene roots
  // when parent is null. std::invalid_argument for a cycle or a move between scene and template.
  void SetParent(GameObject* parent);
  std::size_t ChildCount() const { return children_.size(); }
  GameObject* GetChild(std::size_t index) const;  // std::out_of_range past the end
  std::vector<GameObject*> Children() const;
  std::size_t SiblingIndex() const;
  void SetSiblingIndex(std::size_t index);  // clamped to the last place
  // Descendant by relative path, inactive ones included (a trailing "/" ignored); null when none.
  GameObject* FindChild(std::string_view path) const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // Self first, then descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const;
  // Self first, then the nearest ancestor that has one.
  template <class T>
  T* GetComponentInParent() const;
  std::vector<Component*> GetAllComponents() const;

  GameObject(const GameObject&) = delete;

 private:
  friend struct SceneAccess;
  friend class Component;
  friend class Transform;
  GameObject(std::string name, bool in_scene, TransformKind kind);
  void AttachComponent(std::shared_ptr<Component> component, Component::Cloner cloner);
  void CollectSubtree(std::vector<const GameObject*>& out, bool include_inactive) const;

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool keep_on_load_ = false;
  bool in_scene_ = false;
  bool destroying_ = false;
  GameObject* parent_ = nullptr;
  Transform* transform_ = nullptr;  // components_.front() while the object lives
  std::vector<std::shared_ptr<GameObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
};

inline const Transform* Transform::ParentFast() const {
  const GameObject* go = game_object_;
  const GameObject* p = go ? go->parent_ : nullptr;
  return p ? p->transform_ : nullptr;
}

// The active scene.
class SceneManager {
 public:
  static std::vector<GameObject*> GetRootGameObjects();
  static bool IsActiveSceneLoaded();
  // Destroys every scene object at once (OnDisable/OnDestroy run); the scene stays usable.
  static void DestroyAllObjects();
  // Changes whenever objects or components are added, removed, moved or (de)activated; caches
  // of the hierarchy compare it.
  static std::uint64_t HierarchyVersion();
  // Loads the active scene again: every root object not marked DontDestroyOnLoad is destroyed at
  // once (OnDisable/OnDestroy run, in root order); marked ones stay as they are.
  static void ReloadActiveScene();
  // Scene loads since start (the first scene counts 1).
  static std::uint64_t LoadCount();
};

// The named layers of the project: index 0..31 -> name. Index 0 is "Default"; the others are empty
// until a scene (or a test) names them. Reset with the engine.
class LayerMask {
 public:
  static constexpr int kLayerCount = 32;
  // The lowest layer with that name; -1 when none (an empty name is never found).
  static int NameToLayer(std::string_view name);
  // "" for an unnamed or out-of-range layer.
  static std::string LayerToName(int layer);
  // Names (or, with "", clears) a layer; std::invalid_argument outside 0..31.
  static void SetLayerName(int layer, std::string name);
  // The mask of the named layers; missing names add nothing.
  static int GetMask(std::initializer_list<std::string_view> names);
  static void Reset();
};

// Keeps obj's root object (and so obj) across scene reloads. Null, destroyed and template
// objects are ignored.
void DontDestroyOnLoad(GameObject* obj);

// ---- templates ----

namespace detail {
template <class T>
std::shared_ptr<Component> CloneComponent(const Component& c) {
  if constexpr (std::is_copy_constructible_v<T>) {
    return std::make_shared<T>(static_cast<const T&>(c));
  } else {
    throw std::logic_error("Instantiate: the component " + SimpleName<T>() + " cannot be copied");
  }
}
}  // namespace detail

template <class T>
T* Component::GetComponent() const {
  GameObject* go = GetGameObject();
  return go ? go->GetComponent<T>() : nullptr;
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from Engine::Component");
  static_assert(!std::is_base_of_v<Transform, T>, "every object has exactly one transform");
  if (IsDestroyed()) throw MissingReferenceError("GameObject");
  auto c = std::make_shared<T>(std::forward<Args>(args)...);
  T* raw = c.get();
  AttachComponent(std::move(c), &detail::CloneComponent<T>);
  return raw;
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool include_inactive) const {
  std::vector<const GameObject*> all;
  CollectSubtree(all, include_inactive);
  for (const GameObject* go : all)
    if (T* t = go->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool include_inactive) const {
  std::vector<const GameObject*> all;
  CollectSubtree(all, include_inactive);
  std::vector<T*> out;
  for (const GameObject* go : all)
    for (T* t : go->GetComponents<T>()) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* go = this; go; go = go->parent_)
    if (T* t = go->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
T* GameObject::FindObjectOfType(bool include_inactive) {
  for (GameObject* go : AllSceneObjects(include_inactive))
    if (T* t = go->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::FindObjectsOfType(bool include_inactive) {
  std::vector<T*> out;
  for (GameObject* go : AllSceneObjects(include_inactive))
    for (T* t : go->GetComponents<T>()) out.push_back(t);
  return out;
}

}  // namespace Engine
