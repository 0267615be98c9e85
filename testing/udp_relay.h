#pragma once
// A seeded UDP relay on 127.0.0.1 between one client and one upstream port, pumped by the test
// (no thread of its own). Each direction has its own faults: a drop rate, reordering (a
// datagram held back and sent after the next one), duplicates, a drop predicate (the k-th
// datagram, or any rule on its bytes), and a black hole that drops everything from a moment on.
// The same seed gives the same decisions for the same traffic.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "platform/net/udp_socket.h"

namespace Testing {

class UdpRelay {
 public:
  struct Faults {
    double drop_rate = 0;       // 0..1
    double reorder_rate = 0;    // chance a datagram is held back behind the next one
    double duplicate_rate = 0;  // chance a datagram is sent twice
    // Drops the datagram with this index (from 0, counted per direction) when it says so.
    std::function<bool(std::size_t index, std::span<const std::uint8_t> datagram)> drop;
    bool black_hole = false;
  };

  UdpRelay(int upstream_port, std::uint64_t seed);
  // The port the client sends to.
  int Port() const { return port_; }
  // Forwards what waits in both directions, applying the faults.
  void Pump();

  Faults to_upstream, to_client;
  std::size_t forwarded = 0, dropped = 0;

  static Faults DropNth(std::size_t k) {
    Faults f;
    f.drop = [k](std::size_t i, std::span<const std::uint8_t>) { return i == k; };
    return f;
  }

 private:
  struct Direction {
    std::size_t index = 0;
    std::optional<std::vector<std::uint8_t>> held;
  };
  void Forward(Faults& faults, Direction& dir, std::span<const std::uint8_t> d, bool to_upstream);
  void Emit(std::span<const std::uint8_t> d, bool to_upstream);
  bool Chance(double p);

  std::unique_ptr<Platform::UdpSocket> front_, back_;
  Platform::IpEndPoint upstream_, client_;
  bool have_client_ = false;
  int port_ = 0;
  std::mt19937_64 rng_;
  Direction up_, down_;
};

}  // namespace Testing
