#pragma once
// The send queue of a TCP connection. Frames leave in the order queued; the head may go out over
// several sends. Messages of at most 8,188 bytes travel in pooled 8,192-byte buffers that return to
// the pool once sent, so a steady stream of small messages allocates nothing; larger ones get a
// buffer of their own.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Tarsk {

struct SendData {
  static constexpr int MaxLen = 8192;
  std::vector<std::uint8_t> Data;
  int DataLen = 0;  // bytes of Data to send: 4 + message length
  bool Pooled = false;
};

namespace detail {
// A FIFO over a ring that only grows: no allocation once it is large enough.
template <class T>
class RingQueue {
 public:
  bool Empty() const noexcept { return count_ == 0; }
  std::size_t Count() const noexcept { return count_; }
  T& Front() { return items_[head_]; }
  T& At(std::size_t i) { return items_[(head_ + i) % items_.size()]; }
  void Push(T value) {
    if (count_ == items_.size()) Grow();
    items_[(head_ + count_) % items_.size()] = std::move(value);
    ++count_;
  }
  T Pop() {
    T value = std::move(items_[head_]);
    head_ = (head_ + 1) % items_.size();
    --count_;
    return value;
  }

 private:
  void Grow() {
    std::vector<T> bigger(items_.empty() ? 8 : items_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = std::move(items_[(head_ + i) % items_.size()]);
    items_ = std::move(bigger);
    head_ = 0;
  }
  std::vector<T> items_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};
}  // namespace detail

class TcpClientSendData {
 public:
  // A buffer for a message of need_len bytes (plus the 4-byte header).
  SendData GenSendData(int need_len);
  void Send(SendData send_data) { que_sending_.Push(std::move(send_data)); }
  bool HaveData() const noexcept { return !que_sending_.Empty(); }
  SendData& PeekData() { return que_sending_.Front(); }
  // send_num more bytes went out, from the head on; finished frames leave the queue.
  void AfterSendData(int send_num);
  // The unsent bytes of the queued frames in order: at most out.size() pieces, and no more
  // frames once max_bytes are covered. Returns the number of pieces filled.
  std::size_t Gather(std::span<std::span<const std::uint8_t>> out, std::size_t max_bytes);

  int SendLength() const noexcept { return send_length_; }
  std::size_t QueuedCount() const noexcept { return que_sending_.Count(); }
  std::size_t PoolCount() const noexcept { return que_send_pool_.Count(); }

 private:
  detail::RingQueue<SendData> que_sending_;
  detail::RingQueue<SendData> que_send_pool_;
  int send_length_ = 0;
};

}  // namespace Tarsk
