/*
 * Sends requests through the HTTP helpers to a test server owned by the fixture, then checks the
 * parsed reply, the request the server received and the lines logged. Each call returns a task,
 * which Drive pumps through the shared client and the main-thread queue before the test reads
 * Result(). The last test needs no server and checks how bodies are shortened for log lines.
 */
#include "shell/updater/web_request.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/log.h"
#include "platform/task/main_thread_queue.h"
#include "testing/http_server.h"

namespace {

using Engine::LogCapture;
using Engine::LogType;
using Platform::MainThreadQueue;
using Tarsk::HttpClient2;
using Tarsk::MapStr;
using Tarsk::WebRequestAwaiter;
using Testing::HttpFault;

// Returns true once the task has completed, which includes a faulted one, so callers still check
// IsFaulted() or Result(). After 20 seconds it gives up and returns false, so a request that hangs
// fails the caller's ASSERT_TRUE instead of blocking the run.
template <class T>
bool Drive(const Platform::Task<T>& t) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!t.IsCompleted() && std::chrono::steady_clock::now() < deadline) {
    Platform::HttpClient::Shared().Poll();
    MainThreadQueue::Drain();
    // Checked again because Poll or Drain may just have completed the task, and waiting then would
    // only delay the test.
    if (!t.IsCompleted()) Platform::HttpClient::Shared().Wait(5);
  }
  return t.IsCompleted();
}

// GoogleTest builds a new fixture for each test, so routes, faults and recorded requests do not
// carry over. The main-thread queue is static and does, hence the Clear in TearDown.
class WebRequestThreadTest : public ::testing::Test {
 protected:
  void TearDown() override { MainThreadQueue::Clear(); }
  Testing::HttpServer server;
  std::string Url(const std::string& path) { return server.BaseUrl() + path; }
};

TEST_F(WebRequestThreadTest, HttpClient2LogsTheAddressAndDecodesTheReply) {
  server.Put("/cfg", R"({"DataVersion":"12","CfgVersion":"3"})", "application/json");
  server.Put("/empty", "");
  LogCapture log;
  auto post = HttpClient2::Post<MapStr>(Url("/cfg?name_space=Client|Client.Android"));
  ASSERT_TRUE(Drive(post));
  ASSERT_TRUE(post.Result().has_value());
  EXPECT_EQ(post.Result()->at("DataVersion"), "12");
  EXPECT_EQ(log.Texts(LogType::Log), (std::vector<std::string>{Url("/cfg?name_space=Client|Client.Android")}));
  auto req = server.Requests().back();
  EXPECT_EQ(req.Method, "POST");
  EXPECT_EQ(req.Body, "");
  EXPECT_EQ(req.Headers.find("Content-Type")->second, "application/x-www-form-urlencoded");

  // An empty reply is the default value, without an error line.
  log.Clear();
  auto empty = HttpClient2::Post<MapStr>(Url("/empty"));
  ASSERT_TRUE(Drive(empty));
  EXPECT_FALSE(empty.Result().has_value());
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{Url("/empty")}));

  log.Clear();
  auto get = HttpClient2::Get<MapStr>(Url("/cfg"));
  ASSERT_TRUE(Drive(get));
  EXPECT_EQ(get.Result()->at("CfgVersion"), "3");
  const auto texts = log.Texts();
  // Stops the test here if a line is missing, since the checks below index into texts.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1], std::string("Get<TResult>=") + R"({"DataVersion":"12","CfgVersion":"3"})");
  // rfind with position 0 is a prefix test: the third line repeats the second, then a comma and a
  // tail that is not checked.
  EXPECT_EQ(texts[2].rfind(texts[1] + ",", 0), 0u);

  log.Clear();
  auto missing = HttpClient2::Get<MapStr>(Url("/empty"));
  ASSERT_TRUE(Drive(missing));
  EXPECT_FALSE(missing.Result().has_value());
  // Get and Post both give an absent result for an empty reply, but Get also logs an error line.
  EXPECT_TRUE(log.Contains("Get<TResult> Error=")) << log.Texts().back();
}

TEST_F(WebRequestThreadTest, HttpClient2FailuresAndBadReplies) {
  server.Put("/text", "not json");
  server.Put("/numbers", R"({"a":1})");
  server.Put("/bin", std::string("\x01\x02", 2));
  server.SetFault("/bin", HttpFault::ServerError);
  // Not JSON / not an object of texts: the task fails.
  for (const char* path : {"/text", "/numbers"}) {
    auto t = HttpClient2::Post<MapStr>(Url(path));
    ASSERT_TRUE(Drive(t));
    EXPECT_TRUE(t.IsFaulted()) << path;
  }
  // The raw bytes whatever the status.
  auto raw = HttpClient2::GetRawData(Url("/bin"));
  ASSERT_TRUE(Drive(raw));
  // These bytes spell "internal error", the body sent by the fault, and not the two bytes stored
  // under /bin.
  EXPECT_EQ(raw.Result(), (std::vector<std::uint8_t>{'i', 'n', 't', 'e', 'r', 'n', 'a', 'l', ' ', 'e', 'r', 'r', 'o', 'r'}));
  // Nothing received: absent, not a failure. An address that cannot be sent: a failure.
  server.SetFault("/bin", HttpFault::CutMidBody);
  server.SetFault("/text", HttpFault::CutMidBody);
  auto cut = HttpClient2::GetRawData(Url("/text"));
  ASSERT_TRUE(Drive(cut));
  EXPECT_FALSE(cut.Result().has_value());
  // The address has a port but no host. The task still completes, as faulted, where the cut reply
  // above completed without a value.
  auto bad = HttpClient2::Post<MapStr>("http://:5000/api/ccenter/getcfg");
  ASSERT_TRUE(Drive(bad));
  EXPECT_TRUE(bad.IsFaulted());
}

TEST_F(WebRequestThreadTest, WebRequestAwaiterIsAbsentForAnythingButSuccess) {
  server.Put("/map", R"({"k":"v"})");
  server.Put("/route.txt", "GatewayUrl|1.2.3.4\n");
  LogCapture log;
  auto ok = WebRequestAwaiter::RequestGet(Url("/map"));
  ASSERT_TRUE(Drive(ok));
  EXPECT_EQ(ok.Result()->at("k"), "v");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"url:" + Url("/map"), R"(Form Get complete: {"k":"v"})"}));

  log.Clear();
  auto missing = WebRequestAwaiter::RequestGet(Url("/nothing"));  // a 404 with a body
  ASSERT_TRUE(Drive(missing));
  EXPECT_FALSE(missing.Result().has_value());
  // On an HTTP error the second line is the status line, not the body.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"url:" + Url("/nothing"), "HTTP/1.1 404 Not Found"}));

  auto raw = WebRequestAwaiter::RequestGetRaw(Url("/route.txt"));
  ASSERT_TRUE(Drive(raw));
  const std::string text(raw.Result()->begin(), raw.Result()->end());
  EXPECT_EQ(text, "GatewayUrl|1.2.3.4\n");

  // The reply is 1012 bytes long, far above the log limit, so a line holding all of it would break
  // the size check below.
  server.Put("/login", std::string(R"({"token":")") + std::string(1000, 't') + "\"}");
  log.Clear();
  auto post = WebRequestAwaiter::RequestPost(Url("/login"), R"({"user":"u","password":"secret"})");
  ASSERT_TRUE(Drive(post));
  EXPECT_EQ(post.Result()->at("token").size(), 1000u);
  auto req = server.Requests().back();
  EXPECT_EQ(req.Body, R"({"user":"u","password":"secret"})");
  EXPECT_EQ(req.Headers.find("Content-Type")->second, "application/json");
  for (const auto& line : log.Texts()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;  // arguments are not logged
    // The extra 64 characters leave room for the text before the body and for the cut mark after
    // it.
    EXPECT_LT(line.size(), Tarsk::LogBodyLimit + 64) << "reply logged whole";
  }

  server.SetFault("/map", HttpFault::Stall);
  Platform::HttpOptions quick = Platform::HttpClient::Shared().Options();
  // The options belong to the shared client, so the old ones are kept to be put back; otherwise
  // the one-second limit would also apply to later requests.
  const Platform::HttpOptions saved = quick;
  quick.StallTimeoutSeconds = 1;
  Platform::HttpClient::Shared().SetOptions(quick);
  log.Clear();
  auto stalled = WebRequestAwaiter::RequestGet(Url("/map"));
  ASSERT_TRUE(Drive(stalled));
  Platform::HttpClient::Shared().SetOptions(saved);
  EXPECT_FALSE(stalled.Result().has_value());
  EXPECT_TRUE(log.ContainsSubstring("Operation too slow"));
}

TEST(WebRequestTest, BodiesInLogLinesAreCut) {
  EXPECT_EQ(Tarsk::BodyForLog("short"), "short");
  const std::string exact(Tarsk::LogBodyLimit, 'x');
  EXPECT_EQ(Tarsk::BodyForLog(exact), exact);
  const std::string longer = exact + "yz";
  // The limit is 256: two more characters make 258, and the mark reports the full size, not the
  // number of bytes dropped.
  EXPECT_EQ(Tarsk::BodyForLog(longer), exact + "...(258 bytes)");
  // Never cut inside a UTF-8 sequence.
  std::string cjk;
  while (cjk.size() < 300) cjk += "维";
  const std::string cut = Tarsk::BodyForLog(cjk);
  // Each character takes three bytes, and 256 = 85 * 3 + 1, so a cut exactly at the limit would
  // leave one stray byte of the 86th character.
  EXPECT_EQ(cut.substr(0, cut.find("...")).size() % 3, 0u);
}

}  // namespace
