#pragma once
// The receive framer of a TCP connection: every message travels as a signed 32-bit little-endian
// length L followed by L bytes; L runs from 0 to BufLen (262,144).
//
// Received bytes land in BufTmp (at most ReceiveLimit() of them, so a receive always fits) and
// AppendRecvData hands each complete message to the handler as a view into Buf, valid only during
// the call. A declared length outside 0..BufLen stops the framer for good (Stopped()): the stream
// can no longer be trusted, and later bytes are dropped. A handler that throws TcpFramingError
// (a message the layer above cannot read at all) stops it the same way, after the error is
// rethrown. A handler that throws anything else still consumes its message; the framer delivers
// the rest, then rethrows the first error and counts the later ones (TakeLaterErrorCount), so a
// flood of bad messages costs one report per receive.
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <span>
#include <utility>
#include <vector>

namespace Tarsk {

// Thrown by a message handler: the message shows that the stream cannot be read any further.
class TcpFramingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TcpClientRecvData {
 public:
  static constexpr int BufTmpLen = 65536;
  static constexpr int BufLen = 262144;  // the largest accepted message
  static constexpr int HeadLen = 4;
  // (buffer, offset, count): one complete message.
  using Handler = std::function<void(std::span<const std::uint8_t> data, int offset, int count)>;

  explicit TcpClientRecvData(Handler on_rpc_method);

  // Landing area of the next receive, and how many bytes that receive may take.
  std::span<std::uint8_t> BufTmp() { return buf_tmp_; }
  int ReceiveLimit() const;
  // Takes read_num bytes just received into BufTmp. Throws std::length_error when they do not
  // fit (a receive larger than ReceiveLimit()); nothing is taken then.
  void AppendRecvData(int read_num);

  // How many handlers failed after the first one in the last append.
  int TakeLaterErrorCount() { return std::exchange(later_errors_, 0); }

  bool Stopped() const noexcept { return stopped_; }
  int WritePos() const noexcept { return write_pos_; }
  int ReadPos() const noexcept { return read_pos_; }
  int DataLen() const noexcept { return data_len_; }
  int Capacity() const noexcept { return static_cast<int>(buf_.size()); }

  Handler OnRpcMethod;
  std::function<void()> OnError;  // raised on a framing error

 private:
  void Compact();

  std::vector<std::uint8_t> buf_tmp_;
  std::vector<std::uint8_t> buf_;  // BufLen + HeadLen: the largest frame fits whole
  int write_pos_ = 0;
  int read_pos_ = 0;
  int data_len_ = 0;
  bool have_head_ = false;  // data_len_ holds the header of the frame at read_pos_ (0 is valid)
  bool stopped_ = false;
  int later_errors_ = 0;
};

}  // namespace Tarsk
