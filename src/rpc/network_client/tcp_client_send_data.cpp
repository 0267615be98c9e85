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
  if (send_num <= 0 || que_sending_.Empty()) return;
  send_length_ += send_num;
  if (send_length_ < que_sending_.Front().DataLen) return;
  SendData done = que_sending_.Pop();
  send_length_ = 0;
  if (done.Pooled) {
    done.DataLen = 0;
    que_send_pool_.Push(std::move(done));
  }
}

}  // namespace Tarsk
