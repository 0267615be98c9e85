#include "rpc/rpc_tcp_client.h"

#include <utility>

#include "engine/game_object.h"
#include "engine/time.h"

namespace Tarsk {

RpcTcpClient::RpcTcpClient(IClient* client, std::string host, int port)
    : Host(std::move(host)), Port(port), Client(client) {
  Engine::GameObject* root = Engine::GameObject::Find("Tarsk");
  if (!root) root = Engine::GameObject::Create("Tarsk");
  Engine::GameObject* holder = Engine::GameObject::Create("NetworkTcpClient", root);
  NetworkClientTcp* mb = holder->AddComponent<NetworkClientTcp>();
  MbTcpClient = mb;
  mb->OnRpcMethod = [this](std::span<const std::uint8_t> data, int index, int len) {
    OnSocketBinary(data, index, len);
  };
  mb->OnSocketConnected = [this] { OnSocketConnected(); };
  mb->OnSocketClosed = [this] { OnSocketClosed(); };
  mb->OnSocketError = [this] { OnSocketError(); };
  // Until someone drives the sweep (ClientEngine.Update), the component's frame does, in
  // milliseconds of unscaled time: a paused game still times its calls out.
  mb->OnFrameEnd = [this] {
    if (self_sweep_) calls_.Update(Engine::Time::UnscaledDeltaTime() * 1000.0f);
  };
  // A call that times out before its packet left takes the packet back: the server never runs it.
  calls_.OnExpired = [this](std::uint16_t, std::uint64_t frame) {
    if (NetworkClientTcp* c = MbTcpClient.Get(); c && frame != 0) c->Withdraw(frame);
  };
}

RpcTcpClient::~RpcTcpClient() {
  if (NetworkClientTcp* mb = MbTcpClient.Get()) {
    // The component stays in the scene; it must not call into this transport any more.
    mb->OnRpcMethod = nullptr;
    mb->OnSocketConnected = nullptr;
    mb->OnSocketClosed = nullptr;
    mb->OnSocketError = nullptr;
    mb->OnFrameEnd = nullptr;
    mb->Disconnect();
  }
  // calls_ fails what is still pending as it goes.
}

bool RpcTcpClient::IsConnected() const {
  NetworkClientTcp* mb = MbTcpClient.Get();
  return mb && mb->IsConnected();
}

// Engine::MissingReferenceError when the component is gone: nothing could poll the connection.
void RpcTcpClient::Connect() { MbTcpClient->Connect(Host, Port); }

// A gone component closed its connection when it was destroyed: nothing is left to close.
void RpcTcpClient::Close() {
  if (NetworkClientTcp* mb = MbTcpClient.Get()) mb->Disconnect();
}

void RpcTcpClient::Update(float tm) {
  self_sweep_ = false;  // the caller drives the sweep from now on
  calls_.Update(tm);
}

std::span<const std::uint8_t> RpcTcpClient::BuildPacket(const RpcInfoClientEngine& rpcinfo,
                                                         const std::string& method_name, const SerializeObj<>* so,
                                                         std::uint16_t ticket, bool has_result) {
  RpcCallTable::PackCall(scratch_, Client, rpcinfo, method_name, so, ticket, has_result);
  return scratch_;
}

Platform::Task<> RpcTcpClient::Request(const RpcInfoClientEngine& rpcinfo, const std::string& method_name,
                                       const SerializeObj<>* so) {
  NetworkClientTcp* mb = MbTcpClient.Get();
  if (!mb) {
    Engine::Debug::LogError("Request前先建立Tcp连接！");
    return Platform::Task<>::CompletedTask();
  }
  mb->Send(BuildPacket(rpcinfo, method_name, so, 0, false));
  return Platform::Task<>::CompletedTask();
}

Platform::Task<RpcReply> RpcTcpClient::RequestReply(const RpcInfoClientEngine& rpcinfo,
                                                    const std::string& method_name, const SerializeObj<>* so) {
  NetworkClientTcp* mb = MbTcpClient.Get();
  if (!mb) {
    // A default result would read as a real reply: the call fails instead, and says why.
    Engine::Debug::LogError("Request前先建立Tcp连接！");
    return Platform::Task<RpcReply>::FromException(
        std::make_exception_ptr(RpcConnectionError("RpcTcpClient: the socket component is gone")));
  }
  RpcCallTable::Call call;
  try {
    call = calls_.Issue();
  } catch (...) {
    return Platform::Task<RpcReply>::FromException(std::current_exception());
  }
  try {
    calls_.SetTag(call.Ticket, mb->Send(BuildPacket(rpcinfo, method_name, so, call.Ticket, true)));
  } catch (...) {
    calls_.Abandon(call.Ticket);  // nothing went out: the ticket is free again
    return Platform::Task<RpcReply>::FromException(std::current_exception());
  }
  return std::move(call.Reply);
}

void RpcTcpClient::OnSocketBinary(std::span<const std::uint8_t> data, int index, int len) {
  if (index < 0 || len < 0) throw std::out_of_range("RpcTcpClient.OnSocketBinary: negative range");
  calls_.Receive(data, static_cast<std::size_t>(index), static_cast<std::size_t>(len), Client, true,
                 [](const Platform::DecodeError& e) {
                   // Not a packet at all: whatever follows on this stream cannot be trusted either.
                   throw TcpFramingError(std::string("RpcTcpClient: malformed packet: ") + e.what());
                 });
}

void RpcTcpClient::OnSocketConnected() {
  Engine::Debug::Log("RpcTcpClient.OnSocketConnected()");
  if (ActionSocketConnected) ActionSocketConnected();
}

void RpcTcpClient::OnSocketClosed() {
  Engine::Debug::Log("RpcTcpClient.OnSocketClosed()");
  // Nothing can answer them on this connection; calls made from the callback below stay pending.
  calls_.FailAll("RpcTcpClient: the connection closed");
  if (ActionSocketClosed) ActionSocketClosed();
}

void RpcTcpClient::OnSocketError() {
  Engine::Debug::LogError("RpcTcpClient.OnSocketError()");
  if (ActionSocketError) ActionSocketError();
}

}  // namespace Tarsk
