#pragma once
// IContainerStatelessGateway: the typed client proxy of "Tarsk.Gateway" (container type "Gateway", stateless):
// the contract, its stub GenContainerStatelessGateway (every operation is one IRpcer call named after
// itself, arguments in order, the task returned unchanged) and its caller factory GenContainerStatelessGatewayFactory,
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
#include "rpc/module/gateway/b_gateway_auth.h"
#include "rpc/module/gateway/b_gateway_auth_no.h"

namespace Tarsk::Gateway {

class IContainerStatelessGateway : public IContainerRpc {
 public:
  virtual Platform::Task<> Heartbeat() = 0;
  virtual Platform::Task<std::int32_t> Ping() = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::Gateway::ClientAuthResponse>> Auth(
      std::shared_ptr<Tarsk::Gateway::ClientAuthRequest> request) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::Gateway::ClientAuthResponse>> AuthNo(
      std::shared_ptr<Tarsk::Gateway::ClientAuthNoRequest> request) = 0;
};
TARSK_DECLARE(IContainerStatelessGateway,
              ContainerRpcAttribute("Tarsk.Gateway", "Gateway", ContainerStateType::Stateless))

class GenContainerStatelessGateway final : public IContainerStatelessGateway {
 public:
  GenContainerStatelessGateway(std::shared_ptr<IRpcInfo> rpcinfo, std::shared_ptr<IRpcer> rpcer)
      : Rpcer(std::move(rpcer)), RpcInfo(std::move(rpcinfo)) {}

  Platform::Task<> Heartbeat() override { return Rpcer->RequestResponse(RpcInfo, "Heartbeat"); }
  Platform::Task<std::int32_t> Ping() override { return Rpcer->RequestResponse<std::int32_t>(RpcInfo, "Ping"); }
  Platform::Task<std::shared_ptr<Tarsk::Gateway::ClientAuthResponse>> Auth(
      std::shared_ptr<Tarsk::Gateway::ClientAuthRequest> request) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::Gateway::ClientAuthResponse>>(RpcInfo, "Auth",
                                                                                       std::move(request));
  }
  Platform::Task<std::shared_ptr<Tarsk::Gateway::ClientAuthResponse>> AuthNo(
      std::shared_ptr<Tarsk::Gateway::ClientAuthNoRequest> request) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::Gateway::ClientAuthResponse>>(RpcInfo, "AuthNo",
                                                                                       std::move(request));
  }

  std::shared_ptr<IRpcer> Rpcer;
  std::shared_ptr<IRpcInfo> RpcInfo;
};
TARSK_DECLARE(GenContainerStatelessGateway, RegisterSkipAttribute())

class GenContainerStatelessGatewayFactory final : public ContainerRpcCallerFactory {
 public:
  std::string GetName() override { return "IContainerStatelessGateway"; }
  std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() override {
    return RpcDeclarations::GetContainerRpcAttribute<IContainerStatelessGateway>();
  }
  std::shared_ptr<IContainerRpc> CreateContainerRpc(std::shared_ptr<IRpcInfo> rpcinfo,
                                                    std::shared_ptr<IRpcer> rpcer) override {
    return std::make_shared<GenContainerStatelessGateway>(std::move(rpcinfo), std::move(rpcer));
  }
};
TARSK_DECLARE(GenContainerStatelessGatewayFactory, RegisterContainerRpcCallerFactoryAttribute())

}  // namespace Tarsk::Gateway
