/*
 * Checks the RequestResponse front ends without a network, and the route an address yields.
 * FakeRpcer stands in for a transport: it keeps the last method name and encoded envelope and
 * returns tasks that are already complete, so the tests read results without awaiting. The calls
 * in the first test share one fake, so their order matters.
 */
#include "rpc/i_rpcer.h"

#include <gtest/gtest.h>

#include "platform/task/main_thread_queue.h"
#include "rpc/i_client.h"
#include "rpc/module/ucenter/b_guest_access.h"

namespace {

namespace UC = Tarsk::UCenter;

// Records what the front ends hand over and answers with a canned reply.
class FakeRpcer : public Tarsk::IRpcer {
 public:
  std::string Method;
  // Empty when the last call had no envelope.
  std::optional<Platform::Bytes> Payload;
  // Starts with HasValue false, so until a test sets it a call with reply decodes to the default.
  Tarsk::RpcReply Reply;

  Platform::Task<> Request(std::shared_ptr<Tarsk::IRpcInfo>, const std::string& method_name,
                           std::shared_ptr<Tarsk::SerializeObj<>> so) override {
    Record(method_name, so);
    return Platform::Task<>::CompletedTask();
  }
  Platform::Task<Tarsk::RpcReply> RequestReply(std::shared_ptr<Tarsk::IRpcInfo>, const std::string& method_name,
                                               std::shared_ptr<Tarsk::SerializeObj<>> so) override {
    Record(method_name, so);
    return Platform::Task<Tarsk::RpcReply>::FromResult(Reply);
  }

 private:
  void Record(const std::string& method_name, const std::shared_ptr<Tarsk::SerializeObj<>>& so) {
    Method = method_name;
    // The envelope is encoded at once, as Protobuf, so the bytes can be compared after the call is
    // over.
    Payload = so ? so->ToPayload(Tarsk::SerializerType::Protobuf) : std::nullopt;
  }
};

TEST(RpcerFrontEndTest, PacksArgumentsAndDecodesReplies) {
  FakeRpcer rpcer;
  auto info = std::make_shared<Tarsk::RpcInfoClientEngine>();
  auto req = std::make_shared<UC::GuestAccessInfo>();
  req->AppId = "a";

  // Two arguments make a two-field envelope: the record is field 1, the string field 2.
  auto none = rpcer.RequestResponse<std::shared_ptr<UC::GuestAccessResponse>>(info, "GuestAccessRequest", req,
                                                                              std::string("ip"));
  ASSERT_TRUE(none.IsCompleted());
  EXPECT_EQ(none.Result(), nullptr);  // no reply value: the default
  EXPECT_EQ(rpcer.Method, "GuestAccessRequest");
  // 0x0a opens field 1 with length 3, holding the nested record 0a 01 'a' (AppId, one byte); 0x12
  // opens field 2 with length 2, "ip".
  EXPECT_EQ(rpcer.Payload, (Platform::Bytes{0x0a, 0x03, 0x0a, 0x01, 'a', 0x12, 0x02, 'i', 'p'}));

  UC::GuestAccessResponse ok;
  ok.ErrorCode = UC::UCenterErrorCode::NoError;
  // HasValue and the serializer must both fit the data: decoding follows the reply's own
  // SerializerType.
  rpcer.Reply = {true, Tarsk::SerializerType::Protobuf, Platform::ProtoEncode(ok)};
  auto got = rpcer.RequestResponse<std::shared_ptr<UC::GuestAccessResponse>>(info, "GuestAccessRequest", req);
  ASSERT_TRUE(got.IsCompleted());
  EXPECT_EQ(got.Result()->ErrorCode, UC::UCenterErrorCode::NoError);

  // With no result type given, TResult is void and the call goes through Request instead of
  // RequestReply.
  auto oneway = rpcer.RequestResponse(info, "Ping");
  EXPECT_TRUE(oneway.IsCompleted());
  // The previous call left a payload, so this also shows that Record overwrites it with none.
  EXPECT_FALSE(rpcer.Payload.has_value());  // no arguments, no envelope
  Platform::MainThreadQueue::Clear();
}

TEST(RpcerFrontEndTest, RouteFollowsTheAddress) {
  Tarsk::RpcInfoClientEngine a;
  a.ContainerOrEntity = true;
  EXPECT_EQ(a.RouteOf(), Tarsk::RpcRouteType::ContainerStateless);
  a.ContainerStateType = Tarsk::ContainerStateType::Stateful;
  EXPECT_EQ(a.RouteOf(), Tarsk::RpcRouteType::ContainerStateful);
  // The state type is still Stateful here, so the result shows that it does not matter for an
  // entity address.
  a.ContainerOrEntity = false;
  EXPECT_EQ(a.RouteOf(), Tarsk::RpcRouteType::Entity);
  EXPECT_EQ(Tarsk::Config{}.SerializerType, Tarsk::SerializerType::Protobuf);
}

}  // namespace
