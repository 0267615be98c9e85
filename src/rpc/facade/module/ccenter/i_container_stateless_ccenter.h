#pragma once
// IContainerStatelessCCenter: the typed client proxy of "Tarsk.CCenter" (container type "CCenter", stateless):
// the contract, its stub GenContainerStatelessCCenter (every operation is one IRpcer call named after
// itself, arguments in order, the task returned unchanged) and its caller factory GenContainerStatelessCCenterFactory,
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

namespace Tarsk::CCenter {

class IContainerStatelessCCenter : public IContainerRpc {
 public:
  virtual Platform::Task<Platform::OrderedMap<std::string, std::string>> GetCfg(std::string list_ns) = 0;
};
TARSK_DECLARE(IContainerStatelessCCenter,
              ContainerRpcAttribute("Tarsk.CCenter", "CCenter", ContainerStateType::Stateless))

class GenContainerStatelessCCenter final : public IContainerStatelessCCenter {
 public:
  GenContainerStatelessCCenter(std::shared_ptr<IRpcInfo> rpcinfo, std::shared_ptr<IRpcer> rpcer)
      : Rpcer(std::move(rpcer)), RpcInfo(std::move(rpcinfo)) {}

  Platform::Task<Platform::OrderedMap<std::string, std::string>> GetCfg(std::string list_ns) override {
    return Rpcer->RequestResponse<Platform::OrderedMap<std::string, std::string>>(RpcInfo, "GetCfg",
                                                                                  std::move(list_ns));
  }

  std::shared_ptr<IRpcer> Rpcer;
  std::shared_ptr<IRpcInfo> RpcInfo;
};
TARSK_DECLARE(GenContainerStatelessCCenter, RegisterSkipAttribute())

class GenContainerStatelessCCenterFactory final : public ContainerRpcCallerFactory {
 public:
  std::string GetName() override { return "IContainerStatelessCCenter"; }
  std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() override {
    return RpcDeclarations::GetContainerRpcAttribute<IContainerStatelessCCenter>();
  }
  std::shared_ptr<IContainerRpc> CreateContainerRpc(std::shared_ptr<IRpcInfo> rpcinfo,
                                                    std::shared_ptr<IRpcer> rpcer) override {
    return std::make_shared<GenContainerStatelessCCenter>(std::move(rpcinfo), std::move(rpcer));
  }
};
TARSK_DECLARE(GenContainerStatelessCCenterFactory, RegisterContainerRpcCallerFactoryAttribute())

}  // namespace Tarsk::CCenter
