#pragma once
// IContainerStatelessEvCenter: the typed client proxy of "Tarsk.EvCenter" (container type "EvCenter", stateless):
// the contract, its stub GenContainerStatelessEvCenter (every operation is one IRpcer call named after
// itself, arguments in order, the task returned unchanged) and its caller factory GenContainerStatelessEvCenterFactory,
// through which IClient::GetContainerRpc makes stubs. Replies that are no record travel bare
// (field 1 under Protocol Buffers, the JSON value under JSON); no reply gives the default.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "entity/register/caller_factory.h"
#include "entity/register/declarations.h"
#include "entity/register/rpc_lookup.h"
#include "platform/serializer/ordered_map.h"
#include "platform/task/task.h"
#include "rpc/i_rpcer.h"

namespace Tarsk::EvCenter {

class IContainerStatelessEvCenter : public IContainerRpc {
 public:
  virtual Platform::Task<> ClientException(Platform::OrderedMap<std::string, std::string> map_data,
                                           std::string client_ip) = 0;
};
TARSK_DECLARE(IContainerStatelessEvCenter,
              ContainerRpcAttribute("Tarsk.EvCenter", "EvCenter", ContainerStateType::Stateless))

class GenContainerStatelessEvCenter final : public IContainerStatelessEvCenter {
 public:
  GenContainerStatelessEvCenter(std::shared_ptr<IRpcInfo> rpcinfo, std::shared_ptr<IRpcer> rpcer)
      : Rpcer(std::move(rpcer)), RpcInfo(std::move(rpcinfo)) {}

  Platform::Task<> ClientException(Platform::OrderedMap<std::string, std::string> map_data,
                                   std::string client_ip) override {
    return Rpcer->RequestResponse(RpcInfo, "ClientException", std::move(map_data), std::move(client_ip));
  }

  std::shared_ptr<IRpcer> Rpcer;
  std::shared_ptr<IRpcInfo> RpcInfo;
};
TARSK_DECLARE(GenContainerStatelessEvCenter, RegisterSkipAttribute())

class GenContainerStatelessEvCenterFactory final : public ContainerRpcCallerFactory {
 public:
  std::string GetName() override { return "IContainerStatelessEvCenter"; }
  std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() override {
    return RpcDeclarations::GetContainerRpcAttribute<IContainerStatelessEvCenter>();
  }
  std::shared_ptr<IContainerRpc> CreateContainerRpc(std::shared_ptr<IRpcInfo> rpcinfo,
                                                    std::shared_ptr<IRpcer> rpcer) override {
    return std::make_shared<GenContainerStatelessEvCenter>(std::move(rpcinfo), std::move(rpcer));
  }
};
TARSK_DECLARE(GenContainerStatelessEvCenterFactory, RegisterContainerRpcCallerFactoryAttribute())

}  // namespace Tarsk::EvCenter
