/*
 * Checks the fake gateway without the real client, so that a failure elsewhere can be told from
 * one in the test tool. The first tests build packets, parse them back and compare the fields; the
 * last one drives a running gateway through RawClient, a plain blocking socket, and checks which
 * replies come back and in what order.
 */
#include "testing/fake_gateway.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

using Testing::Bytes;
using Testing::FakeGateway;
using Testing::FakePacket;
using Testing::Frame;

TEST(FakePacketTest, LayoutMatchesTheWireExample) {
  FakePacket p;
  p.route = 0;
  p.ticket = 7;
  p.has_result = true;
  p.service = "Tarsk.UCenter";
  p.container_type = "UCenter";
  p.method = "GuestAccessRequest";
  p.payload = {1, 2, 3};
  Bytes b = p.Build();
  // Route 0 has no container id: 5 bytes for route, ticket and flag, then 2+13, 2+7 and 2+18 for
  // the three texts, and 3 of payload, 52 in all.
  EXPECT_EQ(b.size(), 52u);
  EXPECT_EQ((Bytes{b[0], b[1], b[2], b[3], b[4]}), (Bytes{0, 0, 7, 0, 1}));
  FakePacket q = FakePacket::Parse(b.data(), b.size());
  EXPECT_EQ(q.ticket, 7);
  EXPECT_EQ(q.service, "Tarsk.UCenter");
  EXPECT_EQ(q.method, "GuestAccessRequest");
  EXPECT_EQ(q.payload, (Bytes{1, 2, 3}));
  // Ten bytes end inside the service name: after the 5 fixed bytes and the 2-byte length, 13 are
  // needed and 3 are left.
  EXPECT_THROW(FakePacket::Parse(b.data(), 10), std::runtime_error);
}

TEST(FakePacketTest, RouteTwoCarriesEntityFields) {
  FakePacket p;
  p.route = 2;
  p.container_id = "c1";
  // A negative value shows that the sign survives the trip through unsigned bytes.
  p.entity_id = -5;
  p.component_name = "Bag";
  p.method = "M";
  // Both temporary buffers last until the end of this statement, and Parse copies what it keeps,
  // so q does not point into them.
  FakePacket q = FakePacket::Parse(p.Build().data(), p.Build().size());
  EXPECT_EQ(q.container_id, "c1");
  EXPECT_EQ(q.entity_id, -5);
  EXPECT_EQ(q.component_name, "Bag");
  EXPECT_TRUE(q.payload.empty());
}

// A blocking client for checking the gateway on its own.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~RawClient() { ::close(fd_); }
  void Send(const Bytes& b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), 0), static_cast<ssize_t>(b.size())); }
  // One framed packet, or none when nothing arrives within the timeout.
  std::optional<FakePacket> Read(int timeout_ms = 2000) {
    Bytes head = ReadN(4, timeout_ms);
    if (head.size() < 4) return std::nullopt;
    std::size_t n = head[0] | head[1] << 8 | head[2] << 16 | head[3] << 24;
    Bytes body = ReadN(n, timeout_ms);
    return FakePacket::Parse(body.data(), body.size());
  }

 private:
  // Returns fewer than n bytes on a timeout, an error or a closed connection. The timeout applies
  // to each wait, not to the whole read.
  Bytes ReadN(std::size_t n, int timeout_ms) {
    Bytes out;
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) != 1) break;
      std::uint8_t buf[4096];
      // Never asks for more than the caller wants: there is no buffer between calls, so extra
      // bytes would be lost to the next Read.
      ssize_t k = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
      if (k <= 0) break;
      out.insert(out.end(), buf, buf + k);
    }
    return out;
  }
  int fd_ = -1;
};

FakePacket Call(const std::string& service, const std::string& method, std::uint16_t ticket) {
  FakePacket p;
  p.ticket = ticket;
  // Ticket 0 marks a one-way call, so it expects no result.
  p.has_result = ticket != 0;
  p.service = service;
  p.container_type = "C";
  p.method = method;
  return p;
}

TEST(FakeGatewayThreadTest, RepliesByServiceAndMethodHoldsAndPushes) {
  FakeGateway gw;
  // The rules mix upper and lower case in the service name on purpose, to show that it does not
  // affect the match.
  gw.ReplyWith("tarsk.ucenter", "A", {9});
  gw.HoldReplies("Tarsk.UCenter", "B", {8});
  gw.NoReply("Tarsk.UCenter", "C");
  gw.ReplyBy("tarsk.ucenter", "Echo", [](const FakePacket& r) { return std::optional<Bytes>(r.payload); });
  RawClient c(gw.Port());
  c.Send(Frame(Call("Tarsk.UCenter", "B", 1).Build()));
  c.Send(Frame(Call("Tarsk.UCenter", "C", 2).Build()));
  c.Send(Frame(Call("Tarsk.UCenter", "A", 3).Build()));
  FakePacket echo = Call("Tarsk.UCenter", "Echo", 4);
  echo.payload = {1, 2};
  c.Send(Frame(echo.Build()));
  c.Send(Frame(Call("Tarsk.UCenter", "A", 0).Build()));  // one-way: never answered
  auto r1 = c.Read();
  ASSERT_TRUE(r1);
  // The first reply belongs to the third request, as ticket 1 is held and ticket 2 has no answer.
  EXPECT_EQ(r1->ticket, 3);
  EXPECT_EQ(r1->payload, Bytes{9});
  auto r2 = c.Read();
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->ticket, 4);
  EXPECT_EQ(r2->payload, (Bytes{1, 2}));
  // Waits for the one-way call too; it causes no reply, so reading replies cannot show that it has
  // arrived.
  ASSERT_TRUE(gw.WaitForFrames(5));
  EXPECT_EQ(gw.HeldCount(), 1u);
  EXPECT_EQ(gw.ReleaseHeld(), 1u);
  auto r3 = c.Read();
  ASSERT_TRUE(r3);
  EXPECT_EQ(r3->ticket, 1);
  EXPECT_EQ(r3->payload, Bytes{8});
  // Ticket 55 is there to be overwritten: Push must send 0.
  FakePacket push = Call("x", "Notify", 55);
  push.route = 7;
  gw.Push(push);
  auto r4 = c.Read();
  ASSERT_TRUE(r4);
  EXPECT_EQ(r4->ticket, 0);
  EXPECT_EQ(r4->route, 7);
  // Silence can only be shown by letting the timeout run out, hence the short one.
  EXPECT_FALSE(c.Read(100));  // ticket 2 got no reply
  EXPECT_EQ(gw.Requests().size(), 5u);
}

}  // namespace
