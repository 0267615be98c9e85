/*
 * Implements a non-blocking UDP socket that owns one descriptor from construction to destruction.
 * Setup failures become exceptions carrying the errno value, whereas the data path reports
 * ordinary conditions through return values, so a polling owner can carry on. Either Bind or
 * Connect normally follows construction, and the send call has to match: Send needs a connected
 * peer, SendTo names its target.
 */
#include "platform/net/udp_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/log.h"

namespace Platform {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what, int code) {
  throw SocketError("UdpSocket " + what + ": " + std::strerror(code), code);
}

// A failed query yields 0, which the callers cannot tell from a reported zero.
int GetIntOption(int fd, int name) {
  int value = 0;
  socklen_t len = sizeof(value);
  if (::getsockopt(fd, SOL_SOCKET, name, &value, &len) != 0) return 0;
  return value;
}

// Linux reports twice the size it was asked for; a grant below the ask means a kernel cap.
void AskBuffer(int fd, int name, const char* what) {
  int want = UdpSocket::BufferSize;
  ::setsockopt(fd, SOL_SOCKET, name, &want, sizeof(want));
  // One flag serves both buffers and all sockets in the process. The exchange runs only on a
  // shortfall, so a full grant does not use up the single warning. A full grant of 7,361,536 is
  // reported as 14,723,072, and half of that equals the request.
  static std::atomic<bool> warned{false};
  int got = GetIntOption(fd, name);
  if (got / 2 < want && !warned.exchange(true)) {
    Engine::Debug::LogWarning(std::string("UdpSocket: ") + what + " buffer granted " + std::to_string(got) +
                              " bytes of the " + std::to_string(want) + " asked");
  }
}

bool WouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK; }

}  // namespace

UdpSocket::UdpSocket(int family) {
  if (family != AF_INET && family != AF_INET6) throw SocketError("UdpSocket: unsupported address family", EINVAL);
  // Setting both flags at creation leaves no moment in which the descriptor could block or be
  // inherited across an exec.
  fd_ = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd_ < 0) ThrowErrno("socket", errno);
  if (family == AF_INET6) {
    int on = 1;
    ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
  }
  AskBuffer(fd_, SO_RCVBUF, "receive");
  AskBuffer(fd_, SO_SNDBUF, "send");
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

void UdpSocket::Bind(const IpEndPoint& local) {
  if (::bind(fd_, local.Data(), local.Size()) != 0) ThrowErrno("bind " + local.ToString(), errno);
}

void UdpSocket::Connect(const IpEndPoint& remote) {
  // For UDP this only records the peer; no handshake takes place, so success does not show that
  // anyone is listening.
  if (::connect(fd_, remote.Data(), remote.Size()) != 0) ThrowErrno("connect " + remote.ToString(), errno);
}

IpEndPoint UdpSocket::LocalEndPoint() const {
  sockaddr_storage addr{};
  socklen_t len = sizeof(addr);
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) ThrowErrno("getsockname", errno);
  return IpEndPoint::FromSockaddr(reinterpret_cast<const sockaddr*>(&addr), len);
}

bool UdpSocket::Send(std::span<const std::uint8_t> data) {
  // The cast keeps the comparison signed, so a result of -1 cannot match a length. An empty
  // datagram counts as sent when the call returns 0.
  return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

bool UdpSocket::SendTo(std::span<const std::uint8_t> data, const IpEndPoint& to) {
  return ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, to.Data(), to.Size()) ==
         static_cast<ssize_t>(data.size());
}

std::ptrdiff_t UdpSocket::Receive(std::span<std::uint8_t> buffer, IpEndPoint* from) {
  for (;;) {
    // Both are set afresh on each retry, because recvfrom overwrites the length with the size of
    // the address it stored.
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&addr), &len);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Nothing waiting, or an ICMP error of an earlier send (the peer's port is closed): the
      // caller's time-outs decide what a silent peer means.
      if (WouldBlock(errno) || errno == ECONNREFUSED) return -1;
      ThrowErrno("recvfrom", errno);
    }
    if (from) *from = IpEndPoint::FromSockaddr(reinterpret_cast<const sockaddr*>(&addr), len);
    // MSG_TRUNC makes recvfrom return the datagram's real length even if it was cut. With a
    // 100-byte buffer and a 150-byte datagram, n is 150 and the result is -2; the sender has
    // already been filled in by then.
    if (static_cast<std::size_t>(n) > buffer.size()) return -2;
    return n;
  }
}

int UdpSocket::ReceiveBufferSize() const { return GetIntOption(fd_, SO_RCVBUF); }
int UdpSocket::SendBufferSize() const { return GetIntOption(fd_, SO_SNDBUF); }

}  // namespace Platform
