#pragma once
// IClient: the client runtime as the entity framework, the transports and the logic see it
// (implemented by ClientEngine). Scenes enter MapScene when they are built; the transports
// hand server pushes to the two Dispatch operations.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "engine/log.h"
#include "engine/simple_name.h"
#include "platform/serializer/ordered_map.h"
#include "platform/serializer/record.h"
#include "rpc/config.h"

namespace Tarsk {

class Scene;
class ComponentFactory;
class ComponentStateFactory;
class IContainerRpc;
class IComponentRpc;

// Scene key (container type immediately followed by container id) to scene, in insertion order.
using MapSceneType = Platform::OrderedMap<std::string, std::shared_ptr<Scene>>;

class IClient {
 public:
  virtual ~IClient() = default;

  virtual std::shared_ptr<Tarsk::Config> GetConfig() const = 0;
  virtual void SetConfig(std::shared_ptr<Tarsk::Config> config) = 0;
  virtual MapSceneType& GetMapScene() = 0;
  virtual void SetMapScene(MapSceneType map_scene) = 0;

  // Closes and drops the socket transports.
  virtual void Close() = 0;

  // A new proxy of the container RPC interface T (addressed to container_id when T is
  // stateful); none when no caller factory is registered for T.
  template <class T>
  std::shared_ptr<T> GetContainerRpc(const std::string& container_id = {}) {
    return Typed<T>(GetContainerRpcByType(typeid(T), container_id), "GetContainerRpc");
  }
  // A new proxy of the component RPC interface T for that component; none when unregistered.
  template <class T>
  std::shared_ptr<T> GetEntityRpc(const std::string& container_type, const std::string& container_id,
                                  std::int64_t entity_id, const std::string& component_name) {
    return Typed<T>(GetEntityRpcByType(typeid(T), container_type, container_id, entity_id, component_name),
                    "GetEntityRpc");
  }

  virtual std::shared_ptr<ComponentStateFactory> GetEntityStateFactory(const std::string& name) = 0;
  virtual std::shared_ptr<ComponentStateFactory> GetEntityStateFactory2(const std::string& name) = 0;
  virtual std::shared_ptr<ComponentFactory> GetComponentFactory(const std::string& name) = 0;

  // A server push to the observer of a container type.
  virtual void DispatchContainerObserverRpc(const std::string& container_type, const std::string& method_name,
                                            const std::optional<Platform::Bytes>& method_data) = 0;
  // A server push to one component of one entity.
  virtual void DispatchEntityObserverRpc(const std::string& container_type, const std::string& container_id,
                                         std::int64_t entity_id, const std::string& component_name,
                                         const std::string& method_name,
                                         const std::optional<Platform::Bytes>& method_data) = 0;

 protected:
  // The proxy that the caller factory filed under the simple name of `rpc_interface` made, or
  // none. GetContainerRpc / GetEntityRpc check that it is a T.
  virtual std::shared_ptr<IContainerRpc> GetContainerRpcByType(const std::type_info& rpc_interface,
                                                               const std::string& container_id) = 0;
  virtual std::shared_ptr<IComponentRpc> GetEntityRpcByType(const std::type_info& rpc_interface,
                                                   const std::string& container_type,
                                                   const std::string& container_id, std::int64_t entity_id,
                                                   const std::string& component_name) = 0;

 private:
  // A proxy that is no T (a factory filed under T's name that makes another interface) gives none
  // and an error line, never a cast on a guess.
  template <class T, class P>
  static std::shared_ptr<T> Typed(const std::shared_ptr<P>& proxy, const char* operation) {
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(proxy);
    if (proxy && !typed)
      Engine::Debug::LogError(std::string(operation) + " Error！Name=" + Engine::SimpleName<T>() +
                              " 的CallerFactory创建的代理不是" + Engine::SimpleName<T>());
    return typed;
  }
};

}  // namespace Tarsk
