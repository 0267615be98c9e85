#pragma once
// ClientEngine: the client runtime the logic builds once and keeps, the one IClient.
//
// Construction scans the given modules' records (types in module order, then record order):
// caller factories, component factories, state factories (under GetName() and GetName2()) and
// the push observers with their invoke operations, then makes the facade's RpcerClientEngine. It
// fails (ClientEngineError, naming the type, container type or component name) when a registered
// class cannot be made as required (no factory of the right arguments, not the needed base), an
// invoke operation has another signature than ContainerObserverInvokeSignature /
// ComponentObserverInvokeSignature, or a declared observer has no invokers. A container observer
// class is made with a factory taking the facade: Factory<Tarsk::ClientEngine*>() in its record.
//
// Transports: UseRpc... assigns services (keys lower-cased) and puts a new, unconnected transport
// in place of the old one; Close closes and drops the WebSocket, TCP and KCP transports. Calls
// still pending on a dropped transport fail at once with RpcConnectionError. A dropped transport
// is destroyed only at the start of the next Update (or with the facade), never inside its own
// callback, so Close and UseRpc... may be called from a push handler or ActionSocketClosed.
//
// Pushes: invoke operations are started with Platform::Spawn (not awaited), so one that fails
// leaves an error line. Main thread only; the facade holds its modules (and so the code of every
// instance it made) for its whole life.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "entity/component.h"
#include "entity/event/event_context.h"
#include "entity/register/caller_factory.h"
#include "platform/module/module.h"
#include "platform/serializer/ordered_map.h"
#include "rpc/config.h"
#include "rpc/i_client.h"
#include "rpc/rpc_http_client.h"
#include "rpc/rpc_kcp_client.h"
#include "rpc/rpc_tcp_client.h"
#include "rpc/rpc_web_socket_client.h"

namespace Tarsk {

class RpcerClientEngine;

// The construction failed; what() names the type, container type or component name.
class ClientEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using ContainerObserverInvoker = std::function<ContainerObserverInvokeSignature>;
using ComponentObserverInvoker = std::function<ComponentObserverInvokeSignature>;

struct ContainerObserverRpcInfo {
  Platform::OrderedMap<std::string, ContainerObserverInvoker> MapMethod;
  std::shared_ptr<IContainerRpcObserver> Instance;
};
struct EntityObserverRpcInfo {
  Platform::OrderedMap<std::string, ComponentObserverInvoker> MapMethod;
};

class ClientEngine final : public IClient {
 public:
  // Transport keys of the service-to-transport table.
  static constexpr const char* HttpClientKey = "HttpClient";
  static constexpr const char* TcpClientKey = "TcpClient";
  static constexpr const char* KcpClientKey = "KcpClient";
  static constexpr const char* WebSocketClientKey = "WebSocketClient";

  ClientEngine(std::shared_ptr<EventContext> event_context, std::vector<Platform::Module> list_ass,
               std::shared_ptr<Tarsk::Config> config);
  ~ClientEngine() override;
  ClientEngine(const ClientEngine&) = delete;
  ClientEngine& operator=(const ClientEngine&) = delete;

  // tm goes unchanged to Update of the TCP, KCP and WebSocket transports (milliseconds: their
  // limits are 5000 and 500). Transports dropped before are destroyed first.
  void Update(float tm);

  void UseRpcHttpClient(const std::vector<std::string>& target_services, const std::string& url);
  void UseRpcWebSocketClient(const std::vector<std::string>& target_services, const std::string& url);
  void UseRpcTcpClient(const std::vector<std::string>& target_services, const std::string& host, int port);
  void UseRpcKcpClient(const std::vector<std::string>& target_services, const std::string& host, int port);
  // The key stored for that exact (lower-cased) service name, or none.
  std::optional<std::string> GetTargetServiceRpcClient(const std::string& target_service) const;
  void RegisterComponentFactory(std::shared_ptr<ComponentFactory> factory);

  // The transports, owned by the facade (none before UseRpc..., the socket ones none after Close).
  Tarsk::RpcHttpClient* RpcHttpClient() const { return http_.get(); }
  Tarsk::RpcKcpClient* RpcKcpClient() const { return kcp_.get(); }
  Tarsk::RpcTcpClient* RpcTcpClient() const { return tcp_.get(); }
  Tarsk::RpcWebSocketClient* RpcWebSocketClient() const { return web_socket_.get(); }
  const std::shared_ptr<IRpcer>& Rpcer() const { return rpcer_; }
  const std::shared_ptr<Tarsk::EventContext>& GetEventContext() const { return event_context_; }

  // ---- IClient
  std::shared_ptr<Tarsk::Config> GetConfig() const override { return config_; }
  void SetConfig(std::shared_ptr<Tarsk::Config> config) override { config_ = std::move(config); }
  MapSceneType& GetMapScene() override { return map_scene_; }
  void SetMapScene(MapSceneType map_scene) override { map_scene_ = std::move(map_scene); }
  void Close() override;
  std::shared_ptr<ComponentStateFactory> GetEntityStateFactory(const std::string& name) override;
  std::shared_ptr<ComponentStateFactory> GetEntityStateFactory2(const std::string& name) override;
  std::shared_ptr<ComponentFactory> GetComponentFactory(const std::string& name) override;
  void DispatchContainerObserverRpc(const std::string& container_type, const std::string& method_name,
                                    const std::optional<Platform::Bytes>& method_data) override;
  void DispatchEntityObserverRpc(const std::string& container_type, const std::string& container_id,
                                 std::int64_t entity_id, const std::string& component_name,
                                 const std::string& method_name,
                                 const std::optional<Platform::Bytes>& method_data) override;

  // ---- the registries, read-only (tests, tools)
  const Platform::OrderedMap<std::string, std::shared_ptr<ContainerRpcCallerFactory>>& MapContainerRpcCallerFactory()
      const {
    return container_caller_factories_;
  }
  const Platform::OrderedMap<std::string, std::shared_ptr<ComponentRpcCallerFactory>>& MapEntityRpcCallerFactory()
      const {
    return entity_caller_factories_;
  }
  const Platform::OrderedMap<std::string, ContainerObserverRpcInfo>& MapContainerObserverRpcInvoker() const {
    return container_observers_;
  }
  const Platform::OrderedMap<std::string, EntityObserverRpcInfo>& MapEntityObserverRpcInvoker() const {
    return entity_observers_;
  }
  const Platform::OrderedMap<std::string, std::shared_ptr<ComponentFactory>>& MapComponentFactory() const {
    return component_factories_;
  }
  const Platform::OrderedMap<std::string, std::string>& MapTargetServiceRpcClient() const { return target_services_; }

 protected:
  std::shared_ptr<IContainerRpc> GetContainerRpcByType(const std::type_info& rpc_interface,
                                                       const std::string& container_id) override;
  std::shared_ptr<IComponentRpc> GetEntityRpcByType(const std::type_info& rpc_interface,
                                                    const std::string& container_type, const std::string& container_id,
                                                    std::int64_t entity_id, const std::string& component_name) override;

 private:
  class Scan;
  void AssignServices(const std::vector<std::string>& target_services, const char* key);
  // Keeps a dropped transport until the next Update; its pending calls fail now.
  template <class T>
  void Retire(std::unique_ptr<T>& transport, const char* key);

  std::shared_ptr<Tarsk::Config> config_;
  MapSceneType map_scene_;
  std::unique_ptr<Tarsk::RpcHttpClient> http_;
  std::unique_ptr<Tarsk::RpcKcpClient> kcp_;
  std::unique_ptr<Tarsk::RpcTcpClient> tcp_;
  std::unique_ptr<Tarsk::RpcWebSocketClient> web_socket_;
  struct Retired {
    std::shared_ptr<void> transport;
    IClient** client;  // the transport's Client
  };
  std::vector<Retired> retired_;
  // Pushes under way: retired transports wait until none is. On the heap: a push handler may
  // destroy the facade, and the dispatch still counts down once it returns.
  std::unique_ptr<int> dispatching_ = std::make_unique<int>(0);
  std::string sb_;       // scene keys of entity pushes
  std::shared_ptr<IRpcer> rpcer_;
  std::shared_ptr<Tarsk::EventContext> event_context_;
  std::vector<Platform::Module> modules_;
  Platform::OrderedMap<std::string, std::string> target_services_;
  Platform::OrderedMap<std::string, std::shared_ptr<ContainerRpcCallerFactory>> container_caller_factories_;
  Platform::OrderedMap<std::string, std::shared_ptr<ComponentRpcCallerFactory>> entity_caller_factories_;
  Platform::OrderedMap<std::string, ContainerObserverRpcInfo> container_observers_;
  Platform::OrderedMap<std::string, EntityObserverRpcInfo> entity_observers_;
  Platform::OrderedMap<std::string, std::shared_ptr<ComponentStateFactory>> state_factories_;
  Platform::OrderedMap<std::string, std::shared_ptr<ComponentStateFactory>> state_factories2_;
  Platform::OrderedMap<std::string, std::shared_ptr<ComponentFactory>> component_factories_;
};

}  // namespace Tarsk
