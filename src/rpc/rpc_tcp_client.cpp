#include "rpc/rpc_tcp_client.h"

#include <utility>

#include "engine/game_object.h"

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
}

RpcTcpClient::~RpcTcpClient() {
  if (NetworkClientTcp* mb = MbTcpClient.Get()) {
    // The component stays in the scene; it must not call into this transport any more.
    mb->OnRpcMethod = nullptr;
    mb->OnSocketConnected = nullptr;
    mb->OnSocketClosed = nullptr;
    mb->OnSocketError = nullptr;
    mb->Disconnect();
  }
  FailAllPending("RpcTcpClient: the transport was dropped");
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

SerializerType RpcTcpClient::CurrentSerializer() const {
  if (Client) {
    if (auto config = Client->GetConfig()) return config->SerializerType;
  }
  return Config{}.SerializerType;
}

std::span<const std::uint8_t> RpcTcpClient::BuildPacket(const RpcInfoClientEngine& rpcinfo,
                                                         const std::string& method_name, const SerializeObj<>* so,
                                                         std::uint16_t ticket, bool has_result) {
  std::optional<Platform::Bytes> payload;
  if (so) payload = so->ToPayload(CurrentSerializer());
  std::span<const std::uint8_t> data;
  if (payload) data = *payload;
  RpcDataHelper::PackInto(scratch_, rpcinfo.RouteOf(), ticket, has_result, rpcinfo.TargetServiceName,
                          rpcinfo.ContainerType, rpcinfo.ContainerId, rpcinfo.EntityId, rpcinfo.ComponentName,
                          method_name, data);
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

Platform::Task<RpcData> RpcTcpClient::Register(std::uint16_t ticket) {
  if (auto it = index_.find(ticket); it != index_.end()) {
    // Only with 65,535 calls in flight: the older call can no longer be told apart.
    it->second->task.Tcs.TrySetException(
        std::make_exception_ptr(RpcConnectionError("RpcTcpClient: ticket " + std::to_string(ticket) + " reused")));
    map_task_.erase(it->second);
    index_.erase(it);
  }
  map_task_.push_back(Pending{ticket, RpcTcpClientTask{}});
  auto entry = std::prev(map_task_.end());
  index_.emplace(ticket, entry);
  return entry->task.Tcs.GetTask();
}

std::uint16_t RpcTcpClient::GenTicket() {
  if (!que_free_ticket_.empty()) {
    std::uint16_t t = que_free_ticket_.front();
    que_free_ticket_.pop_front();
    return t;
  }
  ++max_ticket_;
  if (max_ticket_ == 0) max_ticket_ = 1;
  return max_ticket_;
}

void RpcTcpClient::FreeTicket(std::uint16_t ticket) { que_free_ticket_.push_back(ticket); }

std::vector<std::uint16_t> RpcTcpClient::PendingTickets() const {
  std::vector<std::uint16_t> out;
  out.reserve(map_task_.size());
  for (const Pending& p : map_task_) out.push_back(p.ticket);
  return out;
}

void RpcTcpClient::Update(float tm) {
  std::vector<std::uint16_t> expired;  // allocates only when something times out
  for (Pending& p : map_task_) {
    p.task.Tm += tm;
    if (p.task.Tm > Timeout) expired.push_back(p.ticket);
  }
  for (std::uint16_t ticket : expired) {
    auto it = index_.find(ticket);
    if (it == index_.end()) continue;
    auto entry = it->second;
    Platform::TaskCompletionSource<RpcData> tcs = entry->task.Tcs;
    FreeTicket(ticket);
    map_task_.erase(entry);
    index_.erase(it);
    tcs.TrySetException(std::make_exception_ptr(Platform::TimeoutError()));
  }
}

void RpcTcpClient::FailAllPending(const std::string& why) {
  if (map_task_.empty()) return;
  std::list<Pending> failed;
  failed.swap(map_task_);
  index_.clear();
  for (Pending& p : failed) FreeTicket(p.ticket);
  for (Pending& p : failed) p.task.Tcs.TrySetException(std::make_exception_ptr(RpcConnectionError(why)));
}

void RpcTcpClient::OnSocketBinary(std::span<const std::uint8_t> data, int index, int len) {
  if (index < 0 || len < 0) throw std::out_of_range("RpcTcpClient.OnSocketBinary: negative range");
  RpcData packet = RpcDataHelper::UnPack(data, static_cast<std::size_t>(index), static_cast<std::size_t>(len));
  if (packet.Ticket != 0) {
    auto it = index_.find(packet.Ticket);
    if (it == index_.end()) return;  // late, repeated or unknown: dropped
    Platform::TaskCompletionSource<RpcData> tcs = it->second->task.Tcs;
    map_task_.erase(it->second);
    index_.erase(it);
    FreeTicket(packet.Ticket);
    tcs.TrySetResult(std::move(packet));
    return;
  }
  if (!Client) return;
  if (static_cast<std::uint8_t>(packet.RouteType) > 1) {
    Client->DispatchEntityObserverRpc(packet.ContainerType, packet.ContainerId, packet.EntityId,
                                      packet.ComponentName, packet.MethodName, packet.MethodData);
  } else {
    Client->DispatchContainerObserverRpc(packet.ContainerType, packet.MethodName, packet.MethodData);
  }
}

void RpcTcpClient::OnSocketConnected() {
  Engine::Debug::Log("RpcTcpClient.OnSocketConnected()");
  if (ActionSocketConnected) ActionSocketConnected();
}

void RpcTcpClient::OnSocketClosed() {
  Engine::Debug::Log("RpcTcpClient.OnSocketClosed()");
  // Nothing can answer them on this connection; calls made from the callback below stay pending.
  FailAllPending("RpcTcpClient: the connection closed");
  if (ActionSocketClosed) ActionSocketClosed();
}

void RpcTcpClient::OnSocketError() {
  Engine::Debug::LogError("RpcTcpClient.OnSocketError()");
  if (ActionSocketError) ActionSocketError();
}

}  // namespace Tarsk
