/*
 * Carries one KCP conversation at a time over a TCP connection to the gateway. Run drives the KCP
 * server on its own thread: callbacks open or drop a GatewayLink and pass client messages to it as
 * frames, while each pass of the loop flushes the link and sends the gateway's frames back as KCP
 * messages. When one side ends, the other is closed too. Other threads reach the loop only through
 * atomic flags and counters, so the server itself needs no lock.
 */
#include "testing/fake_gateway_kcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/kcp/kcp_server.h"

namespace Testing {
namespace {

// One blocking-connected, then non-blocking, TCP connection to the gateway with its framing.
class GatewayLink {
 public:
  explicit GatewayLink(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connects while the socket is still blocking, so the outcome is known here. A failure leaves
    // fd_ at -1, which Read later reports as a closed link.
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      Close();
      return;
    }
    int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
  }
  ~GatewayLink() { Close(); }
  bool Open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Header and message are appended behind anything unsent, so frames stay whole and in order even
  // when the socket takes only part of them.
  void SendFrame(std::span<const std::uint8_t> message) {
    const std::uint32_t n = static_cast<std::uint32_t>(message.size());
    const std::uint8_t head[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    out_.insert(out_.end(), head, head + 4);
    out_.insert(out_.end(), message.begin(), message.end());
    Flush();
  }
  void Flush() {
    while (fd_ >= 0 && !out_.empty()) {
      ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        // A full socket is no error: the rest stays in out_ until the next Flush.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        Close();
        return;
      }
      out_.erase(out_.begin(), out_.begin() + n);
    }
  }
  // Whole frames read so far; false once the gateway closed the connection.
  template <class F>
  bool Read(F&& on_frame) {
    if (fd_ < 0) return false;
    std::uint8_t buf[65536];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        in_.insert(in_.end(), buf, buf + n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // Leaves in_ alone, so complete frames that came just before the end are still delivered
      // below; the false result follows after them.
      Close();
      break;
    }
    std::size_t at = 0;
    while (in_.size() - at >= 4) {
      const std::uint32_t len = in_[at] | in_[at + 1] << 8 | in_[at + 2] << 16 | static_cast<std::uint32_t>(in_[at + 3]) << 24;
      if (len > (1u << 24)) {  // nothing a KCP message could carry
        Close();
        return false;
      }
      if (in_.size() - at - 4 < len) break;
      on_frame(std::span<const std::uint8_t>(in_.data() + at + 4, len));
      at += 4 + len;
    }
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at));
    return fd_ >= 0;
  }

 private:
  int fd_ = -1;
  Bytes in_, out_;
};

}  // namespace

// Keeps a reference to the gateway and asks it for its port on each new conversation, so the
// gateway must outlive this object.
FakeGatewayKcp::FakeGatewayKcp(FakeGateway& gateway, std::chrono::seconds lifetime)
    : gateway_(gateway), server_(std::make_unique<Platform::KcpServer>()) {
  port_ = server_->Start();
  // From here on only the thread touches the server.
  thread_ = std::thread([this, lifetime] { Run(lifetime); });
}

FakeGatewayKcp::~FakeGatewayKcp() {
  // The loop checks the flag on each pass. The join comes before the members are destroyed, as the
  // thread uses server_ and gateway_.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void FakeGatewayKcp::Run(std::chrono::seconds lifetime) {
  const auto deadline = std::chrono::steady_clock::now() + lifetime;
  std::unique_ptr<GatewayLink> link;
  // Zero stands for no conversation.
  Platform::KcpServer::ConnectionId conv = 0;
  Platform::KcpServer& server = *server_;
  server.OnConnected = [&](Platform::KcpServer::ConnectionId id) {
    // The newest client wins. A disconnect event for an id other than conv only adds to the count
    // and leaves the current link alone.
    if (conv != 0) server.Disconnect(conv);
    conv = id;
    link = std::make_unique<GatewayLink>(gateway_.Port());
    conversations_.fetch_add(1);
  };
  server.OnData = [&](Platform::KcpServer::ConnectionId id, std::span<const std::uint8_t> d, Platform::KcpChannel) {
    if (id == conv && link) link->SendFrame(d);
  };
  server.OnDisconnected = [&](Platform::KcpServer::ConnectionId id) {
    if (id == conv) {
      conv = 0;
      link.reset();
    }
    disconnects_.fetch_add(1);
  };
  while (!stop_.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (silent_.load()) continue;  // nothing read, nothing answered
    server.Tick();
    // The exchange comes first, so a request made with no conversation open is used up instead of
    // ending the next one.
    if (disconnect_.exchange(false) && conv != 0) server.Disconnect(conv);
    // Checked after Tick and Disconnect, since the callbacks can remove the link.
    if (!link) continue;
    link->Flush();
    // Also false when the link never connected, so a client whose gateway cannot be reached is
    // disconnected.
    if (!link->Read([&](std::span<const std::uint8_t> frame) { server.Send(conv, frame); })) {
      // The gateway closed its side: so does the conversation.
      if (conv != 0) server.Disconnect(conv);
      link.reset();
    }
  }
  // The callbacks refer to local variables of Run, while the server lives on until the object is
  // destroyed; they must not stay set after the return.
  server.OnConnected = nullptr;
  server.OnData = nullptr;
  server.OnDisconnected = nullptr;
}

}  // namespace Testing
