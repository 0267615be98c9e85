#pragma once
// The TCP socket component: owns one TcpClient4Tarsk and polls it once per frame, so every
// received message and every connection event reaches the transport above inside this
// component's Update. Connect replaces the current client (closing it first, which reports its
// close at once); Disconnect and the component's destruction close and drop it. After the poll,
// Update calls OnFrameEnd (the transport's time-out sweep rides on it).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/game_object.h"
#include "rpc/network_client/tcp_client4_tarsk.h"

namespace Tarsk {

class NetworkClientTcp : public Engine::Behaviour {
 public:
  NetworkClientTcp() = default;
  NetworkClientTcp(const NetworkClientTcp&) = delete;  // a live connection is not copied

  void Connect(const std::string& host, int port);
  // Frames one message (copied) and returns the frame's id; 0, and nothing happens, without a client.
  std::uint64_t Send(std::span<const std::uint8_t> data);
  // Takes a queued frame that has not started to go out back; false without a client or frame.
  bool Withdraw(std::uint64_t id);
  void Disconnect();
  bool IsConnected() const;
  // The per-frame poll (what Update runs).
  void Tick();

  std::shared_ptr<TcpClient4Tarsk> TcpClient;  // none before the first connect and after a disconnect
  TcpClientRecvData::Handler OnRpcMethod;      // taken over by the client at connect time
  std::function<void()> OnSocketConnected;
  std::function<void()> OnSocketClosed;
  std::function<void()> OnSocketError;
  std::function<void()> OnFrameEnd;  // once per frame, after the poll

 protected:
  void Update() override;
  void OnDestroy() override { Disconnect(); }
};

}  // namespace Tarsk
