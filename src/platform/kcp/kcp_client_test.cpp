#include "platform/kcp/kcp_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "platform/kcp/kcp_server.h"
#include "testing/kcp_peer_process.h"
#include "testing/udp_relay.h"

namespace Platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t Mss = 1176;

Bytes Payload(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

// A client with recorded events and a clock that tests can move ahead of real time.
struct Harness {
  explicit Harness(KcpConfig config = {})
      : client(config, [this] { return KcpMonotonicMs() + skew.load(); }) {
    client.OnConnected = [this] { ++connected; };
    client.OnData = [this](std::span<const std::uint8_t> d, KcpChannel ch) {
      EXPECT_EQ(ch, KcpChannel::Reliable);
      received.emplace_back(d.begin(), d.end());
    };
    client.OnDisconnected = [this] { ++disconnected; };
    client.OnError = [this](KcpErrorCode code, const std::string& reason) { errors.emplace_back(code, reason); };
  }
  // Ticks (and pumps) until done() or a generous real-time bound; false on the bound.
  bool RunUntil(const std::function<bool()>& done, int max_seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(max_seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      client.Tick();
      if (relay) relay->Pump();
      if (server) server->Tick();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  }

  std::atomic<std::uint32_t> skew{0};
  KcpClient client;
  Testing::UdpRelay* relay = nullptr;
  KcpServer* server = nullptr;
  int connected = 0, disconnected = 0;
  std::vector<Bytes> received;
  std::vector<std::pair<KcpErrorCode, std::string>> errors;
};

// Against the library's KCP object: sizes around one segment, a long message and the largest
// that fits 255 fragments (with the kind byte) come back whole, once, in order.
TEST(KcpClientGoPeerTest, RawModeEchoesMessagesWhole) {
  Testing::KcpPeerProcess peer(Testing::KcpPeerProcess::Mode::Raw);
  ASSERT_NE(peer.Port(), 0);
  Harness h;
  h.client.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(h.RunUntil([&] { return h.connected == 1; }));
  const std::size_t sizes[] = {1, Mss - 1, Mss, Mss + 1, 100'000, 255 * Mss - 1};
  std::vector<Bytes> sent;
  for (std::size_t n : sizes) {
    sent.push_back(Payload(n, static_cast<std::uint32_t>(n)));
    ASSERT_TRUE(h.client.Send(sent.back()));
  }
  ASSERT_TRUE(h.RunUntil([&] { return h.received.size() >= sent.size(); }));
  EXPECT_EQ(h.received, sent);
  // One more fragment is refused, reported at the next tick, and the link stays up.
  EXPECT_FALSE(h.client.Send(Payload(255 * Mss, 1)));
  h.client.Tick();
  ASSERT_EQ(h.errors.size(), 1u);
  EXPECT_EQ(h.errors[0].first, KcpErrorCode::InvalidSend);
  EXPECT_TRUE(h.client.IsConnected());
  EXPECT_EQ(h.disconnected, 0);
}

// The library's sessions answer at once; messages of up to one MSS come back whole.
TEST(KcpClientGoPeerTest, SessionModeEchoes) {
  Testing::KcpPeerProcess peer(Testing::KcpPeerProcess::Mode::Session);
  ASSERT_NE(peer.Port(), 0);
  Harness h;
  h.client.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(h.RunUntil([&] { return h.connected == 1; }));
  std::vector<Bytes> sent;
  for (std::uint32_t i = 0; i < 50; ++i) {
    sent.push_back(Payload(1 + (i * 97) % (Mss - 1), i));
    h.client.Send(sent.back());
  }
  ASSERT_TRUE(h.RunUntil([&] { return h.received.size() >= sent.size(); }));
  EXPECT_EQ(h.received, sent);
}

// 1 MB of mixed messages through a faulty relay arrives intact.
TEST(KcpClientGoPeerTest, LossyRelayDeliversEverything) {
  struct Case {
    const char* name;
    double drop, reorder, duplicate;
  };
  const Case cases[] = {{"10% loss", 0.10, 0, 0}, {"30% loss, reordering, duplicates", 0.30, 0.2, 0.1}};
  Testing::KcpPeerProcess peer(Testing::KcpPeerProcess::Mode::Raw);
  ASSERT_NE(peer.Port(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::UdpRelay relay(peer.Port(), 42);
    for (auto* f : {&relay.to_upstream, &relay.to_client}) {
      f->drop_rate = c.drop;
      f->reorder_rate = c.reorder;
      f->duplicate_rate = c.duplicate;
    }
    Harness h;
    h.relay = &relay;
    h.client.Connect("127.0.0.1", relay.Port());
    ASSERT_TRUE(h.RunUntil([&] { return h.connected == 1; }));
    std::vector<Bytes> sent;
    std::size_t total = 0;
    for (std::uint32_t i = 0; total < 1'000'000; ++i) {
      sent.push_back(Payload(1 + (i * 7919) % 6000, i));
      total += sent.back().size();
      ASSERT_TRUE(h.client.Send(sent.back()));
    }
    ASSERT_TRUE(h.RunUntil([&] { return h.received.size() >= sent.size(); }, 120));
    EXPECT_EQ(h.received, sent);
    EXPECT_GT(relay.dropped, 0u);
    EXPECT_TRUE(h.errors.empty());
  }
}

// The first transmission of one segment is lost; later acks skip it and it is sent again fast.
TEST(KcpClientGoPeerTest, OneDroppedSegmentIsFastResent) {
  Testing::KcpPeerProcess peer(Testing::KcpPeerProcess::Mode::Raw);
  ASSERT_NE(peer.Port(), 0);
  Testing::UdpRelay relay(peer.Port(), 7);
  bool dropped = false;
  relay.to_upstream.drop = [&](std::size_t, std::span<const std::uint8_t> d) {
    // The push of sn 3 (the hello is sn 0).
    if (dropped || d.size() < 24 || d[4] != Kcp::CmdPush || d[12] != 3 || d[13] || d[14] || d[15]) return false;
    dropped = true;
    return true;
  };
  Harness h;
  h.relay = &relay;
  h.client.Connect("127.0.0.1", relay.Port());
  ASSERT_TRUE(h.RunUntil([&] { return h.connected == 1; }));
  std::vector<Bytes> sent;
  for (std::uint32_t i = 0; i < 20; ++i) {
    sent.push_back(Payload(100, i));
    h.client.Send(sent.back());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
    h.RunUntil([&] { return std::chrono::steady_clock::now() > until; });
  }
  ASSERT_TRUE(h.RunUntil([&] { return h.received.size() >= sent.size(); }));
  EXPECT_TRUE(dropped);
  EXPECT_EQ(h.received, sent);
  EXPECT_GE(h.client.Engine()->GetStats().FastRetransmits, 1u);
}

// Silence ends the connection: a black hole past the time-out, a dead link first, or a send
// queue that grows past its bound while nothing is acknowledged.
TEST(KcpClientGoPeerTest, BlackHoleEndsInOneErrorAndOneDisconnect) {
  struct Case {
    const char* name;
    std::uint32_t max_retransmits;
    std::uint32_t skew;  // how far the clock jumps once the hole opens
    std::size_t congestion_limit;
    int messages;
    KcpErrorCode code;
  };
  const Case cases[] = {{"10,000 ms of silence", 40, 10'000, 128'000, 1, KcpErrorCode::Timeout},
                        {"dead link", 3, 0, 128'000, 1, KcpErrorCode::Timeout},
                        {"congestion", 40, 0, 10, 20, KcpErrorCode::Congestion}};
  Testing::KcpPeerProcess peer(Testing::KcpPeerProcess::Mode::Raw);
  ASSERT_NE(peer.Port(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::UdpRelay relay(peer.Port(), 1);
    KcpConfig config;
    config.MaxRetransmits = c.max_retransmits;
    config.CongestionLimit = c.congestion_limit;
    Harness h(config);
    h.relay = &relay;
    h.client.Connect("127.0.0.1", relay.Port());
    ASSERT_TRUE(h.RunUntil([&] { return h.connected == 1; }));
    relay.to_upstream.black_hole = relay.to_client.black_hole = true;
    for (int i = 0; i < c.messages; ++i) h.client.Send(Payload(10, 1));
    h.skew += c.skew;
    ASSERT_TRUE(h.RunUntil([&] { return h.disconnected > 0; }));
    for (int i = 0; i < 20; ++i) h.client.Tick();  // nothing more is raised
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].first, c.code);
    EXPECT_EQ(h.disconnected, 1);
    EXPECT_EQ(h.client.GetState(), KcpClient::State::Closed);
    EXPECT_EQ(h.client.Engine(), nullptr);  // socket and engine released
  }
}

// An idle connection sends a keep-alive after 1 s without sending; the peer's answer refreshes
// the idle timer, so 20 idle seconds pass without a time-out.
TEST(KcpClientGoPeerTest, KeepAliveHoldsAnIdleConnection) {
  Testing::KcpPeerProcess peer(Testing::KcpPeerProcess::Mode::Raw);
  ASSERT_NE(peer.Port(), 0);
  Harness h;
  h.client.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(h.RunUntil([&] { return h.connected == 1; }));
  for (int second = 0; second < 20; ++second) {
    const std::uint64_t sent = h.client.Engine()->GetStats().SegmentsSent;
    h.skew += 1000;
    ASSERT_TRUE(h.RunUntil([&] { return h.client.Engine()->GetStats().SegmentsSent > sent; })) << second;
    const std::uint64_t in = h.client.Engine()->GetStats().DatagramsIn;
    ASSERT_TRUE(h.RunUntil([&] { return h.client.Engine()->GetStats().DatagramsIn > in; })) << second;
  }
  EXPECT_TRUE(h.client.IsConnected());
  EXPECT_TRUE(h.errors.empty());
  EXPECT_TRUE(h.received.empty());  // keep-alives are not data
}

TEST(KcpClientTest, BadAddressesAreAnErrorAtTheNextTick) {
  struct Case {
    const char* host;
    int port;
    KcpErrorCode code;
  };
  // 70000 would wrap to port 4464 as a 16-bit number.
  const Case cases[] = {{"no-such-host.invalid", 9, KcpErrorCode::DnsResolve},
                        {"127.0.0.1", 70000, KcpErrorCode::Unexpected},
                        {"127.0.0.1", 0, KcpErrorCode::Unexpected}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    Harness h;
    EXPECT_NO_THROW(h.client.Connect(c.host, c.port));
    EXPECT_TRUE(h.errors.empty());
    h.client.Tick();
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].first, c.code);
    EXPECT_EQ(h.disconnected, 1);
    EXPECT_EQ(h.connected, 0);
  }
}

// Our two sides: data both ways, a bye from either end, sends after the end dropped with a warning.
TEST(KcpClientTest, ClientAndServerSides) {
  for (bool server_ends : {false, true}) {
    SCOPED_TRACE(server_ends ? "server ends" : "client ends");
    KcpServer server;
    std::vector<Bytes> at_server;
    std::vector<KcpServer::ConnectionId> opened, closed;
    server.OnConnected = [&](KcpServer::ConnectionId id) { opened.push_back(id); };
    server.OnData = [&](KcpServer::ConnectionId id, std::span<const std::uint8_t> d, KcpChannel) {
      at_server.emplace_back(d.begin(), d.end());
      server.Send(id, d);  // echo
    };
    server.OnDisconnected = [&](KcpServer::ConnectionId id) { closed.push_back(id); };
    const std::uint16_t port = server.Start();
    Harness h;
    h.server = &server;
    h.client.Connect("127.0.0.1", port);
    // Queued behind the hello.
    const Bytes first = Payload(3000, 1);
    ASSERT_TRUE(h.client.Send(first));
    ASSERT_TRUE(h.RunUntil([&] { return h.received.size() == 1; }));
    EXPECT_EQ(h.connected, 1);
    EXPECT_EQ(at_server, std::vector<Bytes>{first});
    EXPECT_EQ(h.received, std::vector<Bytes>{first});
    ASSERT_EQ(opened.size(), 1u);
    if (server_ends) {
      server.Disconnect(opened[0]);
    } else {
      h.client.Disconnect();
    }
    ASSERT_TRUE(h.RunUntil([&] { return h.disconnected == 1 && closed.size() == 1; }));
    EXPECT_EQ(server.ConnectionCount(), 0u);
    EXPECT_TRUE(h.errors.empty());
    Engine::LogCapture log;
    EXPECT_FALSE(h.client.Send(first));
    EXPECT_EQ(log.Count(Engine::LogType::Warning), 1u);
    h.client.Tick();
    EXPECT_EQ(h.disconnected, 1);
  }
}

// A socket of the address's family: IPv6 end to end (skipped where the machine has no ::1).
TEST(KcpClientTest, Ipv6Loopback) {
  KcpServer server;
  std::uint16_t port = 0;
  try {
    port = server.Start("::1");
  } catch (const SocketError& e) {
    GTEST_SKIP() << "no IPv6 loopback: " << e.what();
  }
  server.OnData = [&](KcpServer::ConnectionId id, std::span<const std::uint8_t> d, KcpChannel) { server.Send(id, d); };
  Harness h;
  h.server = &server;
  h.client.Connect("::1", port);
  const Bytes m = Payload(5000, 9);
  h.client.Send(m);
  ASSERT_TRUE(h.RunUntil([&] { return h.received.size() == 1; }));
  EXPECT_EQ(h.received[0], m);
}

// A handler that throws leaves the tick; its message is consumed and the next one still comes.
TEST(KcpClientTest, ThrowingHandlerLosesNothingAndRepeatsNothing) {
  KcpServer server;
  KcpServer::ConnectionId peer = 0;
  server.OnConnected = [&](KcpServer::ConnectionId id) {
    peer = id;
    for (std::uint8_t i = 0; i < 3; ++i) server.Send(id, Bytes{i});
  };
  const std::uint16_t port = server.Start();
  Harness h;
  h.server = &server;
  int calls = 0;
  h.client.OnData = [&](std::span<const std::uint8_t> d, KcpChannel) {
    ++calls;
    h.received.emplace_back(d.begin(), d.end());
    if (d[0] == 0) throw std::runtime_error("handler failed");
  };
  h.client.Connect("127.0.0.1", port);
  int throws = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (h.received.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    try {
      h.client.Tick();
    } catch (const std::runtime_error&) {
      ++throws;
    }
    server.Tick();
  }
  EXPECT_EQ(throws, 1);
  EXPECT_EQ(h.received, (std::vector<Bytes>{{0}, {1}, {2}}));
  EXPECT_EQ(calls, 3);
  EXPECT_NE(peer, 0u);
}

// Either side may end the connection from inside its data callback and still read the message.
TEST(KcpClientTest, EndingFromInsideTheDataCallback) {
  KcpServer server;
  std::size_t server_sum = 0, client_sum = 0;
  server.OnData = [&](KcpServer::ConnectionId id, std::span<const std::uint8_t> d, KcpChannel) {
    server.Send(id, d);
    server.Disconnect(id);
    for (std::uint8_t b : d) server_sum += b;
  };
  const std::uint16_t port = server.Start();
  Harness h;
  h.server = &server;
  h.client.OnData = [&](std::span<const std::uint8_t> d, KcpChannel) {
    h.client.Disconnect();
    for (std::uint8_t b : d) client_sum += b;
  };
  h.client.Connect("127.0.0.1", port);
  const Bytes m = Payload(2000, 3);
  h.client.Send(m);
  std::size_t want = 0;
  for (std::uint8_t b : m) want += b;
  // The echo went out before the bye, so it still arrives; the server's bye may come first.
  ASSERT_TRUE(h.RunUntil([&] { return h.disconnected == 1 && server_sum == want; }));
  EXPECT_TRUE(client_sum == 0 || client_sum == want);
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST(KcpClientTest, LayerParserTable) {
  struct Case {
    Bytes message;
    bool ok;
    KcpMessageKind kind;
    std::size_t payload;
  };
  const Case cases[] = {{{}, false, {}, 0},
                        {{0}, false, {}, 0},
                        {{5, 1}, false, {}, 0},
                        {{1}, true, KcpMessageKind::Hello, 0},
                        {{2}, true, KcpMessageKind::KeepAlive, 0},
                        {{3, 9, 9}, true, KcpMessageKind::Data, 2},
                        {{4}, true, KcpMessageKind::Bye, 0}};
  for (const Case& c : cases) {
    KcpMessageKind kind{};
    std::span<const std::uint8_t> payload;
    EXPECT_EQ(ParseKcpMessage(c.message, kind, payload), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(payload.size(), c.payload);
  }
}

}  // namespace
}  // namespace Platform
