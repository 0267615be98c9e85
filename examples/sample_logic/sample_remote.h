#pragma once
// The sample's remote round, written as a game's logic writes one against ClientEngine.
//
// When the configuration centre names a carrier ("RpcCarrier": "TcpClient", "KcpClient",
// "WebSocketClient" or "HttpClient"), the round builds a ClientEngine from the sample's module
// record and the framework's, assigns the account service to that carrier (the gateway's host from
// the creation parameter "gatewayuri"; "RpcTcpPort", "RpcKcpPort", "RpcWsUrl" or "RpcHttpUrl" from
// the centre), connects, calls UCenter.GuestAccessRequest and, on the socket carriers, waits for
// the account push (container type "UCenter", method "OnGuestAccess") that its observer receives.
// HTTP carries no pushes, so there the answer ends the round. Update passes ClientEngine.Update the
// frame's milliseconds (the transports' limits are 5000 and 500 of them).
//
// Result() is empty while the round runs, then one line: "answer ...; push ..." or "failed: " and
// why (a refused connection, a failed call, nothing within kRoundLimitMs). The round never throws
// into the host's frame. Destroying it closes its transports; main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/module/module_record.h"
#include "platform/task/task.h"
#include "rpc/module/ucenter/b_guest_access.h"
#include "shell/main/entry_contract.h"

namespace Tarsk {
class ClientEngine;
}

namespace SampleLogic {

// The longest the round waits for its answer and push, in frame milliseconds.
inline constexpr float kRoundLimitMs = 10000;

class RemoteRound {
 public:
  // A lookup of the configuration centre's key/value map.
  using CfgLookup = std::function<std::optional<std::string>(const std::string& key)>;

  // Starts the round the centre names; none (and nothing logged) when it names no carrier.
  // module: the sample's own record, which declares the push observer (DescribeRemote).
  static std::unique_ptr<RemoteRound> Start(const Tarsk::CreateParamMap& create_params, const CfgLookup& cfg,
                                            std::shared_ptr<const Platform::ModuleRecord> module);
  ~RemoteRound();
  RemoteRound(const RemoteRound&) = delete;
  RemoteRound& operator=(const RemoteRound&) = delete;

  void Update(float seconds);
  const std::string& Result() const { return result_; }

 private:
  RemoteRound() = default;
  void Begin(const std::string& carrier, const std::string& host, const CfgLookup& cfg);
  void Call();
  void Finish(std::string result);
  std::string PushText() const;

  std::unique_ptr<Tarsk::ClientEngine> engine_;
  std::string carrier_;
  bool connected_ = false;
  bool pushes_ = true;  // the carrier delivers pushes
  std::optional<std::string> socket_failure_;
  std::optional<Platform::Task<std::shared_ptr<Tarsk::UCenter::GuestAccessResponse>>> call_;
  std::string answer_;
  float waited_ms_ = 0;
  std::string result_;
};

// Adds the round's types (the account push observer and its invoke helper) to the sample's record.
void DescribeRemote(Platform::ModuleBuilder& module);

}  // namespace SampleLogic
