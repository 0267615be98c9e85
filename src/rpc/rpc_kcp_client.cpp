/*
 * Carries remote calls over one KCP connection by joining two parts: a scene component that owns
 * the socket and a ticket table that matches replies to calls. Outgoing calls are packed into one
 * reused buffer and handed to the component; incoming messages return through callbacks and go to
 * the table, which settles a waiting task or dispatches a push. The scene may destroy the
 * component first, so it is held by a handle and looked up at each use. The callbacks capture
 * this, so they must be unhooked before the transport dies.
 */
#include "rpc/rpc_kcp_client.h"

#include <utility>

#include "engine/game_object.h"
#include "engine/log.h"

namespace Tarsk {

RpcKcpClient::RpcKcpClient(IClient* client, std::string host, int port)
    : Host(std::move(host)), Port(port), Client(client) {
  // An existing root is reused, while the holder below is created anew for each transport.
  Engine::GameObject* root = Engine::GameObject::Find("Tarsk");
  if (!root) root = Engine::GameObject::Create("Tarsk");
  Engine::GameObject* holder = Engine::GameObject::Create("NetworkKcpClient", root);
  Tarsk::NetworkClientKcp* mb = holder->AddComponent<Tarsk::NetworkClientKcp>();
  NetworkClientKcp = mb;
  mb->OnRpcMethod = [this](std::span<const std::uint8_t> data, int index, int len) {
    OnSocketBinary(data, index, len);
  };
  mb->OnSocketConnected = [this] { OnSocketConnected(); };
  mb->OnSocketClosed = [this] { OnSocketClosed(); };
  mb->OnSocketError = [this] { OnSocketError(); };
}

RpcKcpClient::~RpcKcpClient() {
  // The hooks are cleared before Disconnect, so a close it reports cannot run the logic's actions
  // on a half-destroyed transport.
  if (Tarsk::NetworkClientKcp* mb = NetworkClientKcp.Get()) {
    // The component stays in the scene; it must not call into this transport any more.
    mb->OnRpcMethod = nullptr;
    mb->OnSocketConnected = nullptr;
    mb->OnSocketClosed = nullptr;
    mb->OnSocketError = nullptr;
    mb->Disconnect();
  }
  // calls_ fails what is still pending as it goes.
}

bool RpcKcpClient::IsConnected() const {
  const Tarsk::NetworkClientKcp* mb = NetworkClientKcp.Get();
  return mb && mb->IsConnected();
}

// Engine::MissingReferenceError when the component is gone: nothing could tick the connection.
void RpcKcpClient::Connect() { NetworkClientKcp->Connect(Host, Port); }

void RpcKcpClient::Close() {
  if (Tarsk::NetworkClientKcp* mb = NetworkClientKcp.Get()) mb->Disconnect();
  // Runs even when the component is gone, and does not wait for a closed event from a later frame.
  calls_.FailAll("RpcKcpClient: the connection was closed");
}

void RpcKcpClient::Update(float tm) { calls_.Update(tm); }

Tarsk::NetworkClientKcp* RpcKcpClient::ComponentForCall() {
  Tarsk::NetworkClientKcp* mb = NetworkClientKcp.Get();
  if (!mb) Engine::Debug::LogError("Request前先建立Kcp连接！");
  return mb;
}

std::span<const std::uint8_t> RpcKcpClient::Pack(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                                  const SerializeObj<>* so, std::uint16_t ticket, bool has_result) {
  // Each call overwrites scratch_, so the returned span holds only until the next Pack.
  RpcCallTable::PackCall(scratch_, Client, rpcinfo, method_name, so, ticket, has_result);
  return scratch_;
}

Platform::Task<> RpcKcpClient::Request(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                       const SerializeObj<>* so) {
  if (Tarsk::NetworkClientKcp* mb = ComponentForCall()) {
    mb->Send(Pack(rpcinfo, method_name, so, 0, false));
  }
  return Platform::Task<>::CompletedTask();
}

Platform::Task<RpcReply> RpcKcpClient::RequestReply(const RpcInfoClientEngine& rpcinfo,
                                                    const std::string& method_name, const SerializeObj<>* so) {
  Tarsk::NetworkClientKcp* mb = ComponentForCall();
  if (!mb) {
    return Platform::Task<RpcReply>::FromException(
        std::make_exception_ptr(RpcConnectionError("RpcKcpClient: the socket component is gone")));
  }
  RpcCallTable::Call call;
  try {
    call = calls_.Issue();
    mb->Send(Pack(rpcinfo, method_name, so, call.Ticket, true));
  } catch (...) {
    // The ticket is still 0 when Issue itself threw, for instance on a full table; then there is
    // nothing to give back.
    if (call.Ticket != 0) calls_.Abandon(call.Ticket);  // nothing went out: the ticket is free again
    return Platform::Task<RpcReply>::FromException(std::current_exception());
  }
  return std::move(call.Reply);
}

void RpcKcpClient::OnSocketBinary(std::span<const std::uint8_t> data, int index, int len) {
  // Must come before the casts: -1 as a size_t would become a huge offset.
  if (index < 0 || len < 0) throw std::out_of_range("RpcKcpClient.OnSocketBinary: negative range");
  // Routes above 2 are not carried over KCP.
  calls_.Receive(data, static_cast<std::size_t>(index), static_cast<std::size_t>(len), Client, false);
}

void RpcKcpClient::OnSocketConnected() {
  if (ActionSocketConnected) ActionSocketConnected();
}

void RpcKcpClient::OnSocketClosed() {
  // Nothing can answer them on a closed conversation; calls made from the action below stay pending.
  calls_.FailAll("RpcKcpClient: the connection closed");
  if (ActionSocketClosed) ActionSocketClosed();
}

void RpcKcpClient::OnSocketError() {
  if (ActionSocketError) ActionSocketError();
}

}  // namespace Tarsk
