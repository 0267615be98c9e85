/*
 * Builds, runs and tears down a tree of entities, each with its components. The Create overloads
 * share Begin, which links a new entity to its parent and scene; they then add its components and,
 * where the source has children, recurse into them. Components sit in a map for lookup by name and
 * in a list whose order drives start, events, export and destruction. Parents own their children,
 * while the link back is weak. Containers are made on first use, so null means never filled or
 * already destroyed. Callbacks may change the tree, so the walks that run them go over copies.
 */
#include "entity/entity.h"

#include <algorithm>

#include "engine/log.h"
#include "entity/scene.h"

namespace Tarsk {

// Common first half of the Create overloads. Without a record the container fields come from the
// scene, if there is one, and Id is not set here.
std::shared_ptr<Entity> Entity::Begin(const std::shared_ptr<Scene>& scene, const std::shared_ptr<Entity>& parent,
                                      std::string name, const EntityData* record) {
  auto et = std::make_shared<Entity>(Key{});
  et->scene_ = scene;
  et->Name = std::move(name);
  if (record) {
    // The record's address and tag maps become the entity's; it is registered under the record's id.
    et->Id = record->Id;
    et->ContainerType = record->ContainerType;
    et->ContainerId = record->ContainerId;
    et->EntityTag = std::make_shared<Tarsk::EntityTag>(record->Tags, record->TagsRefCount);
  } else {
    if (scene) {
      et->ContainerType = scene->ContainerType;
      et->ContainerId = scene->ContainerId;
    }
    et->EntityTag = std::make_shared<Tarsk::EntityTag>();
  }
  // AddChild throws when the parent is destroyed or being destroyed. Linking first means a refused
  // entity is never registered with the scene.
  if (parent) parent->AddChild(et);
  if (scene) scene->_AddEntity(et);
  return et;
}

// The Record type selects the Create overload, which calls back here for the next level down. An
// empty list still creates Children, so an export can tell it from an absent one.
template <class Record>
void Entity::CreateChildren(const std::optional<std::vector<Record>>& children, const std::shared_ptr<Scene>& scene) {
  if (!children) return;
  if (!Children) Children = std::make_shared<ChildList>();
  for (const Record& child : *children) Create(child, shared_from_this(), scene);
}

// Adds components by type through AddComponent, without a factory. A type listed twice yields one
// component, since the second call finds the first.
std::shared_ptr<Entity> Entity::Create(const std::string& name, const std::shared_ptr<Entity>& parent,
                                       const std::shared_ptr<Scene>& scene, const CreateParams* create_params,
                                       const std::vector<const ComponentType*>& arr_com_type) {
  auto et = Begin(scene, parent, name, nullptr);
  for (const ComponentType* t : arr_com_type)
    if (t) et->AddComponent(*t, create_params);
  return et;
}

std::shared_ptr<Entity> Entity::Create(const EntityData& entity_data, const std::shared_ptr<Entity>& parent,
                                       const std::shared_ptr<Scene>& scene) {
  auto et = Begin(scene, parent, entity_data.Name.value_or(std::string()), &entity_data);
  if (entity_data.EntityStates) {
    // Makes the containers even when the record lists no states, so GetEntityData writes an empty
    // list again instead of leaving it out.
    et->EnsureComponents();
    for (const auto& [name, state] : *entity_data.EntityStates) {
      ComponentStateSource source;
      if (state) source = *state;
      et->AddFromFactory(name.value_or(std::string()), EntityStateSourceType::ProtoBuf, source, true);
    }
  }
  // Children come last, so this entity's components have been through Create and Awake before a
  // child's are made.
  et->CreateChildren(entity_data.Children, scene);
  return et;
}

std::shared_ptr<Entity> Entity::Create(const AssetPrefab& prefab, const std::shared_ptr<Entity>& parent,
                                       const std::shared_ptr<Scene>& scene) {
  auto et = Begin(scene, parent, prefab.Name.value_or(std::string()), nullptr);
  if (prefab.Components) {
    et->EnsureComponents();
    for (const ComponentPrefab& c : *prefab.Components) {
      // The source kind is ProtoBuf although the source is the JSON text.
      ComponentStateSource source;
      if (c.States) source = *c.States;
      et->AddFromFactory(c.ComponentName.value_or(std::string()), EntityStateSourceType::ProtoBuf, source, true);
    }
  }
  et->CreateChildren(prefab.Children, scene);
  return et;
}

// Components come from the client's factories with from_record false: a type without a factory is
// skipped with no log entry, and a name already in the map keeps its component.
std::shared_ptr<Entity> Entity::Create(const EntityDef& entity_def, const std::shared_ptr<Entity>& parent,
                                       const std::shared_ptr<Scene>& scene) {
  auto et = Begin(scene, parent, entity_def.Name, nullptr);
  for (const ComponentType* t : entity_def.Components)
    if (t) et->AddFromFactory(TarskUtils::GetComponentName(*t), EntityStateSourceType::None, {}, false);
  et->CreateChildren(entity_def.Children, scene);
  return et;
}

// The map and the list are made together, so testing the map is enough for both.
void Entity::EnsureComponents() {
  if (!MapComponent) {
    MapComponent = std::make_shared<ComponentMap>();
    ListComponent = std::make_shared<ComponentList>();
  }
}

// The list receives the component even when the map entry is replaced or kept. If a record names
// one component twice, lookup finds the second, but both are in the list and both are started and
// destroyed.
void Entity::StoreComponent(const std::string& name, const ComponentPtr& component, bool replace) {
  RefuseAdditionWhileDestroyed("AddComponent");
  EnsureComponents();
  if (replace)
    MapComponent->InsertOrAssign(name, component);
  else
    MapComponent->TryAdd(name, component);
  ListComponent->push_back(component);
}

// Returns null when the entity has no scene or the scene has no client, so no component can then
// be made from a record or template.
std::shared_ptr<ComponentFactory> Entity::FindFactory(const std::string& name) const {
  std::shared_ptr<Tarsk::Scene> scene = GetScene();
  IClient* client = scene ? scene->GetClient() : nullptr;
  return client ? client->GetComponentFactory(name) : nullptr;
}

void Entity::AddFromFactory(const std::string& name, EntityStateSourceType source_type,
                            const ComponentStateSource& source, bool from_record) {
  std::shared_ptr<ComponentFactory> factory = FindFactory(name);
  if (!factory) {
    if (from_record) Engine::Debug::LogError("找不到Name=" + name + "的ComponentFactory！");
    return;
  }
  ComponentPtr component = factory->CreateComponent();
  if (!component) return;
  component->SetSceneAndEntity(GetScene(), shared_from_this());
  // Stored under the record's name; the component keeps the name its factory gave it. A template's
  // class does not replace a component already stored under its name; a record's does.
  StoreComponent(name, component, from_record);
  // The component already has its entity and is already stored, so Create and Awake can reach it
  // and its earlier siblings through GetComponent.
  component->Create(source_type, source, nullptr);
  component->Awake(nullptr);
}

// Two flags are needed: destroying_ covers the time while Destroy runs, IsDestroy the time after
// it.
void Entity::RefuseAdditionWhileDestroyed(const char* operation) const {
  if (destroying_ || IsDestroy)
    throw std::logic_error(std::string("Entity.") + operation + ": " + Name +
                           (IsDestroy ? " is destroyed" : " is being destroyed"));
}

// Returns the component already stored under this type's name, if any; create_params is then
// ignored. This lookup precedes the refusal, so existing components can still be fetched while the
// entity is being destroyed.
Entity::ComponentPtr Entity::AddComponent(const ComponentType& t, const CreateParams* create_params) {
  EnsureComponents();
  const std::string name = TarskUtils::GetComponentName(t);
  auto it = MapComponent->find(name);
  if (it != MapComponent->end()) return it->second;
  // Asked before Construct so that a refused call builds nothing.
  RefuseAdditionWhileDestroyed("AddComponent");
  ComponentPtr component = t.Construct();
  component->SetSceneAndEntity(GetScene(), shared_from_this());
  StoreComponent(name, component, true);
  component->Name = name;
  component->Create(EntityStateSourceType::None, ComponentStateSource{}, create_params);
  component->Awake(create_params);
  return component;
}

void Entity::Start() {
  if (OnStart) return;
  // Set before any callback, so a nested Start returns at once and no component is started twice.
  OnStart = true;
  // Snapshots: an OnStart may add components (they are not started here). One that destroys the
  // entity ends the walk: nothing of a destroyed entity starts.
  if (ListComponent) {
    const ComponentList components = *ListComponent;
    for (const ComponentPtr& c : components) {
      if (destroying_ || IsDestroy) return;
      c->OnStart();
    }
  }
  if (Children) {
    // Copied after the components have started, so a child added by one of their OnStart calls is
    // started here, while one added by a sibling's Start is not.
    const ChildList children = *Children;
    for (const auto& child : children) {
      if (destroying_ || IsDestroy) return;
      child->Start();
    }
  }
}

// Tears down depth first: children, then own components, then the link to the parent. Components
// therefore still see the parent while they are destroyed.
void Entity::Destroy(const DestroyReason& reason, const DestroyUserData& user_data, bool collect_dirty) {
  // A component's OnDestroy destroying its own entity (or an ancestor) returns here.
  if (destroying_) return;
  destroying_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{destroying_};
  std::shared_ptr<Entity> self = shared_from_this();  // kept alive while leaving the tree

  if (Children) {
    // Each child removes itself from Children through RemoveChild, which would invalidate an
    // iterator over the live list.
    const ChildList children = *Children;
    for (const auto& child : children) child->Destroy(reason, user_data, collect_dirty);
    if (Children) Children->clear();
  }
  if (MapComponent) {
    // Runs in reverse order of addition: A, B, C are destroyed as C, B, A. The map is cleared only
    // afterwards, so a component can still look up its siblings.
    const ComponentList components = ListComponent ? *ListComponent : ComponentList{};
    for (auto it = components.rbegin(); it != components.rend(); ++it) (*it)->Destroy(reason, user_data);
    if (ListComponent) ListComponent->clear();
    if (MapComponent) MapComponent->clear();
  }
  if (std::shared_ptr<Entity> parent = parent_.lock()) {
    parent->RemoveChild(self);
    parent_.reset();
  }
  // From here on IsDestroy refuses additions. A later Destroy finds no containers and no parent,
  // and so changes nothing.
  IsDestroy = true;
  Children.reset();
  MapComponent.reset();
  ListComponent.reset();
}

// Moves et under this entity, at the end of the list. The checks come before any change, so a
// refused call leaves both trees as they were.
void Entity::AddChild(const std::shared_ptr<Entity>& et) {
  if (!et) throw std::invalid_argument("Entity::AddChild: no entity");
  RefuseAdditionWhileDestroyed("AddChild");
  // The walk begins at this entity, which also rules out adding it to itself. If A is the parent
  // of B, B.AddChild(A) visits B, then A, and throws.
  for (const Entity* a = this; a; a = a->parent_.lock().get())
    if (a == et.get()) throw std::invalid_argument("Entity::AddChild: an entity cannot become its own descendant");
  if (std::shared_ptr<Entity> old = et->parent_.lock()) {
    old->RemoveChild(et);
    et->parent_.reset();
  }
  if (!Children) Children = std::make_shared<ChildList>();
  // Weak, because the parent's list already owns the child and a strong link back would keep both
  // alive forever.
  et->parent_ = weak_from_this();
  Children->push_back(et);
}

// Changes only the list; the callers here reset the child's parent_ themselves. An entity that is
// not in the list is ignored.
void Entity::RemoveChild(const std::shared_ptr<Entity>& et) {
  if (!Children) return;
  auto it = std::find(Children->begin(), Children->end(), et);
  if (it != Children->end()) Children->erase(it);
}

// A null et does nothing: the entity stays under its present parent.
void Entity::SetParent(const std::shared_ptr<Entity>& et) {
  if (et) et->AddChild(shared_from_this());
}

// Only a list with entries is copied. A null or empty one is returned as it is, and an empty one
// is thus shared with the entity.
std::shared_ptr<Entity::ChildList> Entity::GetChildrenClone() const {
  if (!Children || Children->empty()) return Children;
  return std::make_shared<ChildList>(*Children);
}

std::shared_ptr<Entity> Entity::GetFirstChild() const {
  if (!Children || Children->empty()) return nullptr;
  return Children->front();
}

// Looks at direct children only and returns the first match in list order.
std::shared_ptr<Entity> Entity::FindChild(const std::string& entity_name) const {
  if (!Children) return nullptr;
  for (const auto& c : *Children)
    if (c->Name == entity_name) return c;
  return nullptr;
}

// Searches by the name the component was stored under, which for factory-made ones can differ from
// the component's own Name.
Entity::ComponentPtr Entity::GetComponent(const std::string& component_name) const {
  if (!MapComponent) return nullptr;
  auto it = MapComponent->find(component_name);
  return it == MapComponent->end() ? nullptr : it->second;
}

void Entity::AddLocalTag(const std::string& tag) {
  if (!HashSetTag) HashSetTag = std::make_shared<std::set<std::string>>();
  HashSetTag->insert(tag);
}

void Entity::RemoveLocalTag(const std::string& tag) {
  if (HashSetTag) HashSetTag->erase(tag);
}

bool Entity::ExistLocalTag(const std::string& tag) const { return HashSetTag && HashSetTag->count(tag) != 0; }

Tarsk::EntityTag& Entity::RequireTag() const {
  if (!EntityTag) throw std::logic_error("Entity: no EntityTag");
  return *EntityTag;
}

// Declares the name with an empty callable. A callable already held under that name is replaced.
void Entity::DefFunc(const std::string& func_name) {
  if (!MapFunc) MapFunc = std::make_shared<FuncMap>();
  MapFunc->InsertOrAssign(func_name, NamedFunc());
}

void Entity::ThrowNoCallable(const std::string& func_name, bool wrong_signature) {
  if (wrong_signature)
    throw EntityFuncError("Entity::InvokeFunc: " + func_name +
                          " holds a callable whose signature does not take these arguments or this result");
  throw EntityFuncError("Entity::InvokeFunc: " + func_name + " is declared but holds no callable");
}

void Entity::SetStateBalckboard(const std::string& key, std::any value) {
  if (!MapStateBalckboard) MapStateBalckboard = std::make_shared<Blackboard>();
  MapStateBalckboard->InsertOrAssign(key, std::move(value));
}

// A missing key and a stored empty value look the same to the caller: both give an empty std::any.
std::any Entity::GetStateBalckboard(const std::string& key) const {
  if (!MapStateBalckboard) return {};
  auto it = MapStateBalckboard->find(key);
  return it == MapStateBalckboard->end() ? std::any() : it->second;
}

// Returns null for an entity whose ExportFlag keeps it out. Below the root this drops the child
// with its whole subtree, since its own children are never visited.
std::shared_ptr<EntityData> Entity::GetEntityData(bool hierarchy) const {
  if (ExportFlag == Tarsk::ExportFlag::OnlyDb || ExportFlag == Tarsk::ExportFlag::None) return nullptr;
  auto d = std::make_shared<EntityData>();
  d->Id = Id;
  d->Name = Name;
  d->ContainerType = ContainerType;
  d->ContainerId = ContainerId;
  if (EntityTag) {
    d->Tags = EntityTag->GetTags();
    d->TagsRefCount = EntityTag->GetTagsRefCount();
  }
  if (MapComponent) {
    d->EntityStates.emplace();
    if (ListComponent) {
      d->EntityStates->reserve(ListComponent->size());
      for (const ComponentPtr& c : *ListComponent) {
        std::shared_ptr<IComponentState> state = c->GetState();
        std::optional<Platform::Bytes> bytes;
        if (state) bytes = state->EncodeProto();
        // A component without state still gets an entry, so its name survives and Create can
        // rebuild it from an empty source.
        d->EntityStates->emplace_back(c->Name, std::move(bytes));
      }
    }
  }
  if (hierarchy && Children) {
    d->Children.emplace();
    d->Children->reserve(Children->size());
    for (const auto& child : *Children)
      if (auto cd = child->GetEntityData(true)) d->Children->push_back(std::move(*cd));
  }
  return d;
}

// Always takes the whole subtree and does not consult ExportFlag. Id, tags and container fields
// are not carried over.
std::shared_ptr<AssetPrefab> Entity::GetAssetPrefab() const {
  auto p = std::make_shared<AssetPrefab>();
  p->Name = Name;
  if (MapComponent) {
    p->Components.emplace();
    if (ListComponent) {
      for (const ComponentPtr& c : *ListComponent) {
        ComponentPrefab cp;
        cp.ComponentName = c->Name;
        if (std::shared_ptr<IComponentState> state = c->GetState()) cp.States = state->EncodeJson();
        p->Components->push_back(std::move(cp));
      }
    }
  }
  if (Children) {
    p->Children.emplace();
    // The result can be dereferenced unchecked because GetAssetPrefab never returns null.
    for (const auto& child : *Children) p->Children->push_back(std::move(*child->GetAssetPrefab()));
  }
  return p;
}

void Entity::_HandleSelfEvent(SelfEvent& ev) {
  if (!ListComponent || ListComponent->empty()) return;
  // The copy lets a handler add components or destroy the entity during the walk. Components added
  // meanwhile do not get this event; those removed still do.
  const ComponentList components = *ListComponent;
  for (const ComponentPtr& c : components) c->HandleSelfEvent(ev);
}

// Lists the map's names, so components sharing one name appear once. Children follow their parent
// without indentation.
std::string Entity::ToDebugString() const {
  std::string s = "Name: " + Name + "\n";
  s += "Id: " + std::to_string(Id) + "\n";
  s += "ContainerId: " + ContainerId.value_or(std::string()) + "\n";
  if (MapComponent)
    for (const auto& [name, c] : *MapComponent) s += "组件名: " + name + "\n";
  if (Children)
    for (const auto& child : *Children) s += child->ToDebugString();
  return s;
}

}  // namespace Tarsk
