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

void NetworkClientTcp::Send(std::span<const std::uint8_t> data) {
  if (TcpClient) TcpClient->Send(data);
}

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

}  // namespace Tarsk
