#include "rpc/network_client/tcp_client_send_data.h"

#include <stdexcept>
#include <string>

namespace Tarsk {

SendData TcpClientSendData::GenSendData(int need_len) {
  if (need_len < 0 || need_len > INT32_MAX - 4) {
    throw std::length_error("TcpClientSendData: bad message length " + std::to_string(need_len));
  }
  if (need_len > SendData::MaxLen - 4) {
    SendData d;
    d.Data.resize(static_cast<std::size_t>(need_len) + 4);
    return d;
  }
  if (!que_send_pool_.Empty()) return que_send_pool_.Pop();
  SendData d;
  d.Data.resize(SendData::MaxLen);
  d.Pooled = true;
  return d;
}

void TcpClientSendData::AfterSendData(int send_num) {
  while (send_num > 0 && !que_sending_.Empty()) {
    const int rest = que_sending_.Front().DataLen - send_length_;
    if (send_num < rest) {
      send_length_ += send_num;
      return;
    }
    send_num -= rest;
    SendData done = que_sending_.Pop();
    send_length_ = 0;
    if (done.Pooled) {
      done.DataLen = 0;
      que_send_pool_.Push(std::move(done));
    }
  }
}

std::size_t TcpClientSendData::Gather(std::span<std::span<const std::uint8_t>> out, std::size_t max_bytes) {
  std::size_t pieces = 0, bytes = 0;
  for (std::size_t i = 0; i < que_sending_.Count() && pieces < out.size() && bytes < max_bytes; ++i) {
    SendData& d = que_sending_.At(i);
    const std::size_t from = i == 0 ? static_cast<std::size_t>(send_length_) : 0;
    out[pieces++] = std::span<const std::uint8_t>(d.Data.data() + from, static_cast<std::size_t>(d.DataLen) - from);
    bytes += static_cast<std::size_t>(d.DataLen) - from;
  }
  return pieces;
}

}  // namespace Tarsk
