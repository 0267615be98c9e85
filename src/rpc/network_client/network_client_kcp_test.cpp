/*
 * Drives a NetworkClientKcp through the real frame loop and checks what its callbacks report. The
 * fixture attaches the component to a game object and records messages and event names in arrival
 * order, so tests can compare whole sequences. Events arrive only while a frame runs or during a
 * reconnect, so tests run frames before they look. The connection tests talk to a separate peer
 * process over loopback.
 */
#include "rpc/network_client/network_client_kcp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "testing/kcp_peer_process.h"

namespace {

using Tarsk::NetworkClientKcp;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

class NetworkClientKcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    holder_ = Engine::GameObject::Create("NetworkKcpClient");
    mb_ = holder_->AddComponent<NetworkClientKcp>();
    // Copies the bytes because the span is valid only during the call.
    mb_->OnRpcMethod = [this](std::span<const std::uint8_t> d, int off, int n) {
      messages_.emplace_back(d.begin() + off, d.begin() + off + n);
    };
    mb_->OnSocketConnected = [this] { events_.push_back("connected"); };
    mb_->OnSocketClosed = [this] { events_.push_back("closed"); };
    mb_->OnSocketError = [this] { events_.push_back("error"); };
  }
  // The callbacks capture the fixture, so the component has to go before the fixture's vectors do.
  void TearDown() override { Engine::SceneManager::DestroyAllObjects(); }
  template <class Pred>
  bool FramesUntil(Pred pred) {
    // The limit is 30 seconds of real time, whatever frame time is simulated. The predicate is
    // tested after each frame, so one frame runs even if it already held; the short sleep gives
    // the peer time to answer.
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      Engine::FrameLoop::RunFrame(0.016f);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  Engine::GameObject* holder_ = nullptr;
  // Owned by holder_, so it dangles once that object is destroyed.
  NetworkClientKcp* mb_ = nullptr;
  std::vector<Bytes> messages_;
  std::vector<std::string> events_;
};

TEST_F(NetworkClientKcpTest, SettingsAreTheFixedOnes) {
  // The expected numbers are written out again so that an accidental change in Settings() fails
  // here.
  const Platform::KcpConfig c = NetworkClientKcp::Settings();
  EXPECT_FALSE(c.DualMode);
  EXPECT_EQ(c.RecvBufferSize, 7'361'536);
  EXPECT_EQ(c.SendBufferSize, 7'361'536);
  EXPECT_EQ(c.Mtu, 1200u);
  EXPECT_TRUE(c.NoDelay);
  EXPECT_EQ(c.Interval, 1u);
  EXPECT_EQ(c.FastResend, 2u);
  EXPECT_FALSE(c.CongestionWindow);
  EXPECT_EQ(c.SendWindowSize, 32'000u);
  EXPECT_EQ(c.ReceiveWindowSize, 128'000u);
  EXPECT_EQ(c.Timeout, 10'000u);
  EXPECT_EQ(c.MaxRetransmits, 40u);
}

TEST_F(NetworkClientKcpTest, WithoutAClientNothingHappens) {
  mb_->Send(Bytes{1, 2});
  mb_->Disconnect();
  EXPECT_FALSE(mb_->IsConnected());
  EXPECT_EQ(mb_->KcpClient, nullptr);
  Engine::FrameLoop::RunFrame(0.016f);
  EXPECT_TRUE(events_.empty());
}

// Against the Go peer: messages come back whole through OnRpcMethod; a disconnect keeps the
// client; connecting again reports the old connection's close during the connect.
TEST_F(NetworkClientKcpTest, EchoDisconnectAndReconnectAgainstTheGoPeer) {
  Testing::KcpPeerProcess peer(Testing::KcpPeerProcess::Mode::Raw);
  // Stops here if the peer has no port, before any connect is tried.
  ASSERT_NE(peer.Port(), 0);
  mb_->Connect("127.0.0.1", peer.Port());
  // 5000 bytes exceed the 1200-byte MTU, so the message needs at least five packets and its return
  // also proves reassembly.
  const Bytes early(5000, 7);
  mb_->Send(early);  // queued behind the hello
  ASSERT_TRUE(FramesUntil([&] { return messages_.size() == 1; }));
  EXPECT_EQ(events_, std::vector<std::string>{"connected"});
  EXPECT_EQ(messages_[0], early);
  EXPECT_TRUE(mb_->IsConnected());

  // Holding the old client keeps its address in use, so the inequality below cannot fail through a
  // reused allocation.
  const auto first = mb_->KcpClient;
  mb_->Connect("127.0.0.1", peer.Port());
  // No frame has run since Connect, so "closed" can only have been reported inside it.
  EXPECT_EQ(events_, (std::vector<std::string>{"connected", "closed"}));
  EXPECT_NE(mb_->KcpClient, first);
  ASSERT_TRUE(FramesUntil([&] { return events_.size() == 3; }));
  EXPECT_EQ(events_[2], "connected");

  mb_->Disconnect();
  EXPECT_NE(mb_->KcpClient, nullptr);  // the reference stays
  EXPECT_FALSE(mb_->IsConnected());
  // Unlike a reconnect, Disconnect alone reports nothing; the close needs a later tick.
  ASSERT_TRUE(FramesUntil([&] { return events_.size() == 4; }));
  EXPECT_EQ(events_[3], "closed");
  Engine::LogCapture log;
  mb_->Send(early);  // after the disconnect: dropped with a warning
  EXPECT_EQ(log.Count(Engine::LogType::Warning), 1u);
}

TEST_F(NetworkClientKcpTest, ErrorsAreLoggedWithTheirKindBeforeTheCallback) {
  Engine::LogCapture log;
  // It also keeps the expected event list to the error alone, whether or not a close follows.
  mb_->OnSocketClosed = nullptr;  // absent callbacks are skipped
  mb_->OnSocketError = [&] {
    events_.push_back("error");
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);  // the line came first
  };
  // The .invalid domain is reserved and never resolves, so the failure does not depend on a
  // server.
  mb_->Connect("no-such-host.invalid", 4000);
  Engine::FrameLoop::RunFrame(0.016f);
  EXPECT_EQ(events_, std::vector<std::string>{"error"});
  const auto errors = log.Texts(Engine::LogType::Error);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 matches only at the start, which makes this a prefix test; the reason's
  // wording is left open.
  EXPECT_EQ(errors[0].rfind("OnKcpError ErrorCode=DnsResolve reason=", 0), 0u) << errors[0];
}

TEST_F(NetworkClientKcpTest, DestroyingTheComponentDisconnects) {
  Testing::KcpPeerProcess peer(Testing::KcpPeerProcess::Mode::Raw);
  mb_->Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(FramesUntil([&] { return mb_->IsConnected(); }));
  const auto client = mb_->KcpClient;  // outlives the component
  // From here holder_ and mb_ dangle; only the separately held client may be used.
  Engine::DestroyImmediate(holder_);
  EXPECT_EQ(client->GetState(), Platform::KcpClient::State::Closed);
  // The close is still pending and this tick would report it, but the destructor has cleared the
  // pointer the forwarders look through, so they skip the call and "closed" is never recorded.
  client->Tick();  // its disconnect no longer reaches the component
  EXPECT_EQ(events_, std::vector<std::string>{"connected"});
}

}  // namespace
