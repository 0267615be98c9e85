/*
 * Tests the TCP transport on two levels. The plain fixture never gets a connection: it drives time
 * by hand through Update and looks into the ticket table to see calls age, fail and give back
 * their tickets. The second fixture connects to a gateway in the same process, runs engine frames
 * until a condition holds, and compares what both ends saw. In both, a call's outcome may be
 * waiting in the main-thread queue, so tests drain that queue before they judge a task, unless the
 * call is expected to fail on the spot. Scene and queue are shared by the whole process, and each
 * test leaves them empty for the next.
 */
#include "rpc/rpc_tcp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "platform/task/main_thread_queue.h"
#include "testing/fake_gateway.h"
#include "testing/recording_client.h"

namespace Tarsk {
// Reaches the transport's internals.
class RpcTcpClientTestPeer {
 public:
  // The header befriends this class inside namespace Tarsk, so it has to stay out of the anonymous
  // namespace below. The const reference lets tests inspect tickets without changing them.
  static const RpcCallTable& Calls(const RpcTcpClient& t) { return t.calls_; }
};
}  // namespace Tarsk

namespace {

using Platform::Bytes;
using Platform::MainThreadQueue;
using Platform::Task;
using Tarsk::RpcConnectionError;
using Tarsk::RpcInfoClientEngine;
using Tarsk::RpcTcpClient;
using Tarsk::RpcTcpClientTestPeer;
using Tarsk::SerializeObj;
using Tarsk::SerializerType;
using Testing::FakeGateway;
using Testing::FakePacket;
using Testing::RecordingClient;
using Clock = std::chrono::steady_clock;

// The reply record of these tests. It is requested through a shared_ptr, so an empty payload shows
// up as null and not as a record with default fields.
struct EchoReply {
  std::optional<std::string> Text;
  std::int32_t Code = 0;
};
// Lists the members for Boost.Describe. A field added to the struct but not to this list stays
// invisible to code that walks the description.
BOOST_DESCRIBE_STRUCT(EchoReply, (), (Text, Code))

using EchoPtr = std::shared_ptr<EchoReply>;

// A container call with the state type left at Stateless, so RouteOf gives route 0. Replies are
// scripted under the lower-cased service name, while requests carry it as written here.
RpcInfoClientEngine UCenter() {
  RpcInfoClientEngine info;
  info.IsEngine = true;
  info.TargetServiceName = "Tarsk.UCenter";
  info.ContainerOrEntity = true;
  info.ContainerType = "UCenter";
  return info;
}

// A component call. RouteOf tests ContainerOrEntity first and returns route 2, so the Stateful set
// here has no influence on the route.
RpcInfoClientEngine Component() {
  RpcInfoClientEngine info;
  info.IsEngine = true;
  info.SourceServiceName = "Client";
  info.TargetServiceName = "Tarsk.Game";
  info.ContainerOrEntity = false;
  info.ContainerStateType = Tarsk::ContainerStateType::Stateful;
  info.ContainerType = "Room";
  info.ContainerId = "r7";
  info.EntityId = 42;
  info.ComponentName = "Bag";
  return info;
}

const Tarsk::RpcCallTable& Calls(const RpcTcpClient& t) { return RpcTcpClientTestPeer::Calls(t); }

Bytes Proto(const EchoReply& r) { return Platform::ProtoEncode(r); }

// An exception_ptr can only be read by throwing it again. The pointer must not be null, and an
// exception not derived from std::exception passes through to the caller.
std::string ErrorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  }
}

class RpcTcpClientTest : public ::testing::Test {
 protected:
  // The order matters. The transport goes first because its destructor still disconnects a
  // component living in the scene. The queue is cleared last, so that nothing posted while pending
  // calls fail or objects are destroyed runs in the next test.
  void TearDown() override {
    transport_.reset();
    Engine::SceneManager::DestroyAllObjects();
    MainThreadQueue::Clear();
  }
  // Declared before transport_, which keeps a raw pointer to it; members are destroyed in reverse
  // order, so the client lives longer.
  RecordingClient client_;
  std::unique_ptr<RpcTcpClient> transport_ = std::make_unique<RpcTcpClient>(&client_, "127.0.0.1", 1);
};

TEST_F(RpcTcpClientTest, LivesOnTarskSlashNetworkTcpClientAndEachTransportAddsAChild) {
  Engine::GameObject* tarsk = Engine::GameObject::Find("Tarsk");
  ASSERT_NE(tarsk, nullptr);
  // The count is exactly one only because TearDown wipes the scene: a destroyed transport leaves
  // its child behind.
  ASSERT_EQ(tarsk->ChildCount(), 1u);
  EXPECT_EQ(tarsk->GetChild(0)->Name(), "NetworkTcpClient");
  EXPECT_EQ(tarsk->GetChild(0)->GetComponent<Tarsk::NetworkClientTcp>(), transport_->MbTcpClient.Get());
  RpcTcpClient second(&client_, "127.0.0.1", 2);
  EXPECT_EQ(Engine::GameObject::Find("Tarsk"), tarsk);
  EXPECT_EQ(tarsk->ChildCount(), 2u);
  EXPECT_FALSE(second.IsConnected());
}

TEST_F(RpcTcpClientTest, SweepFailsOnlyCallsOlderThanTheTimeoutInTableOrder) {
  RpcTcpClient& t = *transport_;
  auto a = t.RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  // Each call ages from its own start. Here a reaches 2000 before b and c begin at 0. The next
  // sweep brings them to 5000 and 3000, the half millisecond to 5000.5 and 3000.5, and the last
  // one takes b and c to 5000.5. The limit is strict, so 5000 itself survives.
  t.Update(2000);
  auto b = t.RequestResponse<EchoPtr>(UCenter(), "B", nullptr);
  auto c = t.RequestResponse<EchoPtr>(UCenter(), "C", nullptr);
  EXPECT_EQ(Calls(t).PendingTickets(), (std::vector<std::uint16_t>{1, 2, 3}));
  t.Update(3000);  // a is exactly 5000: not yet
  // Drained before the check as well, so that a failure already waiting in the queue would show up
  // here.
  MainThreadQueue::Drain();
  EXPECT_FALSE(a.IsCompleted());
  t.Update(0.5f);
  MainThreadQueue::Drain();
  ASSERT_TRUE(a.IsFaulted());
  EXPECT_EQ(ErrorText(a.Exception()), "Timeout");
  EXPECT_THROW(a.Result(), Platform::TimeoutError);
  EXPECT_EQ(Calls(t).PendingTickets(), (std::vector<std::uint16_t>{2, 3}));
  t.Update(2000);  // b and c at 5000.5: both fail, both tickets freed in table order
  MainThreadQueue::Drain();
  EXPECT_TRUE(b.IsFaulted());
  EXPECT_TRUE(c.IsFaulted());
  EXPECT_EQ(Calls(t).PendingCount(), 0u);
  // Ticket 1 was freed by the earlier sweep, so it stands in front and would be the next one
  // issued.
  EXPECT_EQ(Calls(t).FreeTickets(), (std::vector<std::uint16_t>{1, 2, 3}));
}

TEST_F(RpcTcpClientTest, ABadClockDoesNotStopTheSweep) {
  // None of these values may reach a call's age. NaN plus 5000.5 is still NaN and never compares
  // greater than the limit, minus infinity stays minus infinity, and -1 would leave the age at
  // 4999.5, just short of failing.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), -1.0f}) {
    auto call = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
    transport_->Update(bad);
    transport_->Update(5000.5f);
    MainThreadQueue::Drain();
    ASSERT_TRUE(call.IsFaulted()) << bad;
    EXPECT_EQ(ErrorText(call.Exception()), "Timeout") << bad;
  }
}

TEST_F(RpcTcpClientTest, GoneComponentLogsAndFailsCallsWithReply) {
  // An empty record would read as a real reply: a call with reply fails with RpcConnectionError.
  Engine::LogCapture log;
  // Takes the child and its socket component along, so the transport is left with a handle to
  // something that no longer exists.
  Engine::DestroyImmediate(Engine::GameObject::Find("Tarsk"));
  EXPECT_FALSE(transport_->IsConnected());
  auto one_way = transport_->Request(UCenter(), "A", nullptr);
  EXPECT_TRUE(one_way.IsCompletedSuccessfully());
  // Asked for as an integer too, because an empty payload would decode to a believable 0.
  auto with_reply = transport_->RequestResponse<std::int32_t>(UCenter(), "B", nullptr);
  auto record = transport_->RequestResponse<EchoPtr>(UCenter(), "C", nullptr);
  ASSERT_TRUE(with_reply.IsFaulted());
  EXPECT_THROW(with_reply.Result(), RpcConnectionError);
  ASSERT_TRUE(record.IsFaulted());
  EXPECT_THROW(record.Result(), RpcConnectionError);
  // One line for each of the three calls. For the one-way call this is the only sign of trouble,
  // since its task still reports success.
  EXPECT_EQ(log.Texts(Engine::LogType::Error),
            std::vector<std::string>(3, "Request前先建立Tcp连接！"));
  EXPECT_EQ(Calls(*transport_).MaxTicket(), 0);  // no ticket taken
  transport_->Close();  // nothing left to close
  // Unlike Close, which has nothing to do in this state, Connect cannot do its work and says so by
  // throwing.
  EXPECT_THROW(transport_->Connect(), Engine::MissingReferenceError);
}

TEST_F(RpcTcpClientTest, OneWayCallCompletesAtOnceWithoutAConnection) {
  SerializeObj<std::int32_t> so(5);
  auto t = transport_->Request(UCenter(), "Ping", &so);
  EXPECT_TRUE(t.IsCompletedSuccessfully());
  EXPECT_EQ(transport_->MbTcpClient->TcpClient, nullptr);  // never connected: nowhere to queue
}

TEST_F(RpcTcpClientTest, CloseOnANeverConnectedTransportReportsNothing) {
  Engine::LogCapture log;
  int closed = 0;
  transport_->ActionSocketClosed = [&] { ++closed; };
  transport_->Close();
  // The closed event belongs to a connection that existed; without one, neither the callback nor
  // the log line appears.
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(log.Contains("RpcTcpClient.OnSocketClosed()"));
}

TEST_F(RpcTcpClientTest, DroppingTheTransportFailsPendingCallsAtOnce) {
  auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  // The task outlives the transport that issued it and must still deliver its failure afterwards.
  transport_.reset();
  MainThreadQueue::Drain();
  ASSERT_TRUE(a.IsFaulted());
  EXPECT_THROW(a.Result(), RpcConnectionError);
  EXPECT_NE(Engine::GameObject::Find("Tarsk/NetworkTcpClient"), nullptr);  // the object stays
}

TEST_F(RpcTcpClientTest, SerializerErrorsReachTheCaller) {
  // A one-way call throws directly; a call with reply fails its task and frees its ticket.
  RpcInfoClientEngine info = UCenter();
  info.ContainerType = std::string(70000, 'y');  // longer than a text field can say
  EXPECT_ANY_THROW(transport_->Request(info, "A", nullptr));
  auto t = transport_->RequestResponse<EchoPtr>(info, "B", nullptr);
  EXPECT_TRUE(t.IsFaulted());
  EXPECT_EQ(Calls(*transport_).PendingCount(), 0u);
  // Ticket 1 in the free list shows that it was taken before packing failed and then handed back.
  // Otherwise each failed call would use up one ticket for good.
  EXPECT_EQ(Calls(*transport_).FreeTickets(), std::vector<std::uint16_t>{1});
}

// ---- against the fake gateway

class RpcTcpClientThreadTest : public RpcTcpClientTest {
 protected:
  // gw_ is built with the fixture, so its port is already known here. The assignment destroys the
  // base fixture's transport, whose child stays in the scene until TearDown. The callbacks append
  // to one list, which lets tests check the order of events.
  void SetUp() override {
    transport_ = std::make_unique<RpcTcpClient>(&client_, "127.0.0.1", gw_.Port());
    transport_->ActionSocketConnected = [this] { events_.push_back("connected"); };
    transport_->ActionSocketClosed = [this] { events_.push_back("closed"); };
    transport_->ActionSocketError = [this] { events_.push_back("error"); };
  }
  // Runs a frame, drains the queue and only then asks pred, so a completion from that frame is
  // already visible. The limit is five seconds of real time, but each frame reports 16 ms however
  // short it was: a pending call passes 5000 ms at its 313th frame (5008 ms). Tests that keep
  // calls open for long call Update(0) first, which takes the sweep away from the frames.
  template <class Pred>
  bool FramesUntil(Pred pred) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      Engine::FrameLoop::RunFrame(0.016f);
      MainThreadQueue::Drain();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  // Needs an empty events_ on entry, since the whole list is compared, and leaves it empty for the
  // test. A failed ASSERT in here returns from this helper only; the test itself carries on.
  void ConnectAndWait() {
    transport_->Connect();
    ASSERT_TRUE(FramesUntil([&] { return transport_->IsConnected() && !events_.empty(); }));
    ASSERT_EQ(events_, std::vector<std::string>{"connected"});
    events_.clear();
  }
  // These members are destroyed before the base fixture's transport_, whose callbacks write to
  // events_. That works because TearDown has already reset the transport by then.
  FakeGateway gw_;
  std::vector<std::string> events_;
};

TEST_F(RpcTcpClientThreadTest, ReplyIsDecodedWithTheSerializerOfTheMoment) {
  Engine::LogCapture log;
  EchoReply r{std::string("hi"), 7};
  gw_.ReplyWith("tarsk.ucenter", "Proto", Proto(r));
  const std::string json = R"({"Text":"js","Code":9})";
  // Held back so that the serializer can be switched while this call is still pending.
  gw_.HoldReplies("tarsk.ucenter", "Json", Bytes(json.begin(), json.end()));
  gw_.ReplyWith("tarsk.ucenter", "Empty", {});
  ConnectAndWait();
  EXPECT_TRUE(log.Contains("RpcTcpClient.OnSocketConnected()"));

  SerializeObj<std::int32_t> so(11);
  auto proto = transport_->RequestResponse<EchoPtr>(UCenter(), "Proto", &so);
  auto json_call = transport_->RequestResponse<EchoPtr>(UCenter(), "Json", nullptr);
  auto empty = transport_->RequestResponse<EchoPtr>(UCenter(), "Empty", nullptr);
  auto empty_int = transport_->RequestResponse<std::int32_t>(UCenter(), "Empty", nullptr);
  // These three must be decoded before the serializer changes below. The held call is left out, as
  // it cannot complete yet.
  ASSERT_TRUE(FramesUntil([&] { return proto.IsCompleted() && empty.IsCompleted() && empty_int.IsCompleted(); }));
  ASSERT_TRUE(proto.IsCompletedSuccessfully()) << ErrorText(proto.Exception());
  ASSERT_NE(proto.Result(), nullptr);
  EXPECT_EQ(proto.Result()->Text, "hi");
  EXPECT_EQ(proto.Result()->Code, 7);
  // An empty payload gives the default value of the requested type: null for a pointer, 0 for an
  // integer.
  EXPECT_EQ(empty.Result(), nullptr);
  EXPECT_EQ(empty_int.Result(), 0);

  // The JSON reply is still held; switching the serializer now decides how it is read.
  client_.config->SerializerType = SerializerType::Json;
  gw_.ReleaseHeld();
  ASSERT_TRUE(FramesUntil([&] { return json_call.IsCompleted(); }));
  ASSERT_TRUE(json_call.IsCompletedSuccessfully()) << ErrorText(json_call.Exception());
  EXPECT_EQ(json_call.Result()->Text, "js");
  EXPECT_EQ(json_call.Result()->Code, 9);

  // What the gateway saw: tickets 1..4, has-result set, the service name as given.
  auto req = gw_.Requests();
  ASSERT_EQ(req.size(), 4u);
  EXPECT_EQ(req[0].ticket, 1);
  EXPECT_TRUE(req[0].has_result);
  EXPECT_EQ(req[0].service, "Tarsk.UCenter");
  EXPECT_EQ(req[0].payload, Platform::ProtoEncode(so));
  // No frame runs between the four calls, so no reply can free a ticket in between and the numbers
  // follow the order of the calls.
  EXPECT_EQ(req[3].ticket, 4);
  EXPECT_TRUE(req[1].payload.empty());
}

TEST_F(RpcTcpClientThreadTest, MalformedReplyFailsOnlyThatCall) {
  // The packet around these bytes is well formed and only its payload fails to decode, so one call
  // fails and the stream goes on. A frame that is no packet at all ends the connection instead.
  gw_.ReplyWith("tarsk.ucenter", "Bad", Bytes{0xff, 0xff, 0xff});
  gw_.ReplyWith("tarsk.ucenter", "Good", Proto(EchoReply{std::string("ok"), 1}));
  ConnectAndWait();
  auto bad = transport_->RequestResponse<EchoPtr>(UCenter(), "Bad", nullptr);
  auto good = transport_->RequestResponse<EchoPtr>(UCenter(), "Good", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return bad.IsCompleted() && good.IsCompleted(); }));
  EXPECT_TRUE(bad.IsFaulted());
  ASSERT_TRUE(good.IsCompletedSuccessfully());
  EXPECT_EQ(good.Result()->Text, "ok");
}

TEST_F(RpcTcpClientThreadTest, OneWayCallsCarryTicketZeroAndRouteFromTheAddress) {
  ConnectAndWait();
  transport_->Request(UCenter(), "NoArgs", nullptr);
  SerializeObj<std::int32_t> so(3);
  transport_->Request(Component(), "Move", &so);
  RpcInfoClientEngine stateful = UCenter();
  stateful.ContainerStateType = Tarsk::ContainerStateType::Stateful;
  stateful.ContainerId = "u1";
  transport_->Request(stateful, "Stateful", nullptr);
  // One-way tasks are complete from the start, so the gateway's count is the only thing to wait
  // for.
  ASSERT_TRUE(FramesUntil([&] { return gw_.FrameCount() == 3; }));
  auto frames = gw_.Frames();
  auto req = gw_.Requests();
  // No arguments: the packet ends with the method name.
  const std::string tail = "NoArgs";
  // Compares both sequences from their ends, which makes it a suffix test. The frame has to be at
  // least as long as tail, because std::equal gets no end for the second range.
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), frames[0].rbegin()));
  EXPECT_EQ(req[0].route, 0);
  EXPECT_EQ(req[0].ticket, 0);
  EXPECT_FALSE(req[0].has_result);
  EXPECT_EQ(req[1].route, 2);
  EXPECT_EQ(req[1].container_id, "r7");
  EXPECT_EQ(req[1].entity_id, 42);
  EXPECT_EQ(req[1].component_name, "Bag");
  EXPECT_EQ(req[2].route, 1);
  EXPECT_EQ(req[2].container_id, "u1");
}

TEST_F(RpcTcpClientThreadTest, RepliesMatchByTicketAloneAndStrayOnesAreDropped) {
  gw_.NoReply("tarsk.ucenter", "A");
  ConnectAndWait();
  auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);  // ticket 1
  ASSERT_TRUE(FramesUntil([&] { return gw_.FrameCount() == 1; }));
  FakePacket reply;
  // Only the ticket agrees with the pending call; service and method are deliberately different.
  reply.ticket = 1;
  reply.service = "other";
  reply.method = "Unrelated";
  reply.payload = Proto(EchoReply{std::string("first"), 0});
  gw_.SendPacket(reply);
  ASSERT_TRUE(FramesUntil([&] { return a.IsCompleted(); }));
  EXPECT_EQ(a.Result()->Text, "first");

  // The same ticket again, and one nobody holds: dropped without a word.
  Engine::LogCapture log;
  gw_.SendPacket(reply);
  FakePacket stray = reply;
  stray.ticket = 999;
  gw_.SendPacket(stray);
  ASSERT_TRUE(gw_.WaitWritten());
  // A dropped packet leaves no condition to wait for. Once the bytes are written, a fixed number
  // of frames gives the transport time to read them.
  for (int i = 0; i < 50; ++i) Engine::FrameLoop::RunFrame(0.016f);
  EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);

  // Ticket 1 is issued again: a reply with it now completes the newer call.
  auto b = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  // A freed ticket is issued again before a new number is used, or this would be 2. Had the
  // repeated reply freed ticket 1 twice, two later calls could hold the same ticket.
  EXPECT_EQ(Calls(*transport_).PendingTickets(), std::vector<std::uint16_t>{1});
  reply.payload = Proto(EchoReply{std::string("second"), 0});
  gw_.SendPacket(reply);
  ASSERT_TRUE(FramesUntil([&] { return b.IsCompleted(); }));
  EXPECT_EQ(b.Result()->Text, "second");
}

TEST_F(RpcTcpClientThreadTest, WithEveryTicketPendingANewCallFailsAtOnceAndNothingIsSent) {
  gw_.NoReply("tarsk.ucenter", "A");
  ConnectAndWait();
  transport_->Update(0);  // the test drives the sweep: no call times out on its own
  std::vector<Task<EchoPtr>> calls;
  // Uses up 1 to 65535, all that 16 bits offer apart from 0, which marks packets without a reply.
  // The next call is refused without a frame or a drain.
  for (int i = 0; i < 65535; ++i) calls.push_back(transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr));
  auto refused = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  ASSERT_TRUE(refused.IsFaulted());
  EXPECT_THROW(refused.Result(), Tarsk::RpcCallTableFullError);
  ASSERT_TRUE(FramesUntil([&] { return gw_.FrameCount() >= 65535; }));
  // Extra frames, so that a packet of the refused call would have time to arrive and spoil the
  // exact count below.
  for (int i = 0; i < 20; ++i) Engine::FrameLoop::RunFrame(0.016f);
  const auto requests = gw_.Requests();
  ASSERT_EQ(requests.size(), 65535u);  // the refused call sent nothing
  // One slot more than there are calls, so that ticket 65535 is a valid index.
  std::vector<bool> seen(65536);
  for (const FakePacket& r : requests) {
    EXPECT_FALSE(seen[r.ticket]) << r.ticket;  // no ticket went out twice
    seen[r.ticket] = true;
  }
  // The reply to ticket 1 completes the first call, and only it.
  FakePacket reply;
  reply.ticket = 1;
  reply.payload = Proto(EchoReply{std::string("first"), 1});
  gw_.SendPacket(reply);
  ASSERT_TRUE(FramesUntil([&] { return calls[0].IsCompleted(); }));
  EXPECT_EQ(calls[0].Result()->Text, "first");
  EXPECT_EQ(Calls(*transport_).PendingCount(), 65534u);
}

TEST_F(RpcTcpClientThreadTest, CallsThatTimeOutBeforeTheyLeaveNeverReachTheServer) {
  gw_.NoReply("tarsk.ucenter", "A");
  transport_->Update(0);  // the test drives the sweep
  transport_->Connect();  // frames queue until the connection is up
  auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  auto b = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  // No frame has run since Connect, so both packets are still queued when the calls reach 5001 and
  // can be taken back.
  transport_->Update(5001);
  MainThreadQueue::Drain();
  EXPECT_EQ(ErrorText(a.Exception()), "Timeout");
  EXPECT_EQ(ErrorText(b.Exception()), "Timeout");
  transport_->Request(UCenter(), "After", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return gw_.FrameCount() == 1; }));
  const auto req = gw_.Requests();  // frames leave in order: the timed-out ones would be first
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].method, "After");
}

TEST_F(RpcTcpClientThreadTest, UntilTheLogicSweepsTheComponentsFrameTimesCallsOut) {
  gw_.NoReply("tarsk.ucenter", "A");
  ConnectAndWait();
  auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  for (int i = 0; i < 49; ++i) Engine::FrameLoop::RunFrame(0.1f);  // 4.9 s of frames
  MainThreadQueue::Drain();
  EXPECT_FALSE(a.IsCompleted());
  // Two more frames, since the fiftieth only brings the age to about 5000, where the strict limit
  // and float rounding leave the result open. The next makes it 5100.
  Engine::FrameLoop::RunFrame(0.1f);
  Engine::FrameLoop::RunFrame(0.1f);
  MainThreadQueue::Drain();
  ASSERT_TRUE(a.IsFaulted());
  EXPECT_EQ(ErrorText(a.Exception()), "Timeout");
  // Once the logic drives the sweep, the frame no longer does.
  transport_->Update(0);
  auto b = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  // Ten seconds of frames, twice the time-out. Update(0) added nothing to any age but ended the
  // sweep by frames for good.
  for (int i = 0; i < 100; ++i) Engine::FrameLoop::RunFrame(0.1f);
  MainThreadQueue::Drain();
  EXPECT_FALSE(b.IsCompleted());
}

TEST_F(RpcTcpClientThreadTest, UrgentDataNeitherStallsNorBreaksTheStream) {
  gw_.ReplyWith("tarsk.ucenter", "Good", Proto(EchoReply{std::string("ok"), 1}));
  ConnectAndWait();
  FakePacket p;
  p.method = "Before";
  gw_.Push(p);
  // Sent between two pushes: if this byte were read as part of the stream, it would shift the
  // framing and "After" would not parse.
  gw_.WriteUrgent(0x7f);
  p.method = "After";
  gw_.Push(p);
  auto good = transport_->RequestResponse<EchoPtr>(UCenter(), "Good", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return good.IsCompleted() && client_.pushes.size() == 2; }));
  EXPECT_EQ(good.Result()->Text, "ok");
  EXPECT_EQ(client_.pushes[0].method_name, "Before");
  EXPECT_EQ(client_.pushes[1].method_name, "After");
  for (int i = 0; i < 20; ++i) Engine::FrameLoop::RunFrame(0.016f);
  EXPECT_TRUE(events_.empty()) << testing::PrintToString(events_);
  EXPECT_TRUE(transport_->IsConnected());
}

TEST_F(RpcTcpClientThreadTest, LateReplyAfterTimeoutIsDropped) {
  Engine::LogCapture log;
  gw_.HoldReplies("tarsk.ucenter", "Slow", Proto(EchoReply{std::string("late"), 0}));
  // Counts what reaches the transport, so the checks below run after the late reply came in.
  int received = 0;
  Tarsk::NetworkClientTcp* mb = transport_->MbTcpClient.Get();
  // The capture copies the present handler before the assignment replaces it, so replies are
  // counted and still reach the transport.
  mb->OnRpcMethod = [&received, inner = mb->OnRpcMethod](std::span<const std::uint8_t> d, int i, int n) {
    ++received;
    inner(d, i, n);
  };
  ConnectAndWait();
  transport_->Update(0);  // the test drives the sweep
  auto slow = transport_->RequestResponse<EchoPtr>(UCenter(), "Slow", nullptr);
  // Waits until the gateway holds the request. If the call timed out earlier, its packet would be
  // taken out of the send queue and no late reply would ever come.
  ASSERT_TRUE(FramesUntil([&] { return gw_.HeldCount() == 1; }));
  transport_->Update(5001);
  MainThreadQueue::Drain();
  ASSERT_TRUE(slow.IsFaulted());
  gw_.ReleaseHeld();
  ASSERT_TRUE(FramesUntil([&] { return received == 1; }));
  MainThreadQueue::Drain();
  EXPECT_EQ(ErrorText(slow.Exception()), "Timeout");  // not replaced by the late reply
  EXPECT_EQ(Calls(*transport_).PendingCount(), 0u);
  EXPECT_EQ(Calls(*transport_).FreeTickets(), std::vector<std::uint16_t>{1});  // freed once, not again
  EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);
  EXPECT_TRUE(events_.empty());
}

TEST_F(RpcTcpClientThreadTest, PushesReachTheClientByRoute) {
  ConnectAndWait();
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
  push(0, "Zero");
  push(1, "One");
  push(2, "Two");
  push(7, "Seven");
  FakePacket bare;
  bare.method = "NoPayload";
  gw_.Push(bare);
  ASSERT_TRUE(FramesUntil([&] { return client_.pushes.size() == 5; }));
  using P = RecordingClient::Push;
  // The route alone picks the handler: 0 and 1 go to the container one, 2 and the unknown 7 to the
  // entity one. Every push was given all fields, yet container id, entity id and component name
  // arrive on route 2 only. A push without payload is reported as nullopt, not as empty bytes.
  EXPECT_EQ(client_.pushes[0], (P{"container", "Room", "", 0, "", "Zero", Bytes{1, 2}}));
  EXPECT_EQ(client_.pushes[1], (P{"container", "Room", "", 0, "", "One", Bytes{1, 2}}));
  EXPECT_EQ(client_.pushes[2], (P{"entity", "Room", "r1", 77, "Bag", "Two", Bytes{1, 2}}));
  EXPECT_EQ(client_.pushes[3], (P{"entity", "Room", "", 0, "", "Seven", Bytes{1, 2}}));
  EXPECT_EQ(client_.pushes[4], (P{"container", "", "", 0, "", "NoPayload", std::nullopt}));
}

TEST_F(RpcTcpClientThreadTest, FailingPushesAreReportedOncePerFrameAndTheConnectionGoesOn) {
  Engine::LogCapture log;
  gw_.ReplyWith("tarsk.ucenter", "Good", Proto(EchoReply{std::string("ok"), 1}));
  ConnectAndWait();
  client_.throw_on_push = true;
  // A flood of pushes whose observer throws, in one write: each is handed over once, and each
  // frame reports its failures in one line and one error event, with the count.
  constexpr int kPushes = 2000;
  Bytes flood;
  for (int i = 0; i < kPushes; ++i) {
    FakePacket p;
    p.method = "Boom";
    flood = Testing::Concat({flood, Testing::Frame(p.Build())});
  }
  gw_.Write(flood);
  ASSERT_TRUE(FramesUntil([&] { return client_.pushes.size() == kPushes; }));
  // A few frames more, so that a failure reported twice would be in the log before counting.
  for (int i = 0; i < 5; ++i) Engine::FrameLoop::RunFrame(0.016f);
  int reported = 0;
  std::size_t lines = 0;
  for (const std::string& line : log.Texts(Engine::LogType::Error)) {
    // Keeps only the lines that start with this text. Each stands for one failure, plus the number
    // after "\n(" if there is one: a line with "\n(41" counts as 42.
    if (line.rfind("TcpClient4Tarsk.Update() \n", 0) != 0) continue;
    ++lines;
    reported += 1;
    const auto more = line.find("\n(");
    if (more != std::string::npos) reported += std::stoi(line.substr(more + 2));
  }
  EXPECT_EQ(reported, kPushes);  // none lost, none twice
  EXPECT_EQ(static_cast<std::size_t>(std::count(events_.begin(), events_.end(), "error")), lines);
  // Fewer than 200 lines for 2000 failures shows that they are gathered by frame and not logged
  // singly.
  EXPECT_LT(lines, static_cast<std::size_t>(kPushes) / 10);
  client_.throw_on_push = false;
  auto good = transport_->RequestResponse<EchoPtr>(UCenter(), "Good", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return good.IsCompleted(); }));
  EXPECT_EQ(good.Result()->Text, "ok");
}

TEST_F(RpcTcpClientThreadTest, AFrameThatIsNoPacketEndsTheConnectionAndFailsPendingCalls) {
  // A peer streaming zeros sends empty frames: the first one closes the stream, at once.
  Engine::LogCapture log;
  gw_.NoReply("tarsk.ucenter", "A");
  ConnectAndWait();
  auto pending = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return gw_.FrameCount() == 1; }));
  gw_.Write(Testing::Filled(40000, 0));
  ASSERT_TRUE(FramesUntil([&] { return pending.IsCompleted(); }));
  EXPECT_THROW(pending.Result(), RpcConnectionError);
  // A single "error" for 40000 zero bytes shows that parsing stops at the first bad frame and does
  // not report the ones behind it.
  EXPECT_EQ(events_, (std::vector<std::string>{"error", "closed"}));
  EXPECT_TRUE(log.ContainsSubstring("RpcTcpClient: malformed packet")) << testing::PrintToString(log.Texts());
  EXPECT_FALSE(transport_->IsConnected());
}

TEST_F(RpcTcpClientThreadTest, CloseReportsAtOnceAndFailsWhatIsPending) {
  Engine::LogCapture log;
  gw_.NoReply("tarsk.ucenter", "A");
  ConnectAndWait();
  auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
  transport_->Close();
  // Checked without running a frame: the callback has to come from inside Close.
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
  EXPECT_TRUE(log.Contains("RpcTcpClient.OnSocketClosed()"));
  MainThreadQueue::Drain();
  ASSERT_TRUE(a.IsFaulted());
  EXPECT_THROW(a.Result(), RpcConnectionError);
  EXPECT_EQ(Calls(*transport_).PendingCount(), 0u);
  EXPECT_FALSE(transport_->IsConnected());
}

TEST_F(RpcTcpClientThreadTest, PeerCloseOrResetFailsPendingCallsInsteadOfLeavingThemForever) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    gw_.NoReply("tarsk.ucenter", "A");
    if (transport_->IsConnected()) transport_->Close();
    events_.clear();
    ConnectAndWait();
    auto a = transport_->RequestResponse<EchoPtr>(UCenter(), "A", nullptr);
    // The connection is cut only after the request has arrived, so the call is past the send queue
    // and really waiting for its reply.
    ASSERT_TRUE(FramesUntil([&] { return gw_.Requests().size() > 0; }));
    // Without this, the second pass would find the first pass's request and cut the connection too
    // early.
    gw_.ClearReceived();
    if (reset) {
      gw_.ResetConnection();
    } else {
      gw_.CloseConnection();
    }
    ASSERT_TRUE(FramesUntil([&] { return a.IsCompleted(); }));
    EXPECT_THROW(a.Result(), RpcConnectionError);
    // Only the last event is fixed, which leaves room for an "error" before it.
    EXPECT_EQ(events_.back(), "closed");
    EXPECT_FALSE(transport_->IsConnected());
  }
}

TEST_F(RpcTcpClientThreadTest, ConnectingAgainClosesTheOldConnectionFirst) {
  gw_.ReplyWith("tarsk.ucenter", "Good", Proto(EchoReply{std::string("ok"), 1}));
  ConnectAndWait();
  transport_->Connect();
  // The old connection is reported closed within Connect itself, before any frame can bring up the
  // new one.
  EXPECT_EQ(events_, std::vector<std::string>{"closed"});
  ASSERT_TRUE(FramesUntil([&] { return events_.size() == 2; }));
  EXPECT_EQ(events_[1], "connected");
  EXPECT_TRUE(gw_.WaitForConnection(2));
  auto good = transport_->RequestResponse<EchoPtr>(UCenter(), "Good", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return good.IsCompleted(); }));
  EXPECT_EQ(good.Result()->Text, "ok");
}

TEST_F(RpcTcpClientThreadTest, CallsMadeBeforeTheConnectionAreSentOnceItIsUp) {
  gw_.ReplyWith("tarsk.ucenter", "Good", Proto(EchoReply{std::string("early"), 1}));
  transport_->Connect();
  // Connect has already been called, so the packet has a queue to wait in, and the reply proves
  // that it was sent later.
  auto good = transport_->RequestResponse<EchoPtr>(UCenter(), "Good", nullptr);
  ASSERT_TRUE(FramesUntil([&] { return good.IsCompleted(); }));
  EXPECT_EQ(good.Result()->Text, "early");
}

}  // namespace
