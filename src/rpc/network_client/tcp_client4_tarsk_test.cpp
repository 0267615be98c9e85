/*
 * Tests TcpClient4Tarsk over real loopback sockets against a FakeGateway, calling Update by hand
 * in place of a game loop. The fixture records delivered messages and connection events, and
 * PumpUntil repeats Update until a condition holds or five seconds pass. Since an Update raises at
 * most one event and makes at most one receive and one send, many tests count Updates or inspect
 * the state after just one. The rest cover framing faults, the ways a connection can end, and what
 * a destroyed client leaves behind.
 */
#include "rpc/network_client/tcp_client4_tarsk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "testing/fake_gateway.h"
#include "testing/tcp_listener.h"

namespace {

using Tarsk::TcpClient4Tarsk;
using Tarsk::TcpClientRecvData;
using Testing::Bytes;
using Testing::Concat;
using Testing::FakeGateway;
using Testing::Frame;
using Testing::FrameHeader;
using Clock = std::chrono::steady_clock;

// Byte i is seed + 13 * i modulo 256, so Msg(3, 8) is 8, 21, 34. Neighbouring bytes differ, which
// makes a lost or shifted byte show up in a comparison.
Bytes Msg(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
  return b;
}

class TcpClient4TarskThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before Connect, which copies this handler into a new framer. The other three
    // callbacks are read when their event is raised.
    client_.OnSocketReceive = [this](std::span<const std::uint8_t> d, int off, int n) {
      Bytes m(d.begin() + off, d.begin() + off + n);
      // Throws before the push, so a refused message never appears in messages_.
      if (throw_on_ && *throw_on_ == m) throw std::runtime_error("handler refused the message");
      messages_.push_back(std::move(m));
    };
    client_.OnSocketConnected = [this] { events_.push_back("connected"); };
    client_.OnSocketClosed = [this] { events_.push_back("closed"); };
    client_.OnSocketError = [this](const Tarsk::SocketErrorEventArgs& e) {
      EXPECT_NE(e.Exception, nullptr);
      events_.push_back("error");
    };
  }

  // Drives frames until pred holds; network tests poll with a bounded deadline.
  template <class Pred>
  bool PumpUntil(Pred pred) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      // Update runs before the check, so pred sees the state after each single frame and can catch
      // a value that lasts for only one.
      client_.Update();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  void ConnectAndWait() {
    client_.Connect("127.0.0.1", gw_.Port());
    ASSERT_TRUE(PumpUntil([&] { return !events_.empty(); }));
    ASSERT_EQ(events_, std::vector<std::string>{"connected"});
    ASSERT_TRUE(client_.IsConnected());
    // Tests that start here see only the events that follow "connected".
    events_.clear();
  }

  FakeGateway gw_;
  // Destroyed after the vectors declared below it. That works because the client's destructor
  // raises no callback.
  TcpClient4Tarsk client_;
  std::vector<Bytes> messages_;
  std::vector<std::string> events_;
  std::optional<Bytes> throw_on_;
};

TEST_F(TcpClient4TarskThreadTest, FramesQueuedBeforeTheConnectLeaveInOrderOnceConnected) {
  // Connect replaces the framer but leaves the send queue alone, so frames queued before it
  // survive. The empty message still travels, as a header with length 0.
  client_.Send(Msg(5, 1));
  client_.Send({});
  client_.Send(Msg(9000, 2));
  EXPECT_FALSE(client_.IsConnected());
  client_.Connect("127.0.0.1", gw_.Port());
  ASSERT_TRUE(PumpUntil([&] { return gw_.FrameCount() == 3; }));
  EXPECT_EQ(gw_.Frames(), (std::vector<Bytes>{Msg(5, 1), Bytes{}, Msg(9000, 2)}));
  EXPECT_EQ(events_, std::vector<std::string>{"connected"});
  EXPECT_EQ(client_.Host, "127.0.0.1");
  EXPECT_EQ(client_.Port, gw_.Port());
}

TEST_F(TcpClient4TarskThreadTest, LargeSendGoesOutOverManyFramesIntact) {
  ConnectAndWait();
  // 3,145,728 bytes, far above the 262,144 limit that the client puts on received messages only.
  const Bytes big = Msg(3 << 20, 7);
  client_.Send(big);
  client_.Send(Msg(3, 8));
  ASSERT_TRUE(PumpUntil([&] { return gw_.FrameCount() == 2; }));
  EXPECT_EQ(gw_.Frames()[0], big);
  EXPECT_EQ(gw_.Frames()[1], Msg(3, 8));
  EXPECT_LT(client_.SendQueue().HeldBytes(), 2 * Tarsk::TcpClientSendData::BlockSize);  // the big buffer went back
}

TEST_F(TcpClient4TarskThreadTest, OneSendTakesAsManyQueuedFramesAsTheSocketCan) {
  ConnectAndWait();
  Bytes want;
  for (int i = 0; i < 1000; ++i) {
    client_.Send(Msg(10, static_cast<std::uint8_t>(i)));
    want = Concat({want, Frame(Msg(10, static_cast<std::uint8_t>(i)))});
  }
  // The queue holds 1000 frames of 4 + 10 bytes, 14,000 bytes in all. A client that sent one
  // queued frame per Update would still have 999 left.
  client_.Update();  // one frame: one send
  EXPECT_EQ(client_.SendQueue().QueuedCount(), 0u);
  ASSERT_TRUE(gw_.WaitForFrames(1000));
  Bytes got;
  for (const Bytes& f : gw_.Frames()) got = Concat({got, Frame(f)});
  EXPECT_EQ(got, want);
}

TEST_F(TcpClient4TarskThreadTest, StreamFaultsStillYieldExactMessages) {
  ConnectAndWait();
  // At 70,000 bytes, b exceeds the 65,536 bytes of one receive, so the framer must join it from at
  // least two.
  const Bytes a = Msg(40, 1), b = Msg(70000, 2), empty;
  gw_.WriteInPieces(Frame(a), {10, 20});                   // a frame split across writes
  gw_.WriteInPieces(Frame(a), {2, 2});                     // the header split 2+2
  gw_.Write(Concat({Frame(b), Frame(a)}));                 // two frames in one write
  gw_.Write(Frame(empty));                                 // length 0
  // With its header this frame is 262,148 bytes, the whole capacity of the framer's buffer, so it
  // fits only after earlier bytes have been cleared from the front.
  gw_.Write(Frame(Msg(TcpClientRecvData::BufLen, 3)));     // the largest frame
  gw_.Write(Frame(a));
  ASSERT_TRUE(PumpUntil([&] { return messages_.size() == 7; })) << messages_.size();
  EXPECT_EQ(messages_, (std::vector<Bytes>{a, a, b, a, empty, Msg(TcpClientRecvData::BufLen, 3), a}));
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(client_.IsConnected());
}

TEST_F(TcpClient4TarskThreadTest, OneReceiveOfAtMostABlockPerFrame) {
  ConnectAndWait();
  gw_.Write(Frame(Msg(200000, 4)));
  ASSERT_TRUE(gw_.WaitWritten());
  ASSERT_TRUE(PumpUntil([&] { return client_.RecvData()->WritePos() > 0; }));
  // The first Update that leaves WritePos above 0 has made exactly one receive. The frame is
  // 200,004 bytes, so it needs at least four receives and cannot be complete yet.
  EXPECT_LE(client_.RecvData()->WritePos(), TcpClientRecvData::BufTmpLen);
  ASSERT_TRUE(PumpUntil([&] { return messages_.size() == 1; }));
}

TEST_F(TcpClient4TarskThreadTest, BadLengthsReportAnErrorAndEndTheConnection) {
  // One past the largest length, and one below the smallest. Each round has its own client and
  // gateway, so events and stream state start afresh.
  for (std::int32_t declared : {262145, -1}) {
    Engine::LogCapture log;
    FakeGateway gw;
    TcpClient4Tarsk client;
    std::vector<std::string> events;
    std::vector<Bytes> got;
    client.OnSocketReceive = [&](std::span<const std::uint8_t> d, int off, int n) {
      got.emplace_back(d.begin() + off, d.begin() + off + n);
    };
    client.OnSocketConnected = [&] { events.push_back("connected"); };
    client.OnSocketClosed = [&] { events.push_back("closed"); };
    client.OnSocketError = [&](const Tarsk::SocketErrorEventArgs&) { events.push_back("error"); };
    client.Connect("127.0.0.1", gw.Port());
    // The frame before the bad header must be delivered, while the well-formed one behind it must
    // not, since its start can no longer be told from the stream.
    gw.Write(Concat({Frame(Msg(3, 1)), FrameHeader(declared), Msg(64, 0), Frame(Msg(3, 2))}));
    auto deadline = Clock::now() + std::chrono::seconds(5);
    // PumpUntil drives only client_, so this local client needs its own loop. Three events take at
    // least three Updates.
    while (events.size() < 3 && Clock::now() < deadline) {
      client.Update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "error", "closed"})) << declared;
    EXPECT_EQ(got, std::vector<Bytes>{Msg(3, 1)}) << declared;
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(log.ContainsSubstring("TcpClientRecvData Error DataLen=" + std::to_string(declared)));
    EXPECT_TRUE(gw.WaitPeerClosed());
    client.Close();  // already reported: no second closed
    EXPECT_EQ(events.size(), 3u);
  }
}

TEST_F(TcpClient4TarskThreadTest, PeerCloseIsReportedOnceAndReleasesTheSocket) {
  ConnectAndWait();
  gw_.Write(Frame(Msg(5, 1)));
  gw_.CloseConnection();
  ASSERT_TRUE(PumpUntil([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
  EXPECT_EQ(messages_, std::vector<Bytes>{Msg(5, 1)});
  EXPECT_FALSE(client_.IsConnected());
  // Extra frames give a second "closed" the chance to show up, and Close must then stay silent
  // because the end was already reported.
  for (int i = 0; i < 20; ++i) client_.Update();
  client_.Close();
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
}

TEST_F(TcpClient4TarskThreadTest, ResetIsAnErrorThenAClose) {
  ConnectAndWait();
  gw_.ResetConnection();
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 2; }));
  // The wait stops at two events, so these frames would expose a third.
  for (int i = 0; i < 20; ++i) client_.Update();
  EXPECT_EQ(events_, (std::vector<std::string>{"error", "closed"}));
  EXPECT_FALSE(client_.IsConnected());
}

TEST_F(TcpClient4TarskThreadTest, ThrowingHandlerIsReportedAndItsFrameNotDeliveredAgain) {
  Engine::LogCapture log;
  ConnectAndWait();
  throw_on_ = Msg(6, 6);
  gw_.Write(Concat({Frame(Msg(6, 6)), Frame(Msg(2, 1))}));
  ASSERT_TRUE(PumpUntil([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, std::vector<std::string>{"error"});
  // The message behind the refused one is already here: the framer delivers the rest of a receive
  // before it rethrows, and the error event is raised by a later Update.
  EXPECT_EQ(messages_, std::vector<Bytes>{Msg(2, 1)});
  EXPECT_TRUE(log.Contains("TcpClient4Tarsk.Update() \nruntime_error: handler refused the message"))
      << testing::PrintToString(log.Texts());
  gw_.Write(Frame(Msg(3, 3)));
  ASSERT_TRUE(PumpUntil([&] { return messages_.size() == 2; }));
  EXPECT_EQ(messages_.back(), Msg(3, 3));
  EXPECT_TRUE(client_.IsConnected());
}

TEST_F(TcpClient4TarskThreadTest, CloseRaisesClosedAtOnceAndThePeerSeesIt) {
  ConnectAndWait();
  client_.Close();
  // No Update has run since Close, so the callback came from Close itself.
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_TRUE(gw_.WaitPeerClosed());
  client_.Close();
  client_.Update();
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
}

TEST_F(TcpClient4TarskThreadTest, RefusedConnectArrivesAsAnError) {
  int port;
  {
    // The inner scope destroys the gateway, which leaves a port number that nobody listens on.
    FakeGateway gone;
    port = gone.Port();
  }
  client_.Connect("127.0.0.1", port);
  ASSERT_TRUE(PumpUntil([&] { return !events_.empty(); }));
  // A failed connect queues one Error event and no Closed, since the connection never came up.
  EXPECT_EQ(events_, std::vector<std::string>{"error"});
  EXPECT_FALSE(client_.IsConnected());
}

TEST_F(TcpClient4TarskThreadTest, LookupErrorsGoToTheCaller) {
  // The .invalid domain is reserved and never resolves. The lookup throws out of Connect before a
  // connect thread exists, so no Update is needed.
  EXPECT_THROW(client_.Connect("no-such-host.invalid", 80), Platform::SocketError);
}

// What one client may leave in the process: descriptors and threads.
std::vector<std::string> Entries(const char* dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted to make two snapshots comparable. A
  // descriptor listing also includes the one opened to read the directory, in both snapshots
  // alike.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(TcpClient4TarskThreadTest, DestroyingDuringAConnectJoinsItsThreadAndClosesTheSocket) {
  // A listener that never accepts: each connect completes in the kernel while its client goes.
  Testing::TcpListener listener(64);
  const int port = listener.Port();
  // Taken after the listener is open, so its descriptor counts on both sides.
  const auto fds = Entries("/proc/self/fd");
  const auto threads = Entries("/proc/self/task");
  for (int i = 0; i < 20; ++i) {
    TcpClient4Tarsk c;
    // Update is never called, so a queued Connected event must vanish with the client without
    // being raised.
    c.OnSocketConnected = [] { ADD_FAILURE() << "a callback ran"; };
    c.Connect("127.0.0.1", port);
  }
  // Each client left scope right after Connect. Destroying its socket joins the connect thread, so
  // neither list may have grown.
  EXPECT_EQ(Entries("/proc/self/fd"), fds);
  EXPECT_EQ(Entries("/proc/self/task"), threads);
}

}  // namespace
