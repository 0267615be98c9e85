/*
 * Turns the bytes of successive receives into whole messages. Each append copies the landing
 * buffer behind the unread bytes, hands out the frames that are complete, and keeps a partial one
 * for the next call. Handler errors are held back until the loop and any compaction are done, so
 * the positions are consistent when the caller sees the exception.
 */
#include "rpc/network_client/tcp_client_recv_data.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/log.h"

namespace Tarsk {

TcpClientRecvData::TcpClientRecvData(Handler on_rpc_method)
    : OnRpcMethod(std::move(on_rpc_method)), buf_tmp_(BufTmpLen), buf_(BufLen + HeadLen) {}

// With 200,000 bytes of an unfinished frame held, this gives 62,148 instead of 65,536. An
// unfinished frame is at most 262,147 bytes, so a running framer has room for at least one more
// after compaction.
int TcpClientRecvData::ReceiveLimit() const {
  return std::min(BufTmpLen, Capacity() - write_pos_);
}

void TcpClientRecvData::AppendRecvData(int read_num) {
  if (read_num <= 0) return;
  if (read_num > ReceiveLimit()) {
    throw std::length_error("TcpClientRecvData: " + std::to_string(read_num) +
                            " received bytes do not fit, free " + std::to_string(ReceiveLimit()));
  }
  if (stopped_) return;  // the stream lost its framing; nothing more is delivered
  std::memcpy(buf_.data() + write_pos_, buf_tmp_.data(), static_cast<std::size_t>(read_num));
  write_pos_ += read_num;

  std::exception_ptr first_error;
  later_errors_ = 0;
  while (!stopped_) {
    if (!have_head_) {
      if (write_pos_ - read_pos_ < HeadLen) break;
      const std::uint8_t* h = buf_.data() + read_pos_;
      // Built unsigned so that no shift touches a sign bit: 2C 01 00 00 gives 300, and FF FF FF FF
      // becomes -1 in the cast below.
      auto raw = static_cast<std::uint32_t>(h[0]) | static_cast<std::uint32_t>(h[1]) << 8 |
                 static_cast<std::uint32_t>(h[2]) << 16 | static_cast<std::uint32_t>(h[3]) << 24;
      data_len_ = static_cast<std::int32_t>(raw);
      have_head_ = true;
      if (data_len_ > BufLen || data_len_ < 0) {
        stopped_ = true;
        if (data_len_ > BufLen) {
          Engine::Debug::LogError("TcpClientRecvData Error DataLen=" + std::to_string(data_len_) +
                                  "，大于最大数据长度=" + std::to_string(BufLen));
        } else {
          Engine::Debug::LogError("TcpClientRecvData Error DataLen=" + std::to_string(data_len_) +
                                  "，小于0");
        }
        if (OnError) OnError();
        break;
      }
    }
    // The parsed header stays in data_len_ and have_head_, so the next append resumes here without
    // reading it again.
    if (write_pos_ - read_pos_ < data_len_ + HeadLen) break;
    const int offset = read_pos_ + HeadLen;
    const int count = data_len_;
    // Consumed before the handler runs: a handler that throws never sees the same frame again.
    read_pos_ += count + HeadLen;
    data_len_ = 0;
    have_head_ = false;
    try {
      if (OnRpcMethod) OnRpcMethod(buf_, offset, count);
    } catch (const TcpFramingError&) {
      stopped_ = true;  // nothing behind this message can be trusted
      if (!first_error) first_error = std::current_exception(); else ++later_errors_;
    } catch (...) {
      if (!first_error) first_error = std::current_exception(); else ++later_errors_;
    }
  }
  // Must wait until the loop ends, because handlers receive views into buf_ that moving the bytes
  // would change.
  if (Capacity() - write_pos_ < BufTmpLen) Compact();
  if (first_error) std::rethrow_exception(first_error);
}

// Moves the unread bytes to the front, working upwards so that a copy covers only bytes already
// moved. With 70,000 unread bytes the pieces are 65,536 and 4,464.
void TcpClientRecvData::Compact() {
  const int rest = write_pos_ - read_pos_;
  if (rest > 0 && read_pos_ > 0) {
    // Pieces go through BufTmp so source and target never overlap within one copy.
    for (int moved = 0; moved < rest;) {
      const int piece = std::min(BufTmpLen, rest - moved);
      std::memcpy(buf_tmp_.data(), buf_.data() + read_pos_ + moved, static_cast<std::size_t>(piece));
      std::memcpy(buf_.data() + moved, buf_tmp_.data(), static_cast<std::size_t>(piece));
      moved += piece;
    }
  }
  read_pos_ = 0;
  write_pos_ = rest;
}

}  // namespace Tarsk
