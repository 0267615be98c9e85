#pragma once
// The devserver's RPC gateway (--rpc): the framework's real operations on 127.0.0.1 over TCP (the
// client's framing), KCP (with the connection layer's server side), WebSocket (one binary message
// per packet) and HTTP ("/api/ccr", "/api/ccr2", "/api/cer", "/api/cer2" on the devserver's own
// port). Packets are read and written with the fake gateway's code (testing/fake_gateway.h), never
// the client's; payloads with libprotobuf's generated code or Boost.JSON (a payload that begins
// with "{" is JSON; calls without payload answer in the serializer given with --rpc-json).
//
//   Tarsk.Gateway.Ping                      -> int32 1
//   Tarsk.UCenter.GuestAccessRequest(info, ip) -> GuestAccessResponse (Token "dev-token-<AppId>");
//                                              on TCP, KCP and WebSocket also a push (ticket 0, route
//                                              0) to container type "UCenter", method
//                                              "OnGuestAccess", carrying the same response
//   Tarsk.CCenter.GetCfg(list_ns)           -> the members of DIR/ccenter/<ns>.json ("|"-separated)
//   Tarsk.EvCenter.ClientException(map, ip) -> recorded: one line on standard error
// Anything else gets no reply.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "testing/fake_gateway.h"

namespace DevRpc {

class RpcGateway {
 public:
  // marked: the devserver's mark replacement for texts of the configuration centre.
  RpcGateway(std::filesystem::path root, bool json_default, std::function<std::string(std::string)> marked,
             bool quiet);
  ~RpcGateway();

  int TcpPort() const;
  int KcpPort() const;
  int WebSocketPort() const;

  // One HTTP call: the route text r and the body; the reply body (the Base64 text in quotes under
  // Protocol Buffers) or none.
  std::optional<std::string> ServeHttp(const std::string& route, const std::string& body, bool with_reply);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace DevRpc
