// The six service contracts: every operation is one caller call named after itself, with its
// arguments in order, and the factories are found through the framework's record.
#include <gtest/gtest.h>

#include <functional>

#include "engine/game_object.h"
#include "platform/serializer/serializer_error.h"
#include "platform/task/main_thread_queue.h"
#include "rpc/facade/client_engine.h"
#include "rpc/facade/framework_module.h"
#include "rpc/facade/module/ccenter/i_container_stateless_ccenter.h"
#include "rpc/facade/module/evcenter/i_container_stateless_evcenter.h"
#include "rpc/facade/module/gateway/i_container_stateless_gateway.h"
#include "rpc/facade/module/im/i_container_stateless_im_client.h"
#include "rpc/facade/module/paycenter/i_container_stateless_paycenter.h"
#include "rpc/facade/module/ucenter/i_container_stateless_ucenter.h"
#include "testing/run_tool.h"

namespace {

using namespace Tarsk;
using Platform::Bytes;
using TextMap = Platform::OrderedMap<std::string, std::string>;

// Records each call: method, form, the envelope's Protocol Buffers bytes; answers with `reply`.
class RecordingRpcer : public IRpcer {
 public:
  // One recorded call. An empty payload has two readings, which args tells apart: with args 0
  // there was no envelope, with args above 0 the envelope refused the Protocol Buffers form.
  struct Call {
    std::string method;
    bool with_reply = false;
    std::size_t args = 0;
    std::optional<Bytes> payload;
  };
  // Takes the one-way operations, such as Heartbeat. The task is already complete on return, so
  // nothing has to pump a queue.
  Platform::Task<> Request(std::shared_ptr<IRpcInfo>, const std::string& method_name,
                           std::shared_ptr<SerializeObj<>> so) override {
    Record(method_name, false, so);
    return Platform::Task<>::CompletedTask();
  }
  // Takes the operations that expect an answer. The stubs call the typed RequestResponse, which
  // isn't overridden here, so turning the raw RpcReply into the typed result is still the real
  // code's work. The reply is copied, which lets the same one answer several calls until a test
  // replaces it.
  Platform::Task<RpcReply> RequestReply(std::shared_ptr<IRpcInfo>, const std::string& method_name,
                                        std::shared_ptr<SerializeObj<>> so) override {
    Record(method_name, true, so);
    return Platform::Task<RpcReply>::FromResult(RpcReply(reply));
  }
  void Record(const std::string& method, bool with_reply, const std::shared_ptr<SerializeObj<>>& so) {
    Call c{method, with_reply, 0, std::nullopt};
    // An operation without arguments arrives with a null envelope; the call is then recorded with
    // args 0 and no payload.
    if (so) {
      // Counted before the payload is built, so a refused payload still leaves the right number:
      // PayExchangeCreate is recorded with args 2 and an empty payload.
      c.args = so->ToObjectArray()->size();
      // Swallowing the serializer's error keeps a JSON-only record from ending the test. The empty
      // payload is the trace it leaves, and the call is still appended below.
      try {
        c.payload = so->ToPayload(SerializerType::Protobuf);
      } catch (const Platform::SerializerError&) {
      }
    }
    calls.push_back(std::move(c));
  }
  std::vector<Call> calls;
  // Left at its default this means that no reply came, so typed results take their default values.
  RpcReply reply;
};

// Holds one stub for each of the six contracts, all on the same recorder, so their calls land in
// one list in the order they were made. Member order matters: the default initialisers run from
// top to bottom and Make reads rpcer and info, so both have to stay above the stubs.
struct Stubs {
  // Kept as the concrete type so that tests can read calls and set reply.
  std::shared_ptr<RecordingRpcer> rpcer = std::make_shared<RecordingRpcer>();
  std::shared_ptr<RpcInfoClientEngine> info = std::make_shared<RpcInfoClientEngine>();
  // The factory is a temporary that is gone after this line; the stub lives on, as it holds its
  // own shares of info and rpcer. The result is the base pointer, hence the casts below.
  template <class Factory>
  std::shared_ptr<IContainerRpc> Make() {
    return Factory().CreateContainerRpc(info, rpcer);
  }
  // The cast gives null if the factory makes a stub of another contract, and the first call
  // through the member would then fail.
  std::shared_ptr<UCenter::IContainerStatelessUCenter> uc =
      std::dynamic_pointer_cast<UCenter::IContainerStatelessUCenter>(
          Make<UCenter::GenContainerStatelessUCenterFactory>());
  std::shared_ptr<PayCenter::IContainerStatelessPayCenter> pay =
      std::dynamic_pointer_cast<PayCenter::IContainerStatelessPayCenter>(
          Make<PayCenter::GenContainerStatelessPayCenterFactory>());
  std::shared_ptr<Gateway::IContainerStatelessGateway> gw =
      std::dynamic_pointer_cast<Gateway::IContainerStatelessGateway>(
          Make<Gateway::GenContainerStatelessGatewayFactory>());
  std::shared_ptr<EvCenter::IContainerStatelessEvCenter> ev =
      std::dynamic_pointer_cast<EvCenter::IContainerStatelessEvCenter>(
          Make<EvCenter::GenContainerStatelessEvCenterFactory>());
  std::shared_ptr<IM::IContainerStatelessIMClient> im =
      std::dynamic_pointer_cast<IM::IContainerStatelessIMClient>(Make<IM::GenContainerStatelessIMClientFactory>());
  std::shared_ptr<CCenter::IContainerStatelessCCenter> cc =
      std::dynamic_pointer_cast<CCenter::IContainerStatelessCCenter>(
          Make<CCenter::GenContainerStatelessCCenterFactory>());
};

template <class T>
std::shared_ptr<T> New() {
  return std::make_shared<T>();
}

// Drives each operation from a table and compares what the recorder saw with the row. Only the
// name, the argument count and the kind of call are checked here; the positions of arguments are
// checked in the next test.
TEST(ServiceStubTest, EveryOperationIsOneCallNamedAfterItselfWithItsArgumentsInOrder) {
  Stubs s;
  const std::string ip = "10.0.0.1";
  // args counts what goes into the envelope, without the RpcInfo and the method text:
  // PayGetChargeDetail has 4. with_reply is false for operations that go through Request and not
  // RequestReply.
  struct Row {
    const char* name;
    std::size_t args;
    bool with_reply;
    std::function<void(Stubs&)> call;
  };
  namespace UC = UCenter;
  namespace PC = PayCenter;
  // Default-made records are enough, since the table looks at counts and not contents. The lambdas
  // capture ip by reference, which holds because they run inside this function. Each casts its
  // task to void, as the result isn't of interest.
  const std::vector<Row> rows = {
      {"LoginRequest", 2, true, [&](Stubs& x) { (void)x.uc->LoginRequest(New<UC::AccountLoginInfo>(), ip); }},
      {"GetPhoneVerificationCodeRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->GetPhoneVerificationCodeRequest(New<UC::GetPhoneVerificationCodeRequest>(), ip); }},
      {"RegisterRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->RegisterRequest(New<UC::AccountRegisterRequestInfo>(), ip); }},
      {"WechatAutoLoginRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->WechatAutoLoginRequest(New<UC::AccountWechatAutoLoginRequest>(), ip); }},
      {"WechatLoginRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->WechatLoginRequest(New<UC::AccountWechatOAuthInfo>(), ip); }},
      {"WechatMPLoginRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->WechatMPLoginRequest(New<UC::AccountWechatOAuthInfo>(), ip); }},
      {"TaptapLoginRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->TaptapLoginRequest(New<UC::AccountTaptapLoginRequest>(), ip); }},
      {"FacebookLoginRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->FacebookLoginRequest(New<UC::AccountFacebookOAuthInfo>(), ip); }},
      {"GoogleLoginRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->GoogleLoginRequest(New<UC::AccountGoogleOAuthInfo>(), ip); }},
      {"QuenzaLoginRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->QuenzaLoginRequest(New<UC::QuenzaLoginRequest>(), ip); }},
      {"GuestAccessRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->GuestAccessRequest(New<UC::GuestAccessInfo>(), ip); }},
      {"ResetPasswordByPhoneRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->ResetPasswordByPhoneRequest(New<UC::AccountResetPasswordByPhoneRequest>(), ip); }},
      {"ChangeGenderRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->ChangeGenderRequest(New<UC::AccountChangeGenderInfo>(), ip); }},
      {"UploadProfileImageRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->UploadProfileImageRequest(New<UC::AccountUploadProfileImageRequest>(), ip); }},
      {"IdCardCheckCardAndNameRequest", 2, true,
       [&](Stubs& x) { (void)x.uc->IdCardCheckCardAndNameRequest(New<UC::CheckCardAndNameRequest>(), ip); }},
      {"PayGetUnFinishChargeList", 3, true, [&](Stubs& x) { (void)x.pay->PayGetUnFinishChargeList("a", "t", ip); }},
      {"PayGetChargeDetail", 4, true, [&](Stubs& x) { (void)x.pay->PayGetChargeDetail("a", "t", "c", ip); }},
      {"PayCreateCharge", 2, true,
       [&](Stubs& x) { (void)x.pay->PayCreateCharge(New<PC::PayCreateChargeRequest>(), ip); }},
      {"PayCancelCharge", 4, true, [&](Stubs& x) { (void)x.pay->PayCancelCharge("a", "t", "c", ip); }},
      {"PayVerifyCharge", 2, true,
       [&](Stubs& x) { (void)x.pay->PayVerifyCharge(New<PC::PayVerifyChargeRequest>(), ip); }},
      {"PayFinishCharge", 4, true, [&](Stubs& x) { (void)x.pay->PayFinishCharge("a", "t", "c", ip); }},
      {"PayExchangeCreate", 2, true,
       [&](Stubs& x) { (void)x.pay->PayExchangeCreate(New<PC::PayExchangeCreateRequest>(), ip); }},
      {"AdCreate", 1, true, [&](Stubs& x) { (void)x.pay->AdCreate("a"); }},
      {"AdFinishedShow", 2, true, [&](Stubs& x) { (void)x.pay->AdFinishedShow("a", "g"); }},
      {"AdCancel", 2, true, [&](Stubs& x) { (void)x.pay->AdCancel("a", "g"); }},
      {"Heartbeat", 0, false, [&](Stubs& x) { (void)x.gw->Heartbeat(); }},
      {"Ping", 0, true, [&](Stubs& x) { (void)x.gw->Ping(); }},
      {"Auth", 1, true, [&](Stubs& x) { (void)x.gw->Auth(New<Gateway::ClientAuthRequest>()); }},
      {"AuthNo", 1, true, [&](Stubs& x) { (void)x.gw->AuthNo(New<Gateway::ClientAuthNoRequest>()); }},
      {"ClientException", 2, false,
       [&](Stubs& x) {
         (void)x.ev->ClientException(TextMap{{"k", "v"}}, ip);
       }},
      {"SendPrivateMsg", 1, false, [&](Stubs& x) { (void)x.im->SendPrivateMsg(New<IM::PrivateMsg>()); }},
      {"GetCfg", 1, true, [&](Stubs& x) { (void)x.cc->GetCfg("Client"); }},
  };
  // 15 UCenter, 10 PayCenter and 4 Gateway operations, and one each for EvCenter, IMClient and
  // CCenter, make 32. A row added or dropped has to change this number too.
  ASSERT_EQ(rows.size(), 32u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The recorder is shared by the rows, so without this the size check below would fail from the
    // second row on.
    s.rpcer->calls.clear();
    row.call(s);
    // Has to be an ASSERT: the lines below index calls[0], which doesn't exist if the stub made no
    // call.
    ASSERT_EQ(s.rpcer->calls.size(), 1u);
    EXPECT_EQ(s.rpcer->calls[0].method, row.name);
    EXPECT_EQ(s.rpcer->calls[0].args, row.args);
    EXPECT_EQ(s.rpcer->calls[0].with_reply, row.with_reply);
  }
}

// Shows that the argument at position n becomes envelope field n. The calls come first and are
// read back by index, so their order fixes which index belongs to which operation.
TEST(ServiceStubTest, ArgumentsAreTheEnvelopesMembersInOrder) {
  Stubs s;
  auto info = std::make_shared<UCenter::GuestAccessInfo>();
  info->AppId = "app";
  (void)s.uc->GuestAccessRequest(info, "1.2.3.4");
  (void)s.pay->AdCreate("acc");
  (void)s.ev->ClientException(TextMap{{"k", "v"}}, "ip");
  (void)s.gw->Ping();
  // Prints the recorded bytes as field numbers and values without a schema, so the numbering is
  // judged by protoc and not by the program's own decoder. It dereferences the payload, so it may
  // be used for calls 0 to 2 but not for 3 and 4, which have none.
  auto raw = [&](std::size_t i) {
    const Bytes& b = *s.rpcer->calls[i].payload;
    return Testing::RunTool("protoc --decode_raw", std::string(b.begin(), b.end()));
  };
  // The request record is a nested message in field 1, with AppId as its own field 1, and the
  // second argument is field 2.
  EXPECT_EQ(raw(0), "1 {\n  1: \"app\"\n}\n2: \"1.2.3.4\"\n");
  EXPECT_EQ(raw(1), "1: \"acc\"\n");  // no client_ip
  // The map argument is written as one message per pair, with the key as 1 and the value as 2.
  EXPECT_EQ(raw(2), "1 {\n  1: \"k\"\n  2: \"v\"\n}\n2: \"ip\"\n");
  EXPECT_FALSE(s.rpcer->calls[3].payload);  // no arguments, no envelope
  // Protocol Buffers refuses the JSON-only exchange record (the recorder saw no payload).
  (void)s.pay->PayExchangeCreate(std::make_shared<PayCenter::PayExchangeCreateRequest>(), "ip");
  EXPECT_FALSE(s.rpcer->calls[4].payload);
}

// Sets the raw reply before each call and checks the typed result. The recorder answers with a
// finished task, so Result() has nothing to wait for.
TEST(ServiceStubTest, BareRepliesDecodeUnderBothSerializers) {
  Stubs s;
  auto bytes = [](std::string t) { return Bytes(t.begin(), t.end()); };
  // 0x08 is the key of field 1 as a varint (1 * 8 + 0), and 0x05 is the value that Ping returns.
  s.rpcer->reply = {true, SerializerType::Protobuf, Bytes{0x08, 0x05}};
  EXPECT_EQ(s.gw->Ping().Result(), 5);
  s.rpcer->reply = {true, SerializerType::Protobuf, Platform::ProtoEncode(UCenter::UCenterErrorCode::PayIAPNetError)};
  EXPECT_EQ(s.uc->GetPhoneVerificationCodeRequest(nullptr, "").Result(), UCenter::UCenterErrorCode::PayIAPNetError);
  s.rpcer->reply = {true, SerializerType::Json, bytes("true")};
  EXPECT_TRUE(s.pay->AdFinishedShow("a", "g").Result());
  s.rpcer->reply = {true, SerializerType::Json, bytes("\"guid\"")};
  EXPECT_EQ(s.pay->AdCreate("a").Result(), "guid");
  s.rpcer->reply = {true, SerializerType::Json, bytes(R"({"a":"1","b":"2"})")};
  EXPECT_EQ(s.cc->GetCfg("Client").Result(), (TextMap{{"a", "1"}, {"b", "2"}}));
  // Field 1 per pair, key as 1 and value as 2.
  s.rpcer->reply = {true, SerializerType::Protobuf, Bytes{0x0a, 0x06, 0x0a, 0x01, 'a', 0x12, 0x01, '1'}};
  // In the reply above, 0x06 is the length of the pair: three bytes for the key and three for the
  // value, each being a field key, a length of 1 and one character.
  EXPECT_EQ(s.cc->GetCfg("Client").Result(), (TextMap{{"a", "1"}}));
  // Without this reset the recorder would answer the next call with the map bytes again.
  s.rpcer->reply = {};
  EXPECT_FALSE(s.uc->GuestAccessRequest(nullptr, "").Result());  // no reply: the default
}

// Uses a real engine in place of the recorder, to check that the factories reach its map from the
// framework's module record and that stubs can be made through it.
TEST(ServiceStubTest, TheFrameworkRecordFilesTheSixFactories) {
  ClientEngine engine(nullptr,
                      {Platform::Module(std::shared_ptr<const Platform::ModuleRecord>(DescribeTarskFramework()))},
                      std::make_shared<Config>());
  std::vector<std::string> names;
  for (const auto& [name, f] : engine.MapContainerRpcCallerFactory()) names.push_back(name);
  // Comparing whole vectors also fixes the order, which is not alphabetical, and fails if a
  // seventh factory turns up.
  EXPECT_EQ(names, (std::vector<std::string>{"IContainerStatelessUCenter", "IContainerStatelessPayCenter",
                                             "IContainerStatelessGateway", "IContainerStatelessEvCenter",
                                             "IContainerStatelessIMClient", "IContainerStatelessCCenter"}));
  auto im = engine.GetContainerRpc<IM::IContainerStatelessIMClient>("whatever");
  ASSERT_TRUE(im);
  // Goes from the contract to the concrete stub to reach its public RpcInfo. The reference stays
  // valid because im keeps the stub, and with it the info, alive.
  auto& info =
      dynamic_cast<RpcInfoClientEngine&>(*std::dynamic_pointer_cast<IM::GenContainerStatelessIMClient>(im)->RpcInfo);
  EXPECT_EQ(info.TargetServiceName, "Tarsk.IM");
  EXPECT_EQ(info.ContainerType, "IMClient");
  // The id "whatever" given above is not kept for this contract.
  EXPECT_EQ(info.ContainerId, "");
  auto a = engine.GetContainerRpc<UCenter::IContainerStatelessUCenter>();
  auto b = engine.GetContainerRpc<UCenter::IContainerStatelessUCenter>();
  // Two requests for the same contract give two separate stubs; the engine doesn't hand out a
  // cached one.
  EXPECT_NE(a, b);
  // One-way operations complete once handed over; with no transport, replies are the default.
  EXPECT_TRUE(engine.GetContainerRpc<Gateway::IContainerStatelessGateway>()->Heartbeat().IsCompletedSuccessfully());
  EXPECT_EQ(a->GuestAccessRequest(nullptr, "").Result(), nullptr);
  // Objects and queued work are held outside the engine variable and would carry over into later
  // tests. Objects go first, so that work posted while they are destroyed is cleared as well.
  Engine::SceneManager::DestroyAllObjects();
  Platform::MainThreadQueue::Clear();
}

}  // namespace
