/*
 * Picks a transport for a call and hands the call to it. Request and RequestReply give Route a
 * callable that makes the transport call; Route checks the address and the facade pointer, finds
 * the transport, and runs the callable or returns a finished task. Nothing is kept between calls,
 * so a changed table or a dropped transport takes effect on the next one.
 */
#include "rpc/facade/rpcer_client_engine.h"

#include <stdexcept>

#include "rpc/facade/client_engine.h"
#include "rpc/rpc_errors.h"

namespace Tarsk {

// The failures found here come back as failed tasks, not thrown exceptions, so they surface where
// the task is awaited. send must accept each of the four transport types and return Task<R>.
template <class R, class Send>
Platform::Task<R> RpcerClientEngine::Route(const std::shared_ptr<IRpcInfo>& rpcinfo, Send&& send) {
  // A null rpcinfo casts to null too, so it ends in the same invalid_argument.
  auto* info = dynamic_cast<RpcInfoClientEngine*>(rpcinfo.get());
  if (!info)
    return Platform::Task<R>::FromException(std::make_exception_ptr(
        std::invalid_argument("RpcerClientEngine: the call address is no RpcInfoClientEngine")));
  // Must precede the table lookup, which dereferences Client.
  if (!Client)
    return Platform::Task<R>::FromException(std::make_exception_ptr(
        RpcConnectionError("RpcerClientEngine: the ClientEngine is gone; the call was not sent")));
  std::string service = info->TargetServiceName;
  // Only ASCII letters change: "UCenter" becomes "ucenter", other bytes stay as they are.
  for (char& ch : service)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  const std::optional<std::string> key = Client->GetTargetServiceRpcClient(service);
  auto dropped = [&](const char* name) {
    return Platform::Task<R>::FromException(std::make_exception_ptr(RpcConnectionError(
        std::string("RpcerClientEngine: the transport ") + name + " of service " + service +
        " was dropped by IClient.Close; the call was not sent")));
  };
  // The transport pointer is tested before it is dereferenced; null means the service is assigned
  // but its transport is gone.
  auto through = [&](auto* transport, const char* name) {
    return transport ? send(*transport, *info) : dropped(name);
  };
  // A key that equals none of the four names falls through to the same default completion as no
  // key.
  if (key) {
    if (*key == ClientEngine::HttpClientKey) return through(Client->RpcHttpClient(), ClientEngine::HttpClientKey);
    if (*key == ClientEngine::TcpClientKey) return through(Client->RpcTcpClient(), ClientEngine::TcpClientKey);
    if (*key == ClientEngine::KcpClientKey) return through(Client->RpcKcpClient(), ClientEngine::KcpClientKey);
    if (*key == ClientEngine::WebSocketClientKey)
      return through(Client->RpcWebSocketClient(), ClientEngine::WebSocketClientKey);
  }
  // For RpcReply, R{} has HasValue false, which DecodeRpcReply turns into the caller's default
  // result.
  if constexpr (std::is_void_v<R>)
    return Platform::Task<>::CompletedTask();
  else
    return Platform::Task<R>::FromResult(R{});
}

Platform::Task<> RpcerClientEngine::Request(std::shared_ptr<IRpcInfo> rpcinfo, const std::string& method_name,
                                            std::shared_ptr<SerializeObj<>> so) {
  // Capturing by reference holds because Route runs the lambda before it returns. so.get() is null
  // for a call without arguments.
  return Route<void>(rpcinfo, [&](auto& transport, const RpcInfoClientEngine& info) {
    return transport.Request(info, method_name, so.get());
  });
}

Platform::Task<RpcReply> RpcerClientEngine::RequestReply(std::shared_ptr<IRpcInfo> rpcinfo,
                                                         const std::string& method_name,
                                                         std::shared_ptr<SerializeObj<>> so) {
  return Route<RpcReply>(rpcinfo, [&](auto& transport, const RpcInfoClientEngine& info) {
    return transport.RequestReply(info, method_name, so.get());
  });
}

}  // namespace Tarsk
