/*
 * Runs RpcHttpClient against a local HTTP server and checks both ends of the exchange: what the
 * server recorded and what the returned task holds. Calls finish only while the test drives the
 * shared HTTP client and the engine's frames, so each test starts a call, pumps until it is done
 * and then inspects it. The tests cover the request's URL, headers and body, the reply forms of
 * each serializer, failed exchanges and TLS. The client's configuration object selects the
 * serializer and is changed in the middle of tests.
 */
#include "rpc/rpc_http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/exception_text.h"
#include "engine/log.h"
#include "platform/http/http_client.h"
#include "platform/serializer/json_serializer.h"
#include "rpc/module/ucenter/b_guest_access.h"
#include "testing/engine_fixture.h"
#include "testing/http_server.h"
#include "testing/recording_client.h"

namespace {

using Platform::HttpClient;
using Platform::Task;
using Tarsk::RpcHttpClient;
using Tarsk::RpcInfoClientEngine;
using Tarsk::RpcReply;
using Tarsk::SerializeObj;
using Tarsk::SerializerType;
using Testing::HttpFault;
using Testing::HttpServer;
using Testing::RecordedRequest;

// The result type of the typed calls. Its described member names are also the keys expected in the
// JSON replies.
struct EchoReply {
  std::optional<std::string> Text;
  std::int32_t Code = 0;
};
BOOST_DESCRIBE_STRUCT(EchoReply, (), (Text, Code))
using EchoPtr = std::shared_ptr<EchoReply>;

// Call info for a container. The id matters only with the stateful type, as a stateless route
// leaves it out.
RpcInfoClientEngine Container(Tarsk::ContainerStateType state, std::string id = {}) {
  RpcInfoClientEngine info;
  info.TargetServiceName = "Tarsk.UCenter";
  info.ContainerOrEntity = true;
  info.ContainerStateType = state;
  info.ContainerType = "UCenter";
  info.ContainerId = std::move(id);
  return info;
}

// Call info for a component: ContainerOrEntity is false, which selects the "cer" endpoints and the
// longer route with entity id 42.
RpcInfoClientEngine Component(std::string container_id, std::string component) {
  RpcInfoClientEngine info;
  info.SourceServiceName = "Client";
  info.TargetServiceName = "Tarsk.Game";
  info.ContainerOrEntity = false;
  info.ContainerStateType = Tarsk::ContainerStateType::Stateful;
  info.ContainerType = "Room";
  info.ContainerId = std::move(container_id);
  info.EntityId = 42;
  info.ComponentName = std::move(component);
  return info;
}

std::string ErrorText(const std::exception_ptr& e) { return Engine::DescribeException(e).Message; }

// Uses the JSON writer as the encoder and cuts off the quotes it adds, so that the tests can put
// other characters around the text.
std::string Base64(const Platform::Bytes& b) {
  std::string out;
  Platform::detail::JsonWriteBase64(out, b);  // a JSON string: the text between double quotes
  return out.substr(1, out.size() - 2);
}

// HttpClient::Shared() is one object for the whole process, so its options are saved before each
// test and put back afterwards. Otherwise the short stall limit or the CA file of one test would
// carry over into the next.
class RpcHttpClientTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    saved_ = HttpClient::Shared().Options();
  }
  void TearDown() override {
    HttpClient::Shared().SetOptions(saved_);
    EngineFixture::TearDown();
  }
  // Alternates between a short wait on the HTTP client and an engine frame until the condition
  // holds. After 30 seconds it returns false, so a call that never completes fails the test
  // instead of hanging it.
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      HttpClient::Shared().Wait(5);
      Frame();
    }
    return true;
  }
  template <class T>
  static void Finish(const Task<T>& task) {
    // A failed ASSERT returns from this helper only; the calling test carries on and checks the
    // task's state itself.
    ASSERT_TRUE(PumpUntil([&] { return task.IsCompleted(); }));
  }
  // Takes an int so that a test can also set a value that is neither Json (0) nor Protobuf (1),
  // such as 7.
  void SetSerializer(int value) { client_.config->SerializerType = static_cast<SerializerType>(value); }

  Platform::HttpOptions saved_;
  Testing::RecordingClient client_;
};

TEST_F(RpcHttpClientTest, PostsTheRouteHeadersAndBody) {
  HttpServer server;
  // Two quotes are the shortest reply accepted under Protocol Buffers: with both removed, an empty
  // Base64 text remains.
  for (const char* path : {"/api/ccr", "/api/ccr2", "/api/cer", "/api/cer2"}) server.Put(path, "\"\"");
  RpcHttpClient http(&client_, server.BaseUrl());
  Engine::LogCapture log;

  using Tarsk::ContainerStateType;
  struct Case {
    std::string name;
    RpcInfoClientEngine info;
    std::string method;
    bool with_reply;
    std::string path, query;
  };
  const Case cases[] = {
      {"stateless with reply", Container(ContainerStateType::Stateless), "GuestAccessRequest", true, "/api/ccr",
       "r=tarsk.ucenter|UCenter|GuestAccessRequest"},
      {"stateless one-way", Container(ContainerStateType::Stateless), "GuestAccessRequest", false, "/api/ccr2",
       "r=tarsk.ucenter|UCenter|GuestAccessRequest"},
      {"stateful", Container(ContainerStateType::Stateful, "c-9"), "Join", true, "/api/ccr",
       "r=tarsk.ucenter|UCenter|c-9|Join"},
      {"component", Component("r7", "Bag"), "Use", true, "/api/cer", "r=tarsk.game|Room|r7|42|Bag|Use"},
      {"component one-way", Component("r7", "Bag"), "Use", false, "/api/cer2", "r=tarsk.game|Room|r7|42|Bag|Use"},
      // Parts are escaped: a "|", "#", "&", "%", space or UTF-8 byte inside one cannot change the route.
      {"escaped", Component("a b|c#d&e%", "背包"), "Use~1", true, "/api/cer",
       "r=tarsk.game|Room|a%20b%7Cc%23d%26e%25|42|%E8%83%8C%E5%8C%85|Use~1"},
  };
  // The text is a marker: it has to reach the server in the body and must not turn up in the log,
  // which is checked after the loop.
  SerializeObj<std::string, std::int32_t> args("secret-body-text", 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ResetStats();
    // Taken before the call, so that Entries()[lines] below is the first line the call itself
    // logs.
    const std::size_t lines = log.Entries().size();
    if (c.with_reply) {
      Task<RpcReply> call = http.RequestReply(c.info, c.method, &args);
      Finish(call);
      EXPECT_TRUE(call.IsCompletedSuccessfully()) << ErrorText(call.Exception());
    } else {
      EXPECT_TRUE(http.Request(c.info, c.method, &args).IsCompleted());  // at once
      // The task of a one-way call says nothing about the transfer, so arrival has to be seen on
      // the server's side.
      ASSERT_TRUE(PumpUntil([&] { return server.TotalHits() == 1; }));
    }
    const std::vector<RecordedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "POST");
    EXPECT_EQ(seen[0].Path, c.path);
    EXPECT_EQ(seen[0].Query, c.query);
    // The serializer has not been changed at this point, and the bodies are expected in the
    // Protocol Buffers form.
    const Platform::Bytes payload = *args.ToPayload(SerializerType::Protobuf);
    EXPECT_EQ(seen[0].Body, std::string(payload.begin(), payload.end()));
    // Exactly one header, so the HTTP layer has not added a Content-Length of its own beside the
    // one that was set.
    EXPECT_EQ(seen[0].Headers.count("Content-Length"), 1u);
    EXPECT_EQ(seen[0].Headers.find("Content-Length")->second, std::to_string(payload.size()));
    EXPECT_EQ(seen[0].Headers.find("Accept")->second, "application/octet-stream");
    EXPECT_EQ(seen[0].Headers.find("Content-Type")->second, "application/octet-stream");
    // The URL is the information line; the body is never written.
    ASSERT_GT(log.Entries().size(), lines);
    EXPECT_EQ(log.Entries()[lines].text, server.BaseUrl() + c.path + "?" + c.query);
  }
  EXPECT_FALSE(log.ContainsSubstring("secret-body-text"));

  // No arguments: "Content-Length" 0 and no body; JSON bodies are the envelope's JSON text.
  server.ResetStats();
  // A null argument object stands for a call without arguments, which still sends a Content-Length
  // header.
  Finish(http.RequestReply(Container(ContainerStateType::Stateless), "Ping", nullptr));
  // Switches to JSON for the next call; the same argument object is then serialized anew, with
  // keys numbered from obj1.
  SetSerializer(0);
  Finish(http.RequestReply(Container(ContainerStateType::Stateless), "Ping", &args));
  const std::vector<RecordedRequest> seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Body, "");
  EXPECT_EQ(seen[0].Headers.find("Content-Length")->second, "0");
  EXPECT_EQ(seen[1].Body, R"({"obj1":"secret-body-text","obj2":7})");
}

TEST_F(RpcHttpClientTest, DecodesEachReplyForm) {
  HttpServer server;
  RpcHttpClient http(&client_, server.BaseUrl());
  const Platform::Bytes message = Platform::ProtoEncode(EchoReply{"pong", 5});
  const std::string b64 = Base64(message);
  const auto info = Container(Tarsk::ContainerStateType::Stateless);

  struct Case {
    std::string name;
    int serializer;
    std::string body;
    std::string text;  // expected Text, or the error text part when error
    bool error;
  };
  // The second case shows that the end characters are dropped by character, not by byte: the
  // leading one is two bytes long, and both go. The last case sends a well-formed Protocol Buffers
  // reply that must be ignored, as serializer 7 never reads the body.
  const Case cases[] = {
      {"protobuf quoted", 1, "\"" + b64 + "\"", "pong", false},
      {"protobuf, any first and last character", 1, "é" + b64 + "!", "pong", false},
      {"protobuf, empty message", 1, "\"\"", "", false},
      {"protobuf, one character", 1, "\"", "fewer than two characters", true},
      {"protobuf, empty body", 1, "", "fewer than two characters", true},
      {"protobuf, not Base64", 1, "\"@@@@\"", "not Base64", true},
      {"protobuf, no message of T", 1, "\"" + Base64({0x0a, 0x05, 'a'}) + "\"", "", true},
      {"json", 0, R"({"Text":"pong","Code":5})", "pong", false},
      {"json, empty body", 0, "", "", false},
      {"json, not T", 0, R"({"Text":17})", "", true},
      {"json, not JSON", 0, "<html>", "", true},
      {"other serializer", 7, "\"" + b64 + "\"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Put("/api/ccr", c.body);
    // Set before the call starts, because the client reads the serializer both for the request
    // body and for the reply.
    SetSerializer(c.serializer);
    Task<EchoPtr> call = http.RequestResponse<EchoPtr>(info, "Echo", nullptr);
    Finish(call);
    if (c.error) {
      ASSERT_TRUE(call.IsFaulted());
      // An empty expected text is found in any message, so those cases only require that the call
      // fails.
      EXPECT_NE(ErrorText(call.Exception()).find(c.text), std::string::npos) << ErrorText(call.Exception());
      continue;
    }
    ASSERT_TRUE(call.IsCompletedSuccessfully()) << ErrorText(call.Exception());
    // A reply without data gives the default result, a null pointer. Under Protocol Buffers an
    // empty message is still a message, so that case must give an object whose Text is unset.
    if (c.text.empty() && c.serializer != 1) {
      EXPECT_EQ(call.Result(), nullptr);
    } else {
      ASSERT_NE(call.Result(), nullptr);
      EXPECT_EQ(call.Result()->Text.value_or(""), c.text);
    }
  }

  // Another serializer completes at once, and the POST still goes out, without body.
  ASSERT_TRUE(PumpUntil([] { return HttpClient::Shared().Running() == 0; }));  // the table's last one
  // The last case of the table completed without waiting for its POST. The pump above lets that
  // transfer end first, so it cannot be counted as the hit expected below.
  server.ResetStats();
  SetSerializer(7);
  SerializeObj<std::string> args("x");
  Task<RpcReply> raw = http.RequestReply(info, "Echo", &args);
  // Checked without pumping: the task has to be complete on return.
  EXPECT_TRUE(raw.IsCompletedSuccessfully());
  EXPECT_FALSE(raw.Result().HasValue);
  ASSERT_TRUE(PumpUntil([&] { return server.TotalHits() == 1; }));
  // ToPayload yields nothing for this serializer, so the body is empty although arguments were
  // passed.
  EXPECT_EQ(server.Requests()[0].Body, "");
}

TEST_F(RpcHttpClientTest, FailuresOfTheExchange) {
  HttpServer server;
  RpcHttpClient http(&client_, server.BaseUrl());
  Platform::HttpOptions options = HttpClient::Shared().Options();
  // Brings the stall case to its end after about a second, well inside the 30 seconds that
  // PumpUntil allows.
  options.StallTimeoutSeconds = 1;
  HttpClient::Shared().SetOptions(options);
  // Another marker: no reply text may appear in the log, even when the exchange fails.
  server.Put("/api/ccr", "{\"Text\":\"secret-reply-text\"}");
  const auto info = Container(Tarsk::ContainerStateType::Stateless);
  Engine::LogCapture log;

  // An empty error means that the transfer itself breaks and an HttpError is expected. Otherwise
  // the error is the exact status line of a complete response.
  struct Case {
    std::string name;
    HttpFault fault;
    int serializer;
    std::string error;
  };
  const Case cases[] = {
      {"404 under JSON", HttpFault::NotFound, 0, "HTTP/1.1 404 Not Found"},
      {"500 under Protocol Buffers", HttpFault::ServerError, 1, "HTTP/1.1 500 Internal Server Error"},
      {"cut", HttpFault::CutMidBody, 0, ""},
      {"stall", HttpFault::Stall, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetFault("/api/ccr", c.fault, 1);
    // The status cases use one serializer each, as the status is checked before the body is looked
    // at: under Protocol Buffers the error is the status line too, not a complaint about Base64.
    SetSerializer(c.serializer);
    Task<EchoPtr> call = http.RequestResponse<EchoPtr>(info, "Echo", nullptr);
    Finish(call);
    ASSERT_TRUE(call.IsFaulted());
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorText(call.Exception()), c.error);
      try {
        // Rethrown to check the exception's type and its numeric status, which the message alone
        // would not prove.
        std::rethrow_exception(call.Exception());
      } catch (const Tarsk::RpcHttpStatusError& e) {
        EXPECT_EQ(e.Status(), c.fault == HttpFault::NotFound ? 404 : 500);
      } catch (...) {
        ADD_FAILURE() << "not a status error";
      }
    } else {
      EXPECT_THROW(std::rethrow_exception(call.Exception()), Platform::HttpError);
    }
  }
  // Refused: nothing listens any more.
  std::string base;
  {
    // The server lives only in this block. Its address was really in use, and once the block ends
    // nothing answers there, so the connection is refused.
    HttpServer stopped;
    base = stopped.BaseUrl();
  }
  RpcHttpClient gone(&client_, base);
  Task<EchoPtr> refused = gone.RequestResponse<EchoPtr>(info, "Echo", nullptr);
  Finish(refused);
  EXPECT_THROW(std::rethrow_exception(refused.Exception()), Platform::HttpError);
  EXPECT_FALSE(log.ContainsSubstring("secret-reply-text"));
}

// The generated certificate signs itself, so it is given to the client as its own CA file; without
// that, verification would have no issuer to accept. TearDown puts the earlier options back.
TEST_F(RpcHttpClientTest, OverTls) {
  ASSERT_TRUE(Testing::MakeSelfSignedCert(temp_dir_.string()));
  HttpServer server((temp_dir_ / "cert.pem").string(), (temp_dir_ / "key.pem").string());
  Platform::HttpOptions options = HttpClient::Shared().Options();
  options.CaFile = (temp_dir_ / "cert.pem").string();
  HttpClient::Shared().SetOptions(options);
  const Platform::Bytes message = Platform::ProtoEncode(EchoReply{"over tls", 1});
  server.Put("/api/ccr", "\"" + Base64(message) + "\"");
  RpcHttpClient http(&client_, server.BaseUrl());
  Task<EchoPtr> call = http.RequestResponse<EchoPtr>(Container(Tarsk::ContainerStateType::Stateless), "Echo", nullptr);
  Finish(call);
  ASSERT_TRUE(call.IsCompletedSuccessfully()) << ErrorText(call.Exception());
  // The decoded text shows that the whole path, from Base64 to message, works the same over an
  // encrypted connection.
  EXPECT_EQ(call.Result()->Text, "over tls");
}

}  // namespace
