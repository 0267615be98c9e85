#pragma once
// IContainerStatelessIMClient: the typed client proxy of "Tarsk.IM" (container type "IMClient", stateless):
// the contract, its stub GenContainerStatelessIMClient (every operation is one IRpcer call named after
// itself, arguments in order, the task returned unchanged) and its caller factory GenContainerStatelessIMClientFactory,
// through which IClient::GetContainerRpc makes stubs. Replies that are no record travel bare
// (field 1 under Protocol Buffers, the JSON value under JSON); no reply gives the default.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "entity/register/caller_factory.h"
#include "entity/register/declarations.h"
#include "entity/register/rpc_lookup.h"
#include "platform/task/task.h"
#include "rpc/i_rpcer.h"
#include "rpc/module/im/b_im_type.h"

namespace Tarsk::IM {

class IContainerStatelessIMClient : public IContainerRpc {
 public:
  virtual Platform::Task<> SendPrivateMsg(std::shared_ptr<Tarsk::IM::PrivateMsg> private_msg) = 0;
};
TARSK_DECLARE(IContainerStatelessIMClient, ContainerRpcAttribute("Tarsk.IM", "IMClient", ContainerStateType::Stateless))

class GenContainerStatelessIMClient final : public IContainerStatelessIMClient {
 public:
  GenContainerStatelessIMClient(std::shared_ptr<IRpcInfo> rpcinfo, std::shared_ptr<IRpcer> rpcer)
      : Rpcer(std::move(rpcer)), RpcInfo(std::move(rpcinfo)) {}

  Platform::Task<> SendPrivateMsg(std::shared_ptr<Tarsk::IM::PrivateMsg> private_msg) override {
    return Rpcer->RequestResponse(RpcInfo, "SendPrivateMsg", std::move(private_msg));
  }

  std::shared_ptr<IRpcer> Rpcer;
  std::shared_ptr<IRpcInfo> RpcInfo;
};
TARSK_DECLARE(GenContainerStatelessIMClient, RegisterSkipAttribute())

class GenContainerStatelessIMClientFactory final : public ContainerRpcCallerFactory {
 public:
  std::string GetName() override { return "IContainerStatelessIMClient"; }
  std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() override {
    return RpcDeclarations::GetContainerRpcAttribute<IContainerStatelessIMClient>();
  }
  std::shared_ptr<IContainerRpc> CreateContainerRpc(std::shared_ptr<IRpcInfo> rpcinfo,
                                                    std::shared_ptr<IRpcer> rpcer) override {
    return std::make_shared<GenContainerStatelessIMClient>(std::move(rpcinfo), std::move(rpcer));
  }
};
TARSK_DECLARE(GenContainerStatelessIMClientFactory, RegisterContainerRpcCallerFactoryAttribute())

}  // namespace Tarsk::IM
