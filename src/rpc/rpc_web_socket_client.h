#pragma once
// RpcWebSocketClient: remote calls over a WebSocket (Platform::WebSocket), one binary frame per
// packet, with the tickets of RpcCallTable.
//
// Connect() parses Url (WebSocketParseError, nothing changes), makes a new socket, binds its four
// callbacks, holds it and opens it; a socket already held is replaced unclosed and keeps
// delivering its frames and events here. Calls are sent on the held socket (whether open or not);
// with none held they write "Request前先建立WebSocket连接！" and complete at once (a call with reply
// with the default result). Update(tm) ages pending calls by tm milliseconds and fails those older
// than Timeout (500) with Platform::TimeoutError ("Timeout"). A packet with ticket 0 is a server
// push: routes 0 and 1 go to the container dispatch, every route above to the entity dispatch.
// Errors of decoding a frame and of the dispatches go into the socket's callback, which writes
// them as an error line and keeps reading.
//
// Every socket the transport opened is remembered: when none of them can carry a reply any more
// (the last one closed or failed), the pending calls fail at once with RpcConnectionError, and so
// do calls made while that holds. Destroying the transport (as IClient.Close does) destroys every
// socket (their connections close, their callbacks never come) and fails what is pending with
// RpcConnectionError. Main thread only; the socket callbacks arrive inside the frame's I/O poll.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/task/task.h"
#include "platform/websocket/web_socket.h"
#include "rpc/i_client.h"
#include "rpc/i_rpcer.h"
#include "rpc/rpc_call_table.h"
#include "rpc/rpc_data.h"
#include "rpc/rpc_types.h"
#include "rpc/serialize_obj.h"

namespace Tarsk {

// Declared for callers that name it; the transport keeps its calls in an RpcCallTable.
struct RpcWebSocketClientTask {
  float Tm = 0;
  Platform::TaskCompletionSource<RpcData> Tcs;
};

class RpcWebSocketClient {
 public:
  static constexpr float Timeout = 500.0f;  // milliseconds

  // Stores both; no socket yet. client must outlive the transport.
  RpcWebSocketClient(IClient* client, std::string url);
  ~RpcWebSocketClient();
  RpcWebSocketClient(const RpcWebSocketClient&) = delete;
  RpcWebSocketClient& operator=(const RpcWebSocketClient&) = delete;

  void Connect();
  // Closes the held socket (if any) and holds none.
  void Close();
  // The time-out sweep; tm in milliseconds.
  void Update(float tm);
  // Fails every pending call at once with RpcConnectionError(why); nothing else changes.
  void FailPending(const std::string& why) { calls_.FailAll(why); }

  // A one-way call: completed at once. Serializer errors are thrown.
  Platform::Task<> Request(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                           const SerializeObj<>* so);
  template <class T>
  Platform::Task<T> RequestResponse(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                    const SerializeObj<>* so) {
    return RpcCallTable::Decode<T>(RequestReply(rpcinfo, method_name, so));
  }
  // The same call, its reply undecoded (for IRpcer::RequestReply). Serializer errors fail the task.
  Platform::Task<RpcReply> RequestReply(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                        const SerializeObj<>* so);

  std::function<void()> ActionSocketConnected;
  std::function<void()> ActionSocketClosed;
  std::function<void()> ActionSocketError;
  std::string Url;
  IClient* Client = nullptr;
  // The socket of the last Connect; none before it and after Close. Owned by the transport.
  Platform::WebSocket* WebSocket = nullptr;

  // The pending table (tests, diagnostics).
  std::vector<std::uint16_t> PendingTickets() const { return calls_.PendingTickets(); }
  std::vector<std::uint16_t> QueFreeTicket() const { return calls_.FreeTickets(); }
  std::uint16_t MaxTicket() const noexcept { return calls_.MaxTicket(); }
  // Sockets opened and not yet finished and released (the held one included).
  std::size_t SocketCount() const noexcept { return sockets_.size(); }

 private:
  void OnWebSocketOpen(Platform::WebSocket& web_socket);
  void OnWebSocketBinaryNoAlloc(Platform::WebSocket& web_socket, std::span<const std::uint8_t> array,
                                std::size_t offset, std::size_t count);
  void OnWebSocketError(Platform::WebSocket& web_socket, const std::string& reason);
  void OnWebSocketClosed(Platform::WebSocket& web_socket, std::uint16_t code, const std::string& message);

  // True while some socket of this transport is opening or open.
  bool CanCarry() const;
  void Release(Platform::WebSocket& web_socket);
  std::span<const std::uint8_t> BuildPacket(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                            const SerializeObj<>* so, std::uint16_t ticket, bool has_result);

  RpcCallTable calls_{"RpcWebSocketClient", Timeout};
  std::vector<std::unique_ptr<Platform::WebSocket>> sockets_;
  Platform::Bytes scratch_;
};

}  // namespace Tarsk
