// End to end: a ClientEngine and the framework's stubs against the devserver's RPC gateway, one
// row per carrier and serializer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/http/http_client.h"
#include "platform/io/main_io.h"
#include "platform/task/main_thread_queue.h"
#include "rpc/facade/client_engine.h"
#include "rpc/facade/framework_module.h"
#include "rpc/facade/module/ccenter/i_container_stateless_ccenter.h"
#include "rpc/facade/module/evcenter/i_container_stateless_evcenter.h"
#include "rpc/facade/module/gateway/i_container_stateless_gateway.h"
#include "rpc/facade/module/ucenter/i_container_stateless_ucenter.h"
#include "testing/dev_server_process.h"
#include "testing/engine_fixture.h"

namespace RpcGatewayTestNs {

using namespace Tarsk;
namespace UC = Tarsk::UCenter;

// The invoker below is a static function without access to the fixture, so it leaves its results
// here. The list outlives a single engine and has to be cleared between rows.
std::vector<std::string>& Pushes() {
  static std::vector<std::string> p;
  return p;
}

// The name "UCenter" in the declarations is the container type the gateway puts into its push
// packet; the observer and its invoker are tied together by it.
class IUCenterPushes : public IContainerRpcObserver {};
TARSK_DECLARE(IUCenterPushes, ContainerRpcObserverAttribute("UCenter"))
class UCenterPushes : public IUCenterPushes {
 public:
  explicit UCenterPushes(ClientEngine*) {}
};
// Receives the raw payload of a push together with the serializer number and decodes it as a guest
// access response. The token is recorded, or "?" when there is no response or token, so a push
// that decodes badly shows up as a wrong value instead of a missing one.
struct UCenterPushInvokers {
  static Platform::Task<> OnGuestAccess(std::int32_t s, std::shared_ptr<IContainerRpcObserver>,
                                        const std::optional<Platform::Bytes>& d) {
    auto r = DecodeRpcReply<std::shared_ptr<UC::GuestAccessResponse>>(static_cast<SerializerType>(s), d);
    Pushes().push_back(r && r->Token ? *r->Token : "?");
    co_return;
  }
};
TARSK_DECLARE(UCenterPushInvokers, RegisterContainerRpcObserverInvokeHelperAttribute("UCenter"))

std::vector<Platform::Module> Modules() {
  // Describes the test's own module next to the framework's. The operation name "OnGuestAccess"
  // has to equal the method name in the push packet, and the factory's parameter list has to fit
  // the constructor of UCenterPushes.
  Platform::ModuleBuilder b("Script");
  DeclareInterface<IUCenterPushes>(b).Implements<IContainerRpcObserver>();
  DeclareType<UCenterPushes>(b).Implements<IUCenterPushes>().Implements<IContainerRpcObserver>().Factory<ClientEngine*>();
  DeclareType<UCenterPushInvokers>(b).Operation("OnGuestAccess", &UCenterPushInvokers::OnGuestAccess);
  return {Platform::Module(std::shared_ptr<const Platform::ModuleRecord>(DescribeTarskFramework())),
          Platform::Module(std::shared_ptr<const Platform::ModuleRecord>(b.Build()))};
}

class RpcGatewayTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Pushes().clear();
    root_ = temp_dir_ / "root";
    std::filesystem::create_directories(root_ / "ccenter");
    // Becomes the configuration space "Rpc". The devserver replaces the marks in braces when the
    // space is read, which is how the test learns ports that are chosen at run time.
    std::ofstream(root_ / "ccenter" / "Rpc.json")
        << R"({"Tcp":"{{TCP_PORT}}","Kcp":"{{KCP_PORT}}","Ws":"{{WS_URL}}","Http":"{{SERVER}}"})";
    server_ = std::make_unique<Testing::DevServerProcess>(root_, std::vector<std::string>{"--rpc", "--quiet"});
    ASSERT_GT(server_->Port(), 0);
  }
  void TearDown() override {
    // The engine goes before the server, so its connections are not cut under it while it still
    // exists.
    engine_.reset();
    server_.reset();
    EngineFixture::TearDown();
  }
  // Drives HTTP, I/O, frames, the main-thread queue and the engine by hand between two looks at
  // the condition, all on the test's thread. A condition that already holds returns true without a
  // single turn; after 20 seconds the result is false, so a lost reply fails the test and does not
  // hang it.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Platform::HttpClient::Shared().Poll();
      Platform::MainIo::Poll();
      Frame();
      Platform::MainThreadQueue::Drain();
      // The first engine is created in the test body, so there may be none yet.
      if (engine_) engine_->Update(1);  // about the milliseconds each turn takes
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  template <class T>
  T Await(Platform::Task<T> t) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns T.
    EXPECT_TRUE(PumpUntil([&] { return t.IsCompleted(); }));
    // A failed call is thrown again here, so it surfaces in the test at the place that awaited it.
    if (t.IsFaulted()) std::rethrow_exception(t.Exception());
    return t.Result();
  }

  std::filesystem::path root_;
  std::unique_ptr<Testing::DevServerProcess> server_;
  std::unique_ptr<ClientEngine> engine_;
};

const std::vector<std::string> kServices = {"Tarsk.UCenter", "Tarsk.Gateway", "Tarsk.CCenter", "Tarsk.EvCenter"};

TEST_F(RpcGatewayTest, EveryCarrierAnswersTheRealOperationsAndSocketsPush) {
  // The ports come from the configuration centre's marks, read through the HTTP carrier.
  engine_ = std::make_unique<ClientEngine>(nullptr, Modules(), std::make_shared<Config>());
  // HTTP comes first because its address is known from the server process; the socket ports are
  // only known after this GetCfg.
  engine_->UseRpcHttpClient(kServices, server_->BaseUrl());
  const auto cfg = Await(engine_->GetContainerRpc<CCenter::IContainerStatelessCCenter>()->GetCfg("Rpc"));
  // Stops here on a short answer, since the lookups below throw for a missing key.
  ASSERT_EQ(cfg.size(), 4u);
  const int tcp = std::stoi(cfg.at("Tcp")), kcp = std::stoi(cfg.at("Kcp"));
  const std::string ws = cfg.at("Ws");
  EXPECT_EQ(cfg.at("Http"), server_->BaseUrl());

  struct Row {
    const char* carrier;
    SerializerType serializer;
    // Whether the guest access call is expected to bring a push on this carrier as well as its
    // reply.
    bool pushes;
  };
  const std::vector<Row> rows = {
      {"TcpClient", SerializerType::Protobuf, true},  {"TcpClient", SerializerType::Json, true},
      {"KcpClient", SerializerType::Protobuf, true},  {"KcpClient", SerializerType::Json, true},
      {"WebSocketClient", SerializerType::Protobuf, true}, {"WebSocketClient", SerializerType::Json, true},
      {"HttpClient", SerializerType::Protobuf, false}, {"HttpClient", SerializerType::Json, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.carrier) + (row.serializer == SerializerType::Json ? " json" : " protobuf"));
    // Drops what the previous row received, so that the exact comparison at the end counts this
    // row's pushes only.
    Pushes().clear();
    auto config = std::make_shared<Config>();
    config->SerializerType = row.serializer;
    // Every row gets a new engine with its own configuration, so neither carrier nor serializer
    // carries over from the row before.
    engine_ = std::make_unique<ClientEngine>(nullptr, Modules(), config);
    const std::string carrier = row.carrier;
    if (carrier == "TcpClient") {
      engine_->UseRpcTcpClient(kServices, "127.0.0.1", tcp);
      engine_->RpcTcpClient()->Connect();
      ASSERT_TRUE(PumpUntil([&] { return engine_->RpcTcpClient()->IsConnected(); }));
    } else if (carrier == "KcpClient") {
      engine_->UseRpcKcpClient(kServices, "127.0.0.1", kcp);
      engine_->RpcKcpClient()->Connect();
      ASSERT_TRUE(PumpUntil([&] { return engine_->RpcKcpClient()->IsConnected(); }));
    } else if (carrier == "WebSocketClient") {
      bool open = false;
      engine_->UseRpcWebSocketClient(kServices, ws);
      // This row learns of the connection from the callback, where the TCP and KCP rows ask
      // IsConnected.
      engine_->RpcWebSocketClient()->ActionSocketConnected = [&] { open = true; };
      engine_->RpcWebSocketClient()->Connect();
      ASSERT_TRUE(PumpUntil([&] { return open; }));
    } else {
      engine_->UseRpcHttpClient(kServices, server_->BaseUrl());
    }
    // Registered as "Tarsk.UCenter" but asked for in lower case, so this also checks that case
    // does not matter in the lookup.
    EXPECT_EQ(engine_->GetTargetServiceRpcClient("tarsk.ucenter"), std::optional<std::string>(carrier));

    auto info = std::make_shared<UC::GuestAccessInfo>();
    info->AppId = "app";
    auto uc = engine_->GetContainerRpc<UC::IContainerStatelessUCenter>();
    auto reply = Await(uc->GuestAccessRequest(info, "127.0.0.1"));
    ASSERT_TRUE(reply);
    // The gateway builds both texts from the AppId sent above: "app" becomes "dev-token-app" and
    // "guest-app". The argument has therefore made the whole trip in this row's serializer.
    EXPECT_EQ(reply->Token, "dev-token-app");
    EXPECT_EQ(reply->AccountId, "guest-app");
    EXPECT_EQ(reply->ErrorCode, UC::UCenterErrorCode::NoError);
    // The server is started without --rpc-json, so an empty payload selects Protocol Buffers
    // whatever this engine is set to.
    if (row.serializer == SerializerType::Protobuf) {  // a call without payload is answered in Protocol Buffers
      EXPECT_EQ(Await(engine_->GetContainerRpc<Gateway::IContainerStatelessGateway>()->Ping()), 1);
    }
    const auto got = Await(engine_->GetContainerRpc<CCenter::IContainerStatelessCCenter>()->GetCfg("Rpc"));
    EXPECT_EQ(got.at("Ws"), ws);
    // The gateway has no reply for this operation, so awaiting it checks that the task completes
    // all the same.
    Await(engine_->GetContainerRpc<EvCenter::IContainerStatelessEvCenter>()->ClientException(
        Platform::OrderedMap<std::string, std::string>{{"what", "test"}}, "127.0.0.1"));
    if (row.pushes) {
      // The push is a packet of its own behind the reply, so it may not have arrived when the
      // reply is awaited.
      ASSERT_TRUE(PumpUntil([&] { return !Pushes().empty(); }));
      // Comparing the whole list also catches a push that is delivered twice.
      EXPECT_EQ(Pushes(), std::vector<std::string>{"dev-token-app"});
    } else {
      // HTTP carries no pushes: another call's round trip later, still none.
      (void)Await(engine_->GetContainerRpc<CCenter::IContainerStatelessCCenter>()->GetCfg("Rpc"));
      EXPECT_TRUE(Pushes().empty());
    }
    engine_->Close();
  }
}

}  // namespace RpcGatewayTestNs
