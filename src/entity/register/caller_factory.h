#pragma once
// The four caller-factory bases that generated factories derive from, and the signatures of the
// invoke operations of observer invoke helpers.
// A generated factory answers GetName() with the simple name of its contract interface, the
// declaration operation with the lookup on that interface, and the create operation with a new
// stub keeping rpcinfo and rpcer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "entity/register/declarations.h"
#include "platform/serializer/record.h"
#include "platform/task/task.h"
#include "rpc/i_rpcer.h"
#include "rpc/rpc_types.h"

namespace Tarsk {

class ContainerRpcCallerFactory {
 public:
  virtual ~ContainerRpcCallerFactory() = default;
  virtual std::string GetName() = 0;
  virtual std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() = 0;
  virtual std::shared_ptr<IContainerRpc> CreateContainerRpc(std::shared_ptr<IRpcInfo> rpcinfo,
                                                            std::shared_ptr<IRpcer> rpcer) = 0;

 protected:
  ContainerRpcCallerFactory() = default;
};

class ContainerRpcObserverCallerFactory {
 public:
  virtual ~ContainerRpcObserverCallerFactory() = default;
  virtual std::string GetName() = 0;
  virtual std::shared_ptr<const ContainerRpcObserverAttribute> GetContainerRpcObserverAttribute() = 0;
  virtual std::shared_ptr<IContainerRpcObserver> CreateContainerRpcObserver(std::shared_ptr<IRpcInfo> rpcinfo,
                                                                            std::shared_ptr<IRpcer> rpcer) = 0;

 protected:
  ContainerRpcObserverCallerFactory() = default;
};

class ComponentRpcCallerFactory {
 public:
  virtual ~ComponentRpcCallerFactory() = default;
  virtual std::string GetName() = 0;
  virtual std::shared_ptr<const ComponentRpcAttribute> GetComponentRpcAttribute() = 0;
  virtual std::shared_ptr<IComponentRpc> CreateComponentRpc(std::shared_ptr<IRpcInfo> rpcinfo,
                                                            std::shared_ptr<IRpcer> rpcer) = 0;

 protected:
  ComponentRpcCallerFactory() = default;
};

class ComponentRpcObserverCallerFactory {
 public:
  virtual ~ComponentRpcObserverCallerFactory() = default;
  virtual std::string GetName() = 0;
  virtual std::shared_ptr<const ComponentRpcObserverAttribute> GetComponentRpcObserverAttribute() = 0;
  virtual std::shared_ptr<IComponentRpcObserver> CreateComponentRpcObserver(std::shared_ptr<IRpcInfo> rpcinfo,
                                                                            std::shared_ptr<IRpcer> rpcer) = 0;

 protected:
  ComponentRpcObserverCallerFactory() = default;
};

// An invoke operation: the serializer kind (SerializerType as int32), the observer and the payload
// bytes of one push; its body is the logic's. Operations of an invoke helper's record carry these
// signature tags.
using ContainerObserverInvokeSignature = Platform::Task<>(std::int32_t, std::shared_ptr<IContainerRpcObserver>,
                                                          const std::optional<Platform::Bytes>&);
using ComponentObserverInvokeSignature = Platform::Task<>(std::int32_t, std::shared_ptr<IComponentRpcObserver>,
                                                          const std::optional<Platform::Bytes>&);

}  // namespace Tarsk
