/*
 * Exercises numeric endpoint parsing and name resolution, the life cycle of a non-blocking TCP
 * socket, and the queue that carries results between threads. The socket tests run over loopback:
 * the fixture listens, the socket connects, and the completion callback pushes its outcome into a
 * queue that the test thread polls. Peer actions such as sending, closing or resetting go through
 * raw descriptors, and their effect on the socket is awaited with a time limit, because loopback
 * delivery is not instantaneous. The test that closes during a connect and the test for misuse of
 * the interface need no listener.
 */
#include "platform/net/tcp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/concurrent_queue.h"
#include "testing/tcp_listener.h"

namespace {

using Platform::ConcurrentQueue;
using Platform::IpEndPoint;
using Platform::SocketError;
using Platform::TcpSocket;
using Clock = std::chrono::steady_clock;

using Listener = Testing::TcpListener;

// What the completion callback saw. The thread id is taken inside the callback, so a test can
// prove that the callback ran off its own thread.
struct ConnectResult {
  bool connected;
  std::exception_ptr error;
  std::thread::id thread;
};

// Waits (bounded) for the connect completion to arrive through the queue.
std::optional<ConnectResult> WaitFor(ConcurrentQueue<ConnectResult>& q) {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (auto r = q.TryDequeue()) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

// Repeats the check about every millisecond for up to five seconds. The predicate may run many
// times, so it should only observe; one that consumed data would change what the later assertions
// see.
template <class F>
bool Eventually(F f) {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The span borrows the string's storage. Passing a temporary, as in Send(Bytes("hello")), works
// because the temporary lives until the end of the full expression; storing the span would leave
// it dangling.
std::span<const std::byte> Bytes(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

TEST(IpEndPointTest, ParsesNumericAddressesOfBothFamilies) {
  struct Case {
    std::string host;
    int family;
    std::string text;
  };
  // The IPv6 loopback appears with and without brackets, and both must print as "[::1]:81", since
  // the brackets keep the port apart from the colons of the address.
  for (const Case& c : std::vector<Case>{{"127.0.0.1", AF_INET, "127.0.0.1:81"},
                                         {"::1", AF_INET6, "[::1]:81"},
                                         {"[::1]", AF_INET6, "[::1]:81"},
                                         {"10.1.2.3", AF_INET, "10.1.2.3:81"}}) {
    IpEndPoint ep;
    ASSERT_TRUE(IpEndPoint::TryParse(c.host, 81, ep)) << c.host;
    EXPECT_EQ(ep.Family(), c.family) << c.host;
    EXPECT_EQ(ep.ToString(), c.text);
    EXPECT_EQ(ep.Port(), 81);
  }
  IpEndPoint ep;
  // TryParse takes numeric text only, so a name fails here although Resolve accepts it below. The
  // other two cases break a range: 300 does not fit an IPv4 octet, and 70000 exceeds the largest
  // port, 65535.
  EXPECT_FALSE(IpEndPoint::TryParse("localhost", 81, ep));
  EXPECT_FALSE(IpEndPoint::TryParse("300.1.1.1", 81, ep));
  EXPECT_FALSE(IpEndPoint::TryParse("127.0.0.1", 70000, ep));
}

TEST(IpEndPointTest, ResolvesNamesAndRejectsBadInput) {
  IpEndPoint ep = IpEndPoint::Resolve("localhost", 8080);
  // Either family is accepted because the host's configuration decides whether localhost resolves
  // to IPv4 or IPv6.
  EXPECT_TRUE(ep.Family() == AF_INET || ep.Family() == AF_INET6);
  EXPECT_EQ(ep.Port(), 8080);
  // The .invalid top-level domain is reserved, so this name cannot belong to a real host.
  EXPECT_THROW(IpEndPoint::Resolve("no-such-host.invalid", 80), SocketError);
  EXPECT_THROW(IpEndPoint::Resolve("127.0.0.1", -1), SocketError);
  EXPECT_THROW(IpEndPoint::Resolve("127.0.0.1", 65536), SocketError);
}

TEST(TcpSocketTest, RejectsUnknownFamiliesAndSecondConnects) {
  EXPECT_THROW(TcpSocket(AF_UNIX), SocketError);
  TcpSocket s(AF_INET);
  EXPECT_FALSE(s.Connected());
  s.ConnectAsync(IpEndPoint::Resolve("127.0.0.1", 1), [](bool, std::exception_ptr) {});
  // The second call must throw whether or not the first attempt has finished by now; the outcome
  // of that first attempt is ignored.
  EXPECT_THROW(s.ConnectAsync(IpEndPoint::Resolve("127.0.0.1", 1), [](bool, std::exception_ptr) {}),
               std::logic_error);
  s.Close();
  // After Close the two calls differ: Poll quietly answers false, while Receive further down
  // throws SocketError.
  EXPECT_FALSE(s.Poll(TcpSocket::SelectMode::Read));
  EXPECT_FALSE(s.IsOpen());
  EXPECT_THROW(s.ConnectAsync(IpEndPoint::Resolve("127.0.0.1", 1), [](bool, std::exception_ptr) {}),
               std::logic_error);
  EXPECT_THROW(s.Receive({}), SocketError);
}

class TcpSocketThreadTest : public ::testing::Test {
 protected:
  // Connects a fresh socket to the listener; returns the accepted peer descriptor.
  int ConnectPair(TcpSocket& s) {
    s.ConnectAsync(IpEndPoint::Resolve("127.0.0.1", listener_.Port()),
                   [this](bool ok, std::exception_ptr e) {
                     results_.Enqueue({ok, e, std::this_thread::get_id()});
                   });
    int peer = listener_.Accept();
    auto r = WaitFor(results_);
    // These checks are EXPECT rather than ASSERT because a fatal assertion needs a function
    // returning void. The caller therefore checks the returned descriptor itself, and it also has
    // to close it.
    EXPECT_TRUE(r.has_value());
    if (r) {
      EXPECT_TRUE(r->connected);
      EXPECT_EQ(r->error, nullptr);
      EXPECT_NE(r->thread, std::this_thread::get_id());
    }
    return peer;
  }
  Listener listener_;
  // The callbacks reach this queue through the fixture pointer. Each test's socket is a local of
  // the test body, so it is destroyed before the fixture and its queue.
  ConcurrentQueue<ConnectResult> results_;
};

TEST_F(TcpSocketThreadTest, ConnectFinishesOffThreadWithNoDelayOnAndLingerOff) {
  TcpSocket s(AF_INET);
  int peer = ConnectPair(s);
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(s.Connected());
  // Starts at the value the test rejects, so a failed getsockopt cannot pass as success. The
  // linger struct below starts switched on for the same reason.
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  ::getsockopt(s.Handle(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &len);
  EXPECT_NE(nodelay, 0);
  linger lg{1, 1};
  len = sizeof lg;
  ::getsockopt(s.Handle(), SOL_SOCKET, SO_LINGER, &lg, &len);
  EXPECT_EQ(lg.l_onoff, 0);
  EXPECT_TRUE(s.Poll(TcpSocket::SelectMode::Write));
  EXPECT_FALSE(s.Poll(TcpSocket::SelectMode::Error));
  TcpSocket::Readiness r = s.PollAll();
  EXPECT_TRUE(r.write);
  EXPECT_FALSE(r.read);
  EXPECT_FALSE(r.error);
  ASSERT_EQ(::send(peer, "x", 1, 0), 1);
  ASSERT_TRUE(Eventually([&] { return s.PollAll().read; }));
  ::close(peer);
}

TEST_F(TcpSocketThreadTest, ReceiveAndSendNeverWait) {
  TcpSocket s(AF_INET);
  int peer = ConnectPair(s);
  ASSERT_GE(peer, 0);
  std::byte buf[64];
  EXPECT_FALSE(s.Poll(TcpSocket::SelectMode::Read));
  // -1 means that nothing is waiting yet; 0 is kept for a connection that has ended, as the
  // peer-close test shows.
  EXPECT_EQ(s.Receive(buf), -1);

  EXPECT_EQ(s.Send(Bytes("hello")), 5u);
  char got[8] = {};
  ASSERT_EQ(::recv(peer, got, sizeof got, 0), 5);
  EXPECT_EQ(std::string(got, 5), "hello");

  ASSERT_EQ(::send(peer, "world!", 6, 0), 6);
  ASSERT_TRUE(Eventually([&] { return s.Poll(TcpSocket::SelectMode::Read); }));
  EXPECT_EQ(s.Receive(buf), 6);
  EXPECT_EQ(std::memcmp(buf, "world!", 6), 0);

  // A peer that does not read fills the buffers: Send then takes what fits and finally 0.
  std::vector<std::byte> big(1 << 20, std::byte{7});
  // Each pass offers the same 1 MiB block again and the loop ends only when Send returns 0, so it
  // depends on the peer not reading.
  std::size_t total = 0, sent;
  while ((sent = s.Send(big)) > 0) total += sent;
  EXPECT_GT(total, 0u);
  EXPECT_FALSE(s.Poll(TcpSocket::SelectMode::Write));
  ::close(peer);
}

TEST_F(TcpSocketThreadTest, PeerCloseReadsAsZeroBytes) {
  TcpSocket s(AF_INET);
  int peer = ConnectPair(s);
  ::close(peer);
  ASSERT_TRUE(Eventually([&] { return s.Poll(TcpSocket::SelectMode::Read); }));
  std::byte buf[16];
  EXPECT_EQ(s.Receive(buf), 0);
}

TEST_F(TcpSocketThreadTest, PeerResetShowsAsErrorThenEndsTheConnection) {
  TcpSocket s(AF_INET);
  int peer = ConnectPair(s);
  // Linger on with a zero timeout makes close send a reset instead of an orderly shutdown.
  linger hard{1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(peer);
  ASSERT_TRUE(Eventually([&] { return s.Poll(TcpSocket::SelectMode::Error); }));
  // Taking the error also clears it, so the next Poll for errors is false and Receive reports the
  // end of the connection instead of throwing.
  EXPECT_EQ(s.TakeError(), ECONNRESET);
  EXPECT_FALSE(s.Poll(TcpSocket::SelectMode::Error));
  std::byte buf[16];
  EXPECT_EQ(s.Receive(buf), 0);
}

TEST_F(TcpSocketThreadTest, SendAfterResetFailsAndClearsConnected) {
  TcpSocket s(AF_INET);
  int peer = ConnectPair(s);
  linger hard{1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(peer);
  // The pending error is only observed here, not taken, so Send is the call that has to run into
  // the reset. Either of two codes may surface.
  ASSERT_TRUE(Eventually([&] { return s.Poll(TcpSocket::SelectMode::Error); }));
  try {
    s.Send(Bytes("x"));
    FAIL() << "send after reset succeeded";
  } catch (const SocketError& e) {
    EXPECT_TRUE(e.Code() == ECONNRESET || e.Code() == EPIPE) << e.what();
  }
  EXPECT_FALSE(s.Connected());
}

TEST_F(TcpSocketThreadTest, RefusedConnectReportsTheError) {
  int port;
  {
    // The inner scope ends the listener's life before the connect starts, which leaves a port
    // number where a refusal is expected.
    Listener gone;
    port = gone.Port();
  }
  TcpSocket s(AF_INET);
  s.ConnectAsync(IpEndPoint::Resolve("127.0.0.1", port), [this](bool ok, std::exception_ptr e) {
    results_.Enqueue({ok, e, std::this_thread::get_id()});
  });
  auto r = WaitFor(results_);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->connected);
  ASSERT_NE(r->error, nullptr);
  try {
    std::rethrow_exception(r->error);
  } catch (const SocketError& e) {
    EXPECT_EQ(e.Code(), ECONNREFUSED);
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port)), std::string::npos);
  }
  EXPECT_FALSE(s.Connected());
}

TEST_F(TcpSocketThreadTest, CloseDuringAConnectReturnsAndNoCompletionFollows) {
  // Whatever the network does with this address, Close must not wait for it.
  auto s = std::make_unique<TcpSocket>(AF_INET);
  std::atomic<int> calls{0};
  s->ConnectAsync(IpEndPoint::Resolve("10.255.255.1", 9), [&](bool, std::exception_ptr) { ++calls; });
  auto start = Clock::now();
  s->Close();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  // The completion may have run once before Close returned, so 0 and 1 are both valid. What
  // matters is that the count stays the same from here on.
  int after_close = calls.load();
  // Destroys the socket while the counter still exists. Left to scope exit, the counter would go
  // first, as it was declared later.
  s.reset();
  EXPECT_LE(after_close, 1);
  EXPECT_EQ(calls.load(), after_close);
}

TEST(ConcurrentQueueThreadTest, HandsValuesAcrossThreadsInOrder) {
  ConcurrentQueue<int> q;
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) q.Enqueue(i);
  });
  std::vector<int> got;
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (got.size() < 1000 && Clock::now() < deadline) {
    if (auto v = q.TryDequeue()) got.push_back(*v);
  }
  // Joins before the fatal assertions: one of them returning early would destroy a joinable
  // thread, which terminates the process.
  producer.join();
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[i], i);
  EXPECT_FALSE(q.TryDequeue().has_value());
}

}  // namespace
