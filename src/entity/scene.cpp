/*
 * Builds a scene in two steps, its own state first and the root entity second, and sends entity
 * creation through two private helpers that construct an entity and then start it. RootEntity
 * doubles as the loaded flag: creation, child lookups and GetName test it, so Unload switches them
 * off by resetting it. The id registry and the tags do not depend on the root and still answer
 * after Unload.
 */
#include "entity/scene.h"

namespace Tarsk {

// Leaves RootEntity null so that New can fill in the container address before an entity sees the
// scene. The private Key lets make_shared use the public constructor while keeping other code from
// calling it.
std::shared_ptr<Scene> Scene::Make(std::shared_ptr<Tarsk::EventContext> event_context, IClient* client) {
  auto s = std::make_shared<Scene>(Key{});
  s->BlackboardComponent = std::make_shared<Platform::OrderedMap<std::string, std::shared_ptr<Component>>>();
  s->Updater = std::make_shared<Tarsk::UpdateManager>();
  s->EventContext = std::move(event_context);
  s->Client = client;
  return s;
}

// Needs a scene already owned by a shared_ptr, because of shared_from_this, so this cannot move
// into the constructor.
void Scene::CreateRoot(const std::string& scene_name) {
  RootEntity = Entity::Create(scene_name, nullptr, shared_from_this(), nullptr, {});
  RootEntity->Start();
}

std::shared_ptr<Scene> Scene::New(std::shared_ptr<Tarsk::EventContext> event_context, const std::string& scene_name,
                                  IClient* client) {
  auto s = Make(std::move(event_context), client);
  s->CreateRoot(scene_name);
  return s;
}

std::shared_ptr<Scene> Scene::New(std::shared_ptr<Tarsk::EventContext> event_context, const std::string& scene_name,
                                  const EntityData& entity_data, IClient* client) {
  auto s = Make(std::move(event_context), client);
  s->ContainerType = entity_data.ContainerType;
  s->ContainerId = entity_data.ContainerId.value_or(std::string());
  // The address must be set before this line, since the key is computed from it. Storing the scene
  // before the root exists lets code that runs while the tree starts find it by key. Without a
  // client the scene is built but not stored.
  if (client) client->GetMapScene().InsertOrAssign(s->GetSceneKey(), s);
  s->CreateRoot(scene_name);
  s->CreateEntity(entity_data);
  return s;
}

std::string Scene::GetName() const { return RootEntity ? RootEntity->GetName() : std::string(); }

// Computed anew from the public address fields on each call. Changing them after New changes the
// result here but does not move the entry in the facade's map.
std::string Scene::GetSceneKey() const { return ContainerType.value_or(std::string()) + ContainerId; }

template <class Record>
std::shared_ptr<Entity> Scene::CreateStarted(const Record& record, const std::shared_ptr<Entity>& parent) {
  // Tested even when the caller names a parent, because an entity held by the caller can outlive
  // Unload.
  if (!RootEntity) return nullptr;  // unloaded
  auto et = Entity::Create(record, parent, shared_from_this());
  et->Start();
  return et;
}

// Not a template, so the templated CreateEntity forms in the header can call it with their
// component types as a list; the untyped forms pass an empty one.
std::shared_ptr<Entity> Scene::CreateFromTypes(const std::string& entity_name, const std::shared_ptr<Entity>& parent,
                                               const CreateParams* create_params,
                                               const std::vector<const ComponentType*>& types) {
  if (!RootEntity) return nullptr;  // unloaded
  auto et = Entity::Create(entity_name, parent, shared_from_this(), create_params, types);
  et->Start();
  return et;
}

std::shared_ptr<Entity> Scene::CreateEntity(const std::string& entity_name, const CreateParams* create_params) {
  return CreateFromTypes(entity_name, RootEntity, create_params, {});
}

std::shared_ptr<Entity> Scene::CreateEntity(const std::string& entity_name, const std::shared_ptr<Entity>& parent,
                                            const CreateParams* create_params) {
  return CreateFromTypes(entity_name, parent, create_params, {});
}

std::shared_ptr<Entity> Scene::CreateEntity(const EntityData& entity_data) { return CreateEntity(entity_data, RootEntity); }

std::shared_ptr<Entity> Scene::CreateEntity(const EntityData& entity_data, const std::shared_ptr<Entity>& parent) {
  return CreateStarted(entity_data, parent);
}

std::shared_ptr<Entity> Scene::CreateEntity(const AssetPrefab& prefab) { return CreateEntity(prefab, RootEntity); }

std::shared_ptr<Entity> Scene::CreateEntity(const AssetPrefab& prefab, const std::shared_ptr<Entity>& parent) {
  return CreateStarted(prefab, parent);
}

std::shared_ptr<Entity> Scene::CreateEntity(const EntityDef& entity_def) { return CreateEntity(entity_def, RootEntity); }

std::shared_ptr<Entity> Scene::CreateEntity(const EntityDef& entity_def, const std::shared_ptr<Entity>& parent) {
  return CreateStarted(entity_def, parent);
}

void Scene::RemoveEntity(std::int64_t entity_id) { RemoveEntity(entity_id, std::nullopt, std::nullopt); }

void Scene::RemoveEntity(std::int64_t entity_id, const DestroyReason& reason, const DestroyUserData& user_data) {
  // The registry entry is not erased, so a later FindEntity can return a destroyed entity; check
  // GetIsDestroy before using it.
  if (auto et = FindEntity(entity_id)) et->Destroy(reason, user_data, true);
}

std::shared_ptr<Entity> Scene::FindEntity(std::int64_t entity_id) const {
  auto it = MapAllEntity.find(entity_id);
  return it == MapAllEntity.end() ? nullptr : it->second;
}

std::shared_ptr<Component> Scene::FindComponent(std::int64_t entity_id, const std::string& component_name) const {
  auto et = FindEntity(entity_id);
  return et ? et->GetComponent(component_name) : nullptr;
}

// The map holds a shared pointer, so a registered entity lives at least until its entry is
// replaced or the scene itself goes.
void Scene::_AddEntity(const std::shared_ptr<Entity>& et) {
  if (et && et->GetId() > 0) MapAllEntity.InsertOrAssign(et->GetId(), et);
}

std::shared_ptr<Entity::ChildList> Scene::GetRootEntitiesRef() const {
  return RootEntity ? RootEntity->GetChildrenRef() : nullptr;
}

std::shared_ptr<Entity::ChildList> Scene::GetRootEntitiesClone() const {
  return RootEntity ? RootEntity->GetChildrenClone() : nullptr;
}

std::shared_ptr<Entity> Scene::GetFirstChild() const { return RootEntity ? RootEntity->GetFirstChild() : nullptr; }

std::shared_ptr<Entity> Scene::FindChild(const std::string& entity_name) const {
  return RootEntity ? RootEntity->FindChild(entity_name) : nullptr;
}

void Scene::Unload() {
  Destroying = true;
  // The root and the blackboard are dropped only after Destroy returns, so a component can still
  // reach both while it is being destroyed. A repeated Unload finds both pointers null and passes
  // through.
  if (RootEntity) RootEntity->Destroy(std::nullopt, std::nullopt, true);
  RootEntity.reset();
  if (BlackboardComponent) BlackboardComponent->clear();
  BlackboardComponent.reset();
}

void Scene::Add2Blackboard(const std::string& name, std::shared_ptr<Component> component) {
  if (BlackboardComponent) BlackboardComponent->InsertOrAssign(name, std::move(component));
}

void Scene::RemoveFromBlackboard(const std::string& name) {
  if (BlackboardComponent) BlackboardComponent->erase(name);
}

// Null can mean an unloaded scene, an unknown name or a null component stored under that name.
std::shared_ptr<Component> Scene::GetComponentFromBlackboard(const std::string& name) const {
  if (!BlackboardComponent) return nullptr;
  auto it = BlackboardComponent->find(name);
  return it == BlackboardComponent->end() ? nullptr : it->second;
}

void Scene::AddTag(const std::string& tag) {
  // The set is made by the first tag, so GetHashsetTag returns null until then; removing the last
  // tag leaves an empty set, not null.
  if (!HashsetTag) HashsetTag = std::make_shared<std::set<std::string>>();
  HashsetTag->insert(tag);
}

bool Scene::ExistTag(const std::string& tag) const { return HashsetTag && HashsetTag->count(tag) != 0; }

void Scene::RemoveTag(const std::string& tag) {
  if (HashsetTag) HashsetTag->erase(tag);
}

std::shared_ptr<NodeGraph> Scene::GetNodeGraph(const std::string& nodegraph_name) const {
  return NodeGraphContext ? NodeGraphContext->GetNodeGraph(nodegraph_name) : nullptr;
}

}  // namespace Tarsk
