#include "rpc/network_client/network_client_tcp.h"

namespace Tarsk {

void NetworkClientTcp::Connect(const std::string& host, int port) {
  if (TcpClient) {
    std::shared_ptr<TcpClient4Tarsk> old = std::move(TcpClient);
    old->Close();
  }
  auto client = std::make_shared<TcpClient4Tarsk>();
  client->OnSocketReceive = OnRpcMethod;
  // Forwarders read the component's callbacks as they stand at the time of the event.
  client->OnSocketConnected = [this] {
    if (OnSocketConnected) OnSocketConnected();
  };
  client->OnSocketClosed = [this] {
    if (OnSocketClosed) OnSocketClosed();
  };
  client->OnSocketError = [this](const SocketErrorEventArgs&) {
    if (OnSocketError) OnSocketError();
  };
  TcpClient = client;
  client->Connect(host, port);
}

std::uint64_t NetworkClientTcp::Send(std::span<const std::uint8_t> data) {
  return TcpClient ? TcpClient->Send(data) : 0;
}

bool NetworkClientTcp::Withdraw(std::uint64_t id) { return TcpClient && TcpClient->Withdraw(id); }

void NetworkClientTcp::Disconnect() {
  if (!TcpClient) return;
  std::shared_ptr<TcpClient4Tarsk> old = std::move(TcpClient);
  old->Close();
}

bool NetworkClientTcp::IsConnected() const { return TcpClient && TcpClient->IsConnected(); }

void NetworkClientTcp::Tick() {
  // A callback may disconnect, reconnect or destroy this component: the client stays alive
  // through its own update, and nothing of this component is touched after it.
  if (std::shared_ptr<TcpClient4Tarsk> client = TcpClient) client->Update();
}

void NetworkClientTcp::Update() {
  // A callback inside Tick may destroy this component: then nothing of it is touched.
  const Engine::Handle<NetworkClientTcp> self(this);
  Tick();
  if (self.Get() && OnFrameEnd) OnFrameEnd();
}

}  // namespace Tarsk
