// libFuzzer target: HTTP reply handling (status line, headers and body through the client's curl
// callbacks). A server thread on 127.0.0.1 answers every connection with the input's bytes and
// closes; all traffic, redirects to other hosts included, goes to it as the proxy, so nothing
// leaves the machine. The first byte picks how the body is taken: kept, streamed to OnBody,
// kept under a 16-byte cap, or decoded as a configuration-centre reply.
// Checked: a completed reply keeps its own status line (any case), Header() finds the first header
// of a name in any case, the body obeys the cap and a streamed body is not kept as well; a
// failure is an HttpError, never a hang or a crash.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/http/http_client.h"
#include "platform/serializer/serializer_error.h"
#include "platform/task/main_thread_queue.h"
#include "shell/updater/web_request.h"
#include "testing/fuzz_check.h"
#include "testing/raw_reply_server.h"

namespace {

// The reply every connection gets: the current input.
std::mutex reply_mutex;
std::string reply;

Testing::RawReplyServer& Server() {
  static auto* server = [] {
    auto* s = new Testing::RawReplyServer([](std::string_view) {
      std::lock_guard lock(reply_mutex);
      return reply;
    });
    const std::string proxy = s->BaseUrl();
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
  Testing::RawReplyServer& server = Server();
  {
    std::lock_guard lock(reply_mutex);
    reply.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  const int mode = data[0] % 4;

  Platform::HttpOptions options;
  options.ConnectTimeoutSeconds = 2;
  options.StallTimeoutSeconds = 2;
  if (mode == 2) options.MaxBodyBytes = 16;
  Platform::HttpClient http(options);
  Platform::HttpRequest request;
  request.Url = server.BaseUrl() + "/reply";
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
  if (Lower(r.StatusLine.substr(0, 5)) != "http/") Testing::FuzzFail("a reply without its status line");
  // The status code is curl's reading of the line (0, or more than three digits, for odd lines).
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
