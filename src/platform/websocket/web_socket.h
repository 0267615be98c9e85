#pragma once
// WebSocket client on Boost.Beast over the main-thread io_context (MainIo): binary messages only.
//
// - A socket is made for one ws:// or wss:// address (WebSocketUrl::Parse: a fragment, an empty
//   host or another scheme throw WebSocketParseError) and opened once: resolve, connect, TLS,
//   handshake (Host carries the port when it is not the scheme's default). The whole opening has
//   one time-out (WebSocketOptions::OpenTimeout): a silent server ends in an error, never a hang.
// - TLS always verifies the peer against the system store plus WebSocketOptions::CaFile, sends the
//   host as SNI (not for an IP address) and checks the certificate's name against the host.
// - Send copies the bytes into the send queue; one write is in flight at a time. Frames given
//   before the socket is open go once it is; frames given after Close or a failure are dropped
//   with a warning line. Close(code, reason) lets the queued frames go out, then closes.
// - Callbacks run on the main thread, inside MainIo::Poll(): OnOpen once; OnBinary for each binary
//   message, with a view of `count` bytes from `offset` in `array`, valid during the call only;
//   OnError(reason) at most once, for a failure (refused, TLS, cut, time-out, message over
//   ReadLimitBytes); OnClosed(code, message) exactly once at the end of every opened socket: the
//   peer's code and reason after a close handshake from either side (1005 when the peer's close
//   frame had no code), 1009 after an oversize message, 1006 after any other failure. Text
//   messages are dropped with a warning line.
// - An exception from OnBinary is caught there, written as an error line, and reading goes on.
// - Destroying the socket (also from inside its own callback) cancels its operations; it never
//   calls back afterwards.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Platform {

class WebSocketParseError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A parsed ws:// or wss:// address.
struct WebSocketUrl {
  bool Secure = false;        // wss
  std::string Host;           // without brackets for an IPv6 literal
  std::uint16_t Port = 0;     // 80 / 443 when not given
  std::string Resource = "/";  // path ("/" when empty) plus "?" and the query when present

  // Throws WebSocketParseError for another scheme, an empty host, a fragment, user information
  // or a bad port.
  static WebSocketUrl Parse(std::string_view url);
  // The handshake's Host value: the host, plus ":port" when it is not the scheme's default.
  std::string HostHeader() const;
};

struct WebSocketOptions {
  std::string CaFile;  // extra trust anchors (PEM), beside the system store; empty: none
  std::chrono::milliseconds OpenTimeout{15000};  // resolve + connect + TLS + handshake; also the close handshake
  std::size_t ReadLimitBytes = 16u << 20;        // a larger incoming message fails the socket (1009)
};

enum class WebSocketState { Created, Opening, Open, Closing, Closed };

class WebSocket {
 public:
  // Parses url (WebSocketParseError); nothing is opened yet. Options default to DefaultOptions().
  explicit WebSocket(std::string_view url);
  WebSocket(std::string_view url, WebSocketOptions options);
  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  // The options new sockets take (main thread).
  static const WebSocketOptions& DefaultOptions();
  static void SetDefaultOptions(WebSocketOptions options);

  // Starts opening; a second call (or one after Close) does nothing.
  void Open();
  // Queues one binary frame (the bytes are copied).
  void Send(std::span<const std::uint8_t> bytes);
  // Closes with a close handshake once the queued frames are out; while still opening, the
  // opening is abandoned and OnClosed reports 1006. Nothing after the first call.
  void Close(std::uint16_t code = 1000, std::string_view reason = {});

  WebSocketState State() const noexcept;
  const WebSocketUrl& Url() const noexcept;
  const WebSocketOptions& Options() const noexcept;
  // Frames queued and not yet written (the one in flight included).
  std::size_t QueuedFrames() const noexcept;

  std::function<void(WebSocket&)> OnOpen;
  std::function<void(WebSocket&, std::span<const std::uint8_t> array, std::size_t offset, std::size_t count)>
      OnBinary;
  std::function<void(WebSocket&, const std::string& reason)> OnError;
  std::function<void(WebSocket&, std::uint16_t code, const std::string& message)> OnClosed;

 private:
  friend class WebSocketSession;
  std::shared_ptr<class WebSocketSession> session_;
};

}  // namespace Platform
