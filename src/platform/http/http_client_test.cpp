/*
 * Runs the HTTP client end to end against local test servers and checks what a finished request
 * leaves in its task. Get, Post and Send return a Task at once; Poll then completes it, with a
 * reply for any HTTP status or with an HttpError when no usable reply came, and draining
 * MainThreadQueue resumes the coroutines that await it. Tests therefore have to pump both, mostly
 * through RunUntilDone, before they read Result(). The queue is static and shared by all tests, so
 * whatever a test leaves in it has to be cleared.
 */
#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/package_manifest.h"
#include "platform/task/main_thread_queue.h"
#include "testing/assets_package_builder.h"
#include "testing/http_server.h"
#include "testing/raw_reply_server.h"

namespace {

using Platform::HttpClient;
using Platform::HttpError;
using Platform::HttpErrorKind;
using Platform::HttpOptions;
using Platform::HttpRequest;
using Platform::HttpResponse;
using Platform::MainThreadQueue;
using Platform::Task;
using Testing::HttpFault;
using Testing::HttpServer;

// Drives frames (poll, drain) until the task is done or a bounded deadline passes.
template <class T>
bool RunUntilDone(HttpClient& client, const Task<T>& task, int seconds = 20) {
  // The deadline turns a request that never ends into a failed assertion instead of a test run
  // that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!task.IsCompleted()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    client.Poll();
    MainThreadQueue::Drain();
    // Checked again because Poll or Drain may just have completed the task; without the test each
    // finished request could cost one more wait. The wait itself keeps the loop from spinning.
    if (!task.IsCompleted()) client.Wait(20);
  }
  return true;
}

// Gets the error by letting Result() rethrow it and copying what was caught. If nothing is thrown
// it records a test failure and returns a Transport error with an empty text, so the caller can
// still read Kind() and what(). An exception of another type passes through to the test.
HttpError ErrorOf(const Task<HttpResponse>& t) {
  try {
    t.Result();
  } catch (const HttpError& e) {
    return e;
  }
  ADD_FAILURE() << "task did not fail with HttpError";
  return HttpError(HttpErrorKind::Transport, "");
}

class HttpClientThreadTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed. Without it, work still queued by this test would run in
  // the first drain of the next one.
  void TearDown() override { MainThreadQueue::Clear(); }
  // Declared before client, so it is destroyed after it: the client never outlives the server it
  // talks to.
  HttpServer server;
  HttpClient client;
};

TEST_F(HttpClientThreadTest, GetGivesStatusTextBytesAndHeaders) {
  // The length is given because the text holds a zero byte; built from the plain literal the
  // string would end after "a".
  const std::string bytes("a\0b\xff", 4);
  server.Put("/f.bin", bytes, "application/octet-stream");
  auto t = client.Get(server.BaseUrl() + "/f.bin");
  ASSERT_TRUE(RunUntilDone(client, t));
  const HttpResponse& r = t.Result();
  EXPECT_EQ(r.Status, 200);
  EXPECT_TRUE(r.IsSuccess());
  EXPECT_EQ(r.Error(), "");
  EXPECT_EQ(r.Text(), bytes);
  EXPECT_EQ(r.Bytes(), (std::vector<std::uint8_t>{'a', 0, 'b', 0xff}));
  // The name is looked up in lower case, so the match must not depend on how the server spelled
  // it. A missing header becomes "" and fails the comparison.
  EXPECT_EQ(r.Header("content-type").value_or(""), "application/octet-stream");
  EXPECT_EQ(client.Running(), 0u);
}

// Three posts are in flight together: one without a body, one with JSON text and one with binary
// bytes that start with a zero.
TEST_F(HttpClientThreadTest, PostsEmptyFormJsonAndRawBytesWithHeaders) {
  server.Put("/api", "{}", "application/json");
  auto form = client.PostForm(server.BaseUrl() + "/api?name_space=Client|Client.Android");
  auto json = client.PostRaw(server.BaseUrl() + "/api", R"({"a":"b"})", {{"Content-Type", "application/json"}});
  const std::string raw("\x00\x01\x02\xfe", 4);
  auto bin = client.PostRaw(server.BaseUrl() + "/api", raw,
                            {{"Content-Type", "application/octet-stream"}, {"X-Token", "t1"}});
  ASSERT_TRUE(RunUntilDone(client, form));
  ASSERT_TRUE(RunUntilDone(client, json));
  ASSERT_TRUE(RunUntilDone(client, bin));
  EXPECT_EQ(form.Result().Text(), "{}");

  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The requests may reach the server in any order, so they are told apart by content type, which
  // differs for each of the three.
  std::map<std::string, Testing::RecordedRequest> by_type;
  for (auto& r : reqs) {
    EXPECT_EQ(r.Method, "POST");
    by_type[r.Headers.find("Content-Type")->second] = r;
  }
  auto& f = by_type.at("application/x-www-form-urlencoded");
  EXPECT_EQ(f.Body, "");
  // The bar in the query has to arrive as written, not percent-encoded.
  EXPECT_EQ(f.Query, "name_space=Client|Client.Android");
  EXPECT_EQ(by_type.at("application/json").Body, R"({"a":"b"})");
  auto& b = by_type.at("application/octet-stream");
  EXPECT_EQ(b.Body, raw);
  EXPECT_EQ(b.Headers.find("X-Token")->second, "t1");
  // Four bytes, the leading zero included: the body is measured by its size, not up to a
  // terminator.
  EXPECT_EQ(b.Headers.find("Content-Length")->second, "4");
}

TEST_F(HttpClientThreadTest, ErrorStatusesCompleteWithStatusErrorTextAndBody) {
  server.Put("/x", "data");
  // The fault covers one request only, which lets the last part of the test fetch the same path
  // with success.
  server.SetFault("/x", HttpFault::ServerError, 1);
  auto missing = client.Get(server.BaseUrl() + "/missing");
  auto failing = client.Get(server.BaseUrl() + "/x");
  ASSERT_TRUE(RunUntilDone(client, missing));
  ASSERT_TRUE(RunUntilDone(client, failing));
  // Result() returns here instead of throwing: a 404 or 500 is a complete reply. The failure shows
  // in Error(), which gives the status line, while the body stays readable.
  EXPECT_EQ(missing.Result().Status, 404);
  EXPECT_EQ(missing.Result().Error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(missing.Result().Text(), "not found: /missing");
  EXPECT_EQ(failing.Result().Status, 500);
  EXPECT_EQ(failing.Result().Error(), "HTTP/1.1 500 Internal Server Error");
  auto again = client.Get(server.BaseUrl() + "/x");  // the fault was for one request
  ASSERT_TRUE(RunUntilDone(client, again));
  EXPECT_EQ(again.Result().Text(), "data");
}

TEST_F(HttpClientThreadTest, AStatusLineInAnyCaseStartsAFreshReply) {
  // Replies are written by hand so that the second status line can be in lower case. The space
  // after "/first" makes the prefix match that whole path and nothing longer.
  Testing::RawReplyServer raw([](std::string_view head) -> std::string {
    if (head.starts_with("GET /first "))
      return "HTTP/1.1 302 Found\r\nLocation: /second\r\nX-Old: 1\r\nContent-Length: 0\r\n\r\n";
    return "http/1.1 404 Not Found\r\nX-New: 2\r\nContent-Length: 4\r\n\r\ngone";
  });
  auto t = client.Get(raw.BaseUrl() + "/first");
  ASSERT_TRUE(RunUntilDone(client, t));
  // The status code is curl's reading of that line; the headers and the line are the last reply's.
  const HttpResponse r = t.Result();
  EXPECT_EQ(r.StatusLine, "http/1.1 404 Not Found");
  // X-Old and Location belong to the redirect and must be gone. If the lower-case line were not
  // seen as the start of a new reply, they would still be in the list.
  EXPECT_EQ(r.Headers, (Platform::HttpHeaders{{"X-New", "2"}, {"Content-Length", "4"}}));
  EXPECT_EQ(r.Body, "gone");
}

TEST_F(HttpClientThreadTest, FailuresWithoutACompleteReplyFailTheAwait) {
  server.Put("/stall", std::string(1000, 's'));
  server.SetFault("/stall", HttpFault::Stall);
  server.Put("/cut", std::string(100000, 'c'));
  server.SetFault("/cut", HttpFault::CutMidBody);
  // The port of a server that has just been destroyed: nothing listens there any more, so the
  // connection is refused.
  int closed_port;
  {
    HttpServer gone;
    closed_port = gone.Port();
  }
  struct Case {
    const char* name;
    std::string url;
    bool timeout;
  };
  const Case cases[] = {
      {"stall", server.BaseUrl() + "/stall", true},
      {"cut mid-body", server.BaseUrl() + "/cut", false},
      {"refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/x", false},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.Url = c.url;
    // One second without data is enough to end the stalled case, well inside the 20 seconds that
    // RunUntilDone allows.
    req.StallTimeoutSeconds = 1;
    auto t = client.Send(req);
    ASSERT_TRUE(RunUntilDone(client, t)) << c.name << " hung";
    ASSERT_TRUE(t.IsFaulted()) << c.name;
    HttpError e = ErrorOf(t);
    EXPECT_EQ(e.Kind(), HttpErrorKind::Transport) << c.name;
    // The three cases share the kind Transport; only IsTimeout() separates the stall from the cut
    // and the refused connection.
    EXPECT_EQ(e.IsTimeout(), c.timeout) << c.name << ": " << e.what();
    EXPECT_STRNE(e.what(), "") << c.name;
  }
}

TEST_F(HttpClientThreadTest, AddressesThatCannotBeSentFailAtOnce) {
  for (const char* url : {"not a url", "ftp://127.0.0.1/x", "", "file:///etc/passwd"}) {
    auto t = client.Get(url);
    // No Poll has run yet, so the task has to be faulted already when Get returns. That covers an
    // address that does not parse, an empty one, and schemes other than HTTP.
    ASSERT_TRUE(t.IsFaulted()) << url;
    EXPECT_EQ(ErrorOf(t).Kind(), HttpErrorKind::InvalidRequest) << url;
  }
  EXPECT_EQ(client.Running(), 0u);
}

TEST_F(HttpClientThreadTest, CompletionResumesAwaitersOnlyWhenTheQueueDrains) {
  server.Put("/a", "A");
  bool resumed = false;
  auto fetch = [&]() -> Task<std::string> {  // kept alive: the coroutine uses its captures
    auto r = co_await client.Get(server.BaseUrl() + "/a");
    resumed = true;
    co_return r.Text();
  };
  // The coroutine has to run up to its co_await inside this call. Otherwise no request would
  // exist, the first Poll would return 0 and the loop below would end at once.
  auto body = fetch();
  // This loop polls without draining, unlike RunUntilDone, which is what allows the completion and
  // the resumption to be seen apart.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (client.Poll() > 0 && std::chrono::steady_clock::now() < deadline) client.Wait(20);
  EXPECT_FALSE(resumed);  // finished inside Poll, resumed only by the drain
  MainThreadQueue::Drain();
  EXPECT_TRUE(resumed);
  EXPECT_EQ(body.Result(), "A");
}

TEST_F(HttpClientThreadTest, StreamsBodyWithProgressAndStopsWhenTheReceiverRefuses) {
  const std::string big(300000, 'z');
  server.Put("/big", big);
  std::string got;
  std::int64_t last_received = 0, last_total = 0;
  HttpRequest req;
  req.Url = server.BaseUrl() + "/big";
  // Returning true asks for more. The chunks may be of any size, so they are joined and compared
  // as a whole.
  req.OnBody = [&](std::string_view chunk) {
    got.append(chunk);
    return true;
  };
  req.OnProgress = [&](std::int64_t received, std::int64_t total) {
    last_received = received;
    last_total = total;
  };
  auto t = client.Send(req);
  ASSERT_TRUE(RunUntilDone(client, t));
  EXPECT_EQ(got, big);
  // A body handed to OnBody is not stored in the response as well.
  EXPECT_EQ(t.Result().Body, "");
  EXPECT_EQ(last_received, 300000);
  EXPECT_EQ(last_total, 300000);

  HttpRequest refuse;
  refuse.Url = server.BaseUrl() + "/big";
  // Refusing the first chunk ends the transfer, and the task fails although the server answered
  // properly.
  refuse.OnBody = [](std::string_view) { return false; };
  auto r = client.Send(refuse);
  ASSERT_TRUE(RunUntilDone(client, r));
  EXPECT_EQ(ErrorOf(r).Kind(), HttpErrorKind::Transport);

  HttpOptions limited;
  // The cap belongs to a client's options, hence a second client. 300000 bytes against a cap of
  // 1000 must fail the request, not deliver a shortened body.
  limited.MaxBodyBytes = 1000;
  HttpClient small(limited);
  auto s = small.Get(server.BaseUrl() + "/big");
  ASSERT_TRUE(RunUntilDone(small, s));
  EXPECT_STREQ(ErrorOf(s).what(), "Reply body larger than 1000 bytes");
}

TEST_F(HttpClientThreadTest, DestroyingTheClientMidFlightFailsWhatIsPending) {
  server.Put("/stall", "never");
  server.SetFault("/stall", HttpFault::Stall);
  auto client2 = std::make_unique<HttpClient>();
  auto t = client2->Get(server.BaseUrl() + "/stall");
  auto dropped = client2->Get(server.BaseUrl() + "/stall");
  dropped = Task<HttpResponse>();  // nobody waits for this one any more
  // Twenty rounds give both requests time to start; neither can finish, because the server stalls
  // them.
  for (int i = 0; i < 20; ++i) {
    client2->Poll();
    client2->Wait(5);
  }
  // Letting go of a Task does not cancel its request, so the dropped one still counts.
  EXPECT_EQ(client2->Running(), 2u);
  client2.reset();
  // The fault is visible straight after the client is gone, with no Poll or Drain in between; a
  // waiter is not left pending for ever.
  ASSERT_TRUE(t.IsFaulted());
  EXPECT_EQ(ErrorOf(t).Kind(), HttpErrorKind::Aborted);
}

TEST_F(HttpClientThreadTest, RequestsSentFromABodyCallbackStart) {
  server.Put("/one", std::string(1000, '1'));
  server.Put("/two", "2");
  Task<HttpResponse> second;
  HttpRequest req;
  req.Url = server.BaseUrl() + "/one";
  req.OnBody = [&](std::string_view) {
    // The body may come in several chunks, so the check keeps it to one nested request. It calls
    // back into the client while the client is still delivering the first reply.
    if (!second.Valid()) second = client.Get(server.BaseUrl() + "/two");
    return true;
  };
  auto first = client.Send(req);
  ASSERT_TRUE(RunUntilDone(client, first));
  ASSERT_TRUE(second.Valid());
  ASSERT_TRUE(RunUntilDone(client, second));
  EXPECT_EQ(second.Result().Text(), "2");
}

// Bodies written to files by the client's thread, at most Max of them at once, the next starting
// without a Poll in between; a body past its limit fails, a cancelled one still waiting never starts.
TEST_F(HttpClientThreadTest, BodyFilesThroughSharedSlots) {
  Testing::TempDir dir;
  std::vector<std::string> bodies;
  for (int i = 0; i < 12; ++i) {
    // Each file has its own length and letter, from 20000 times 'a' to 107109 times 'l', so a body
    // written to the wrong file or cut short shows up in the comparison.
    bodies.push_back(std::string(20000 + i * 7919, static_cast<char>('a' + i)));
    server.Put("/f" + std::to_string(i), bodies.back());
  }
  // Slowed replies make the transfers overlap, which the check for a peak of at least 2 depends
  // on.
  server.SetThrottle(8 * 1024, 1);
  auto slots = std::make_shared<Platform::HttpSlots>(3);
  std::vector<Task<HttpResponse>> tasks;
  for (int i = 0; i < 12; ++i) {
    HttpRequest req;
    req.Url = server.BaseUrl() + "/f" + std::to_string(i);
    req.BodyFile = dir.Path() / ("f" + std::to_string(i));
    // The limit equals the size exactly, so a body that just reaches it must still pass.
    req.BodyFileMaxBytes = bodies[i].size();
    req.Slots = slots;
    tasks.push_back(client.Send(std::move(req)));
  }
  HttpRequest small;
  small.Url = server.BaseUrl() + "/f11";
  small.BodyFile = dir.Path() / "small";
  small.BodyFileMaxBytes = 1000;
  small.Slots = slots;
  auto too_big = client.Send(small);
  HttpRequest nowhere;  // its folder does not exist: it fails, and its slot comes back
  nowhere.Url = server.BaseUrl() + "/f1";
  nowhere.BodyFile = dir.Path() / "missing" / "f1";
  nowhere.Slots = slots;
  auto not_created = client.Send(nowhere);
  bool cancel = false;
  HttpRequest later;
  later.Url = server.BaseUrl() + "/f0";
  later.BodyFile = dir.Path() / "later";
  later.Slots = slots;
  later.IsCancelled = [&cancel] { return cancel; };
  auto cancelled = client.Send(later);
  cancel = true;  // still waiting behind twelve others
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(RunUntilDone(client, tasks[i])) << i;
    const HttpResponse& r = tasks[i].Result();
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body, "");
    // With a body file the response keeps no text; BodyBytes and BodyMD5 describe what was
    // written, and the file itself is compared as well.
    EXPECT_EQ(r.BodyBytes, bodies[i].size());
    EXPECT_EQ(r.BodyMD5, Platform::Md5Hex(bodies[i]));
    EXPECT_EQ(Testing::ReadFile(dir.Path() / ("f" + std::to_string(i))), bodies[i]);
  }
  ASSERT_TRUE(RunUntilDone(client, too_big));
  EXPECT_STREQ(ErrorOf(too_big).what(), "Reply body larger than 1000 bytes");
  ASSERT_TRUE(RunUntilDone(client, not_created));
  EXPECT_NE(std::string(ErrorOf(not_created).what()).find("cannot create " + (dir.Path() / "missing" / "f1").string()),
            std::string::npos)
      << ErrorOf(not_created).what();
  ASSERT_TRUE(RunUntilDone(client, cancelled));
  EXPECT_STREQ(ErrorOf(cancelled).what(), "Request cancelled");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "later"));
  // Twelve files and the oversized try at /f11 make 13.
  EXPECT_EQ(server.TotalHits(), 13);  // neither the cancelled one nor the one without a file went out
  EXPECT_LE(server.PeakConcurrency(), 3);
  EXPECT_GE(server.PeakConcurrency(), 2);
}

// A body larger than the hand-over buffer arrives whole when the polls come late: the transfer
// pauses while the buffer is full and goes on after the next Poll.
TEST_F(HttpClientThreadTest, LargeBodyBetweenLatePolls) {
  std::string big(24u << 20, '\0');
  std::uint32_t x = 7;
  // The generator wraps modulo 2^32 and its top byte is used, since the low bits of such a
  // sequence repeat quickly. With varied content a lost, doubled or swapped chunk changes the
  // result, which a body of equal bytes would hide. The fixed seed gives the same body on each
  // run.
  for (auto& c : big) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  server.Put("/huge", big);
  HttpOptions roomy;
  // 64 MiB leaves room for the 24 MiB body, so the size cap cannot be what ends the transfer.
  roomy.MaxBodyBytes = 64u << 20;
  HttpClient c(roomy);
  auto t = c.Get(server.BaseUrl() + "/huge");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!t.IsCompleted() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a slow frame: the buffer fills
    c.Poll();
    MainThreadQueue::Drain();
  }
  ASSERT_TRUE(t.IsCompletedSuccessfully());
  // Compared inside EXPECT_TRUE so that a mismatch does not print 24 MiB of binary data.
  EXPECT_TRUE(t.Result().Body == big);
}

TEST(HttpClientTlsThreadTest, SelfSignedServerIsTrustedOnlyThroughTheCaFile) {
  Testing::TempDir dir;
  ASSERT_TRUE(Testing::MakeSelfSignedCert(dir.Path().string()));
  HttpServer server((dir.Path() / "cert.pem").string(), (dir.Path() / "key.pem").string());
  server.Put("/route.txt", "GatewayUrl|127.0.0.1");
  const std::string url = server.BaseUrl() + "/route.txt";
  ASSERT_EQ(url.rfind("https://", 0), 0u);

  HttpOptions with_ca;
  // A self-signed certificate is its own issuer, so the server's certificate also serves as the CA
  // file.
  with_ca.CaFile = (dir.Path() / "cert.pem").string();
  HttpClient trusted(with_ca);
  auto ok = trusted.Get(url);
  ASSERT_TRUE(RunUntilDone(trusted, ok));
  EXPECT_EQ(ok.Result().Text(), "GatewayUrl|127.0.0.1");

  HttpClient untrusted;
  auto bad = untrusted.Get(url);
  ASSERT_TRUE(RunUntilDone(untrusted, bad));
  ASSERT_TRUE(bad.IsFaulted());
  // The handshake fails before any HTTP reply exists, so this is a Transport error and not a
  // status.
  EXPECT_EQ(ErrorOf(bad).Kind(), HttpErrorKind::Transport);
  // This test has no fixture whose TearDown would empty the shared queue.
  MainThreadQueue::Clear();
}

}  // namespace
