/*
 * Runs one reliable message conversation with a server over a UDP socket, driven by the owner's
 * ticks and a millisecond clock. An incoming tick drains the socket into the engine, then hands
 * out the completed messages; an outgoing tick checks the timers, then flushes queued messages and
 * acks. Errors and the disconnect are queued where they arise and raised by RaisePending inside a
 * tick, so Connect, Send and Disconnect run no callbacks. While the state is Connecting or
 * Connected, the peer and the socket both exist; closing retires them together.
 */
#include "platform/kcp/kcp_client.h"

#include <chrono>
#include <random>

#include "engine/log.h"

namespace Platform {

const char* KcpErrorCodeName(KcpErrorCode code) {
  switch (code) {
    case KcpErrorCode::DnsResolve: return "DnsResolve";
    case KcpErrorCode::Timeout: return "Timeout";
    case KcpErrorCode::Congestion: return "Congestion";
    case KcpErrorCode::InvalidReceive: return "InvalidReceive";
    case KcpErrorCode::InvalidSend: return "InvalidSend";
    case KcpErrorCode::ConnectionClosed: return "ConnectionClosed";
    case KcpErrorCode::Unexpected: return "Unexpected";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "Unexpected";
}

std::uint32_t KcpMonotonicMs() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so a count of 4,294,967,301 ms yields 5; users must compare
  // times by difference.
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- KcpPeer ----

KcpPeer::KcpPeer(std::uint32_t conv, const KcpConfig& config, Kcp::Output output, std::uint32_t now)
    : config_(config), kcp_(conv, std::move(output)), last_recv_(now), last_send_(now) {
  // The engine takes its settings before any traffic. The peer keeps a reference to config, which
  // must outlive it. Both timers start at creation, so a server that never answers still runs into
  // the time-out.
  kcp_.SetMtu(config.Mtu);
  kcp_.SetNoDelay(config.NoDelay, config.Interval, config.FastResend);
  kcp_.SetWindow(config.SendWindowSize, config.ReceiveWindowSize);
  kcp_.SetDeadLink(config.MaxRetransmits);
}

// The kind byte travels inside the engine's message, so even an empty payload makes a one-byte
// message and the engine's Empty refusal cannot occur. It also costs one byte of room: with an MTU
// of 1200 a piece holds 1176 bytes, 255 pieces hold 299,880, and the largest payload is 299,879.
// This only queues; a later Update or Flush transmits.
Kcp::SendResult KcpPeer::SendMessage(KcpMessageKind kind, std::span<const std::uint8_t> payload, std::uint32_t now) {
  scratch_.resize(payload.size() + 1);
  scratch_[0] = static_cast<std::uint8_t>(kind);
  if (!payload.empty()) std::copy(payload.begin(), payload.end(), scratch_.begin() + 1);
  const Kcp::SendResult r = kcp_.Send(scratch_);
  if (r == Kcp::SendResult::Ok) last_send_ = now;
  return r;
}

bool KcpPeer::Input(std::span<const std::uint8_t> datagram, std::uint32_t now) {
  if (kcp_.Input(datagram) != Kcp::InputResult::Ok) return false;
  // Reached only for accepted datagrams, so rejected ones cannot hold off the idle time-out.
  last_recv_ = now;
  return true;
}

bool KcpPeer::NextMessage(KcpMessageKind& kind, std::span<const std::uint8_t>& payload) {
  while (kcp_.Recv(message_)) {
    // A message that does not parse is already consumed, so the loop goes on to the next; false
    // therefore means the engine has no whole message left.
    if (ParseKcpMessage(message_, kind, payload)) return true;
    ++invalid_messages_;
  }
  return false;
}

std::optional<std::pair<KcpErrorCode, std::string>> KcpPeer::TickOutgoing(std::uint32_t now, bool connected) {
  if (kcp_.IsDeadLink())
    return std::pair{KcpErrorCode::Timeout,
                     "dead link: a segment was sent " + std::to_string(config_.MaxRetransmits) + " times unacknowledged"};
  // The signed difference survives a clock wrap: last_recv_ = 0xFFFFFFFB and now = 5 give 10 ms.
  if (static_cast<std::int32_t>(now - last_recv_) >= static_cast<std::int32_t>(config_.Timeout))
    return std::pair{KcpErrorCode::Timeout,
                     "nothing received for " + std::to_string(config_.Timeout) + " ms"};
  // WaitSnd counts segments in flight as well as queued ones. Exactly CongestionLimit is still
  // accepted.
  if (kcp_.WaitSnd() > config_.CongestionLimit)
    return std::pair{KcpErrorCode::Congestion, std::to_string(kcp_.WaitSnd()) + " segments wait to be sent"};
  // Queued before the update below, so a due keep-alive can leave in this same tick.
  if (connected && static_cast<std::int32_t>(now - last_send_) >= static_cast<std::int32_t>(config_.KeepAliveMs))
    SendMessage(KcpMessageKind::KeepAlive, {}, now);
  kcp_.Update(now);
  // Update flushes only when its interval has elapsed; this sends acks and new segments without
  // waiting for it.
  if (kcp_.HasPendingOutput()) kcp_.Flush();
  return std::nullopt;
}

void KcpPeer::SendBye(std::uint32_t now) {
  SendMessage(KcpMessageKind::Bye, {}, now);
  // Flush takes no time, so Update hands the engine the current clock first.
  kcp_.Update(now);
  kcp_.Flush();
}

// ---- KcpClient ----

KcpClient::KcpClient(KcpConfig config, KcpClock clock) : config_(config), clock_(std::move(clock)) {
  // An empty function would throw when called, so it falls back to the default clock.
  if (!clock_) clock_ = KcpMonotonicMs;
}

KcpClient::~KcpClient() {
  // Leaving without a word would keep the server's side of the conversation until its time-out.
  if (peer_ && state_ != State::Closed) peer_->SendBye(clock_());
}

void KcpClient::Connect(const std::string& host, int port) {
  if (state_ != State::Idle) {
    // Only an error is queued here, without a disconnect: a connection already running carries on.
    pending_errors_.emplace_back(KcpErrorCode::Unexpected, "KcpClient: Connect on a used client");
    return;
  }
  state_ = State::Connecting;
  if (port < 1 || port > 65535) {
    pending_errors_.emplace_back(KcpErrorCode::Unexpected, "port out of range: " + std::to_string(port));
    pending_disconnect_ = true;
    state_ = State::Closed;
    return;
  }
  try {
    remote_ = IpEndPoint::Resolve(host, port);
  } catch (const std::exception& e) {
    pending_errors_.emplace_back(KcpErrorCode::DnsResolve, e.what());
    pending_disconnect_ = true;
    state_ = State::Closed;
    return;
  }
  try {
    socket_ = std::make_unique<UdpSocket>(remote_.Family());
    socket_->Connect(remote_);
  } catch (const std::exception& e) {
    // The socket may have been created before its Connect threw, so it is released here.
    socket_.reset();
    pending_errors_.emplace_back(KcpErrorCode::Unexpected, e.what());
    pending_disconnect_ = true;
    state_ = State::Closed;
    return;
  }
  std::random_device rd;
  std::uniform_int_distribution<std::uint32_t> dist(1, 0xffffffffu);
  conv_ = dist(rd);
  // The output captures the raw pointer because Close moves the owning pointer to retired_socket_;
  // the socket object itself stays at the same address.
  UdpSocket* socket = socket_.get();
  peer_ = std::make_unique<KcpPeer>(
      conv_, config_, [socket](std::span<const std::uint8_t> d) { socket->Send(d); }, clock_());
  // Queued first, so messages sent while still connecting arrive behind the hello. It leaves with
  // the next outgoing tick.
  peer_->SendMessage(KcpMessageKind::Hello, {}, clock_());
}

bool KcpClient::Send(std::span<const std::uint8_t> data, KcpChannel) {
  if (state_ != State::Connecting && state_ != State::Connected) {
    Engine::Debug::LogWarning("KcpClient.Send: not connected, " + std::to_string(data.size()) +
                              " bytes dropped");
    return false;
  }
  const Kcp::SendResult r = peer_->SendMessage(KcpMessageKind::Data, data, clock_());
  if (r == Kcp::SendResult::Ok) return true;
  // TooLarge is the one refusal possible here, since the kind byte rules out an empty message. The
  // connection stays open.
  pending_errors_.emplace_back(KcpErrorCode::InvalidSend,
                               "message of " + std::to_string(data.size()) + " bytes needs more than " +
                                   std::to_string(Kcp::MaxFragments) + " fragments");
  return false;
}

void KcpClient::Disconnect() {
  if (state_ != State::Connecting && state_ != State::Connected) return;
  if (peer_) peer_->SendBye(clock_());
  Close();
}

// Must run only once per connection, as its callers ensure: a second call would move empty
// pointers over the retired ones and free them while a callback may still be using the message.
void KcpClient::Close() {
  // Released at the start of the next tick: a callback that closed may still hold a view of the
  // message it was given.
  retired_peer_ = std::move(peer_);
  retired_socket_ = std::move(socket_);
  if (state_ != State::Closed) {
    state_ = State::Closed;
    pending_disconnect_ = true;
  }
}

// Sends no bye, unlike Disconnect. The error is queued ahead of the disconnect.
void KcpClient::Fail(KcpErrorCode code, const std::string& reason) {
  pending_errors_.emplace_back(code, reason);
  Close();
}

bool KcpClient::RaisePending() {
  retired_peer_.reset();
  retired_socket_.reset();
  while (!pending_errors_.empty()) {
    auto [code, reason] = std::move(pending_errors_.front());
    // Removed before the callback runs, so an exception does not raise it twice, and an error
    // queued by the callback is picked up by this same loop.
    pending_errors_.erase(pending_errors_.begin());
    if (OnError) OnError(code, reason);
  }
  if (pending_disconnect_) {
    pending_disconnect_ = false;
    if (OnDisconnected) OnDisconnected();
  }
  // Read after the callbacks, since one of them may have disconnected; true tells the ticks that
  // peer_ and socket_ can be used.
  return state_ == State::Connecting || state_ == State::Connected;
}

void KcpClient::TickIncoming() {
  if (!RaisePending()) return;
  const std::uint32_t now = clock_();
  socket_->Drain(
      [&](std::span<const std::uint8_t> d, const IpEndPoint& from) {
        // Another sender's datagram is counted without reaching the engine, so it cannot refresh
        // the idle timer.
        if (!(from == remote_) || !peer_->Input(d, now)) ++dropped_;
      },
      config_.MaxDatagramsPerTick);
  KcpMessageKind kind;
  std::span<const std::uint8_t> payload;
  // Callbacks may disconnect and so empty peer_, hence the test on each round. The payload stays
  // readable meanwhile because the retired peer owns its buffer.
  while (peer_ && peer_->NextMessage(kind, payload)) {
    switch (kind) {
      case KcpMessageKind::Hello:
        // Further hellos are ignored, so OnConnected runs once.
        if (state_ == State::Connecting) {
          state_ = State::Connected;
          if (OnConnected) OnConnected();
        }
        break;
      case KcpMessageKind::Data:
        // Data arriving before the server's hello is consumed without being delivered.
        if (state_ == State::Connected && OnData) OnData(payload, KcpChannel::Reliable);
        break;
      case KcpMessageKind::Bye:
        Close();
        break;
      case KcpMessageKind::KeepAlive:
        break;
    }
    if (state_ == State::Closed) break;  // a callback or a bye ended the connection
  }
  // Raises a disconnect caused by the loop above in this same tick; the payload views are finished
  // with, so the retired peer can go.
  RaisePending();
}

void KcpClient::TickOutgoing() {
  if (!RaisePending()) return;
  // The result owns its reason string, so it stays valid while Fail retires the peer that produced
  // it.
  if (auto end = peer_->TickOutgoing(clock_(), state_ == State::Connected)) Fail(end->first, end->second);
  RaisePending();
}

}  // namespace Platform
