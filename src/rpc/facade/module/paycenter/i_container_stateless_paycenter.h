/*
 * Sends charge, exchange and Ad operations to the service through typed methods. A caller gets a
 * stub from the factory as a contract pointer; the stub moves the arguments into RequestResponse
 * along with its RpcInfo, and the reply type named there decides how the answer is decoded. Calls
 * change none of the stub's own state, so one stub serves many of them. A new operation has to be
 * added to the contract and the stub alike, with the method text and argument order the service
 * expects.
 */
#pragma once
// IContainerStatelessPayCenter: the typed client proxy of "Tarsk.PayCenter" (container type "PayCenter", stateless):
// the contract, its stub GenContainerStatelessPayCenter (every operation is one IRpcer call named after
// itself, arguments in order, the task returned unchanged) and its caller factory
// GenContainerStatelessPayCenterFactory, through which IClient::GetContainerRpc makes stubs. Replies that are no record
// travel bare (field 1 under Protocol Buffers, the JSON value under JSON); no reply gives the default.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "entity/register/caller_factory.h"
#include "entity/register/declarations.h"
#include "entity/register/rpc_lookup.h"
#include "platform/task/task.h"
#include "rpc/i_rpcer.h"
#include "rpc/module/paycenter/b_pay_charge.h"
#include "rpc/module/paycenter/b_pay_exchange.h"

namespace Tarsk::PayCenter {

// Callers hold this type, not the stub, so another implementation can stand behind the same
// methods. The order of the methods means nothing on the wire, as calls go by name, but the order
// of parameters does: each becomes the envelope member at its position, so acc_id, token,
// charge_id and client_ip are members 1, 2, 3 and 4.
class IContainerStatelessPayCenter : public IContainerRpc {
 public:
  // client_ip is the third member here but the fourth where charge_id is also taken. The
  // parameters are all strings, so two swapped arguments still compile and arrive in the wrong
  // members.
  virtual Platform::Task<std::shared_ptr<Tarsk::PayCenter::GetUnFinishChargeListResponse>> PayGetUnFinishChargeList(
      std::string acc_id, std::string token, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeDetail>> PayGetChargeDetail(
      std::string acc_id, std::string token, std::string charge_id, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeDetail>> PayCreateCharge(
      std::shared_ptr<Tarsk::PayCenter::PayCreateChargeRequest> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeInfo>> PayCancelCharge(std::string acc_id,
                                                                                           std::string token,
                                                                                           std::string charge_id,
                                                                                           std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeInfo>> PayVerifyCharge(
      std::shared_ptr<Tarsk::PayCenter::PayVerifyChargeRequest> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeInfo>> PayFinishCharge(std::string acc_id,
                                                                                           std::string token,
                                                                                           std::string charge_id,
                                                                                           std::string client_ip) = 0;
  // The request record can't be written as Protocol Buffers: building that payload raises a
  // SerializerError, so this operation needs the JSON form. The returned string is empty when no
  // reply came.
  virtual Platform::Task<std::string> PayExchangeCreate(
      std::shared_ptr<Tarsk::PayCenter::PayExchangeCreateRequest> request, std::string client_ip) = 0;
  // The Ad operations carry neither token nor client_ip, so the envelope of AdCreate("acc") holds
  // the single member 1: "acc".
  virtual Platform::Task<std::string> AdCreate(std::string acc_id) = 0;
  // False has two causes that the result doesn't tell apart: the service answered false, or no
  // reply came. The same holds for AdCancel.
  virtual Platform::Task<bool> AdFinishedShow(std::string acc_id, std::string ad_guid) = 0;
  virtual Platform::Task<bool> AdCancel(std::string acc_id, std::string ad_guid) = 0;
};
// Ties the routing data to the contract type. The factory reads it back by that type, so a change
// here needs no second edit there.
TARSK_DECLARE(IContainerStatelessPayCenter,
              ContainerRpcAttribute("Tarsk.PayCenter", "PayCenter", ContainerStateType::Stateless))

class GenContainerStatelessPayCenter final : public IContainerStatelessPayCenter {
 public:
  // The two pointers have different types, so passing them in the wrong order doesn't compile.
  GenContainerStatelessPayCenter(std::shared_ptr<IRpcInfo> rpcinfo, std::shared_ptr<IRpcer> rpcer)
      : Rpcer(std::move(rpcer)), RpcInfo(std::move(rpcinfo)) {}

  Platform::Task<std::shared_ptr<Tarsk::PayCenter::GetUnFinishChargeListResponse>> PayGetUnFinishChargeList(
      std::string acc_id, std::string token, std::string client_ip) override {
    // RpcInfo is passed without std::move because the stub needs it again for its next call, while
    // the strings are this call's own copies and can be given away.
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::PayCenter::GetUnFinishChargeListResponse>>(
        RpcInfo, "PayGetUnFinishChargeList", std::move(acc_id), std::move(token), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeDetail>> PayGetChargeDetail(
      std::string acc_id, std::string token, std::string charge_id, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::PayCenter::PayChargeDetail>>(
        RpcInfo, "PayGetChargeDetail", std::move(acc_id), std::move(token), std::move(charge_id), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeDetail>> PayCreateCharge(
      std::shared_ptr<Tarsk::PayCenter::PayCreateChargeRequest> request, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::PayCenter::PayChargeDetail>>(
        RpcInfo, "PayCreateCharge", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeInfo>> PayCancelCharge(std::string acc_id,
                                                                                   std::string token,
                                                                                   std::string charge_id,
                                                                                   std::string client_ip) override {
    // PayFinishCharge has the same parameters and reply type, so the method text is all that
    // separates the two on the wire. The wrong text would compile and ask for the other operation.
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::PayCenter::PayChargeInfo>>(
        RpcInfo, "PayCancelCharge", std::move(acc_id), std::move(token), std::move(charge_id), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeInfo>> PayVerifyCharge(
      std::shared_ptr<Tarsk::PayCenter::PayVerifyChargeRequest> request, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::PayCenter::PayChargeInfo>>(
        RpcInfo, "PayVerifyCharge", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::PayCenter::PayChargeInfo>> PayFinishCharge(std::string acc_id,
                                                                                   std::string token,
                                                                                   std::string charge_id,
                                                                                   std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::PayCenter::PayChargeInfo>>(
        RpcInfo, "PayFinishCharge", std::move(acc_id), std::move(token), std::move(charge_id), std::move(client_ip));
  }
  Platform::Task<std::string> PayExchangeCreate(std::shared_ptr<Tarsk::PayCenter::PayExchangeCreateRequest> request,
                                                std::string client_ip) override {
    return Rpcer->RequestResponse<std::string>(RpcInfo, "PayExchangeCreate", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::string> AdCreate(std::string acc_id) override {
    return Rpcer->RequestResponse<std::string>(RpcInfo, "AdCreate", std::move(acc_id));
  }
  Platform::Task<bool> AdFinishedShow(std::string acc_id, std::string ad_guid) override {
    return Rpcer->RequestResponse<bool>(RpcInfo, "AdFinishedShow", std::move(acc_id), std::move(ad_guid));
  }
  Platform::Task<bool> AdCancel(std::string acc_id, std::string ad_guid) override {
    return Rpcer->RequestResponse<bool>(RpcInfo, "AdCancel", std::move(acc_id), std::move(ad_guid));
  }

  // Neither pointer may be null when an operation runs: Rpcer is dereferenced without a check.
  std::shared_ptr<IRpcer> Rpcer;
  std::shared_ptr<IRpcInfo> RpcInfo;
};
TARSK_DECLARE(GenContainerStatelessPayCenter, RegisterSkipAttribute())

class GenContainerStatelessPayCenterFactory final : public ContainerRpcCallerFactory {
 public:
  // The engine's factory map lists the factory under this text, which names the contract and not
  // the stub.
  std::string GetName() override { return "IContainerStatelessPayCenter"; }
  std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() override {
    return RpcDeclarations::GetContainerRpcAttribute<IContainerStatelessPayCenter>();
  }
  std::shared_ptr<IContainerRpc> CreateContainerRpc(std::shared_ptr<IRpcInfo> rpcinfo,
                                                    std::shared_ptr<IRpcer> rpcer) override {
    // Builds a new stub on each call and keeps no reference to it; the caller owns the result.
    return std::make_shared<GenContainerStatelessPayCenter>(std::move(rpcinfo), std::move(rpcer));
  }
};
TARSK_DECLARE(GenContainerStatelessPayCenterFactory, RegisterContainerRpcCallerFactoryAttribute())

}  // namespace Tarsk::PayCenter
