#pragma once
// RpcerClientEngine: the facade's one IRpcer. Every call looks its transport up afresh: the
// call's TargetServiceName, lower-cased, in the facade's service-to-transport table, the key
// compared with "HttpClient", "TcpClient", "KcpClient" and "WebSocketClient" in that order; the
// call (address, method name, envelope) then goes to that transport's Request or RequestReply.
//
// A service assigned to no transport completes at once (a call with reply with the default
// result): nothing is sent, nothing is logged. A service whose transport IClient.Close dropped
// fails at once with RpcConnectionError naming the transport key; nothing is sent. An address
// that is no RpcInfoClientEngine fails the call with std::invalid_argument. The envelope is only
// read during the call (the transports encode it before they return). Main thread only.
#include <memory>
#include <string>

#include "platform/task/task.h"
#include "rpc/i_rpcer.h"
#include "rpc/rpc_types.h"
#include "rpc/serialize_obj.h"

namespace Tarsk {

class ClientEngine;

class RpcerClientEngine : public IRpcer {
 public:
  // client owns this caller; proxies may keep it longer. The facade clears Client as it goes, and
  // calls made afterwards fail with RpcConnectionError; nothing is sent.
  explicit RpcerClientEngine(ClientEngine* client) : Client(client) {}

  Platform::Task<> Request(std::shared_ptr<IRpcInfo> rpcinfo, const std::string& method_name,
                           std::shared_ptr<SerializeObj<>> so) override;
  Platform::Task<RpcReply> RequestReply(std::shared_ptr<IRpcInfo> rpcinfo, const std::string& method_name,
                                        std::shared_ptr<SerializeObj<>> so) override;

  ClientEngine* Client;  // null once the facade is gone

 private:
  template <class R, class Send>
  Platform::Task<R> Route(const std::shared_ptr<IRpcInfo>& rpcinfo, Send&& send);
};

}  // namespace Tarsk
