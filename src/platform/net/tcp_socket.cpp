/*
 * Wraps a non-blocking TCP socket and the IP end points it connects to. An end point comes from
 * numeric text, a name lookup or a raw sockaddr, and gives the address for a connect that runs on
 * its own thread and can be woken through an eventfd. The owner then polls for readiness and moves
 * bytes with calls that report "would block" as a value and other failures as SocketError. The
 * atomic connected_ carries the state between the two threads, and Close joins the connect thread
 * before it gives up either descriptor.
 */
#include "platform/net/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what, int code) {
  throw SocketError(what + ": " + std::strerror(code), code);
}

// Tells errors that mean the connection is gone from the rest. Receive and both Sends throw for
// either kind, but clear connected_ only for these.
bool EndsConnection(int code) {
  return code == ECONNRESET || code == EPIPE || code == ENOTCONN || code == ETIMEDOUT ||
         code == ECONNABORTED || code == EHOSTUNREACH || code == ENETUNREACH;
}

void SetNonBlocking(int fd) {
  // The current flags are read first so that adding O_NONBLOCK keeps the others.
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) ThrowErrno("fcntl", errno);
}

}  // namespace

// Tries IPv4, then IPv6. out is written only on success, so a caller's value survives a failed
// parse.
bool IpEndPoint::TryParse(const std::string& host, int port, IpEndPoint& out) {
  if (port < 0 || port > 65535) return false;
  IpEndPoint ep;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ep.addr_);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    ep.len_ = sizeof(sockaddr_in);
    out = ep;
    return true;
  }
  // Start again from zeroed storage, so the IPv6 fields not set below, such as the scope id, are
  // 0.
  ep = IpEndPoint();
  std::string bare = host;
  // Brackets are dropped for IPv6 only: "[::1]" has 5 characters and becomes the 3 from index 1,
  // "::1". A bare "[]" is left alone and fails to parse.
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ep.addr_);
  if (::inet_pton(AF_INET6, bare.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    ep.len_ = sizeof(sockaddr_in6);
    out = ep;
    return true;
  }
  return false;
}

IpEndPoint IpEndPoint::FromSockaddr(const sockaddr* addr, socklen_t len) {
  IpEndPoint ep;
  if (addr && len > 0 && static_cast<std::size_t>(len) <= sizeof(ep.addr_)) {
    std::memcpy(&ep.addr_, addr, len);
    ep.len_ = len;
  }
  return ep;
}

// Compares the address fields rather than the whole storage, so padding and the IPv6 scope id and
// flow label do not count. Other families compare their raw bytes; two empty end points have
// length 0 and are equal.
bool IpEndPoint::operator==(const IpEndPoint& other) const noexcept {
  if (Family() != other.Family() || Port() != other.Port()) return false;
  if (Family() == AF_INET)
    return reinterpret_cast<const sockaddr_in*>(&addr_)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(&other.addr_)->sin_addr.s_addr;
  if (Family() == AF_INET6)
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&addr_)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(&other.addr_)->sin6_addr, sizeof(in6_addr)) == 0;
  return len_ == other.len_ && std::memcmp(&addr_, &other.addr_, len_) == 0;
}

IpEndPoint IpEndPoint::Resolve(const std::string& host, int port) {
  if (port < 0 || port > 65535) throw SocketError("port out of range: " + std::to_string(port), EINVAL);
  IpEndPoint ep;
  // Numeric hosts return here without a lookup, so only real names can block.
  if (TryParse(host, port, ep)) return ep;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the lookup could list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    if (found) ::freeaddrinfo(found);
    // The lookup reports through rc and not errno, hence the code 0.
    throw SocketError("host lookup failed for \"" + host + "\": " + ::gai_strerror(rc), 0);
  }
  std::memcpy(&ep.addr_, found->ai_addr, found->ai_addrlen);
  ep.len_ = static_cast<socklen_t>(found->ai_addrlen);
  ::freeaddrinfo(found);
  // The lookup was given no service, so its result has no port yet; it goes into the field of the
  // family found.
  auto p = htons(static_cast<std::uint16_t>(port));
  if (ep.Family() == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&ep.addr_)->sin6_port = p;
  } else {
    reinterpret_cast<sockaddr_in*>(&ep.addr_)->sin_port = p;
  }
  return ep;
}

int IpEndPoint::Port() const noexcept {
  if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr_)->sin6_port);
  if (Family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&addr_)->sin_port);
  return 0;
}

// IPv6 addresses get brackets so that the port's colon stands apart from those in the address. An
// end point of another family, such as an empty one, gives an empty string.
std::string IpEndPoint::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  std::string out;
  if (Family() == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&addr_)->sin6_addr, text, sizeof text);
    out.append("[").append(text).append("]");
  } else if (Family() == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr_)->sin_addr, text, sizeof text);
    out.append(text);
  } else {
    return out;
  }
  out.append(":").append(std::to_string(Port()));
  return out;
}

TcpSocket::TcpSocket(int family) {
  if (family != AF_INET && family != AF_INET6) throw SocketError("unsupported address family", EAFNOSUPPORT);
  fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) ThrowErrno("socket", errno);
}

// Takes ownership of fd before anything can throw: if SetNonBlocking fails, the destructor of s
// closes it. Marking the connect as started makes a later ConnectAsync throw.
std::unique_ptr<TcpSocket> TcpSocket::FromConnected(int fd) {
  std::unique_ptr<TcpSocket> s(new TcpSocket());
  s->fd_ = fd;
  SetNonBlocking(fd);
  s->connect_started_ = true;
  s->connected_.store(true, std::memory_order_release);
  return s;
}

TcpSocket::~TcpSocket() { Close(); }

void TcpSocket::ConnectAsync(const IpEndPoint& remote, ConnectCompletion done) {
  if (fd_ < 0) throw std::logic_error("TcpSocket.ConnectAsync on a closed socket");
  if (connect_started_) throw std::logic_error("TcpSocket.ConnectAsync called twice");
  cancel_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (cancel_fd_ < 0) ThrowErrno("eventfd", errno);
  // Set only once the eventfd exists, so a failure above leaves the socket free to try again.
  connect_started_ = true;
  connect_thread_ = std::thread([this, remote, done = std::move(done)]() mutable {
    RunConnect(remote, std::move(done));
  });
}

// Runs on the connect thread. It starts the connect, waits until the socket is writable or Close
// signals cancel_fd_, then reports the outcome through done, unless it was cancelled.
void TcpSocket::RunConnect(IpEndPoint remote, ConnectCompletion done) {
  int code = 0;
  if (::connect(fd_, remote.Data(), remote.Size()) != 0) code = errno;
  // In both cases the kernel carries on with the connect, so the code waits for its end instead of
  // calling connect again.
  if (code == EINPROGRESS || code == EINTR) {
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {cancel_fd_, POLLIN, 0}};
    for (;;) {
      int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        code = errno;
        break;
      }
      // Tested before the socket, so when both are ready the cancel wins and done is not called.
      if (fds[1].revents != 0) return;  // closing: nobody waits for the result any more
      socklen_t len = sizeof code;
      // Writable means only that the connect has ended; SO_ERROR tells how, with 0 for success.
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &code, &len) != 0) code = errno;
      break;
    }
  }
  if (code != 0) {
    done(false, std::make_exception_ptr(SocketError(
                    "connect to " + remote.ToString() + " failed: " + std::strerror(code), code)));
    return;
  }
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  linger off{0, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  // Stored before done runs, so the completion already sees Connected() as true.
  connected_.store(true, std::memory_order_release);
  done(true, nullptr);
}

bool TcpSocket::Poll(SelectMode mode) const {
  if (fd_ < 0) return false;
  pollfd p{fd_, 0, 0};
  switch (mode) {
    case SelectMode::Read: p.events = POLLIN; break;
    case SelectMode::Write: p.events = POLLOUT; break;
    // POLLERR needs no request, since poll reports it regardless of events.
    case SelectMode::Error: p.events = POLLPRI; break;
  }
  int n;
  do n = ::poll(&p, 1, 0);
  while (n < 0 && errno == EINTR);
  if (n < 0) ThrowErrno("poll", errno);
  switch (mode) {
    // A hang-up counts as readable: the receive then reports the close.
    case SelectMode::Read: return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    case SelectMode::Write: return (p.revents & POLLOUT) != 0;
    case SelectMode::Error: return (p.revents & (POLLERR | POLLPRI)) != 0;
  }
  return false;
}

// Takes all the flags from one poll, so they describe the same moment. A socket error sets read as
// well as error, and a closed socket gives all false.
TcpSocket::Readiness TcpSocket::PollAll() const {
  Readiness r;
  if (fd_ < 0) return r;
  pollfd p{fd_, POLLIN | POLLOUT | POLLPRI, 0};
  int n;
  do n = ::poll(&p, 1, 0);
  while (n < 0 && errno == EINTR);
  if (n < 0) ThrowErrno("poll", errno);
  r.error = (p.revents & POLLERR) != 0;
  r.urgent = (p.revents & POLLPRI) != 0;
  r.read = (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  r.write = (p.revents & POLLOUT) != 0;
  return r;
}

void TcpSocket::DiscardUrgent() noexcept {
  if (fd_ < 0) return;
  // Without SO_OOBINLINE the urgent byte stands outside the stream: reading it clears POLLPRI.
  std::byte b[16];
  // Ends when recv fails or returns 0, which includes the case of no urgent data waiting.
  while (::recv(fd_, b, sizeof b, MSG_OOB) > 0) {
  }
}

std::size_t TcpSocket::SendCapacity() const noexcept {
  constexpr std::size_t fallback = 65536;
  if (fd_ < 0) return fallback;
  int buf = 0, queued = 0;
  socklen_t len = sizeof buf;
  if (::getsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buf, &len) != 0 || buf <= 0) return fallback;
  // SIOCOUTQ counts the bytes not yet acknowledged by the peer. If it fails, the queue is taken as
  // empty.
  if (::ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  // With a buffer of 80000 and 30000 queued this gives 50000; a queue as large as the buffer gives
  // 0 instead of wrapping around.
  return buf > queued ? static_cast<std::size_t>(buf - queued) : 0;
}

int TcpSocket::TakeError() {
  if (fd_ < 0) return 0;
  int code = 0;
  socklen_t len = sizeof code;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &code, &len) != 0) return errno;
  return code;
}

std::ptrdiff_t TcpSocket::Receive(std::span<std::byte> buffer) {
  if (fd_ < 0) throw SocketError("receive on a closed socket", EBADF);
  for (;;) {
    ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    // A 0 leaves connected_ set, so the caller has to act on the peer's close itself. A
    // zero-length buffer can give 0 as well, so pass a buffer with room.
    if (n >= 0) return n;
    int code = errno;
    if (code == EINTR) continue;
    if (code == EAGAIN || code == EWOULDBLOCK) return -1;
    if (EndsConnection(code)) connected_.store(false, std::memory_order_release);
    ThrowErrno("receive", code);
  }
}

std::size_t TcpSocket::Send(std::span<const std::byte> data) {
  if (fd_ < 0) throw SocketError("send on a closed socket", EBADF);
  for (;;) {
    ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    // May be less than data.size(); the caller keeps the rest and sends it later.
    if (n >= 0) return static_cast<std::size_t>(n);
    int code = errno;
    if (code == EINTR) continue;
    if (code == EAGAIN || code == EWOULDBLOCK) return 0;
    if (EndsConnection(code)) connected_.store(false, std::memory_order_release);
    ThrowErrno("send", code);
  }
}

// The count runs across the pieces and can end inside one: for pieces of 10 and 20 bytes, 15 means
// the first whole and 5 bytes of the second.
std::size_t TcpSocket::Send(std::span<const std::span<const std::byte>> pieces) {
  if (fd_ < 0) throw SocketError("send on a closed socket", EBADF);
  iovec iov[MaxGather];
  // Pieces past MaxGather are left for a later call: of 70, only the first 64 are offered, and the
  // count does not cover the others.
  std::size_t n = std::min(pieces.size(), MaxGather);
  for (std::size_t i = 0; i < n; ++i) {
    // iovec has no const form; sendmsg only reads from these buffers.
    iov[i].iov_base = const_cast<std::byte*>(pieces[i].data());
    iov[i].iov_len = pieces[i].size();
  }
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = n;
  for (;;) {
    ssize_t sent = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent);
    int code = errno;
    if (code == EINTR) continue;
    if (code == EAGAIN || code == EWOULDBLOCK) return 0;
    if (EndsConnection(code)) connected_.store(false, std::memory_order_release);
    ThrowErrno("send", code);
  }
}

// The descriptor stays open and owned after this; Close releases it.
void TcpSocket::Shutdown() noexcept {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  connected_.store(false, std::memory_order_release);
}

// The order matters: wake the thread, join it, then close the descriptors it was using, so it
// cannot poll a closed or reused number. Because of the join it must not be called from inside the
// connect completion. Resetting both descriptors to -1 makes a second call harmless.
void TcpSocket::Close() noexcept {
  if (connect_thread_.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(cancel_fd_, &one, sizeof one);
    connect_thread_.join();
  }
  if (cancel_fd_ >= 0) ::close(cancel_fd_);
  cancel_fd_ = -1;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_.store(false, std::memory_order_release);
}

}  // namespace Platform
