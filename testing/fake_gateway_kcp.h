#pragma once
// The KCP listener of the fake gateway: our KcpServer on 127.0.0.1 (free port, own thread) that
// carries each KCP conversation to the FakeGateway over a TCP connection of its own, so the
// gateway's scripts (replies, held replies, pushes, raw packets) serve KCP clients unchanged:
// every KCP data message becomes one length-prefixed frame to the gateway, every frame from the
// gateway one KCP message back. One conversation at a time, as the gateway has one connection.
// The destructor stops the thread; it also stops by itself after its lifetime runs out.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "testing/fake_gateway.h"

namespace Platform {
class KcpServer;
}

namespace Testing {

class FakeGatewayKcp {
 public:
  explicit FakeGatewayKcp(FakeGateway& gateway, std::chrono::seconds lifetime = std::chrono::seconds(120));
  ~FakeGatewayKcp();
  FakeGatewayKcp(const FakeGatewayKcp&) = delete;
  FakeGatewayKcp& operator=(const FakeGatewayKcp&) = delete;

  int Port() const noexcept { return port_; }
  // Ends the current conversation with a bye (the client reports a disconnect).
  void Disconnect() { disconnect_.store(true); }
  // Stops answering at all from now on: datagrams are read and dropped (a black hole).
  void Silence() { silent_.store(true); }
  int Conversations() const noexcept { return conversations_.load(); }
  int Disconnects() const noexcept { return disconnects_.load(); }

 private:
  void Run(std::chrono::seconds lifetime);

  FakeGateway& gateway_;
  std::unique_ptr<Platform::KcpServer> server_;
  int port_ = 0;
  std::atomic<bool> stop_{false}, disconnect_{false}, silent_{false};
  std::atomic<int> conversations_{0}, disconnects_{0};
  std::thread thread_;
};

}  // namespace Testing
