#pragma once
// The KCP socket component: owns one Platform::KcpClient and ticks it once per frame in its
// Update, so every received message and every connection event reaches the transport above
// inside that Update. The connection settings are fixed (Settings()) and taken at each connect.
//
// - Connect replaces the current client: an open one is disconnected first and its disconnect
//   (OnSocketClosed) is reported during that connect.
// - Send hands one whole message to the reliable channel (copied); it queues behind the hello
//   while connecting; without a client nothing happens, after a disconnect the client drops it
//   with a warning line.
// - Disconnect (also when the component is destroyed) says bye and closes, keeping the client;
//   its disconnect is reported at the next tick.
// - Data goes to OnRpcMethod (array, offset 0, count: a view valid during the call) whatever the
//   channel; an error writes "OnKcpError ErrorCode={kind} reason={reason}" before OnSocketError.
//   Callbacks are read as they stand at the time of the event; absent ones are skipped.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/game_object.h"
#include "platform/kcp/kcp_client.h"
#include "rpc/network_client/tcp_client_recv_data.h"

namespace Tarsk {

class NetworkClientKcp : public Engine::Behaviour {
 public:
  NetworkClientKcp() = default;
  NetworkClientKcp(const NetworkClientKcp&) = delete;  // a live connection is not copied
  ~NetworkClientKcp() override;

  // Dual mode off, socket buffers 7,361,536 bytes, MTU 1200, no-delay, interval 1, fast resend 2,
  // no congestion window, windows 32,000 / 128,000, time-out 10,000 ms, 40 transmissions at most.
  static Platform::KcpConfig Settings();

  void Connect(const std::string& host, int port);
  void Send(std::span<const std::uint8_t> data);
  void Disconnect();
  bool IsConnected() const;
  // The per-frame tick, incoming then outgoing (what Update runs).
  void Tick();

  TcpClientRecvData::Handler OnRpcMethod;
  std::function<void()> OnSocketConnected;
  std::function<void()> OnSocketClosed;
  std::function<void()> OnSocketError;
  std::shared_ptr<Platform::KcpClient> KcpClient;  // none before the first connect

  // The clock of the clients this component makes (tests move it ahead of real time).
  Platform::KcpClock Clock = Platform::KcpMonotonicMs;

 protected:
  void Update() override { Tick(); }
  void OnDestroy() override { Disconnect(); }

 private:
  // Cut by the destructor: a client that outlives the component no longer calls into it.
  std::shared_ptr<NetworkClientKcp*> self_ = std::make_shared<NetworkClientKcp*>(this);
};

}  // namespace Tarsk
