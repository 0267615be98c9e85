/*
 * Tests the KCP transport on two levels. The first fixture never connects: its tests drive the
 * sweep, Close and destruction by hand and look at what becomes of pending calls. The second runs
 * against a fake gateway, stepping engine frames and draining the main-thread queue until a
 * condition holds or a deadline passes. Pushes land in a recording client, and connection events
 * in a list of strings whose order is checked.
 */
#include "rpc/rpc_kcp_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "platform/task/main_thread_queue.h"
#include "testing/fake_gateway.h"
#include "testing/fake_gateway_kcp.h"
#include "testing/recording_client.h"

namespace {

using Platform::Bytes;
using Platform::MainThreadQueue;
using Tarsk::RpcConnectionError;
using Tarsk::RpcInfoClientEngine;
using Tarsk::RpcKcpClient;
using Tarsk::SerializeObj;
using Tarsk::SerializerType;
using Testing::FakeGateway;
using Testing::FakeGatewayKcp;
using Testing::FakePacket;
using Testing::RecordingClient;
using Clock = std::chrono::steady_clock;

// Described to the serializers by the macro below, so one struct can be read from both Proto and
// JSON replies.
struct EchoReply {
  std::optional<std::string> Text;
  std::int32_t Code = 0;
};
BOOST_DESCRIBE_STRUCT(EchoReply, (), (Text, Code))
using EchoPtr = std::shared_ptr<EchoReply>;

Bytes Proto(const EchoReply& r) { return Platform::ProtoEncode(r); }

RpcInfoClientEngine UCenter() {
  RpcInfoClientEngine info;
  info.IsEngine = true;
  info.TargetServiceName = "Tarsk.UCenter";
  info.ContainerOrEntity = true;
  info.ContainerType = "UCenter";
  return info;
}

// Rethrows the stored exception to reach its message; the pointer must not be null, as
// std::rethrow_exception requires a real exception.
std::string ErrorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  }
}

class RpcKcpClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The transport goes first, while its component still exists to be unhooked and disconnected.
    // The queue is cleared last, so that work left by this test cannot run in the next.
    transport_.reset();
    Engine::SceneManager::DestroyAllObjects();
    MainThreadQueue::Clear();
  }
  // Declared before transport_, which keeps a raw pointer to it: members are destroyed in reverse
  // order, so the client outlives the transport.
  RecordingClient client_;
  std::unique_ptr<RpcKcpClient> transport_ = std::make_unique<RpcKcpClient>(&client_, "127.0.0.1", 1);
};

TEST_F(RpcKcpClientTest, LivesOnTarskSlashNetworkKcpClient) {
  Engine::GameObject* tarsk = Engine::GameObject::Find("Tarsk");
  ASSERT_NE(tarsk, nullptr);
  ASSERT_EQ(tarsk->ChildCount(), 1u);
  EXPECT_EQ(tarsk->GetChild(0)->Name(), "NetworkKcpClient");
  EXPECT_EQ(tarsk->GetChild(0)->GetComponent<Tarsk::NetworkClientKcp>(), transport_->NetworkClientKcp.Get());
  EXPECT_FALSE(transport_->IsConnected());
}

TEST_F(RpcKcpClientTest, FirstTicketIsOneAndTheSweepFailsAfter5000) {
  auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  EXPECT_EQ(transport_->PendingTickets(), std::vector<std::uint16_t>{1});
  // The limit is exclusive: at exactly 5000 ms the call is still pending, and the further 0.5
  // takes its age to 5000.5, where it fails.
  transport_->Update(5000);
  MainThreadQueue::Drain();
  EXPECT_FALSE(a.IsCompleted());
  transport_->Update(0.5f);
  MainThreadQueue::Drain();
  ASSERT_TRUE(a.IsFaulted());
  EXPECT_EQ(ErrorText(a.Exception()), "Timeout");
}

TEST_F(RpcKcpClientTest, GoneComponentLogsAndSendsNothing) {
  Engine::LogCapture log;
  // Destroying the root takes the child holder with it, so the handle yields null while the
  // transport itself lives on.
  Engine::DestroyImmediate(Engine::GameObject::Find("Tarsk"));
  auto one_way = transport_->Request(UCenter(), "A", nullptr);
  EXPECT_TRUE(one_way.IsCompletedSuccessfully());
  auto with_reply = transport_->RequestResponse<std::int32_t>(UCenter(), "B", nullptr);
  ASSERT_TRUE(with_reply.IsFaulted());
  EXPECT_THROW(with_reply.Result(), RpcConnectionError);
  EXPECT_EQ(log.Texts(Engine::LogType::Error), std::vector<std::string>(2, "Request前先建立Kcp连接！"));
  // The component is checked before a ticket is issued, so the failed call leaves no entry in the
  // table.
  EXPECT_EQ(transport_->PendingCount(), 0u);
}

TEST_F(RpcKcpClientTest, CloseAndDropFailPendingCallsAtOnce) {
  auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  // Close fails the call although no connection was ever made.
  transport_->Close();
  MainThreadQueue::Drain();
  ASSERT_TRUE(a.IsFaulted());
  EXPECT_THROW(a.Result(), RpcConnectionError);
  // Calls are still accepted after Close; this one is failed by the table's own destruction.
  auto b = transport_->RequestResponse<EchoPtr>(UCenter(), "B", nullptr);
  transport_.reset();
  MainThreadQueue::Drain();
  ASSERT_TRUE(b.IsFaulted());
  EXPECT_THROW(b.Result(), RpcConnectionError);
  EXPECT_NE(Engine::GameObject::Find("Tarsk/NetworkKcpClient"), nullptr);  // the object stays
}

// ---- against the fake gateway, over its KCP listener

class RpcKcpClientThreadTest : public RpcKcpClientTest {
 protected:
  void SetUp() override {
    // Replaces the base fixture's transport. The new one is built before the old is destroyed, and
    // the old holder object stays in the scene until TearDown.
    transport_ = std::make_unique<RpcKcpClient>(&client_, "127.0.0.1", kcp_.Port());
    // Adding skew_ lets a test jump the connection's time forward without sleeping. The component
    // outlives the transport but not the fixture, since TearDown destroys it while skew_ still
    // exists.
    transport_->NetworkClientKcp->Clock = [this] { return Platform::KcpMonotonicMs() + skew_.load(); };
    transport_->ActionSocketConnected = [this] { events_.push_back("connected"); };
    transport_->ActionSocketClosed = [this] { events_.push_back("closed"); };
    transport_->ActionSocketError = [this] { events_.push_back("error"); };
  }
  template <class Pred>
  bool FramesUntil(Pred pred, int seconds = 30) {
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
      // Messages are handled inside the frame and queued continuations in the drain, so pred sees
      // the effects of both. The short real sleep leaves time for traffic to arrive.
      Engine::FrameLoop::RunFrame(0.016f);
      MainThreadQueue::Drain();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  void ConnectAndWait() {
    transport_->Connect();
    // Waits for the state and the event together. A failed assertion here returns only from this
    // helper, not from the calling test.
    ASSERT_TRUE(FramesUntil([&] { return transport_->IsConnected() && !events_.empty(); }));
    ASSERT_EQ(events_, std::vector<std::string>{"connected"});
    ASSERT_TRUE(gw_.WaitForConnection());
    events_.clear();
  }
  FakeGateway gw_;
  FakeGatewayKcp kcp_{gw_};
  std::atomic<std::uint32_t> skew_{0};
  std::vector<std::string> events_;
};

TEST_F(RpcKcpClientThreadTest, RepliesDecodedWithTheSerializerOfTheMomentAndNoLinesOfItsOwn) {
  Engine::LogCapture log;
  gw_.ReplyWith("tarsk.ucenter", "Proto", Proto(EchoReply{std::string("hi"), 7}));
  const std::string json = R"({"Text":"js","Code":9})";
  // Held back so that the serializer can be switched while this call is pending.
  gw_.HoldReplies("tarsk.ucenter", "Json", Bytes(json.begin(), json.end()));
  gw_.ReplyWith("tarsk.ucenter", "Empty", {});
  // A call made while connecting queues behind the hello.
  transport_->Connect();
  SerializeObj<std::int32_t> so(11);
  auto proto = transport_->RequestResponse<EchoPtr>(UCenter(), "Proto", &so);
  ASSERT_TRUE(FramesUntil([&] { return transport_->IsConnected(); }));
  EXPECT_EQ(events_, std::vector<std::string>{"connected"});
  events_.clear();
  auto json_call = transport_->RequestResponse<EchoPtr>(UCenter(), "Json", nullptr);
  auto empty = transport_->RequestResponse<std::int32_t>(UCenter(), "Empty", nullptr);
  auto raw = transport_->RequestReply(UCenter(), "Proto", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return proto.IsCompleted() && empty.IsCompleted() && raw.IsCompleted(); }));
  // The streamed text is evaluated only when the assertion fails, so ErrorText is not called for a
  // task without an exception.
  ASSERT_TRUE(proto.IsCompletedSuccessfully()) << ErrorText(proto.Exception());
  EXPECT_EQ(proto.Result()->Text, "hi");
  // An empty reply decodes to the type's default value instead of failing the call.
  EXPECT_EQ(empty.Result(), 0);
  ASSERT_TRUE(raw.IsCompletedSuccessfully());
  EXPECT_TRUE(raw.Result().HasValue);
  EXPECT_EQ(raw.Result().Data, Proto(EchoReply{std::string("hi"), 7}));

  // Switched after the request went out: the JSON reply decodes only if the serializer is read
  // when decoding, not when the call is made.
  client_.config->SerializerType = SerializerType::Json;
  gw_.ReleaseHeld();
  ASSERT_TRUE(FramesUntil([&] { return json_call.IsCompleted(); }));
  ASSERT_TRUE(json_call.IsCompletedSuccessfully()) << ErrorText(json_call.Exception());
  EXPECT_EQ(json_call.Result()->Code, 9);

  const auto req = gw_.Requests();
  // Proto was called twice, Json and Empty once each. The first request has ticket 1 although it
  // was made before the connection was up.
  ASSERT_EQ(req.size(), 4u);
  EXPECT_EQ(req[0].ticket, 1);
  EXPECT_TRUE(req[0].has_result);
  EXPECT_EQ(req[0].service, "Tarsk.UCenter");
  EXPECT_EQ(req[0].payload, Platform::ProtoEncode(so));

  transport_->Close();
  ASSERT_TRUE(FramesUntil([&] { return !events_.empty(); }));
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
  EXPECT_TRUE(log.Texts().empty()) << testing::PrintToString(log.Texts());
}

TEST_F(RpcKcpClientThreadTest, PushesByRouteAndRoutesAbove2DroppedSilently) {
  ConnectAndWait();
  Engine::LogCapture log;
  auto push = [&](std::uint16_t route, std::string method) {
    FakePacket p;
    p.route = route;
    p.container_type = "Room";
    p.container_id = "r1";
    p.entity_id = 77;
    p.component_name = "Bag";
    p.method = std::move(method);
    p.payload = {1, 2};
    gw_.Push(p);
  };
  // The routes to be dropped, 7 and 3, are mixed in among the others, so a dropped push that
  // disturbed its neighbours would show.
  push(7, "Seven");
  push(0, "Zero");
  push(1, "One");
  push(3, "Three");
  push(2, "Two");
  ASSERT_TRUE(FramesUntil([&] { return client_.pushes.size() == 3; }));
  // Further frames give a late or repeated push the chance to appear before the count is checked
  // again.
  for (int i = 0; i < 30; ++i) Engine::FrameLoop::RunFrame(0.016f);
  using P = RecordingClient::Push;
  ASSERT_EQ(client_.pushes.size(), 3u);
  // A container push reaches the client without the id, entity and component the packet was given;
  // the entity push below keeps r1, 77 and Bag.
  EXPECT_EQ(client_.pushes[0], (P{"container", "Room", "", 0, "", "Zero", Bytes{1, 2}}));
  EXPECT_EQ(client_.pushes[1], (P{"container", "Room", "", 0, "", "One", Bytes{1, 2}}));
  EXPECT_EQ(client_.pushes[2], (P{"entity", "Room", "r1", 77, "Bag", "Two", Bytes{1, 2}}));
  EXPECT_TRUE(log.Texts().empty());
}

// A throwing dispatch and a malformed packet reach the component's update (the engine reports
// them); each message is consumed once and what follows still arrives.
TEST_F(RpcKcpClientThreadTest, ThrowingHandlersLoseNothingAndRepeatNothing) {
  Engine::LogCapture log;
  gw_.ReplyWith("tarsk.ucenter", "Good", Proto(EchoReply{std::string("ok"), 1}));
  ConnectAndWait();
  client_.throw_on_push = true;
  FakePacket p;
  p.method = "Boom";
  gw_.Push(p);
  gw_.Write(Testing::Frame(Bytes{0, 0, 0}));  // shorter than any packet
  // Sent after both bad messages, so its reply has to get through behind them.
  auto good = transport_->RequestResponse<EchoPtr>(UCenter(), "Good", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return good.IsCompleted(); }));
  ASSERT_TRUE(good.IsCompletedSuccessfully());
  EXPECT_EQ(good.Result()->Text, "ok");
  EXPECT_EQ(client_.pushes.size(), 1u);  // not handed over again
  // One exception comes from the throwing dispatch and one from the three-byte packet.
  EXPECT_EQ(log.Count(Engine::LogType::Exception), 2u) << testing::PrintToString(log.Texts());
  EXPECT_TRUE(transport_->IsConnected());
}

TEST_F(RpcKcpClientThreadTest, GatewayCloseFailsPendingCallsAtOnce) {
  gw_.NoReply("tarsk.ucenter", "A");
  ConnectAndWait();
  auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  // Waits until the gateway holds the request, so the close meets a call that was really sent.
  ASSERT_TRUE(FramesUntil([&] { return gw_.Requests().size() == 1; }));
  gw_.CloseConnection();
  ASSERT_TRUE(FramesUntil([&] { return a.IsCompleted(); }));
  EXPECT_THROW(a.Result(), RpcConnectionError);
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
  EXPECT_FALSE(transport_->IsConnected());
  // Later calls still wait for their time-out: nothing could answer them.
  Engine::LogCapture log;
  // The component still exists here, so the call takes the normal send path and gives a warning,
  // not the error line for a missing component.
  transport_->Request(UCenter(), "After", nullptr);
  EXPECT_EQ(log.Count(Engine::LogType::Warning), 1u);
}

TEST_F(RpcKcpClientThreadTest, SilenceEndsInOneTimeoutErrorAndOneClose) {
  Engine::LogCapture log;
  gw_.NoReply("tarsk.ucenter", "A");
  ConnectAndWait();
  auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return gw_.Requests().size() == 1; }));
  kcp_.Silence();
  // Moves the component's clock ten seconds ahead, enough for the silent connection to time out.
  skew_ += 10'000;
  ASSERT_TRUE(FramesUntil([&] { return a.IsCompleted(); }));
  // Frames after the failure would bring out a second error or close event.
  for (int i = 0; i < 20; ++i) Engine::FrameLoop::RunFrame(0.016f);
  // The error is the connection's, not the sweep's Timeout: nothing calls the transport's Update
  // here, so only the close can fail the call.
  EXPECT_THROW(a.Result(), RpcConnectionError);
  EXPECT_EQ(events_, (std::vector<std::string>{"error", "closed"}));
  const auto errors = log.Texts(Engine::LogType::Error);
  ASSERT_EQ(errors.size(), 1u);
  // rfind from position 0 is a prefix test; the text after the reason label is left open.
  EXPECT_EQ(errors[0].rfind("OnKcpError ErrorCode=Timeout reason=", 0), 0u) << errors[0];
  EXPECT_EQ(transport_->NetworkClientKcp->KcpClient->Engine(), nullptr);  // socket released
}

}  // namespace
