#pragma once
// A thin RAII UDP socket over POSIX sockets, polled by its owner on one thread.
//
// - Non-blocking from the start: Send, SendTo and Receive never wait.
// - Of the address's family only: an IPv6 socket is IPv6-only (dual mode off).
// - Receive and send buffers are asked for BufferSize bytes each; the kernel may grant less
//   (net.core.rmem_max), which is logged once per process as a warning, not an error.
// - A connected socket (Connect) only takes datagrams from its peer; a bound one (Bind) takes
//   them from anyone and says who sent each.
// Errors of creation, bind and connect throw SocketError; a datagram that cannot go out now is
// dropped (UDP may drop it anyway) and reported by the false result.
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/net/tcp_socket.h"

namespace Platform {

class UdpSocket {
 public:
  static constexpr int BufferSize = 7'361'536;
  // Largest datagram Receive takes; longer ones are cut by the kernel and dropped here.
  static constexpr std::size_t MaxDatagram = 65'536;

  explicit UdpSocket(int family);
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket();

  void Bind(const IpEndPoint& local);
  void Connect(const IpEndPoint& remote);
  IpEndPoint LocalEndPoint() const;
  int Handle() const noexcept { return fd_; }

  // One datagram to the connected peer / to `to`; false when it could not go out now.
  bool Send(std::span<const std::uint8_t> data);
  bool SendTo(std::span<const std::uint8_t> data, const IpEndPoint& to);
  // One waiting datagram into buffer: its length, or -1 when none waits. A datagram longer than
  // the buffer is dropped (-2). `from` (when given) receives the sender.
  std::ptrdiff_t Receive(std::span<std::uint8_t> buffer, IpEndPoint* from = nullptr);

  // Calls on_datagram(bytes, sender) for up to max_count waiting datagrams; returns how many.
  // The bytes are valid only during the call.
  template <class F>
  std::size_t Drain(F&& on_datagram, std::size_t max_count) {
    std::size_t n = 0;
    IpEndPoint from;
    while (n < max_count) {
      std::ptrdiff_t got = Receive(recv_buf_, &from);
      if (got == -1) break;
      ++n;
      if (got >= 0) on_datagram(std::span<const std::uint8_t>(recv_buf_.data(), static_cast<std::size_t>(got)), from);
    }
    return n;
  }

  // Buffer sizes the kernel granted (after its own doubling, as getsockopt reports them).
  int ReceiveBufferSize() const;
  int SendBufferSize() const;

 private:
  int fd_ = -1;
  std::array<std::uint8_t, MaxDatagram> recv_buf_{};
};

}  // namespace Platform
