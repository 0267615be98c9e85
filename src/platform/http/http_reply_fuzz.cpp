// libFuzzer target: HTTP reply handling (status line, headers and body through the client's curl
// callbacks). A server thread on 127.0.0.1 answers every connection with the input's bytes and
// closes; all traffic, redirects to other hosts included, goes to it as the proxy, so nothing
// leaves the machine. The first byte picks how the body is taken: kept, streamed to OnBody,
// kept under a 16-byte cap, or decoded as a configuration-centre reply.
// Checked: a completed reply has a status the status line gives, Header() finds the first header
// of a name in any case, the body obeys the cap and a streamed body is not kept as well; a
// failure is an HttpError, never a hang or a crash.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/http/http_client.h"
#include "platform/serializer/serializer_error.h"
#include "platform/task/main_thread_queue.h"
#include "shell/updater/web_request.h"
#include "testing/fuzz_check.h"

namespace {

class ReplyServer {
 public:
  ReplyServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      Testing::FuzzFail("no listening socket");
    port_ = ntohs(a.sin_port);
    std::thread([this] { Serve(); }).detach();  // lives as long as the process
  }
  int Port() const { return port_; }
  void SetReply(std::string reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }

 private:
  void Serve() {
    for (;;) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      timeval tv{1, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      // The request head first, so that closing never resets a request still arriving.
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      std::string reply;
      {
        std::lock_guard lock(mutex_);
        reply = reply_;
      }
      for (std::size_t at = 0; at < reply.size();) {
        const ssize_t n = ::send(c, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::shutdown(c, SHUT_WR);
      while (::recv(c, buf, sizeof buf, 0) > 0) {
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string reply_;
};

ReplyServer& Server() {
  static ReplyServer* server = [] {
    auto* s = new ReplyServer;
    const std::string proxy = "http://127.0.0.1:" + std::to_string(s->Port());
    ::setenv("ALL_PROXY", proxy.c_str(), 1);
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::setenv("HTTPS_PROXY", proxy.c_str(), 1);
    ::unsetenv("NO_PROXY");
    ::unsetenv("no_proxy");
    return s;
  }();
  return *server;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ReplyServer& server = Server();
  server.SetReply(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const int mode = data[0] % 4;

  Platform::HttpOptions options;
  options.ConnectTimeoutSeconds = 2;
  options.StallTimeoutSeconds = 2;
  if (mode == 2) options.MaxBodyBytes = 16;
  Platform::HttpClient http(options);
  Platform::HttpRequest request;
  request.Url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/reply";
  request.Headers.emplace_back("Connection", "close");
  request.TotalTimeoutSeconds = 5;
  std::string streamed;
  std::int64_t progress = 0;
  if (mode == 1) {
    request.OnBody = [&](std::string_view chunk) {
      streamed.append(chunk);
      return true;
    };
    request.OnProgress = [&](std::int64_t received, std::int64_t) { progress = std::max(progress, received); };
  }
  auto task = http.Send(std::move(request));
  while (!task.IsCompleted()) {
    http.Poll();
    Platform::MainThreadQueue::Drain();
    if (!task.IsCompleted()) http.Wait(20);
  }
  Platform::HttpResponse r;
  try {
    r = task.Result();
  } catch (const Platform::HttpError&) {
    return 0;
  }
  // curl takes "http/" in any case; the client keeps only an upper-case status line (noted).
  if (!r.StatusLine.empty() && !r.StatusLine.starts_with("HTTP/")) Testing::FuzzFail("a status line that is none");
  // curl reports 0 for a status line it cannot read a code from: never a success.
  if (r.Status < 0 || r.Status > 999 || (r.Status == 0 && r.IsSuccess())) Testing::FuzzFail("a status outside 0..999");
  if (r.IsSuccess() != r.Error().empty()) Testing::FuzzFail("Error() disagrees with IsSuccess()");
  for (const auto& [name, value] : r.Headers) {
    const auto got = r.Header(Lower(name));
    if (!got) Testing::FuzzFail("Header() misses a header");
    for (const auto& [n2, v2] : r.Headers) {
      if (Lower(n2) == Lower(name)) {
        if (*got != v2) Testing::FuzzFail("Header() is not the first header of the name");
        break;
      }
    }
  }
  if (mode == 1 && !r.Body.empty()) Testing::FuzzFail("a streamed body was also kept");
  if (mode == 2 && r.Body.size() > 16) Testing::FuzzFail("a body past the cap was kept");
  if (mode == 3) {
    try {
      (void)Platform::JsonDecode<Tarsk::MapStr>(r.Text());
    } catch (const Platform::DecodeError&) {
    }
  }
  return 0;
}
