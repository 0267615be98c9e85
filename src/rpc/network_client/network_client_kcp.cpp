#include "rpc/network_client/network_client_kcp.h"

#include "engine/log.h"

namespace Tarsk {

NetworkClientKcp::~NetworkClientKcp() {
  *self_ = nullptr;
  if (KcpClient) KcpClient->Disconnect();
}

Platform::KcpConfig NetworkClientKcp::Settings() {
  Platform::KcpConfig c;
  c.DualMode = false;
  c.RecvBufferSize = 7'361'536;
  c.SendBufferSize = 7'361'536;
  c.Mtu = 1200;
  c.NoDelay = true;
  c.Interval = 1;
  c.FastResend = 2;
  c.CongestionWindow = false;
  c.SendWindowSize = 32'000;
  c.ReceiveWindowSize = 128'000;
  c.Timeout = 10'000;
  c.MaxRetransmits = 40;
  return c;
}

void NetworkClientKcp::Connect(const std::string& host, int port) {
  if (std::shared_ptr<Platform::KcpClient> old = KcpClient) {
    old->Disconnect();
    old->Tick();  // its disconnect is reported now: the client is replaced and never ticks again
  }
  auto client = std::make_shared<Platform::KcpClient>(Settings(), Clock);
  std::weak_ptr<NetworkClientKcp*> self = self_;
  auto with_self = [self](auto&& fn) {
    if (auto s = self.lock(); s && *s) fn(**s);
  };
  client->OnData = [with_self](std::span<const std::uint8_t> data, Platform::KcpChannel) {
    with_self([&](NetworkClientKcp& c) {
      if (c.OnRpcMethod) c.OnRpcMethod(data, 0, static_cast<int>(data.size()));
    });
  };
  client->OnConnected = [with_self] {
    with_self([](NetworkClientKcp& c) {
      if (c.OnSocketConnected) c.OnSocketConnected();
    });
  };
  client->OnDisconnected = [with_self] {
    with_self([](NetworkClientKcp& c) {
      if (c.OnSocketClosed) c.OnSocketClosed();
    });
  };
  client->OnError = [with_self](Platform::KcpErrorCode code, const std::string& reason) {
    Engine::Debug::LogError(std::string("OnKcpError ErrorCode=") + Platform::KcpErrorCodeName(code) +
                            " reason=" + reason);
    with_self([](NetworkClientKcp& c) {
      if (c.OnSocketError) c.OnSocketError();
    });
  };
  KcpClient = client;
  client->Connect(host, port);  // a port outside 1..65535 is an error at the next tick, not a wrap
}

void NetworkClientKcp::Send(std::span<const std::uint8_t> data) {
  if (KcpClient) KcpClient->Send(data, Platform::KcpChannel::Reliable);
}

void NetworkClientKcp::Disconnect() {
  if (KcpClient) KcpClient->Disconnect();
}

bool NetworkClientKcp::IsConnected() const { return KcpClient && KcpClient->IsConnected(); }

void NetworkClientKcp::Tick() {
  // A callback may disconnect, reconnect or destroy this component: the client stays alive
  // through its own tick, and nothing of this component is touched after it.
  if (std::shared_ptr<Platform::KcpClient> client = KcpClient) client->Tick();
}

}  // namespace Tarsk
