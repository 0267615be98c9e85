/*
 * Carries remote calls over WebSockets. A call is packed into scratch_ and sent on the held
 * socket; frames from any opened socket go back through calls_, which matches replies to tickets.
 * sockets_ owns the sockets, while WebSocket merely points at the one that new calls use, so a
 * replaced socket can still deliver. Connect must come before the first call, and Update must run
 * regularly for time-outs to happen.
 */
#include "rpc/rpc_web_socket_client.h"

#include <algorithm>
#include <utility>

#include "engine/log.h"

namespace Tarsk {

RpcWebSocketClient::RpcWebSocketClient(IClient* client, std::string url) : Url(std::move(url)), Client(client) {}

RpcWebSocketClient::~RpcWebSocketClient() {
  // Destroying a socket closes its connection and silences its callbacks; calls_ then fails what
  // is still pending.
  WebSocket = nullptr;
  sockets_.clear();
}

void RpcWebSocketClient::Connect() {
  auto socket = std::make_unique<Platform::WebSocket>(Url);  // a bad address throws: nothing changes
  // Capturing this is sound because sockets_ owns the socket and the transport cannot be copied,
  // so no socket outlives the object its callbacks point to.
  socket->OnOpen = [this](Platform::WebSocket& ws) { OnWebSocketOpen(ws); };
  socket->OnBinary = [this](Platform::WebSocket& ws, std::span<const std::uint8_t> array, std::size_t offset,
                            std::size_t count) { OnWebSocketBinaryNoAlloc(ws, array, offset, count); };
  socket->OnError = [this](Platform::WebSocket& ws, const std::string& reason) { OnWebSocketError(ws, reason); };
  socket->OnClosed = [this](Platform::WebSocket& ws, std::uint16_t code, const std::string& message) {
    OnWebSocketClosed(ws, code, message);
  };
  // The raw pointer is taken before the move below empties socket.
  WebSocket = socket.get();
  sockets_.push_back(std::move(socket));
  WebSocket->Open();
}

void RpcWebSocketClient::Close() {
  // The pointer is cleared before closing because OnWebSocketClosed releases only a socket that is
  // not held; otherwise the closed one would stay in sockets_.
  Platform::WebSocket* held = std::exchange(WebSocket, nullptr);
  if (!held) return;
  if (held->State() == Platform::WebSocketState::Closed) return Release(*held);  // its end was heard already
  held->Close();  // released when its closed callback comes
}

void RpcWebSocketClient::Update(float tm) { calls_.Update(tm); }

bool RpcWebSocketClient::CanCarry() const {
  // An empty list gives false. Replaced sockets count too, since a reply may arrive on any of
  // them.
  return std::any_of(sockets_.begin(), sockets_.end(), [](const auto& s) {
    const Platform::WebSocketState st = s->State();
    return st != Platform::WebSocketState::Closing && st != Platform::WebSocketState::Closed;
  });
}

void RpcWebSocketClient::Release(Platform::WebSocket& web_socket) {
  // Matches by address; erasing destroys the socket, so the reference dangles afterwards.
  auto it = std::find_if(sockets_.begin(), sockets_.end(), [&](const auto& s) { return s.get() == &web_socket; });
  if (it != sockets_.end()) sockets_.erase(it);
}

std::span<const std::uint8_t> RpcWebSocketClient::BuildPacket(const RpcInfoClientEngine& rpcinfo,
                                                               const std::string& method_name,
                                                               const SerializeObj<>* so, std::uint16_t ticket,
                                                               bool has_result) {
  // The returned span views scratch_, which the next call overwrites, so it must be sent before
  // another packet is built.
  RpcCallTable::PackCall(scratch_, Client, rpcinfo, method_name, so, ticket, has_result);
  return scratch_;
}

Platform::Task<> RpcWebSocketClient::Request(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                             const SerializeObj<>* so) {
  if (!WebSocket) {
    Engine::Debug::LogError("Request前先建立WebSocket连接！");
    return Platform::Task<>::CompletedTask();
  }
  // Ticket 0 means no reply is expected, so nothing is entered in calls_.
  WebSocket->Send(BuildPacket(rpcinfo, method_name, so, 0, false));
  return Platform::Task<>::CompletedTask();
}

Platform::Task<RpcReply> RpcWebSocketClient::RequestReply(const RpcInfoClientEngine& rpcinfo,
                                                          const std::string& method_name, const SerializeObj<>* so) {
  if (!WebSocket) {
    Engine::Debug::LogError("Request前先建立WebSocket连接！");
    return Platform::Task<RpcReply>::FromResult(RpcReply{});  // no value: the default result
  }
  RpcCallTable::Call call;
  try {
    // The ticket is issued first because the packet carries it. If Issue itself throws, there is
    // no ticket to abandon.
    call = calls_.Issue();
    WebSocket->Send(BuildPacket(rpcinfo, method_name, so, call.Ticket, true));
  } catch (...) {
    if (call.Ticket != 0) calls_.Abandon(call.Ticket);  // nothing went out: the ticket is free again
    return Platform::Task<RpcReply>::FromException(std::current_exception());
  }
  // Handed over all the same; but with every socket finished nothing could ever answer it.
  if (!CanCarry()) calls_.FailAll("RpcWebSocketClient: no open connection");
  return std::move(call.Reply);
}

void RpcWebSocketClient::OnWebSocketBinaryNoAlloc(Platform::WebSocket&, std::span<const std::uint8_t> array,
                                                  std::size_t offset, std::size_t count) {
  // The socket is ignored: tickets belong to the transport, so a call sent on one socket can be
  // answered on another.
  calls_.Receive(array, offset, count, Client, true);
}

// The Action callbacks come last in each handler: they may drop this transport.
void RpcWebSocketClient::OnWebSocketOpen(Platform::WebSocket&) {
  Engine::Debug::Log("RpcWebSocketClient.OnWebSocketOpen()");
  if (ActionSocketConnected) ActionSocketConnected();
}

void RpcWebSocketClient::OnWebSocketError(Platform::WebSocket&, const std::string& reason) {
  Engine::Debug::LogError("RpcWebSocketClient.OnWebSocketError() Reason=" + reason);
  // Pending calls and the socket are left alone here; the closed handler deals with both.
  if (ActionSocketError) ActionSocketError();
}

void RpcWebSocketClient::OnWebSocketClosed(Platform::WebSocket& web_socket, std::uint16_t code,
                                           const std::string& message) {
  Engine::Debug::Log("RpcWebSocketClient.OnWebSocketClosed() Code=" + std::to_string(code) + " Message=" + message);
  // The closing socket is still in sockets_ at this point, so its state, not its absence, must
  // rule it out.
  if (!CanCarry()) calls_.FailAll("RpcWebSocketClient: the connection closed");
  // The held socket stays held until Close(); any other one is finished with.
  if (&web_socket != WebSocket) Release(web_socket);
  if (ActionSocketClosed) ActionSocketClosed();
}

}  // namespace Tarsk
