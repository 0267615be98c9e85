#pragma once
// The KCP connection layer: a client (KcpClient) and its server side (KcpServer, kcp_server.h)
// over one Platform::Kcp conversation per connection, on a non-blocking UDP socket.
//
// On the wire every KCP message starts with one kind byte:
//   1 hello      the client's first message, with a random non-zero conv; the server (or an
//                echo peer) answers with a hello, and the client counts as connected then
//   2 keep-alive sent after KeepAliveMs without sending anything else
//   3 data       the rest of the message is the application's message (the reliable channel)
//   4 bye        the sender is leaving; the receiver reports a disconnect
// Messages of another or no kind are dropped (counted). Any datagram that the conversation
// accepts refreshes the idle timer.
//
// Ends of a connection, each reported once by an error (where one applies) and one disconnect:
// Timeout after Config.Timeout ms without an accepted datagram, or when a segment was sent
// MaxRetransmits times (dead link); Congestion when more than CongestionLimit segments wait to
// be sent; a bye from the peer; Disconnect (which sends a bye, flushes and closes); a failed
// host lookup (DnsResolve, reported at the next tick, never thrown). The socket is released then.
//
// Callbacks (connected, data, disconnected, error) run only inside Tick/TickIncoming/
// TickOutgoing, on the owner's thread; the data view is valid only during its call. A callback
// may Disconnect or Send; the owner keeps the client alive through its tick. An exception out of
// a callback leaves the tick; the message it was given is consumed, the rest wait for the next
// tick. Time comes from an injectable millisecond clock, by default the monotonic one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/kcp/kcp.h"
#include "platform/net/tcp_socket.h"
#include "platform/net/udp_socket.h"

namespace Platform {

enum class KcpErrorCode { DnsResolve, Timeout, Congestion, InvalidReceive, InvalidSend, ConnectionClosed, Unexpected };
const char* KcpErrorCodeName(KcpErrorCode code);

enum class KcpChannel : std::uint8_t { Reliable = 1, Unreliable = 2 };

enum class KcpMessageKind : std::uint8_t { Hello = 1, KeepAlive = 2, Data = 3, Bye = 4 };

struct KcpConfig {
  bool DualMode = false;
  int RecvBufferSize = UdpSocket::BufferSize;
  int SendBufferSize = UdpSocket::BufferSize;
  std::uint32_t Mtu = 1200;
  bool NoDelay = true;
  std::uint32_t Interval = 1;
  std::uint32_t FastResend = 2;
  bool CongestionWindow = false;  // our engine has none; kept for the settings' shape
  std::uint32_t SendWindowSize = 32000;
  std::uint32_t ReceiveWindowSize = 128000;
  std::uint32_t Timeout = 10000;
  std::uint32_t MaxRetransmits = 40;
  std::uint32_t KeepAliveMs = 1000;
  std::size_t CongestionLimit = 4 * 32000;  // segments waiting to be sent
  std::size_t MaxDatagramsPerTick = 4096;
};

// Milliseconds of the monotonic clock (wraps after 49 days; KCP compares by difference).
std::uint32_t KcpMonotonicMs();
using KcpClock = std::function<std::uint32_t()>;

// A layer message cut into its kind and payload; false for an empty message or an unknown kind.
inline bool ParseKcpMessage(std::span<const std::uint8_t> message, KcpMessageKind& kind,
                            std::span<const std::uint8_t>& payload) {
  if (message.empty()) return false;
  const std::uint8_t k = message[0];
  if (k < static_cast<std::uint8_t>(KcpMessageKind::Hello) || k > static_cast<std::uint8_t>(KcpMessageKind::Bye))
    return false;
  kind = static_cast<KcpMessageKind>(k);
  payload = message.subspan(1);
  return true;
}

// One conversation of the layer: the engine, the message framing and the timers, shared by the
// client and the server side.
class KcpPeer {
 public:
  KcpPeer(std::uint32_t conv, const KcpConfig& config, Kcp::Output output, std::uint32_t now);

  Kcp::SendResult SendMessage(KcpMessageKind kind, std::span<const std::uint8_t> payload, std::uint32_t now);
  // One datagram; true when the conversation accepted it (the idle timer is refreshed).
  bool Input(std::span<const std::uint8_t> datagram, std::uint32_t now);
  // The next whole message with a known kind; unknown ones are skipped and counted. The payload
  // view is valid until the next call.
  bool NextMessage(KcpMessageKind& kind, std::span<const std::uint8_t>& payload);
  // Keep-alive when due (only once connected), then the engine's update and a flush of what
  // waits. An end of the link, if one happened: its kind and reason.
  std::optional<std::pair<KcpErrorCode, std::string>> TickOutgoing(std::uint32_t now, bool connected);
  // Sends a bye and flushes it.
  void SendBye(std::uint32_t now);

  Kcp& Engine() noexcept { return kcp_; }
  const Kcp& Engine() const noexcept { return kcp_; }
  std::uint64_t InvalidMessages() const noexcept { return invalid_messages_; }

 private:
  const KcpConfig& config_;
  Kcp kcp_;
  std::uint32_t last_recv_, last_send_;
  std::vector<std::uint8_t> scratch_, message_;
  std::uint64_t invalid_messages_ = 0;
};

class KcpClient {
 public:
  enum class State { Idle, Connecting, Connected, Closed };

  explicit KcpClient(KcpConfig config = {}, KcpClock clock = KcpMonotonicMs);
  KcpClient(const KcpClient&) = delete;
  KcpClient& operator=(const KcpClient&) = delete;
  ~KcpClient();

  // Starts a connection (a client connects once). A failed lookup (DnsResolve), a port outside
  // 1..65535 or a failed socket (Unexpected) is reported at the next tick as an error and a
  // disconnect, never thrown.
  void Connect(const std::string& host, int port);
  // Queues one message (behind the hello while connecting). False when it cannot go: not
  // connected (a warning line) or too large (an InvalidSend error at the next tick).
  bool Send(std::span<const std::uint8_t> data, KcpChannel channel = KcpChannel::Reliable);
  // Sends a bye, flushes and closes; the disconnect is reported at the next tick.
  void Disconnect();
  void Tick() {
    TickIncoming();
    TickOutgoing();
  }
  void TickIncoming();
  void TickOutgoing();

  bool IsConnected() const noexcept { return state_ == State::Connected; }
  State GetState() const noexcept { return state_; }
  const KcpConfig& Config() const noexcept { return config_; }
  std::uint32_t Conv() const noexcept { return conv_; }
  // The engine of the current connection (tests, diagnostics); none before Connect and after close.
  const Kcp* Engine() const noexcept { return peer_ ? &peer_->Engine() : nullptr; }
  // Datagrams dropped before reaching the engine (another sender, unreadable) and by it.
  std::uint64_t DroppedDatagrams() const noexcept { return dropped_ + (peer_ ? peer_->Engine().GetStats().DatagramsDropped : 0); }

  std::function<void()> OnConnected;
  std::function<void(std::span<const std::uint8_t> data, KcpChannel channel)> OnData;
  std::function<void()> OnDisconnected;
  std::function<void(KcpErrorCode code, const std::string& reason)> OnError;

 private:
  void Fail(KcpErrorCode code, const std::string& reason);  // error, then close
  void Close();                                             // releases; the disconnect is raised once
  bool RaisePending();                                      // false once closed

  KcpConfig config_;
  KcpClock clock_;
  State state_ = State::Idle;
  std::uint32_t conv_ = 0;
  IpEndPoint remote_;
  std::unique_ptr<UdpSocket> socket_;
  std::unique_ptr<KcpPeer> peer_;
  std::unique_ptr<KcpPeer> retired_peer_;  // closed during a callback; released at the next tick
  std::unique_ptr<UdpSocket> retired_socket_;
  std::vector<std::pair<KcpErrorCode, std::string>> pending_errors_;
  bool pending_disconnect_ = false;
  std::uint64_t dropped_ = 0;
};

}  // namespace Platform
