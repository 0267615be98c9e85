#pragma once
// HTTP client on libcurl's multi interface, driven by Poll() once per frame on the main thread.
//
// - Send() returns a task that completes (through the main-thread queue) with the reply for every
//   exchange that produced an HTTP reply, whatever its status. It fails with HttpError when no
//   complete reply came: an address that cannot be sent at all (HttpErrorKind::InvalidRequest),
//   a refused or cut connection, a TLS failure, a time-out (HttpErrorKind::Transport).
// - TLS peers are always verified (system store, or HttpOptions::CaFile); connect and low-speed
//   (stall) time-outs are always set, so a stalled server ends in a failure, never a hang.
// - Dropping a returned task leaves the transfer to finish unobserved; destroying the client
//   fails every transfer still in flight with "Request aborted".
// - Body and progress callbacks of a request run inside Poll(), on the polling thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/task/task.h"

namespace Platform {

enum class HttpErrorKind {
  InvalidRequest,  // nothing could be sent (malformed address, unsupported scheme)
  Transport,       // no complete reply: connect, TLS, time-out, connection cut, body rejected
  Aborted,         // the client went away before the transfer ended
};

class HttpError : public std::runtime_error {
 public:
  HttpError(HttpErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  HttpErrorKind Kind() const noexcept { return kind_; }
  bool IsTimeout() const noexcept { return timeout_; }
  HttpError& SetTimeout(bool v) noexcept {
    timeout_ = v;
    return *this;
  }

 private:
  HttpErrorKind kind_;
  bool timeout_ = false;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Settings shared by every request of a client; a request may narrow the time-outs.
struct HttpOptions {
  std::string CaFile;                 // extra trust anchors (PEM); empty: the system store
  long ConnectTimeoutSeconds = 15;    // TCP + TLS handshake
  long StallTimeoutSeconds = 30;      // fail when below StallBytesPerSecond for this long
  long StallBytesPerSecond = 1;
  std::size_t MaxBodyBytes = 256u << 20;  // larger replies kept in memory fail the request
};

struct HttpRequest {
  std::string Method = "GET";  // "GET" or "POST"
  std::string Url;
  HttpHeaders Headers;
  std::optional<std::string> Body;  // POST body; absent with POST sends an empty body
  // Overrides of the client's settings for this request (0: keep the client's).
  long StallTimeoutSeconds = 0;
  long TotalTimeoutSeconds = 0;  // 0: no overall limit beyond the stall limit
  // When set, body bytes go here instead of into HttpResponse::Body; returning false aborts the
  // transfer (the task then fails with the kind Transport).
  std::function<bool(std::string_view chunk)> OnBody;
  // Called as bytes arrive: received so far, expected total (-1 when unknown).
  std::function<void(std::int64_t received, std::int64_t total)> OnProgress;
  // Asked at least about once a second, also while the peer is silent; true aborts the
  // transfer (the task then fails with "Request cancelled", kind Transport).
  std::function<bool()> IsCancelled;
};

struct HttpResponse {
  long Status = 0;
  HttpHeaders Headers;  // in arrival order, names as sent
  std::string Body;     // empty when the request streamed its body to OnBody
  std::string Url;      // the effective address after redirects
  std::string StatusLine;  // e.g. "HTTP/1.1 404 Not Found"

  bool IsSuccess() const noexcept { return Status >= 200 && Status < 300; }
  // "" for a success, otherwise the status line's wording, e.g. "HTTP/1.1 404 Not Found".
  std::string Error() const;
  const std::string& Text() const noexcept { return Body; }
  std::vector<std::uint8_t> Bytes() const { return {Body.begin(), Body.end()}; }
  // The first header of that name (case-insensitive).
  std::optional<std::string> Header(std::string_view name) const;
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The process-wide client the shell's wrappers use (created on first use); the engine's frame
  // loop polls it once per frame from then on.
  static HttpClient& Shared();

  const HttpOptions& Options() const noexcept { return options_; }
  // New settings (e.g. a private CA) apply to requests sent from now on.
  void SetOptions(HttpOptions options) { options_ = std::move(options); }

  Task<HttpResponse> Send(HttpRequest request);
  Task<HttpResponse> Get(std::string url);
  // POST of an empty form ("application/x-www-form-urlencoded", no fields).
  Task<HttpResponse> PostForm(std::string url);
  // POST of raw bytes with the given headers (e.g. "Content-Type: application/json").
  Task<HttpResponse> PostRaw(std::string url, std::string body, HttpHeaders headers = {});

  // Advances every transfer without blocking and completes the finished ones. Returns the
  // number of transfers still running.
  std::size_t Poll();
  // Blocks up to timeout_ms for socket activity (tests, benchmarks and tools without a frame).
  void Wait(int timeout_ms);
  std::size_t Running() const noexcept;

 private:
  struct Impl;
  HttpOptions options_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Platform
