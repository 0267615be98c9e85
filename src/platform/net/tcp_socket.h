#pragma once
// A thin RAII TCP stream socket over POSIX sockets, polled by its owner on the main thread.
//
// - The file descriptor is non-blocking from the start; Receive and Send never wait.
// - ConnectAsync finishes the connect on a thread of its own: on success it turns no-delay on and
//   lingering off, then calls the completion there. Close (or the destructor) cancels a connect
//   still in flight and joins that thread, so the completion never runs after Close returns.
// - Everything else belongs to the owner's thread.
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

namespace Platform {

// A failed socket operation; Code() is the errno value (0 when none applies).
class SocketError : public std::runtime_error {
 public:
  SocketError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

// An IPv4 or IPv6 address with a port.
class IpEndPoint {
 public:
  // The host parsed as a numeric IPv4 or IPv6 address; false when it is not one.
  static bool TryParse(const std::string& host, int port, IpEndPoint& out);
  // The host parsed as an address, else the first address a (blocking) name lookup gives.
  // Throws SocketError when the lookup fails or the port is outside 0..65535.
  static IpEndPoint Resolve(const std::string& host, int port);
  // A copy of a socket address (recvfrom, getsockname); an empty end point when len is out of range.
  static IpEndPoint FromSockaddr(const sockaddr* addr, socklen_t len);

  int Family() const noexcept { return addr_.ss_family; }
  int Port() const noexcept;
  std::string ToString() const;  // "127.0.0.1:80", "[::1]:80"
  const sockaddr* Data() const noexcept { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t Size() const noexcept { return len_; }
  // Same family, address and port.
  bool operator==(const IpEndPoint& other) const noexcept;

 private:
  sockaddr_storage addr_{};
  socklen_t len_ = 0;
};

class TcpSocket {
 public:
  enum class SelectMode { Read, Write, Error };
  // Called once on the connect thread: connected, or the error that ended the connect.
  using ConnectCompletion = std::function<void(bool connected, std::exception_ptr error)>;

  // A new stream socket of the family (AF_INET or AF_INET6); throws SocketError.
  explicit TcpSocket(int family);
  // Adopts a connected descriptor (accepted sockets, tests); made non-blocking.
  static std::unique_ptr<TcpSocket> FromConnected(int fd);
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket();

  // Starts the connect; at most once per socket. Throws std::logic_error when repeated or closed.
  void ConnectAsync(const IpEndPoint& remote, ConnectCompletion done);
  // The connect has finished successfully and nothing has ended the connection since.
  bool Connected() const noexcept { return connected_.load(std::memory_order_acquire); }
  bool IsOpen() const noexcept { return fd_ >= 0; }
  int Handle() const noexcept { return fd_; }

  // Zero-wait readiness test. Error: a pending socket error or urgent data.
  bool Poll(SelectMode mode) const;
  // All the tests in one zero-wait poll; here urgent data is apart from the error condition.
  struct Readiness {
    bool error = false, urgent = false, read = false, write = false;
  };
  Readiness PollAll() const;
  // Reads and drops waiting urgent (out-of-band) data; the stream itself is untouched.
  void DiscardUrgent() noexcept;
  // Bytes the kernel send buffer can take now (its size less what waits in it); 64 KiB when
  // the system cannot say.
  std::size_t SendCapacity() const noexcept;
  // The pending socket error (errno value), cleared by reading it; 0 when none.
  int TakeError();
  // Up to buffer.size() bytes: the count received, 0 when the peer has closed its side, -1 when
  // nothing is there yet. Throws SocketError; a connection-ending error also clears Connected.
  std::ptrdiff_t Receive(std::span<std::byte> buffer);
  // Sends what fits without waiting: the count sent, 0 when the socket cannot take any now.
  // Throws SocketError (never raises SIGPIPE); a connection-ending error also clears Connected.
  std::size_t Send(std::span<const std::byte> data);
  // One send of several pieces in order (a gather write of at most MaxGather pieces); the
  // count sent, as Send.
  static constexpr std::size_t MaxGather = 64;
  std::size_t Send(std::span<const std::span<const std::byte>> pieces);
  // Shuts both directions down; errors are ignored.
  void Shutdown() noexcept;
  // Cancels a pending connect, waits for its thread and closes the descriptor. Idempotent.
  void Close() noexcept;

 private:
  TcpSocket() = default;
  void RunConnect(IpEndPoint remote, ConnectCompletion done);

  int fd_ = -1;
  int cancel_fd_ = -1;  // eventfd that wakes the connect thread
  std::atomic<bool> connected_{false};
  bool connect_started_ = false;
  std::thread connect_thread_;
};

}  // namespace Platform
