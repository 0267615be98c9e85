/*
 * Runs the WebSocket client against a test peer on the loopback address and checks which callbacks
 * it makes, and in what order. A test attaches an Events recorder to a socket, opens it and turns
 * frames with PumpUntil, because callbacks arrive only while the main context is polled. The peer
 * echoes plain messages and obeys those that begin with "!", such as a close or a cut, so an echo
 * after a disturbance shows that the socket still reads. Waits for an open also stop on a close,
 * so a failed connection does not use up the whole time limit.
 */
#include "platform/websocket/web_socket.h"

#include <gtest/gtest.h>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "platform/io/main_io.h"
#include "testing/engine_fixture.h"
#include "testing/ws_peer.h"

namespace {

using Platform::MainIo;
using Platform::WebSocket;
using Platform::WebSocketOptions;
using Platform::WebSocketParseError;
using Platform::WebSocketUrl;

// A view without a copy: the text must live until the call that takes the view returns. A
// temporary string in the same expression is enough for Send, which copies the bytes.
std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(WebSocketUrlTest, ParsesAddresses) {
  struct Case {
    std::string url;
    bool secure;
    std::string host;
    int port;
    std::string resource, host_header;
  };
  // The port leaves the Host value only when it is the default of its own scheme: 443 vanishes
  // with wss, but wss with port 80 keeps "h:80". The letter case of the host is kept, and a query
  // without a path gets "/" in front.
  const Case cases[] = {
      {"ws://example.com", false, "example.com", 80, "/", "example.com"},
      {"wss://example.com", true, "example.com", 443, "/", "example.com"},
      {"WSS://Example.com:443/a/b?x=1&y=2", true, "Example.com", 443, "/a/b?x=1&y=2", "Example.com"},
      {"ws://127.0.0.1:8080?k=v", false, "127.0.0.1", 8080, "/?k=v", "127.0.0.1:8080"},
      {"wss://h:80/p", true, "h", 80, "/p", "h:80"},
      {"ws://[::1]:9000/x", false, "::1", 9000, "/x", "[::1]:9000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const WebSocketUrl u = WebSocketUrl::Parse(c.url);
    EXPECT_EQ(u.Secure, c.secure);
    EXPECT_EQ(u.Host, c.host);
    EXPECT_EQ(u.Port, c.port);
    EXPECT_EQ(u.Resource, c.resource);
    EXPECT_EQ(u.HostHeader(), c.host_header);
  }
  // The ports sit on the edges of the valid range: 0 is below it and 65536 is one more than 16
  // bits hold. "8x" has a digit first, so a parser that stops at the first non-digit would wrongly
  // take it as 8.
  for (const char* bad : {"http://h/", "h:80", "ws://", "ws://:80/", "ws://h/#frag", "ws://h#f", "ws://u@h/",
                          "ws://h:0", "ws://h:65536", "ws://h:8x", "ws://h:", "ws://[::1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(WebSocketUrl::Parse(bad), WebSocketParseError);
    // The constructor parses as well, so a bad address throws before there is a socket to open or
    // a callback to run.
    EXPECT_THROW(WebSocket{bad}, WebSocketParseError);
  }
}

// Records what a socket reports, in order.
struct Events {
  // One entry for each callback: "open", "bin:" plus the payload, "error", or "closed:" plus the
  // code. Comparing the whole list checks order and number together.
  std::vector<std::string> seen;
  std::vector<std::string> errors;
  bool closed = false;
  std::uint16_t code = 0;
  std::string message;

  // The handlers keep a pointer to this object, so it must stay in place while the socket can
  // still be polled.
  void Attach(WebSocket& ws) {
    ws.OnOpen = [this](WebSocket&) { seen.push_back("open"); };
    ws.OnBinary = [this](WebSocket&, std::span<const std::uint8_t> a, std::size_t off, std::size_t n) {
      // The payload starts at the offset, not at the start of the view; the text is copied because
      // the view ends with the call.
      seen.push_back("bin:" + std::string(reinterpret_cast<const char*>(a.data()) + off, n));
    };
    ws.OnError = [this](WebSocket&, const std::string& reason) {
      seen.push_back("error");
      errors.push_back(reason);
    };
    ws.OnClosed = [this](WebSocket&, std::uint16_t c, const std::string& m) {
      seen.push_back("closed:" + std::to_string(c));
      closed = true;
      code = c;
      message = m;
    };
  }
  std::size_t Count(const std::string& prefix) const {
    std::size_t n = 0;
    // rfind with position 0 can match only at the start, which makes it a prefix test; the result
    // adds 0 or 1. "closed" therefore counts "closed:1006", while "bin:" does not count a bare
    // "bin".
    for (const auto& s : seen) n += s.rfind(prefix, 0) == 0;
    return n;
  }
};

class WebSocketTest : public Testing::EngineFixture {
 protected:
  // The default options are shared by all sockets, so a CA file set by one test would otherwise
  // carry over to the next.
  void TearDown() override {
    WebSocket::SetDefaultOptions({});
    EngineFixture::TearDown();
  }
  // Frames until done() holds (false after 20 s: the test then fails instead of hanging).
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the clock, so one met in the last frame still counts, and one
    // that already holds turns no frame.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      MainIo::Wait(5);
      Frame();
    }
    return true;
  }
  // Sends a frame and waits for the answer; "" when none came.
  static std::string Ask(WebSocket& ws, Events& ev, const std::string& text) {
    // Counted before sending, so that messages received earlier are not taken for the answer.
    const std::size_t before = ev.Count("bin:");
    ws.Send(AsBytes(text));
    if (!PumpUntil([&] { return ev.Count("bin:") > before || ev.closed; }) || ev.Count("bin:") == before) return "";
    // Cuts off the four characters of "bin:", so "bin:q1,q2" gives "q1,q2". The answer has to be
    // the newest event, so ask one question at a time.
    return ev.seen.back().substr(4);
  }
  static void Echo(WebSocket& ws, Events& ev, const std::string& text) { EXPECT_EQ(Ask(ws, ev, text), text); }
};

// Resolving runs on Asio's own thread: this suite also runs under ThreadSanitizer.
class WebSocketThreadTest : public WebSocketTest {};

TEST_F(WebSocketThreadTest, OpensEchoesAndClosesWithEitherSidesCode) {
  Testing::WsPeer peer;
  ASSERT_NE(peer.Port(), 0);
  Engine::LogCapture log;

  // Frames given before the socket is open go once it is, in order.
  WebSocket ws(peer.Url() + "/path?q=1");
  Events ev;
  ev.Attach(ws);
  ws.Send(AsBytes("early-1"));
  ws.Open();
  ws.Send(AsBytes("early-2"));
  // Open only starts the work: no frame has run since, so the socket cannot have got further than
  // Opening.
  EXPECT_EQ(ws.State(), Platform::WebSocketState::Opening);
  ASSERT_TRUE(PumpUntil([&] { return ev.Count("bin:") == 2 || ev.closed; }));
  EXPECT_EQ(ev.seen, (std::vector<std::string>{"open", "bin:early-1", "bin:early-2"}));
  EXPECT_EQ(Ask(ws, ev, "!host"), "127.0.0.1:" + std::to_string(peer.Port()));

  // A text frame is dropped with a warning; reading goes on.
  ws.Send(AsBytes("!text hello"));
  // Messages arrive in order, so once this echo is back the text frame before it has been handled,
  // and the log can be checked without another wait.
  Echo(ws, ev, "after-text");
  EXPECT_TRUE(log.ContainsSubstring("a text message of 5 bytes"));

  // The server closes with its code and reason.
  ws.Send(AsBytes("!close 4001 server says bye"));
  ASSERT_TRUE(PumpUntil([&] { return ev.closed; }));
  EXPECT_EQ(ev.code, 4001);
  EXPECT_EQ(ev.message, "server says bye");
  // A close handshake is a normal end, so OnError stays silent here, unlike in the failure cases
  // below.
  EXPECT_TRUE(ev.errors.empty());
  EXPECT_EQ(ws.State(), Platform::WebSocketState::Closed);

  // Sending after the close drops the frame with a warning.
  ws.Send(AsBytes("late"));
  EXPECT_TRUE(log.ContainsSubstring("a frame of 4 bytes was dropped"));

  // Our own close: the peer answers with our code and reason.
  WebSocket ws2(peer.Url());
  Events ev2;
  ev2.Attach(ws2);
  ws2.Open();
  // The socket must be open before Close is called; closing during the opening would report 1006
  // instead of 4100.
  ASSERT_TRUE(PumpUntil([&] { return ev2.Count("open") == 1 || ev2.closed; }));
  ws2.Close(4100, "client done");
  ASSERT_TRUE(PumpUntil([&] { return ev2.closed; }));
  EXPECT_EQ(ev2.seen, (std::vector<std::string>{"open", "closed:4100"}));
  EXPECT_EQ(ev2.message, "client done");
  ws2.Close();  // nothing more
  Frame();
  EXPECT_EQ(ev2.Count("closed"), 1u);

  // Frames queued before Close go out first (a later connection asks the peer what came).
  WebSocket ws3(peer.Url() + "/queued");
  Events ev3;
  ev3.Attach(ws3);
  ws3.Open();
  ASSERT_TRUE(PumpUntil([&] { return ev3.Count("open") == 1 || ev3.closed; }));
  // Stops the peer from echoing q1 and q2, which would otherwise appear between "open" and
  // "closed:1000" in the list checked below.
  ws3.Send(AsBytes("!silent"));
  ws3.Send(AsBytes("q1"));
  ws3.Send(AsBytes("q2"));
  ws3.Close(1000, "");
  ASSERT_TRUE(PumpUntil([&] { return ev3.closed; }));
  EXPECT_EQ(ev3.seen, (std::vector<std::string>{"open", "closed:1000"}));
  WebSocket ws4(peer.Url());
  Events ev4;
  ev4.Attach(ws4);
  ws4.Open();
  // The path in the command picks the earlier connection. There is no wait for the open, since the
  // question is queued until then. The answer "q1,q2" shows that both frames left before the
  // close, in the order they were given.
  EXPECT_EQ(Ask(ws4, ev4, "!received /queued"), "q1,q2");
}

TEST_F(WebSocketTest, FailuresGiveOneErrorThenClosed) {
  Testing::WsPeer peer;
  ASSERT_NE(peer.Port(), 0);

  // A port nobody listens on (bound, never listening).
  const int idle_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, so the system picks a free one and getsockname reads
  // it back. The descriptor stays open during the cases to keep the port taken.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(idle_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(idle_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int refused_port = ntohs(addr.sin_port);

  // A server that accepts the connection and never answers the handshake.
  const int silent_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in silent{};
  silent.sin_family = AF_INET;
  silent.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent_fd, reinterpret_cast<sockaddr*>(&silent), sizeof silent), 0);
  // Listening is enough: the system completes the TCP connection without an accept, so connecting
  // succeeds and only the WebSocket handshake is left waiting.
  ASSERT_EQ(::listen(silent_fd, 4), 0);
  len = sizeof silent;
  ::getsockname(silent_fd, reinterpret_cast<sockaddr*>(&silent), &len);

  // An empty command marks a case that fails while opening; the others open first and then tell
  // the peer to cause the failure.
  struct Case {
    std::string name, url, command, error_part;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"refused", "ws://127.0.0.1:" + std::to_string(refused_port), "", "cannot connect", 1006},
      {"silent handshake", "ws://127.0.0.1:" + std::to_string(ntohs(silent.sin_port)), "", "timed out", 1006},
      {"cut", peer.Url(), "!drop", "lost", 1006},
      {"oversize", peer.Url(), "!big 5000", "read limit of 1000 bytes", 1009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebSocketOptions options;
    // With the default of 15 s the silent case would come close to the 20 s limit of PumpUntil.
    options.OpenTimeout = std::chrono::milliseconds(300);
    options.ReadLimitBytes = 1000;
    WebSocket ws(c.url, options);
    Events ev;
    ev.Attach(ws);
    ws.Open();
    if (!c.command.empty()) {
      ASSERT_TRUE(PumpUntil([&] { return ev.Count("open") == 1 || ev.closed; }));
      Echo(ws, ev, std::string(999, 'a'));  // at the limit: delivered
      ws.Send(AsBytes(c.command));
    }
    ASSERT_TRUE(PumpUntil([&] { return ev.closed; }));
    // Must stop the test when it fails, because the next line reads the first error.
    ASSERT_EQ(ev.errors.size(), 1u);
    EXPECT_NE(ev.errors[0].find(c.error_part), std::string::npos) << ev.errors[0];
    EXPECT_EQ(ev.seen.back(), "closed:" + std::to_string(c.code));
    EXPECT_EQ(ev.Count("error"), 1u);
    EXPECT_EQ(ev.Count("closed"), 1u);
  }
  ::close(idle_fd);
  ::close(silent_fd);
}

TEST_F(WebSocketTest, DestroyedSocketNeverCallsBackAndCallbackFaultsAreContained) {
  Testing::WsPeer peer;
  ASSERT_NE(peer.Port(), 0);
  Engine::LogCapture log;

  // An exception from OnBinary is written as an error line; the next message still arrives.
  auto ws = std::make_unique<WebSocket>(peer.Url());
  Events ev;
  ev.Attach(*ws);
  int throws = 1;
  // The recorder's handler is copied before it is replaced, so the new one can still record
  // through it.
  auto record = ws->OnBinary;
  ws->OnBinary = [&](WebSocket& s, std::span<const std::uint8_t> a, std::size_t o, std::size_t n) {
    record(s, a, o, n);
    // The first call compares 1 and throws, the second compares 0 and returns. The message is
    // recorded before the throw, so both are counted.
    if (throws-- > 0) throw std::runtime_error("malformed frame");
  };
  ws->Open();
  ws->Send(AsBytes("one"));
  ws->Send(AsBytes("two"));
  ASSERT_TRUE(PumpUntil([&] { return ev.Count("bin:") == 2 || ev.closed; }));
  EXPECT_TRUE(log.Contains("WebSocket.OnBinary: malformed frame"));
  EXPECT_EQ(ev.Count("error"), 0u);

  // Destroyed from inside its own callback, with frames still coming: nothing more is heard.
  ws->OnBinary = [&](WebSocket&, std::span<const std::uint8_t>, std::size_t, std::size_t) {
    // Recorded before the reset, since the socket's own OnBinary member goes with it and the
    // captures should not be used afterwards.
    ev.seen.push_back("bin");
    ws.reset();
  };
  ws->Send(AsBytes("a"));
  ws->Send(AsBytes("b"));
  ASSERT_TRUE(PumpUntil([&] { return ws == nullptr; }));
  // Absence has no event to wait for, so a fixed number of frames gives late callbacks their
  // chance to show up.
  for (int i = 0; i < 20; ++i) {
    MainIo::Wait(2);
    Frame();
  }
  EXPECT_EQ(ev.seen.back(), "bin");
  EXPECT_EQ(ev.Count("closed"), 0u);

  // Destroyed while opening, and closed while opening.
  Events ev2, ev3;
  {
    // Destroyed at the end of the block, before any frame has run, so even the opening must report
    // nothing.
    WebSocket opening(peer.Url());
    ev2.Attach(opening);
    opening.Open();
  }
  WebSocket abandoned(peer.Url());
  ev3.Attach(abandoned);
  abandoned.Open();
  abandoned.Close();
  ASSERT_TRUE(PumpUntil([&] { return ev3.closed; }));
  for (int i = 0; i < 20; ++i) {
    MainIo::Wait(2);
    Frame();
  }
  EXPECT_TRUE(ev2.seen.empty());
  EXPECT_EQ(ev3.seen, std::vector<std::string>{"closed:1006"});
}

// The frame polls the main context: ready handlers run inside the frame, pending ones never block it.
TEST_F(WebSocketTest, FramePollsTheMainContext) {
  boost::asio::steady_timer far(MainIo::Context(), std::chrono::hours(1));
  bool fired = false, ran = false;
  far.async_wait([&](boost::system::error_code) { fired = true; });
  boost::asio::post(MainIo::Context(), [&] { ran = true; });
  // post never runs the handler inside the call, even on the thread that polls the context.
  EXPECT_FALSE(ran);
  Frame();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(fired);
  // Cancelling only makes the handler ready, with an error code it ignores; the next frame runs
  // it. It must run before this function ends, because it refers to local variables.
  far.cancel();
  Frame();
  EXPECT_TRUE(fired);
}

class WebSocketTlsTest : public WebSocketTest {
 protected:
  void SetUp() override {
    WebSocketTest::SetUp();
    // Needs the base SetUp first, for the temporary directory. A failed assertion in SetUp makes
    // gtest skip the test body.
    ASSERT_TRUE(Testing::MakeLocalhostCert(temp_dir_.string()));
    cert_ = (temp_dir_ / "cert.pem").string();
    key_ = (temp_dir_ / "key.pem").string();
  }
  std::string cert_, key_;
};

TEST_F(WebSocketTlsTest, VerifiesPeerAndNameAndSendsSni) {
  Testing::WsPeer peer(cert_, key_);
  ASSERT_NE(peer.Port(), 0);

  // Trusted through the CA-file setting and reached by its name: opens, SNI is the host.
  WebSocketOptions trusted;
  trusted.CaFile = cert_;
  // The socket below is made without options, so it shows that the defaults reach new sockets.
  WebSocket::SetDefaultOptions(trusted);
  {
    WebSocket ws(peer.Url("localhost"));
    Events ev;
    ev.Attach(ws);
    ws.Open();
    ASSERT_TRUE(PumpUntil([&] { return ev.Count("open") == 1 || ev.closed; }));
    ASSERT_TRUE(ev.errors.empty()) << ev.errors[0];
    Echo(ws, ev, "secret");
    EXPECT_EQ(Ask(ws, ev, "!sni"), "localhost");
  }

  struct Case {
    std::string name, host, ca_file, error_part;
  };
  const Case cases[] = {
      {"untrusted", "localhost", "", "certificate verify failed: self-signed certificate"},
      {"trusted, reached by address", "127.0.0.1", cert_, "the certificate is not for \"127.0.0.1\""},
      {"missing CA file", "localhost", (temp_dir_ / "none.pem").string(), "TLS set-up failed"},
  };
  // Explicit options replace the defaults set above, so the empty CA file in the first case really
  // means no extra trust.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebSocketOptions options;
    options.CaFile = c.ca_file;
    WebSocket ws(peer.Url(c.host), options);
    Events ev;
    ev.Attach(ws);
    ws.Send(AsBytes("never sent"));
    ws.Open();
    ASSERT_TRUE(PumpUntil([&] { return ev.closed; }));
    ASSERT_EQ(ev.errors.size(), 1u);
    EXPECT_NE(ev.errors[0].find(c.error_part), std::string::npos) << ev.errors[0];
    // The frame queued before Open leaves no trace: the socket fails before "open", so nothing
    // could be sent or echoed.
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"error", "closed:1006"}));
  }
}

}  // namespace
