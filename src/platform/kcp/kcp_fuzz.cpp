// Fuzzes Kcp::Input and the connection layer's message parser: two engines, the fuzzer's bytes
// cut into datagrams fed to one of them, its answers to the other, whole messages parsed.
// Self-contained: the engine's source is compiled in.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/kcp/kcp.cpp"  // NOLINT: the engine needs nothing else
#include "platform/kcp/kcp_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<std::uint8_t>> to_a, to_b;
  // A fixed conv, so the fuzzer's datagrams can reach the conversation.
  Platform::Kcp a(1, [&](std::span<const std::uint8_t> d) { to_b.emplace_back(d.begin(), d.end()); });
  Platform::Kcp b(1, [&](std::span<const std::uint8_t> d) { to_a.emplace_back(d.begin(), d.end()); });
  for (Platform::Kcp* k : {&a, &b}) {
    k->SetMtu(1200);
    k->SetNoDelay(true, 1, 2);
    k->SetWindow(32000, 128000);
  }
  const std::uint8_t msg[] = {3, 1, 2, 3};
  a.Send(msg);
  std::uint32_t now = 0;
  std::vector<std::uint8_t> out;
  // Datagrams: a 2-byte length, then that many bytes.
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t len = std::min<std::size_t>(size - at - 2, data[at] | data[at + 1] << 8);
    b.Input(std::span<const std::uint8_t>(data + at + 2, len));
    at += 2 + len;
    now += 7;
    a.Update(now);
    b.Update(now);
    for (auto& d : to_b) b.Input(d);
    for (auto& d : to_a) a.Input(d);
    to_a.clear();
    to_b.clear();
    for (Platform::Kcp* k : {&a, &b}) {
      while (k->Recv(out)) {
        Platform::KcpMessageKind kind;
        std::span<const std::uint8_t> payload;
        if (Platform::ParseKcpMessage(out, kind, payload) && !payload.empty()) (void)payload.back();
      }
    }
  }
  return 0;
}
