#include "rpc/rpc_web_socket_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/exception_text.h"
#include "engine/log.h"
#include "platform/io/main_io.h"
#include "testing/engine_fixture.h"
#include "testing/recording_client.h"
#include "testing/ws_peer.h"

namespace {

using Platform::Bytes;
using Platform::Task;
using Tarsk::RpcConnectionError;
using Tarsk::RpcDataHelper;
using Tarsk::RpcInfoClientEngine;
using Tarsk::RpcReply;
using Tarsk::RpcRouteType;
using Tarsk::RpcWebSocketClient;
using Tarsk::SerializeObj;

struct EchoReply {
  std::optional<std::string> Text;
  std::int32_t Code = 0;
};
BOOST_DESCRIBE_STRUCT(EchoReply, (), (Text, Code))
using EchoPtr = std::shared_ptr<EchoReply>;

RpcInfoClientEngine UCenter() {
  RpcInfoClientEngine info;
  info.TargetServiceName = "Tarsk.UCenter";
  info.ContainerOrEntity = true;
  info.ContainerType = "UCenter";
  return info;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string ErrorText(const std::exception_ptr& e) { return Engine::DescribeException(e).Message; }

class RpcWebSocketClientTest : public Testing::EngineFixture {
 protected:
  void TearDown() override {
    transport_.reset();
    Platform::WebSocket::SetDefaultOptions({});
    EngineFixture::TearDown();
  }
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Platform::MainIo::Wait(5);
      Frame();
    }
    return true;
  }
  // Asks the peer, through socket ws, to send `packet` back as one frame.
  static void PushFrom(Platform::WebSocket& ws, std::span<const std::uint8_t> packet) {
    ws.Send(AsBytes("!push " + Hex(packet)));
  }
  static Bytes Reply(std::uint16_t ticket, const EchoReply& value) {
    const Bytes payload = Platform::ProtoEncode(value);
    return RpcDataHelper::Pack(RpcRouteType::ContainerStateless, ticket, false, "", "UCenter", "", 0, "", "Echo",
                               payload);
  }
  void Connected() {
    transport_->Connect();
    ASSERT_TRUE(PumpUntil([&] { return opened_ > 0 || closed_ > 0; }));
    ASSERT_EQ(opened_, 1);
  }
  void Make(const std::string& url) {
    transport_ = std::make_unique<RpcWebSocketClient>(&client_, url);
    transport_->ActionSocketConnected = [this] { ++opened_; };
    transport_->ActionSocketClosed = [this] { ++closed_; };
    transport_->ActionSocketError = [this] { ++errors_; };
  }

  Testing::RecordingClient client_;
  std::unique_ptr<RpcWebSocketClient> transport_;
  int opened_ = 0, closed_ = 0, errors_ = 0;
};

// The main road against the real peer, plain and over TLS: open, echoed calls, a reply by
// ticket, pushes by route, the server's close.
TEST_F(RpcWebSocketClientTest, CallsRepliesPushesAndServerClose) {
  ASSERT_TRUE(Testing::MakeLocalhostCert(temp_dir_.string()));
  const std::string cert = (temp_dir_ / "cert.pem").string(), key = (temp_dir_ / "key.pem").string();
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "wss" : "ws");
    std::unique_ptr<Testing::WsPeer> peer =
        tls ? std::make_unique<Testing::WsPeer>(cert, key) : std::make_unique<Testing::WsPeer>();
    ASSERT_NE(peer->Port(), 0);
    Platform::WebSocketOptions options;
    options.CaFile = cert;
    Platform::WebSocket::SetDefaultOptions(options);
    client_.pushes.clear();
    opened_ = closed_ = errors_ = 0;
    Make(peer->Url(tls ? "localhost" : "127.0.0.1"));
    Engine::LogCapture log;
    Connected();
    EXPECT_TRUE(log.Contains("RpcWebSocketClient.OnWebSocketOpen()"));

    // The peer echoes our packets: a call's packet comes back with its ticket (a reply whose
    // payload is our envelope), a one-way packet comes back as a push on route 0.
    SerializeObj<std::string, std::int32_t> args("hi", 7);
    Task<RpcReply> raw = transport_->RequestReply(UCenter(), "Echo", &args);
    EXPECT_EQ(transport_->PendingTickets(), std::vector<std::uint16_t>{1});
    Task<> oneway = transport_->Request(UCenter(), "Ping", &args);
    EXPECT_TRUE(oneway.IsCompleted());
    ASSERT_TRUE(PumpUntil([&] { return raw.IsCompleted() && client_.pushes.size() == 1; }));
    ASSERT_TRUE(raw.IsCompletedSuccessfully());
    EXPECT_EQ(raw.Result().Data, args.ToPayload(Tarsk::SerializerType::Protobuf));
    EXPECT_EQ(client_.pushes[0],
              (Testing::RecordingClient::Push{"container", "UCenter", "", 0, "", "Ping",
                                              args.ToPayload(Tarsk::SerializerType::Protobuf)}));

    // A typed reply by ticket (the peer echoes no more), and pushes on routes 2 and 7.
    transport_->WebSocket->Send(AsBytes("xyz"));  // echoed, and no packet
    transport_->WebSocket->Send(AsBytes("!silent"));
    Task<EchoPtr> typed = transport_->RequestResponse<EchoPtr>(UCenter(), "Echo", nullptr);
    ASSERT_EQ(transport_->PendingTickets(), std::vector<std::uint16_t>{1});
    PushFrom(*transport_->WebSocket, Reply(1, {"pong", 5}));
    const Bytes data = {1, 2, 3};
    PushFrom(*transport_->WebSocket, RpcDataHelper::Pack(RpcRouteType::Entity, 0, false, "", "Room", "r7", 42, "Bag",
                                                         "OnHit", data));
    PushFrom(*transport_->WebSocket, RpcDataHelper::Pack(RpcRouteType::ContainerStatefulNotify, 0, false, "", "Room",
                                                         "", 0, "", "OnNote", data));
    ASSERT_TRUE(PumpUntil([&] { return typed.IsCompleted() && client_.pushes.size() == 3; }));
    ASSERT_TRUE(typed.IsCompletedSuccessfully()) << ErrorText(typed.Exception());
    ASSERT_TRUE(typed.Result());
    EXPECT_EQ(typed.Result()->Text, "pong");
    EXPECT_EQ(typed.Result()->Code, 5);
    EXPECT_EQ(client_.pushes[1], (Testing::RecordingClient::Push{"entity", "Room", "r7", 42, "Bag", "OnHit", data}));
    EXPECT_EQ(client_.pushes[2], (Testing::RecordingClient::Push{"entity", "Room", "", 0, "", "OnNote", data}));
    // The frame that was no packet was written as an error line; reading went on.
    EXPECT_TRUE(log.ContainsSubstring("WebSocket.OnBinary: "));
    EXPECT_EQ(errors_, 0);

    // The server closes: the line with its code and message; the socket stays held, the call that
    // was waiting fails at once, and a later call writes no "connect first" line.
    Task<RpcReply> waiting = transport_->RequestReply(UCenter(), "Never", nullptr);
    transport_->WebSocket->Send(AsBytes("!close 1000 server going away"));
    ASSERT_TRUE(PumpUntil([&] { return closed_ == 1; }));
    EXPECT_TRUE(log.Contains("RpcWebSocketClient.OnWebSocketClosed() Code=1000 Message=server going away"));
    EXPECT_NE(transport_->WebSocket, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return waiting.IsCompleted(); }));
    EXPECT_THROW(waiting.Result(), RpcConnectionError);
    Task<RpcReply> later = transport_->RequestReply(UCenter(), "Later", nullptr);
    EXPECT_FALSE(log.Contains("Request前先建立WebSocket连接！"));
    ASSERT_TRUE(PumpUntil([&] { return later.IsCompleted(); }));
    EXPECT_THROW(later.Result(), RpcConnectionError);
    EXPECT_TRUE(transport_->PendingTickets().empty());
    transport_.reset();
  }
}

TEST_F(RpcWebSocketClientTest, NoSocketHeldAndTimeout) {
  Testing::WsPeer peer;
  ASSERT_NE(peer.Port(), 0);
  Make(peer.Url());
  Engine::LogCapture log;

  // Never connected: the line, a completed one-way call, a call with the default result.
  Task<> oneway = transport_->Request(UCenter(), "Ping", nullptr);
  Task<EchoPtr> typed = transport_->RequestResponse<EchoPtr>(UCenter(), "Echo", nullptr);
  EXPECT_TRUE(oneway.IsCompleted());
  Frame();
  ASSERT_TRUE(typed.IsCompletedSuccessfully());
  EXPECT_EQ(typed.Result(), nullptr);
  EXPECT_EQ(log.Texts(Engine::LogType::Error),
            (std::vector<std::string>{"Request前先建立WebSocket连接！", "Request前先建立WebSocket连接！"}));
  EXPECT_EQ(transport_->MaxTicket(), 0);

  // A bad address: Connect throws, nothing is held.
  transport_->Url = "ws://h/#frag";
  EXPECT_THROW(transport_->Connect(), Platform::WebSocketParseError);
  EXPECT_EQ(transport_->WebSocket, nullptr);
  transport_->Url = peer.Url();

  // A call the peer never answers fails after 500 and not before; a late reply is dropped.
  Connected();
  transport_->WebSocket->Send(AsBytes("!silent"));
  Task<RpcReply> call = transport_->RequestReply(UCenter(), "Echo", nullptr);
  transport_->Update(300);
  transport_->Update(200);
  Frame();
  EXPECT_FALSE(call.IsCompleted());
  transport_->Update(0.5f);
  Frame();
  ASSERT_TRUE(call.IsFaulted());
  EXPECT_EQ(ErrorText(call.Exception()), "Timeout");
  EXPECT_EQ(transport_->QueFreeTicket(), std::vector<std::uint16_t>{1});

  // After Close(): the line again, nothing sent, nothing held.
  transport_->Close();
  EXPECT_EQ(transport_->WebSocket, nullptr);
  Task<RpcReply> after = transport_->RequestReply(UCenter(), "Echo", nullptr);
  Frame();
  ASSERT_TRUE(after.IsCompletedSuccessfully());
  EXPECT_FALSE(after.Result().HasValue);
  EXPECT_EQ(log.Texts(Engine::LogType::Error).back(), "Request前先建立WebSocket连接！");
}

// A failure: the error line with the facility's reason and the error action, then the closed line
// with 1006; the socket stays held.
TEST_F(RpcWebSocketClientTest, ErrorAndClosedLines) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);  // bound, never listening: refused
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string where = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  Make("ws://" + where);
  Engine::LogCapture log;
  transport_->Connect();
  ASSERT_TRUE(PumpUntil([&] { return closed_ == 1; }));
  ::close(fd);
  EXPECT_EQ(errors_, 1);
  EXPECT_EQ(opened_, 0);
  const std::vector<std::string> errors = log.Texts(Engine::LogType::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("RpcWebSocketClient.OnWebSocketError() Reason=cannot connect to " + where + ": ", 0), 0u)
      << errors[0];
  EXPECT_TRUE(log.Contains("RpcWebSocketClient.OnWebSocketClosed() Code=1006 Message="));
  EXPECT_NE(transport_->WebSocket, nullptr);
}

// A second Connect keeps the first socket delivering; only the second is held and closed by
// Close(); dropping the transport closes every socket and fails what is pending.
TEST_F(RpcWebSocketClientTest, SecondSocketKeepsDeliveringAndDropClosesAll) {
  Testing::WsPeer peer;
  ASSERT_NE(peer.Port(), 0);
  Make(peer.Url());
  Engine::LogCapture log;
  Connected();
  Platform::WebSocket* first = transport_->WebSocket;
  transport_->Connect();
  ASSERT_TRUE(PumpUntil([&] { return opened_ == 2; }));
  Platform::WebSocket* second = transport_->WebSocket;
  ASSERT_NE(first, second);
  EXPECT_EQ(transport_->SocketCount(), 2u);

  // A call goes on the second; its reply may come on the first.
  second->Send(AsBytes("!silent"));
  Task<EchoPtr> call = transport_->RequestResponse<EchoPtr>(UCenter(), "Echo", nullptr);
  PushFrom(*first, Reply(1, {"via first", 1}));
  ASSERT_TRUE(PumpUntil([&] { return call.IsCompleted(); }));
  ASSERT_TRUE(call.IsCompletedSuccessfully());
  EXPECT_EQ(call.Result()->Text, "via first");

  // Close() closes only the held (second) one; the first still delivers pushes.
  transport_->Close();
  ASSERT_TRUE(PumpUntil([&] { return closed_ == 1; }));
  EXPECT_EQ(transport_->WebSocket, nullptr);
  EXPECT_EQ(transport_->SocketCount(), 1u);
  PushFrom(*first, RpcDataHelper::Pack(RpcRouteType::ContainerStateless, 0, false, "", "UCenter", "", 0, "",
                                       "OnNews", {}));
  ASSERT_TRUE(PumpUntil([&] { return client_.pushes.size() == 1; }));
  EXPECT_EQ(client_.pushes[0].method_name, "OnNews");

  // Dropped with a call pending on the first socket: the call fails, no callback comes later.
  transport_->Connect();
  ASSERT_TRUE(PumpUntil([&] { return opened_ == 3; }));
  transport_->WebSocket->Send(AsBytes("!silent"));
  first->Send(AsBytes("!silent"));
  Task<RpcReply> pending = transport_->RequestReply(UCenter(), "Echo", nullptr);
  const std::size_t lines = log.Entries().size();
  transport_.reset();
  for (int i = 0; i < 20; ++i) {
    Platform::MainIo::Wait(2);
    Frame();
  }
  ASSERT_TRUE(pending.IsFaulted());
  EXPECT_THROW(pending.Result(), RpcConnectionError);
  EXPECT_EQ(log.Entries().size(), lines);
}

}  // namespace
