#pragma once
// HTTP client on libcurl's multi interface. The transfers run on the client's own thread (curl
// multi driven with curl_multi_poll), so they move between frames; everything the caller sees
// stays on the polling thread (the main thread): Poll(), once per frame, hands over what arrived,
// calls the request's callbacks and completes finished exchanges.
//
// - Send() returns a task that completes (through the main-thread queue) with the reply for every
//   exchange that produced an HTTP reply, whatever its status. It fails with HttpError when no
//   complete reply came: an address that cannot be sent at all (HttpErrorKind::InvalidRequest),
//   a refused or cut connection, a TLS failure, a time-out (HttpErrorKind::Transport).
// - TLS peers are always verified (system store, or HttpOptions::CaFile); connect and low-speed
//   (stall) time-outs are always set, so a stalled server ends in a failure, never a hang.
// - Dropping a returned task leaves the transfer to finish unobserved; destroying the client
//   fails every transfer still in flight with "Request aborted".
// - Body, progress and cancellation callbacks of a request run inside Poll(), on the polling
//   thread, never on the client's thread. Bytes received between two polls wait in a buffer of at
//   most 8 MiB per transfer (the transfer pauses when it is full), or go straight to a BodyFile.
// - Requests that share one HttpSlots run at most its Max at a time; the others wait in the order
//   they were sent (Urgent ones first) and start on the client's thread as soon as a slot frees,
//   between frames. An exchange that fails (no reply, a non-2xx status, a BodyFile that does not
//   match ExpectedBodyBytes / ExpectedBodyMD5) keeps its slot until the Poll() after the one that
//   completed it, so that its requester can send the retry first or cancel the rest.
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// A limit on how many requests run at once (see the header comment). Shared by the requests it
// limits; its counter belongs to the client's thread.
class HttpSlots {
 public:
  explicit HttpSlots(int max) : max_(max < 1 ? 1 : max) {}
  int Max() const noexcept { return max_; }

 private:
  friend class HttpClient;
  const int max_;
  int running_ = 0;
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
  // Asked at every Poll(), also while the peer is silent or the request waits for a slot; true
  // aborts the transfer (the task then fails with "Request cancelled", kind Transport).
  std::function<bool()> IsCancelled;
  // When set, the body is written by the client's thread to this file instead (created anew,
  // never through a link; its folder must exist), with its MD5 worked out on the way; the reply
  // then carries BodyBytes and BodyMD5, and OnBody is not called. More than BodyFileMaxBytes
  // (0: the client's MaxBodyBytes) fails the transfer. The caller removes the file when it does
  // not want it. BodyFileSync flushes it to disk before the exchange completes.
  std::filesystem::path BodyFile;
  std::uint64_t BodyFileMaxBytes = 0;
  bool BodyFileSync = false;
  // What a BodyFile should hold (unset / empty: anything); only decides how a slot is given back.
  std::optional<std::uint64_t> ExpectedBodyBytes;
  std::string ExpectedBodyMD5;  // lower-case hex
  // Shared with other requests: at most Slots->Max() of them run at once; Urgent ones wait first.
  std::shared_ptr<HttpSlots> Slots;
  bool Urgent = false;
};

struct HttpResponse {
  long Status = 0;
  HttpHeaders Headers;  // in arrival order, names as sent
  std::string Body;     // empty when the request streamed its body to OnBody
  std::string Url;      // the effective address after redirects
  std::string StatusLine;  // e.g. "HTTP/1.1 404 Not Found"
  std::uint64_t BodyBytes = 0;  // with HttpRequest::BodyFile: the bytes written to it
  std::string BodyMD5;          // with HttpRequest::BodyFile: their MD5, 32 lower-case hex digits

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
  // loop polls it once per frame from then on. Every client runs one thread of its own.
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

  // Hands over what the transfers received, calls their callbacks and completes the finished
  // ones, without blocking. Returns the number of exchanges not yet completed.
  std::size_t Poll();
  // Blocks up to timeout_ms until something arrived for Poll() to hand over (tests, benchmarks
  // and tools without a frame).
  void Wait(int timeout_ms);
  // Exchanges not yet completed, those waiting for a slot included.
  std::size_t Running() const noexcept;

 private:
  struct Impl;
  HttpOptions options_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Platform
