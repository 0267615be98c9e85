// Fuzzes Kcp::Input and the connection layer's message parser. The input is a list of
// datagrams (a 2-byte little-endian length, then that many bytes) fed to one side of a
// conversation (conv 1) whose answers reach a second engine; every whole message is parsed by
// the layer. Nothing may read past a datagram, loop without progress or grow without bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/kcp/kcp.h"
#include "platform/kcp/kcp_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Platform::KcpConfig config;
  std::vector<std::vector<std::uint8_t>> to_peer, to_engine;
  Platform::KcpPeer peer(1, config, [&](std::span<const std::uint8_t> d) { to_engine.emplace_back(d.begin(), d.end()); }, 0);
  Platform::Kcp engine(1, [&](std::span<const std::uint8_t> d) { to_peer.emplace_back(d.begin(), d.end()); });
  engine.SetMtu(config.Mtu);
  engine.SetNoDelay(true, 1, 2);
  engine.SetWindow(config.SendWindowSize, config.ReceiveWindowSize);
  const std::uint8_t data_message[] = {3, 1, 2, 3};
  engine.Send(data_message);
  peer.SendMessage(Platform::KcpMessageKind::Hello, {}, 0);
  std::uint32_t now = 0;
  std::vector<std::uint8_t> out;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t len = std::min<std::size_t>(size - at - 2, data[at] | data[at + 1] << 8);
    peer.Input(std::span<const std::uint8_t>(data + at + 2, len), now);
    at += 2 + len;
    now += 7;
    peer.TickOutgoing(now, true);
    engine.Update(now);
    for (auto& d : to_engine) engine.Input(d);
    for (auto& d : to_peer) peer.Input(d, now);
    to_engine.clear();
    to_peer.clear();
    Platform::KcpMessageKind kind;
    std::span<const std::uint8_t> payload;
    while (peer.NextMessage(kind, payload)) {
      if (!payload.empty()) (void)payload.back();
    }
    while (engine.Recv(out)) (void)Platform::ParseKcpMessage(out, kind, payload);
  }
  return 0;
}
