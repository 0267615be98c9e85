#pragma once
// Entity: a node of a scene's entity tree. It has an id (registered in its scene when > 0), the
// container address of its scene, a name, a parent and ordered children, its components by
// component name and in order of addition, local text tags, reference-counted hierarchical tags, a
// table of named functions and a blackboard of named values.
//
// Entities are made by Scene::CreateEntity only (the Create factories here are the framework's):
// the object is made first, then linked into the tree and the scene, then its components are
// created and awoken; a hook that throws leaves a valid, linked entity in the state it had reached.
// Lifecycle: constructed -> started (OnStart of every component, then the children, until one of
// them destroys the entity) -> destroyed
// (children first, then the components last-added first; the entity then holds no components or
// children, but stays valid and registered in its scene).
// The children list, component map and list, tag set, named-function table and blackboard are
// absent until first used, and the getters hand out the live members.
// Lists that hooks may change while they are walked (components started, children started or
// destroyed, self-event delivery) are walked over a snapshot. Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "entity/component.h"
#include "entity/entity_data.h"
#include "entity/entity_tag.h"
#include "entity/event/event.h"
#include "entity/named_func.h"
#include "entity/tarsk_utils.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk {

class Scene;

enum class ExportFlag : std::int32_t { All = 0, OnlyDb = 1, OnlyNetwork = 2, None = 3 };

// A code-side template naming component classes.
struct EntityDef {
  EntityDef() = default;
  EntityDef(std::string name, std::vector<const ComponentType*> components)
      : Name(std::move(name)), Components(std::move(components)) {}
  // EntityDef::Of<BagComponent, HpComponent>("hero")
  template <class... T>
  static EntityDef Of(std::string name) {
    return EntityDef(std::move(name), {&ComponentType::Of<T>()...});
  }

  std::string Name;
  std::vector<const ComponentType*> Components;
  std::optional<std::vector<EntityDef>> Children;
};

// A named-function table entry was declared but holds no callable, or holds one of another signature.
class EntityFuncError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Entity final : public std::enable_shared_from_this<Entity> {
  struct Key {
    explicit Key() = default;
  };

 public:
  using ComponentPtr = std::shared_ptr<Component>;
  using ComponentMap = Platform::OrderedMap<std::string, ComponentPtr>;
  using ComponentList = std::vector<ComponentPtr>;
  using ChildList = std::vector<std::shared_ptr<Entity>>;
  using FuncMap = Platform::OrderedMap<std::string, NamedFunc>;  // an empty one: declared, no callable
  using Blackboard = Platform::OrderedMap<std::string, std::any>;

  explicit Entity(Key) {}
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  // ---- construction (framework-internal; Scene::CreateEntity starts the result)
  // From component classes, each added with AddComponent.
  static std::shared_ptr<Entity> Create(const std::string& name, const std::shared_ptr<Entity>& parent,
                                        const std::shared_ptr<Scene>& scene, const CreateParams* create_params,
                                        const std::vector<const ComponentType*>& arr_com_type);
  // From an EntityData, recursively; components from the client facade's factories.
  static std::shared_ptr<Entity> Create(const EntityData& entity_data, const std::shared_ptr<Entity>& parent,
                                        const std::shared_ptr<Scene>& scene);
  // From an AssetPrefab, recursively (id 0, the scene's container address).
  static std::shared_ptr<Entity> Create(const AssetPrefab& prefab, const std::shared_ptr<Entity>& parent,
                                        const std::shared_ptr<Scene>& scene);
  // From an EntityDef, recursively; classes without a factory are skipped silently.
  static std::shared_ptr<Entity> Create(const EntityDef& entity_def, const std::shared_ptr<Entity>& parent,
                                        const std::shared_ptr<Scene>& scene);

  // ---- fields
  std::shared_ptr<Tarsk::Scene> GetScene() const { return scene_.lock(); }
  std::int64_t GetId() const { return Id; }
  const std::optional<std::string>& GetContainerType() const { return ContainerType; }
  const std::optional<std::string>& GetContainerId() const { return ContainerId; }
  const std::string& GetName() const { return Name; }
  bool GetIsDestroy() const { return IsDestroy; }
  Tarsk::ExportFlag GetExportFlag() const { return ExportFlag; }
  void SetExportFlag(Tarsk::ExportFlag flag) { ExportFlag = flag; }
  std::shared_ptr<Entity> GetParent() const { return parent_.lock(); }
  bool GetOnStart() const { return OnStart; }
  const std::shared_ptr<ComponentMap>& GetMapComponent() const { return MapComponent; }
  const std::shared_ptr<ComponentList>& GetListComponent() const { return ListComponent; }
  const std::shared_ptr<std::set<std::string>>& GetHashSetTag() const { return HashSetTag; }
  const std::shared_ptr<Tarsk::EntityTag>& GetEntityTag() const { return EntityTag; }
  void SetEntityTag(std::shared_ptr<Tarsk::EntityTag> tag) { EntityTag = std::move(tag); }
  const std::shared_ptr<FuncMap>& GetMapFunc() const { return MapFunc; }
  const std::shared_ptr<Blackboard>& GetMapStateBalckboard() const { return MapStateBalckboard; }

  // ---- lifecycle
  void Start();
  // Destroys the children, then the components (last-added first), then leaves the parent. A call
  // made while this entity is already being destroyed (from a component's OnDestroy) returns at once.
  // Once it has begun, adding a component or a child to this entity throws std::logic_error. A
  // component destroyed from inside one of its own callbacks stays alive until that call returns
  // when the callback is a member binding or WeakBind (see delegate.h).
  void Destroy(const DestroyReason& reason = std::nullopt, const DestroyUserData& user_data = std::nullopt,
               bool collect_dirty = false);

  // ---- tree
  // Moves et to the end of this entity's children (leaving its old parent). Throws
  // std::invalid_argument for a null entity, this entity itself or one of its ancestors, and
  // std::logic_error when this entity is destroyed or being destroyed.
  void AddChild(const std::shared_ptr<Entity>& et);
  // Removes the first occurrence; et keeps its parent link.
  void RemoveChild(const std::shared_ptr<Entity>& et);
  // et.AddChild(this); none does nothing.
  void SetParent(const std::shared_ptr<Entity>& et);
  const std::shared_ptr<ChildList>& GetChildrenRef() const { return Children; }
  // The live list when it is none or empty, else a copy.
  std::shared_ptr<ChildList> GetChildrenClone() const;
  std::shared_ptr<Entity> GetFirstChild() const;
  std::shared_ptr<Entity> FindChild(const std::string& entity_name) const;

  // ---- components
  ComponentPtr GetComponent(const std::string& component_name) const;
  // std::bad_cast when the component stored under T's name is not a T.
  template <class T>
  std::shared_ptr<T> GetComponent() const;
  template <class T>
  bool ExistComponent() const;
  // Adds a component made by the client facade's factory of T's name (replacing the map entry; the
  // replaced component stays in the list). None when there is no factory; std::bad_cast when the
  // factory makes no T. OnStart is not called.
  template <class T>
  std::shared_ptr<T> AppendComponentLocal(const CreateParams* create_params = nullptr);
  // Adds a component constructed directly; returns the one already stored under its name, if any.
  ComponentPtr AddComponent(const ComponentType& t, const CreateParams* create_params = nullptr);
  template <class T>
  std::shared_ptr<T> AddComponent(const CreateParams* create_params = nullptr) {
    return std::dynamic_pointer_cast<T>(AddComponent(ComponentType::Of<T>(), create_params));
  }

  // ---- local tags
  void AddLocalTag(const std::string& tag);
  void RemoveLocalTag(const std::string& tag);
  bool ExistLocalTag(const std::string& tag) const;

  // ---- hierarchical tags (forwarded to EntityTag)
  bool ContainAllTag(const TagPtr& tag) const { return RequireTag().ContainAllTag(tag); }
  bool ContainNoneTag(const TagPtr& tag) const { return RequireTag().ContainNoneTag(tag); }
  void AddTag(const TagPtr& tag) { RequireTag().AddTag(tag); }
  void RemoveTag(const TagPtr& tag) { RequireTag().RemoveTag(tag); }
  void SetTagValue(const TagPtr& tag, std::optional<Platform::Bytes> v) { RequireTag().SetTagValue(tag, std::move(v)); }
  void SetTagValueAsInt(const TagPtr& tag, std::int32_t v) { RequireTag().SetTagValueAsInt(tag, v); }
  std::optional<std::int32_t> GetTagValueAsInt(const TagPtr& tag) const { return RequireTag().GetTagValueAsInt(tag); }
  void SetTagValueAsLong(const TagPtr& tag, std::int64_t v) { RequireTag().SetTagValueAsLong(tag, v); }
  std::optional<std::int64_t> GetTagValueAsLong(const TagPtr& tag) const { return RequireTag().GetTagValueAsLong(tag); }
  void SetTagValueAsString(const TagPtr& tag, const std::optional<std::string>& v) {
    RequireTag().SetTagValueAsString(tag, v);
  }
  std::string GetTagValueAsString(const TagPtr& tag) const { return RequireTag().GetTagValueAsString(tag); }
  void OnTagEvent(const TagPtr& tag, const TagCallback& action_add, const TagCallback& action_remove,
                  const TagCallback& action_valuechanged) {
    RequireTag().OnTagEvent(tag, action_add, action_remove, action_valuechanged);
  }

  // ---- named functions
  // Declares func_name (again: clears the callable stored under it).
  void DefFunc(const std::string& func_name);
  // Stores f (0 to 5 arguments) under a declared name; an undeclared name is ignored.
  template <class R, class... A>
  void SetFunc(const std::string& func_name, std::function<R(A...)> f);
  template <class F>
  void SetFunc(const std::string& func_name, F&& f) {
    SetFunc(func_name, std::function(std::forward<F>(f)));
  }
  // Calls the callable stored under a declared name with args, each converted to the stored
  // parameter type as a direct call would (see NamedFunc); the default of R when the name is not
  // declared. EntityFuncError when the name holds no callable, the arguments do not fit or R is
  // not the stored result type. A, when given, converts the arguments to A first.
  template <class R, class... A, class... Args>
  R InvokeFunc(const std::string& func_name, Args&&... args);

  // ---- blackboard
  void SetStateBalckboard(const std::string& key, std::any value);
  // Empty when the blackboard or the key is absent.
  std::any GetStateBalckboard(const std::string& key) const;

  // ---- export
  // None when ExportFlag is OnlyDb or None (nor is anything below exported).
  std::shared_ptr<EntityData> GetEntityData(bool hierarchy) const;
  std::shared_ptr<AssetPrefab> GetAssetPrefab() const;

  // ---- events
  // The scene bus's GenEvent<T>(); std::logic_error when the entity has no scene.
  template <class T, class S = Tarsk::Scene>
  T& GenEvent();
  // A new T addressed to this entity, never pooled.
  template <class T>
  std::shared_ptr<T> GenSelfEvent() {
    static_assert(std::is_base_of_v<SelfEvent, T>, "GenSelfEvent<T>: T must derive from SelfEvent");
    auto ev = std::make_shared<T>();
    ev->SetEntity(weak_from_this());
    return ev;
  }
  // Delivers a self event to the components, over a snapshot.
  void _HandleSelfEvent(SelfEvent& ev);

  std::string ToDebugString() const;

 private:
  // The opening of every construction form: the entity with the scene's address and a new empty tag
  // object (or the record's id, address and tag maps), linked under parent, registered in the scene.
  static std::shared_ptr<Entity> Begin(const std::shared_ptr<Scene>& scene, const std::shared_ptr<Entity>& parent,
                                       std::string name, const EntityData* record);
  template <class Record>
  void CreateChildren(const std::optional<std::vector<Record>>& children, const std::shared_ptr<Scene>& scene);
  void EnsureComponents();
  // std::logic_error once Destroy has begun: nothing added then would ever be destroyed.
  void RefuseAdditionWhileDestroyed(const char* operation) const;
  void StoreComponent(const std::string& name, const ComponentPtr& component, bool replace);
  // Wires a factory's component, stores it under name, runs Create and Awake. For a record (EntityData,
  // AssetPrefab) a missing factory is logged and the name's entry replaced; for a template
  // (EntityDef) a missing factory is skipped silently and the first entry kept.
  void AddFromFactory(const std::string& name, EntityStateSourceType source_type, const ComponentStateSource& source,
                      bool from_record);
  Tarsk::EntityTag& RequireTag() const;
  std::shared_ptr<ComponentFactory> FindFactory(const std::string& name) const;
  [[noreturn]] static void ThrowNoCallable(const std::string& func_name, bool wrong_signature);

  std::weak_ptr<Tarsk::Scene> scene_;
  std::int64_t Id = 0;
  std::optional<std::string> ContainerType;
  std::optional<std::string> ContainerId;
  std::string Name;
  bool IsDestroy = false;
  Tarsk::ExportFlag ExportFlag = Tarsk::ExportFlag::All;
  std::weak_ptr<Entity> parent_;
  std::shared_ptr<ChildList> Children;
  std::shared_ptr<ComponentMap> MapComponent;
  std::shared_ptr<ComponentList> ListComponent;
  std::shared_ptr<std::set<std::string>> HashSetTag;
  std::shared_ptr<Tarsk::EntityTag> EntityTag;
  std::shared_ptr<FuncMap> MapFunc;
  std::shared_ptr<Blackboard> MapStateBalckboard;
  bool OnStart = false;
  bool destroying_ = false;
};

// Declared records; nothing in the client fills or reads them.
struct StateInfo {
  std::optional<std::string> StateName;
  std::shared_ptr<IComponentState> State;
};
struct EntityDef4Bson {
  std::int64_t EntityId = 0;
  std::optional<std::string> EntityName;
  std::optional<std::vector<StateInfo>> States;
  std::optional<std::vector<EntityDef4Bson>> Children;
};
struct DbSyncDirtySet {
  std::optional<std::vector<std::string>> Map1RemoveEntity;
  // Entity -> its document (BSON bytes).
  std::shared_ptr<Platform::OrderedMap<std::shared_ptr<Entity>, Platform::Bytes>> Map2AddEntity;
  // Entity -> (state name -> dirty value text).
  std::shared_ptr<Platform::OrderedMap<std::shared_ptr<Entity>, Platform::OrderedMap<std::string, std::string>>>
      Map3DirtyStates;
};

// ---- templates

template <class T>
std::shared_ptr<T> Entity::GetComponent() const {
  ComponentPtr c = GetComponent(TarskUtils::GetComponentName<T>());
  if (!c) return nullptr;
  auto typed = std::dynamic_pointer_cast<T>(c);
  if (!typed) throw std::bad_cast();
  return typed;
}

template <class T>
bool Entity::ExistComponent() const {
  return MapComponent && MapComponent->contains(TarskUtils::GetComponentName<T>());
}

template <class T>
std::shared_ptr<T> Entity::AppendComponentLocal(const CreateParams* create_params) {
  RefuseAdditionWhileDestroyed("AppendComponentLocal");
  EnsureComponents();
  const std::string name = TarskUtils::GetComponentName<T>();
  std::shared_ptr<ComponentFactory> factory = FindFactory(name);
  if (!factory) return nullptr;
  ComponentPtr component = factory->CreateComponent();
  auto typed = std::dynamic_pointer_cast<T>(component);
  if (!typed) throw std::bad_cast();
  component->SetSceneAndEntity(GetScene(), shared_from_this());
  StoreComponent(name, component, true);
  component->Create(EntityStateSourceType::None, ComponentStateSource{}, create_params);
  component->Awake(create_params);
  return typed;
}

template <class R, class... A>
void Entity::SetFunc(const std::string& func_name, std::function<R(A...)> f) {
  static_assert(sizeof...(A) <= 5, "named functions take at most five arguments");
  if (!MapFunc) return;
  auto it = MapFunc->find(func_name);
  if (it == MapFunc->end()) return;
  it->second = NamedFunc(std::move(f));
}

template <class R, class... A, class... Args>
R Entity::InvokeFunc(const std::string& func_name, Args&&... args) {
  static_assert(sizeof...(Args) <= 5, "named functions take at most five arguments");
  if constexpr (sizeof...(A) != 0) {
    static_assert(sizeof...(A) == sizeof...(Args), "InvokeFunc<R, A...>: one type per argument");
    return InvokeFunc<R>(func_name, static_cast<A>(std::forward<Args>(args))...);
  } else {
    if (MapFunc) {
      auto it = MapFunc->find(func_name);
      if (it != MapFunc->end()) {
        if (it->second.Empty()) ThrowNoCallable(func_name, false);
        // Copy: the callable may redefine its own entry while it runs.
        const NamedFunc fn = it->second;
        std::optional<std::conditional_t<std::is_void_v<R>, char, R>> result;
        if (!fn.Call<R>(result, std::forward<Args>(args)...)) ThrowNoCallable(func_name, true);
        if constexpr (std::is_void_v<R>)
          return;
        else
          return std::move(*result);
      }
    }
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R{};
  }
}

template <class T, class S>
T& Entity::GenEvent() {
  std::shared_ptr<S> scene = GetScene();
  if (!scene) throw std::logic_error("Entity::GenEvent: the entity has no scene");
  return scene->template GenEvent<T>();
}

}  // namespace Tarsk
