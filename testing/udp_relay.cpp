/*
 * Pump drains the client-facing socket and then the upstream one; each datagram goes through
 * Forward, which drops, holds or passes it, and Emit does the sending. Both directions draw from
 * one generator, so adding, removing or reordering a draw changes every later decision for a given
 * seed.
 */
#include "testing/udp_relay.h"

#include <netinet/in.h>

namespace Testing {

UdpRelay::UdpRelay(int upstream_port, std::uint64_t seed) : rng_(seed) {
  upstream_ = Platform::IpEndPoint::Resolve("127.0.0.1", upstream_port);
  front_ = std::make_unique<Platform::UdpSocket>(AF_INET);
  front_->Bind(Platform::IpEndPoint::Resolve("127.0.0.1", 0));
  port_ = front_->LocalEndPoint().Port();
  back_ = std::make_unique<Platform::UdpSocket>(AF_INET);
  back_->Connect(upstream_);
}

// A zero rate returns before drawing, so a disabled fault uses up no random number.
bool UdpRelay::Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

void UdpRelay::Emit(std::span<const std::uint8_t> d, bool to_upstream) {
  ++forwarded;
  if (to_upstream) {
    back_->Send(d);
  } else if (have_client_) {
    front_->SendTo(d, client_);
  }
}

void UdpRelay::Forward(Faults& faults, Direction& dir, std::span<const std::uint8_t> d, bool to_upstream) {
  // Dropped and held datagrams count too, so the index is the position of arrival.
  const std::size_t index = dir.index++;
  if (faults.black_hole || (faults.drop && faults.drop(index, d)) || Chance(faults.drop_rate)) {
    ++dropped;
    return;
  }
  // Only one datagram waits per direction: with A held, B goes out first and A follows. If B is
  // dropped, A keeps waiting.
  if (!dir.held && Chance(faults.reorder_rate)) {
    dir.held.emplace(d.begin(), d.end());
    return;
  }
  Emit(d, to_upstream);
  if (Chance(faults.duplicate_rate)) Emit(d, to_upstream);
  if (dir.held) {
    std::vector<std::uint8_t> held = std::move(*dir.held);
    dir.held.reset();
    Emit(held, to_upstream);
  }
}

void UdpRelay::Pump() {
  front_->Drain(
      [&](std::span<const std::uint8_t> d, const Platform::IpEndPoint& from) {
        // Replies go to whoever sent last.
        client_ = from;
        have_client_ = true;
        Forward(to_upstream, up_, d, true);
      },
      4096);
  back_->Drain([&](std::span<const std::uint8_t> d, const Platform::IpEndPoint&) { Forward(to_client, down_, d, false); },
               4096);
}

}  // namespace Testing
