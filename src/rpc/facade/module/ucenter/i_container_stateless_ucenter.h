/*
 * Sends account operations such as login, registration, password reset and profile changes to the
 * service through typed methods. Each one takes a request record and a client_ip and forwards
 * both, so the envelope has the same shape throughout: the record as member 1, the address as
 * member 2. The stub hands them to RequestResponse with its RpcInfo, and the reply type named
 * there decides how the answer is decoded. Nothing is cached or remembered between calls, so
 * keeping the outcome of a login is up to the caller.
 */
#pragma once
// IContainerStatelessUCenter: the typed client proxy of "Tarsk.UCenter" (container type "UCenter", stateless):
// the contract, its stub GenContainerStatelessUCenter (every operation is one IRpcer call named after
// itself, arguments in order, the task returned unchanged) and its caller factory GenContainerStatelessUCenterFactory,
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
#include "rpc/module/ucenter/b_account_change_gender.h"
#include "rpc/module/ucenter/b_account_facebook.h"
#include "rpc/module/ucenter/b_account_google.h"
#include "rpc/module/ucenter/b_account_login.h"
#include "rpc/module/ucenter/b_account_phone_verification_code.h"
#include "rpc/module/ucenter/b_account_quenza.h"
#include "rpc/module/ucenter/b_account_register.h"
#include "rpc/module/ucenter/b_account_reset_password.h"
#include "rpc/module/ucenter/b_account_taptap.h"
#include "rpc/module/ucenter/b_account_upload_profile_image.h"
#include "rpc/module/ucenter/b_account_wechat1.h"
#include "rpc/module/ucenter/b_client_info.h"
#include "rpc/module/ucenter/b_device_info.h"
#include "rpc/module/ucenter/b_guest_access.h"
#include "rpc/module/ucenter/b_id_card.h"
#include "rpc/module/ucenter/b_org.h"
#include "rpc/module/ucenter/b_pay.h"
#include "rpc/module/ucenter/gender_type.h"
#include "rpc/module/ucenter/ucenter_types.h"

namespace Tarsk::UCenter {

// Code that uses the service depends on this type, not on the stub. Eight of the fifteen
// operations, the login ones, share AccountLoginResponse as their reply; the others have reply
// types of their own. Record replies come as shared pointers that are null when no reply arrived,
// so check them before use.
class IContainerStatelessUCenter : public IContainerRpc {
 public:
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> LoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountLoginInfo> request, std::string client_ip) = 0;
  // The one operation here whose reply is not a record: the error code comes bare, and without a
  // reply the caller gets the enum's default value, not an error. The request type has to be
  // written with its namespace, because inside the class the plain name means this method.
  virtual Platform::Task<Tarsk::UCenter::UCenterErrorCode> GetPhoneVerificationCodeRequest(
      std::shared_ptr<Tarsk::UCenter::GetPhoneVerificationCodeRequest> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountRegisterResponse>> RegisterRequest(
      std::shared_ptr<Tarsk::UCenter::AccountRegisterRequestInfo> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> WechatAutoLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountWechatAutoLoginRequest> request, std::string client_ip) = 0;
  // Takes the same record type as WechatMPLoginRequest. The compiler can't notice if a caller
  // picks the wrong one of the two.
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> WechatLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountWechatOAuthInfo> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> WechatMPLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountWechatOAuthInfo> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> TaptapLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountTaptapLoginRequest> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> FacebookLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountFacebookOAuthInfo> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> GoogleLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountGoogleOAuthInfo> request, std::string client_ip) = 0;
  // As with the phone code operation, method and request type share a name, so the qualified form
  // is needed for the type.
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> QuenzaLoginRequest(
      std::shared_ptr<Tarsk::UCenter::QuenzaLoginRequest> request, std::string client_ip) = 0;
  // Guest access has its own reply type, so its result can't be passed where an
  // AccountLoginResponse is expected.
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::GuestAccessResponse>> GuestAccessRequest(
      std::shared_ptr<Tarsk::UCenter::GuestAccessInfo> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountResetPasswordResponse>> ResetPasswordByPhoneRequest(
      std::shared_ptr<Tarsk::UCenter::AccountResetPasswordByPhoneRequest> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountChangeGenderResponse>> ChangeGenderRequest(
      std::shared_ptr<Tarsk::UCenter::AccountChangeGenderInfo> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountUploadProfileImageResponse>> UploadProfileImageRequest(
      std::shared_ptr<Tarsk::UCenter::AccountUploadProfileImageRequest> request, std::string client_ip) = 0;
  virtual Platform::Task<std::shared_ptr<Tarsk::UCenter::IdCardResponse>> IdCardCheckCardAndNameRequest(
      std::shared_ptr<Tarsk::UCenter::CheckCardAndNameRequest> request, std::string client_ip) = 0;
};
// Puts service name, container type and statelessness on the contract type, from where the factory
// fetches them. The stub itself never names the service; it relies on the RpcInfo it was given.
TARSK_DECLARE(IContainerStatelessUCenter,
              ContainerRpcAttribute("Tarsk.UCenter", "UCenter", ContainerStateType::Stateless))

class GenContainerStatelessUCenter final : public IContainerStatelessUCenter {
 public:
  // Members are initialised in the order they are declared, Rpcer before RpcInfo. Each moves from
  // its own parameter, so the differing parameter order does no harm.
  GenContainerStatelessUCenter(std::shared_ptr<IRpcInfo> rpcinfo, std::shared_ptr<IRpcer> rpcer)
      : Rpcer(std::move(rpcer)), RpcInfo(std::move(rpcinfo)) {}

  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> LoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountLoginInfo> request, std::string client_ip) override {
    // The request pointer is moved, not the record: a caller that kept its own pointer shares the
    // record with this call. RpcInfo is copied, since later calls on the same stub need it.
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>>(
        RpcInfo, "LoginRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<Tarsk::UCenter::UCenterErrorCode> GetPhoneVerificationCodeRequest(
      std::shared_ptr<Tarsk::UCenter::GetPhoneVerificationCodeRequest> request, std::string client_ip) override {
    // The template argument is the enum itself, not a shared pointer, which selects the bare
    // decoding. It has to match the type inside the returned Task.
    return Rpcer->RequestResponse<Tarsk::UCenter::UCenterErrorCode>(RpcInfo, "GetPhoneVerificationCodeRequest",
                                                                    std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountRegisterResponse>> RegisterRequest(
      std::shared_ptr<Tarsk::UCenter::AccountRegisterRequestInfo> request, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountRegisterResponse>>(
        RpcInfo, "RegisterRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> WechatAutoLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountWechatAutoLoginRequest> request, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>>(
        RpcInfo, "WechatAutoLoginRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> WechatLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountWechatOAuthInfo> request, std::string client_ip) override {
    // This body and the one of WechatMPLoginRequest differ in the method text alone. If the text
    // were copied from one to the other, both would compile and reach the same remote operation.
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>>(
        RpcInfo, "WechatLoginRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> WechatMPLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountWechatOAuthInfo> request, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>>(
        RpcInfo, "WechatMPLoginRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> TaptapLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountTaptapLoginRequest> request, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>>(
        RpcInfo, "TaptapLoginRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> FacebookLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountFacebookOAuthInfo> request, std::string client_ip) override {
    // The method text is what picks the operation on the service side. Renaming the C++ method
    // without care for this string leaves the call as it was, while changing the string sends it
    // elsewhere.
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>>(
        RpcInfo, "FacebookLoginRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> GoogleLoginRequest(
      std::shared_ptr<Tarsk::UCenter::AccountGoogleOAuthInfo> request, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>>(
        RpcInfo, "GoogleLoginRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>> QuenzaLoginRequest(
      std::shared_ptr<Tarsk::UCenter::QuenzaLoginRequest> request, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountLoginResponse>>(
        RpcInfo, "QuenzaLoginRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::GuestAccessResponse>> GuestAccessRequest(
      std::shared_ptr<Tarsk::UCenter::GuestAccessInfo> request, std::string client_ip) override {
    // A null request doesn't stop the call here: the stub makes no check and passes the pointer
    // on, as the stub test does with nullptr.
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::GuestAccessResponse>>(
        RpcInfo, "GuestAccessRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountResetPasswordResponse>> ResetPasswordByPhoneRequest(
      std::shared_ptr<Tarsk::UCenter::AccountResetPasswordByPhoneRequest> request, std::string client_ip) override {
    // The reply type differs from the login operations, so the template argument can't be copied
    // from them; a mismatch with the declared Task is caught by the compiler.
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountResetPasswordResponse>>(
        RpcInfo, "ResetPasswordByPhoneRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountChangeGenderResponse>> ChangeGenderRequest(
      std::shared_ptr<Tarsk::UCenter::AccountChangeGenderInfo> request, std::string client_ip) override {
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountChangeGenderResponse>>(
        RpcInfo, "ChangeGenderRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::AccountUploadProfileImageResponse>> UploadProfileImageRequest(
      std::shared_ptr<Tarsk::UCenter::AccountUploadProfileImageRequest> request, std::string client_ip) override {
    // The record travels whole in the single envelope of this call; the stub doesn't split or
    // stream its contents.
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::AccountUploadProfileImageResponse>>(
        RpcInfo, "UploadProfileImageRequest", std::move(request), std::move(client_ip));
  }
  Platform::Task<std::shared_ptr<Tarsk::UCenter::IdCardResponse>> IdCardCheckCardAndNameRequest(
      std::shared_ptr<Tarsk::UCenter::CheckCardAndNameRequest> request, std::string client_ip) override {
    // The task goes back as RequestResponse made it, so the stub adds no waiting, retry or error
    // handling of its own, here or in the operations above.
    return Rpcer->RequestResponse<std::shared_ptr<Tarsk::UCenter::IdCardResponse>>(
        RpcInfo, "IdCardCheckCardAndNameRequest", std::move(request), std::move(client_ip));
  }

  // Held as shared pointers, so the caller object and the info outlive the factory call that
  // passed them in. Rpcer has to be set before an operation is used, as it is dereferenced without
  // a check.
  std::shared_ptr<IRpcer> Rpcer;
  std::shared_ptr<IRpcInfo> RpcInfo;
};
// The stub has no default constructor and is made through CreateContainerRpc below, so it is the
// factory that carries the registering attribute.
TARSK_DECLARE(GenContainerStatelessUCenter, RegisterSkipAttribute())

class GenContainerStatelessUCenterFactory final : public ContainerRpcCallerFactory {
 public:
  // Has to stay equal to the contract's name: the engine's map lists the factory under this text,
  // and the stub test compares it letter by letter.
  std::string GetName() override { return "IContainerStatelessUCenter"; }
  std::shared_ptr<const ContainerRpcAttribute> GetContainerRpcAttribute() override {
    // Looks the attribute up by the contract type, where it is declared, and not by the stub,
    // which carries only the skip mark.
    return RpcDeclarations::GetContainerRpcAttribute<IContainerStatelessUCenter>();
  }
  // The stub comes back as the base pointer, so a caller that calls it directly has to cast it to
  // the contract before use. Both arguments are moved on, which leaves the factory without state
  // and ready to make further stubs.
  std::shared_ptr<IContainerRpc> CreateContainerRpc(std::shared_ptr<IRpcInfo> rpcinfo,
                                                    std::shared_ptr<IRpcer> rpcer) override {
    return std::make_shared<GenContainerStatelessUCenter>(std::move(rpcinfo), std::move(rpcer));
  }
};
TARSK_DECLARE(GenContainerStatelessUCenterFactory, RegisterContainerRpcCallerFactoryAttribute())

}  // namespace Tarsk::UCenter
