/*
 * Exercises the call table without a network: tests issue calls, feed it hand-made replies or
 * packed packets, and advance its clock by passing elapsed times to Update. Reply tasks finish
 * through the main-thread queue, so a test drains that queue before it looks at a task, whereas
 * tickets and counts can be read at once. Expected tickets rest on a fresh table per test,
 * counting from 1. The last test sends real packets through a recording client to check that a
 * reused record leaks nothing from one packet to the next.
 */
#include "rpc/rpc_call_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/serializer/serializer.h"
#include "platform/task/main_thread_queue.h"
#include "testing/recording_client.h"

namespace {

using Platform::Bytes;
using Platform::MainThreadQueue;
using Tarsk::RpcCallTable;
using Tarsk::RpcData;
using Tarsk::RpcReply;
using Tarsk::SerializerType;

struct Echo {
  std::optional<std::string> Text;
  std::int32_t Code = 0;
};
BOOST_DESCRIBE_STRUCT(Echo, (), (Text, Code))

RpcData Reply(std::uint16_t ticket, std::optional<Bytes> payload = std::nullopt) {
  RpcData d;
  d.Ticket = ticket;
  d.MethodData = std::move(payload);
  return d;
}

// The pointer must not be null, as rethrow_exception requires. Only exceptions derived from
// std::exception are turned into text; others pass through.
std::string ErrorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  }
}

class RpcCallTableTest : public ::testing::Test {
 protected:
  // The queue is reached through static functions and shared by the tests, so completions left
  // undrained here would otherwise run in a later one.
  void TearDown() override { MainThreadQueue::Clear(); }
  RpcCallTable table_{"RpcTestClient", 5000};
};

TEST_F(RpcCallTableTest, TicketsCountUpAndFreedOnesAreReusedOldestFirst) {
  std::vector<RpcCallTable::Call> calls;
  for (int i = 0; i < 3; ++i) calls.push_back(table_.Issue());
  EXPECT_EQ(calls[0].Ticket, 1);
  EXPECT_EQ(calls[2].Ticket, 3);
  EXPECT_TRUE(table_.Complete(Reply(3), SerializerType::Protobuf));
  EXPECT_TRUE(table_.Complete(Reply(1), SerializerType::Protobuf));
  EXPECT_FALSE(table_.Complete(Reply(1), SerializerType::Protobuf));  // a second reply: dropped
  EXPECT_FALSE(table_.Complete(Reply(999), SerializerType::Protobuf));
  // Tickets queue in the order they were freed, not by number. The next two calls therefore get 3
  // and 1, and only then does the counter move on to 4.
  EXPECT_EQ(table_.FreeTickets(), (std::vector<std::uint16_t>{3, 1}));
  EXPECT_EQ(table_.Issue().Ticket, 3);
  EXPECT_EQ(table_.Issue().Ticket, 1);
  EXPECT_EQ(table_.Issue().Ticket, 4);
  // Issue order, not ticket order: 2 has been pending longest, and the reissued 3 and 1 joined at
  // the tail.
  EXPECT_EQ(table_.PendingTickets(), (std::vector<std::uint16_t>{2, 3, 1, 4}));
}

TEST_F(RpcCallTableTest, AFullTableRefusesTheCallAndNeverIssuesAPendingTicket) {
  std::vector<RpcCallTable::Call> calls;
  // An int, because a 16-bit counter would wrap to 0 after 65535 and the loop would not end.
  for (int i = 1; i <= 65535; ++i) {
    calls.push_back(table_.Issue());
    ASSERT_EQ(calls.back().Ticket, i);
  }
  EXPECT_THROW(table_.Issue(), Tarsk::RpcCallTableFullError);
  EXPECT_EQ(table_.PendingCount(), 65535u);
  // One reply frees exactly its ticket; the next call takes it and the table is full again.
  ASSERT_TRUE(table_.Complete(Reply(7, Bytes{}), SerializerType::Protobuf));
  EXPECT_EQ(table_.Issue().Ticket, 7);
  EXPECT_THROW(table_.Issue(), Tarsk::RpcCallTableFullError);
  MainThreadQueue::Drain();
  // Index 6 is the first call under ticket 7. It still gets its own reply although the ticket was
  // issued again before the drain, because its completion source had already left the slot.
  EXPECT_TRUE(calls[6].Reply.IsCompletedSuccessfully());
  EXPECT_FALSE(calls[5].Reply.IsCompleted());
}

TEST_F(RpcCallTableTest, SweepFailsInIssueOrderAndTakesThePacketBackFirst) {
  std::vector<std::pair<std::uint16_t, std::uint64_t>> expired;
  table_.OnExpired = [&](std::uint16_t ticket, std::uint64_t tag) {
    expired.emplace_back(ticket, tag);
    EXPECT_EQ(table_.FreeTickets().back(), ticket);  // freed before the hook, in order
  };
  auto a = table_.Issue();
  table_.SetTag(a.Ticket, 100);
  // Moves the clock to 2000, so b and c start there and are 2000 younger than a.
  table_.Update(2000);
  auto b = table_.Issue();
  auto c = table_.Issue();
  table_.SetTag(c.Ticket, 300);
  table_.Update(3000);  // a is exactly 5000: not yet
  // Drained before the check, since a failure set too early would otherwise sit unseen in the
  // queue.
  MainThreadQueue::Drain();
  EXPECT_FALSE(a.Reply.IsCompleted());
  // The clock is now 5000.5: a is over the limit, b and c are 3000.5 old and stay pending.
  table_.Update(0.5f);
  MainThreadQueue::Drain();
  ASSERT_TRUE(a.Reply.IsFaulted());
  EXPECT_THROW(a.Reply.Result(), Platform::TimeoutError);
  EXPECT_EQ(ErrorText(a.Reply.Exception()), "Timeout");
  // At 7000.5 both b and c are 5000.5 old, so one sweep fails the two of them.
  table_.Update(2000);
  MainThreadQueue::Drain();
  EXPECT_TRUE(b.Reply.IsFaulted());
  EXPECT_TRUE(c.Reply.IsFaulted());
  // b was never tagged and reports 0, the value Issue gives each new call.
  EXPECT_EQ(expired, (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{1, 100}, {2, 0}, {3, 300}}));
  EXPECT_EQ(table_.FreeTickets(), (std::vector<std::uint16_t>{1, 2, 3}));
}

TEST_F(RpcCallTableTest, ABadClockNeitherStopsNorCorruptsTheSweep) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string name;
    std::vector<float> before;  // sweeps before the call's age is checked
    bool failed;
  };
  // The sums decide each case: 4000, -3000 and 1001 count as 5001 and fail, while subtracting the
  // 3000 would give 2001. The two that add up to 4999 and 5000 stay pending.
  const std::vector<Case> cases = {
      {"NaN counts as nothing", {nan, 5001}, true},
      {"a negative time counts as nothing", {-1e9f, 5001}, true},
      {"minus infinity", {-inf, 4999}, false},
      {"a negative time does not make a call younger", {4000, -3000, 1001}, true},
      {"infinity is past the limit", {inf}, true},
      {"the largest float", {std::numeric_limits<float>::max()}, true},
      {"exactly the limit", {2500, 2500}, false},
  };
  for (const Case& c : cases) {
    RpcCallTable table("RpcTestClient", 5000);
    auto call = table.Issue();
    for (float tm : c.before) table.Update(tm);
    MainThreadQueue::Drain();
    EXPECT_EQ(call.Reply.IsFaulted(), c.failed) << c.name;
    // And later calls still time out.
    auto later = table.Issue();
    // Enough to expire the later call by itself, and with it a first call that survived the case,
    // hence the count of 0 below.
    table.Update(5000.5f);
    MainThreadQueue::Drain();
    EXPECT_TRUE(later.Reply.IsFaulted()) << c.name;
    EXPECT_EQ(table.PendingCount(), 0u) << c.name;
  }
}

TEST_F(RpcCallTableTest, RepliesCarryTheirSerializerAndDecodeIntoTheResultType) {
  auto proto = table_.Issue();
  auto json = table_.Issue();
  auto none = table_.Issue();
  table_.Complete(Reply(proto.Ticket, Platform::ProtoEncode(Echo{std::string("p"), 3})), SerializerType::Protobuf);
  const std::string text = R"({"Text":"j","Code":4})";
  table_.Complete(Reply(json.Ticket, Bytes(text.begin(), text.end())), SerializerType::Json);
  table_.Complete(Reply(none.Ticket), SerializerType::Json);
  // The replies are passed as copies of the tasks, so json.Reply can still be read below. Decoding
  // starts to wait here, before the queue has run.
  auto p = RpcCallTable::Decode<std::shared_ptr<Echo>>(proto.Reply);
  auto j = RpcCallTable::Decode<Echo>(json.Reply);
  auto n = RpcCallTable::Decode<std::int32_t>(none.Reply);
  MainThreadQueue::Drain();
  ASSERT_TRUE(p.IsCompletedSuccessfully());
  EXPECT_EQ(p.Result()->Text, "p");
  EXPECT_EQ(p.Result()->Code, 3);
  EXPECT_EQ(j.Result().Code, 4);
  // A reply without a payload is not an error: it decodes to the default of the result type.
  EXPECT_EQ(n.Result(), 0);
  const RpcReply& raw = json.Reply.Result();
  EXPECT_TRUE(raw.HasValue);
  EXPECT_EQ(raw.SerializerType, SerializerType::Json);
  // Only the payload of the packet is decoded; the ticket 1 plays no part.
  EXPECT_EQ(RpcCallTable::DecodeReply<Echo>(SerializerType::Json, Reply(1, raw.Data)).Text, "j");
  // A malformed payload fails the decode, not the table.
  EXPECT_THROW(RpcCallTable::DecodeReply<Echo>(SerializerType::Protobuf, Reply(1, Bytes{0xff, 0xff})),
               std::exception);
}

TEST_F(RpcCallTableTest, FailAllAndDroppingTheTableFailWhatIsPending) {
  auto a = table_.Issue();
  auto b = table_.Issue();
  table_.FailAll("closed");
  auto c = std::make_unique<RpcCallTable>("RpcTestClient", 5000);
  auto d = c->Issue();
  // Destroys the table while its call is pending. The task in d outlives it and receives the
  // failure at the drain below.
  c.reset();
  MainThreadQueue::Drain();
  for (auto* t : {&a.Reply, &b.Reply, &d.Reply}) EXPECT_THROW(t->Result(), Tarsk::RpcConnectionError);
  EXPECT_EQ(ErrorText(d.Reply.Exception()), "RpcTestClient: the transport was dropped");
  EXPECT_EQ(table_.FreeTickets(), (std::vector<std::uint16_t>{1, 2}));
}

TEST_F(RpcCallTableTest, AnAbandonedCallFreesItsTicketAndNeverCompletes) {
  auto a = table_.Issue();
  table_.Abandon(a.Ticket);
  table_.Abandon(a.Ticket);  // not pending any more: nothing
  // One entry, not two: the second Abandon did not free the ticket again, which would let two
  // calls share it.
  EXPECT_EQ(table_.FreeTickets(), std::vector<std::uint16_t>{1});
  EXPECT_FALSE(table_.Complete(Reply(a.Ticket), SerializerType::Protobuf));
  // Far past the limit, but with nothing pending the sweep returns at once and the abandoned task
  // stays incomplete.
  table_.Update(1e9f);
  MainThreadQueue::Drain();
  EXPECT_FALSE(a.Reply.IsCompleted());
}

// Received packets reuse one record: each push and reply carries exactly its own fields, also
// after a packet with more of them, and a packet received inside a push handler leaves the
// handler's own values as they were.
TEST_F(RpcCallTableTest, ReceivedPacketsCarryOnlyTheirOwnFields) {
  using Tarsk::RpcDataHelper;
  using Tarsk::RpcRouteType;
  using Push = Testing::RecordingClient::Push;
  struct NestingClient : Testing::RecordingClient {
    RpcCallTable* table = nullptr;
    Bytes inner;
    std::optional<Bytes> after;  // the outer handler's payload once the inner packet was delivered
    void DispatchContainerObserverRpc(const std::string& container_type, const std::string& method_name,
                                      const std::optional<Bytes>& method_data) override {
      // Recorded before the nested packet is received, so Outer precedes In in the expected
      // pushes.
      RecordingClient::DispatchContainerObserverRpc(container_type, method_name, method_data);
      if (method_name != "Outer") return;
      // Runs while the table is still delivering the outer packet, so this one must be decoded
      // into a separate record.
      table->Receive(inner, 0, inner.size(), this, true);
      // method_data refers to the outer packet's record; had the nested packet overwritten it,
      // this would copy 9 instead of 5, 6.
      after = method_data;
    }
  } client;
  client.table = &table_;
  client.inner = RpcDataHelper::Pack(RpcRouteType::ContainerStateless, 0, false, "", "Inner", "", 0, "", "In", Bytes{9});
  auto call = table_.Issue();
  // The entity packet, which fills the most fields, comes first, so that leftovers would show in
  // the shorter ones after it.
  const std::vector<Bytes> packets = {
      RpcDataHelper::Pack(RpcRouteType::Entity, 0, false, "Svc", "Scene", "7", -5, "Bag", "Add", Bytes{1, 2, 3}),
      RpcDataHelper::Pack(RpcRouteType::ContainerStateless, 0, false, "Svc", "UCenter", "", 0, "", "Plain", {}),
      RpcDataHelper::Pack(RpcRouteType::ContainerStateless, call.Ticket, false, "Svc", "UCenter", "", 0, "", "R",
                          Bytes{4}),
      RpcDataHelper::Pack(RpcRouteType::ContainerStateful, 0, false, "Svc", "Room", "r1", 0, "", "Outer", Bytes{5, 6}),
      RpcDataHelper::Pack(RpcRouteType::ContainerStateless, 0, false, "Svc", "UCenter", "", 0, "", "Last", Bytes{7}),
  };
  for (const Bytes& p : packets) table_.Receive(p, 0, p.size(), &client, true);
  // The ticketed packet is absent because it went to its call, and the nested one is added. Room
  // shows no id although its packet carries r1: the container dispatch is not given one.
  EXPECT_EQ(client.pushes, (std::vector<Push>{{"entity", "Scene", "7", -5, "Bag", "Add", Bytes{1, 2, 3}},
                                              {"container", "UCenter", "", 0, "", "Plain", std::nullopt},
                                              {"container", "Room", "", 0, "", "Outer", Bytes{5, 6}},
                                              {"container", "Inner", "", 0, "", "In", Bytes{9}},
                                              {"container", "UCenter", "", 0, "", "Last", Bytes{7}}}));
  EXPECT_EQ(client.after, (Bytes{5, 6}));
  MainThreadQueue::Drain();
  ASSERT_TRUE(call.Reply.IsCompletedSuccessfully());
  EXPECT_EQ(call.Reply.Result().Data, (Bytes{4}));
  // A packet that is none reaches on_malformed, then fails as it is.
  const Bytes cut(packets[0].begin(), packets[0].begin() + 6);
  int malformed = 0;
  // The handler only counts and returns, so the original DecodeError is thrown on to the caller.
  EXPECT_THROW(table_.Receive(cut, 0, cut.size(), &client, true, [&](const Platform::DecodeError&) { ++malformed; }),
               Platform::DecodeError);
  EXPECT_EQ(malformed, 1);
}

}  // namespace
