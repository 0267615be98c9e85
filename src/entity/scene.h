#pragma once
// Scene: one entity tree under a root entity named after the scene, with the scene's container
// address, a registry of entities by id (> 0), a blackboard of components by name, text tags, the
// event bus its components use, a per-frame callback table and the client facade (not owned: the
// facade outlives its scenes).
// A scene made from an EntityData is stored in the facade's MapScene under its scene key
// (ContainerType immediately followed by ContainerId), replacing a scene stored there before.
// Registered entities stay registered after they are destroyed. After Unload the operations that
// need the root or the blackboard do nothing and return none. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "entity/entity.h"
#include "entity/event/event_context.h"
#include "entity/update_manager.h"
#include "platform/serializer/ordered_map.h"
#include "rpc/i_client.h"

namespace Tarsk {

// Node-graph placeholders without behaviour.
class Node {};
class NodeData {};
class NodeGraphFactroy {};
class NodeGraph {
 public:
  void Fire() {}
  void Close() {}
};
class NodeGraphContext {
 public:
  void RegisterNodeGraph(const std::shared_ptr<NodeGraphFactroy>&) {}
  std::shared_ptr<NodeGraph> GetNodeGraph(const std::string&) { return std::make_shared<NodeGraph>(); }
};

class Scene final : public std::enable_shared_from_this<Scene> {
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit Scene(Key) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // A scene without container address, not put into the facade's scene map.
  static std::shared_ptr<Scene> New(std::shared_ptr<EventContext> event_context, const std::string& scene_name,
                                    IClient* client);
  // A scene with the record's container address, stored in client->GetMapScene() under its key, with
  // the record's tree built under the root and started.
  static std::shared_ptr<Scene> New(std::shared_ptr<EventContext> event_context, const std::string& scene_name,
                                    const EntityData& entity_data, IClient* client);

  IClient* GetClient() const { return Client; }
  const std::shared_ptr<Tarsk::EventContext>& GetEventContext() const { return EventContext; }
  const std::shared_ptr<Entity>& GetRootEntity() const { return RootEntity; }
  const std::shared_ptr<Tarsk::UpdateManager>& GetUpdater() const { return Updater; }
  bool GetIsServer() const { return IsServer; }
  bool GetDestroying() const { return Destroying; }
  const Platform::OrderedMap<std::int64_t, std::shared_ptr<Entity>>& GetMapAllEntity() const { return MapAllEntity; }
  const std::shared_ptr<Tarsk::NodeGraphContext>& GetNodeGraphContext() const { return NodeGraphContext; }
  // The root's name (empty after Unload).
  std::string GetName() const;
  // ContainerType immediately followed by ContainerId.
  std::string GetSceneKey() const;

  // ---- entities (each is constructed, then started; without parent the parent is the root). After
  // Unload every form does nothing and returns none.
  std::shared_ptr<Entity> CreateEntity(const std::string& entity_name, const CreateParams* create_params = nullptr);
  std::shared_ptr<Entity> CreateEntity(const std::string& entity_name, const std::shared_ptr<Entity>& parent,
                                       const CreateParams* create_params = nullptr);
  template <class... T>
  std::shared_ptr<Entity> CreateEntity(const std::string& entity_name, const CreateParams* create_params = nullptr) {
    static_assert(sizeof...(T) >= 1 && sizeof...(T) <= 6);
    return CreateFromTypes(entity_name, RootEntity, create_params, {&ComponentType::Of<T>()...});
  }
  template <class... T>
  std::shared_ptr<Entity> CreateEntity(const std::string& entity_name, const std::shared_ptr<Entity>& parent,
                                       const CreateParams* create_params = nullptr) {
    static_assert(sizeof...(T) >= 1 && sizeof...(T) <= 7);
    return CreateFromTypes(entity_name, parent, create_params, {&ComponentType::Of<T>()...});
  }
  std::shared_ptr<Entity> CreateEntity(const EntityData& entity_data);
  std::shared_ptr<Entity> CreateEntity(const EntityData& entity_data, const std::shared_ptr<Entity>& parent);
  std::shared_ptr<Entity> CreateEntity(const AssetPrefab& prefab);
  std::shared_ptr<Entity> CreateEntity(const AssetPrefab& prefab, const std::shared_ptr<Entity>& parent);
  std::shared_ptr<Entity> CreateEntity(const EntityDef& entity_def);
  std::shared_ptr<Entity> CreateEntity(const EntityDef& entity_def, const std::shared_ptr<Entity>& parent);

  void RemoveEntity(std::int64_t entity_id);
  void RemoveEntity(std::int64_t entity_id, const DestroyReason& reason, const DestroyUserData& user_data);
  std::shared_ptr<Entity> FindEntity(std::int64_t entity_id) const;
  std::shared_ptr<Component> FindComponent(std::int64_t entity_id, const std::string& component_name) const;
  // Registers et under its Id when the Id is > 0 (replacing).
  void _AddEntity(const std::shared_ptr<Entity>& et);

  std::shared_ptr<Entity::ChildList> GetRootEntitiesRef() const;
  std::shared_ptr<Entity::ChildList> GetChildren() const { return GetRootEntitiesRef(); }
  std::shared_ptr<Entity::ChildList> GetRootEntitiesClone() const;
  std::shared_ptr<Entity> GetFirstChild() const;
  std::shared_ptr<Entity> FindChild(const std::string& entity_name) const;

  // Destroys the tree (children first) and drops the root and the blackboard. The scene stays in
  // the facade's scene map and keeps its registry; the bus is not touched.
  void Unload();

  // ---- blackboard and tags
  void Add2Blackboard(const std::string& name, std::shared_ptr<Component> component);
  void RemoveFromBlackboard(const std::string& name);
  std::shared_ptr<Component> GetComponentFromBlackboard(const std::string& name) const;
  void AddTag(const std::string& tag);
  bool ExistTag(const std::string& tag) const;
  void RemoveTag(const std::string& tag);
  const std::shared_ptr<std::set<std::string>>& GetHashsetTag() const { return HashsetTag; }

  template <class T>
  T& GenEvent() {
    if (!EventContext) throw std::logic_error("Scene::GenEvent: the scene has no event context");
    return EventContext->template GenEvent<T>();
  }
  // None while NodeGraphContext is none (it always is in the client).
  std::shared_ptr<NodeGraph> GetNodeGraph(const std::string& nodegraph_name) const;

  // Public fields of the scene's address.
  std::optional<std::string> ContainerType;
  std::string ContainerId;

 private:
  static std::shared_ptr<Scene> Make(std::shared_ptr<Tarsk::EventContext> event_context, IClient* client);
  void CreateRoot(const std::string& scene_name);
  template <class Record>
  std::shared_ptr<Entity> CreateStarted(const Record& record, const std::shared_ptr<Entity>& parent);
  std::shared_ptr<Entity> CreateFromTypes(const std::string& entity_name, const std::shared_ptr<Entity>& parent,
                                          const CreateParams* create_params,
                                          const std::vector<const ComponentType*>& types);

  IClient* Client = nullptr;
  std::shared_ptr<Entity> RootEntity;
  std::shared_ptr<Tarsk::EventContext> EventContext;
  std::shared_ptr<Tarsk::NodeGraphContext> NodeGraphContext;
  bool IsServer = false;
  bool Destroying = false;
  Platform::OrderedMap<std::int64_t, std::shared_ptr<Entity>> MapAllEntity;
  std::shared_ptr<Platform::OrderedMap<std::string, std::shared_ptr<Component>>> BlackboardComponent;
  std::shared_ptr<std::set<std::string>> HashsetTag;
  std::shared_ptr<Tarsk::UpdateManager> Updater;
};

}  // namespace Tarsk
