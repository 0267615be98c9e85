/*
 * Drives NetworkClientTcp as a component on a game object, with frames run by the engine loop and
 * a FakeGateway as the peer. The fixture's callbacks copy messages and event names into vectors,
 * and FramesUntil runs frames until a test sees what it waits for. Some events arrive inside a
 * frame, others directly inside Connect, Disconnect or destruction, and the tests tell these apart
 * by running or withholding frames.
 */
#include "rpc/network_client/network_client_tcp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "testing/fake_gateway.h"

namespace {

using Tarsk::NetworkClientTcp;
using Testing::Bytes;
using Testing::FakeGateway;
using Clock = std::chrono::steady_clock;

class NetworkClientTcpThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    holder_ = Engine::GameObject::Create("NetworkTcpClient");
    mb_ = holder_->AddComponent<NetworkClientTcp>();
    // The bytes are copied out because the view handed over by the framer is valid only during the
    // call.
    mb_->OnRpcMethod = [this](std::span<const std::uint8_t> d, int off, int n) {
      messages_.emplace_back(d.begin() + off, d.begin() + off + n);
    };
    mb_->OnSocketConnected = [this] { events_.push_back("connected"); };
    mb_->OnSocketClosed = [this] { events_.push_back("closed"); };
    mb_->OnSocketError = [this] { events_.push_back("error"); };
  }
  // Runs while the fixture's vectors still exist: destroying a component with a live client calls
  // the lambdas that write to them.
  void TearDown() override { Engine::SceneManager::DestroyAllObjects(); }
  template <class Pred>
  bool FramesUntil(Pred pred) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      Engine::FrameLoop::RunFrame(0.016f);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  FakeGateway gw_;
  Engine::GameObject* holder_ = nullptr;
  NetworkClientTcp* mb_ = nullptr;
  std::vector<Bytes> messages_;
  std::vector<std::string> events_;
};

TEST_F(NetworkClientTcpThreadTest, PollsItsClientEveryFrameAndForwardsEverything) {
  mb_->Send(Bytes{1});  // no client yet: nothing happens
  EXPECT_FALSE(mb_->IsConnected());
  mb_->Connect("127.0.0.1", gw_.Port());
  // Sent before any frame has run, so it has to wait for the connection. A single frame holding 2,
  // 3 also proves that the earlier {1} was dropped, not kept for later.
  mb_->Send(Bytes{2, 3});
  ASSERT_TRUE(FramesUntil([&] { return gw_.FrameCount() == 1; }));
  EXPECT_EQ(gw_.Frames()[0], (Bytes{2, 3}));
  EXPECT_TRUE(mb_->IsConnected());
  gw_.Write(Testing::Frame(Bytes{9, 9}));
  ASSERT_TRUE(FramesUntil([&] { return messages_.size() == 1; }));
  EXPECT_EQ(messages_[0], (Bytes{9, 9}));
  EXPECT_EQ(events_, std::vector<std::string>{"connected"});
}

TEST_F(NetworkClientTcpThreadTest, CallbacksAreReadAtTheTimeOfTheEvent) {
  mb_->Connect("127.0.0.1", gw_.Port());
  int late = 0;
  // Replaced after Connect but before the first frame. Had Connect kept a copy of the old
  // callback, "connected" would land in events_ and late would stay 0.
  mb_->OnSocketConnected = [&] { ++late; };
  ASSERT_TRUE(FramesUntil([&] { return late == 1; }));
  EXPECT_TRUE(events_.empty());
}

TEST_F(NetworkClientTcpThreadTest, ReconnectDisconnectAndDestructionCloseTheClient) {
  mb_->Connect("127.0.0.1", gw_.Port());
  ASSERT_TRUE(FramesUntil([&] { return mb_->IsConnected(); }));
  mb_->Connect("127.0.0.1", gw_.Port());  // the old client closes during the connect
  // No frame has run since the second Connect, so "closed" was raised inside that call.
  EXPECT_EQ(events_, (std::vector<std::string>{"connected", "closed"}));
  ASSERT_TRUE(FramesUntil([&] { return events_.size() == 3; }));
  EXPECT_EQ(events_[2], "connected");
  mb_->Disconnect();
  EXPECT_EQ(events_.back(), "closed");
  EXPECT_EQ(mb_->TcpClient, nullptr);
  mb_->Disconnect();  // nothing without a client
  EXPECT_EQ(events_.size(), 4u);

  mb_->Connect("127.0.0.1", gw_.Port());
  ASSERT_TRUE(FramesUntil([&] { return mb_->IsConnected(); }));
  events_.clear();
  Engine::DestroyImmediate(holder_);
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
  EXPECT_TRUE(gw_.WaitPeerClosed());
}

TEST_F(NetworkClientTcpThreadTest, DestroyingTheObjectFromItsOwnCallbackIsSafe) {
  mb_->OnSocketConnected = [this] { Engine::DestroyImmediate(holder_); };
  mb_->Connect("127.0.0.1", gw_.Port());
  // Looks the object up by name because holder_ dangles once the callback has destroyed it.
  ASSERT_TRUE(FramesUntil([&] { return Engine::GameObject::Find("NetworkTcpClient") == nullptr; }));
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
}

}  // namespace
