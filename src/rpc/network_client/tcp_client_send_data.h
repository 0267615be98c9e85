#pragma once
// The send queue of a TCP connection. Send writes one frame (the signed 32-bit little-endian
// length, then the message, copied) and returns the frame's id; frames leave in the order queued,
// the head possibly over several sends. A frame not yet started can be withdrawn by its id (a call
// that timed out before it went out); a withdrawn frame never reaches the wire.
//
// Memory: frames of at most SharedMax bytes (header included) are packed back to back into
// shared blocks of BlockSize bytes, larger ones get a buffer of exactly their size. A block is
// given back as soon as no frame in it waits any more (sent or withdrawn). So a queue of n frames
// of b bytes holds at most b + b/7 + 2 * BlockSize + 96 * n bytes (a block leaves less than
// SharedMax unused at its end; withdrawn frames count in n and b while a waiting frame shares
// their block or they are not yet behind the head), whatever the messages' sizes. Once empty it
// keeps one block and a record ring of at most KeptRecords entries: a steady stream of small
// messages allocates nothing, and a burst's memory goes back when it has drained.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace Tarsk {

namespace detail {
// A FIFO over a ring with random access; Shrink gives its storage back when it is empty.
template <class T>
class RingQueue {
 public:
  bool Empty() const noexcept { return count_ == 0; }
  std::size_t Count() const noexcept { return count_; }
  std::size_t Capacity() const noexcept { return items_.size(); }
  T& Front() { return items_[head_]; }
  T& At(std::size_t i) { return items_[(head_ + i) % items_.size()]; }
  const T& At(std::size_t i) const { return items_[(head_ + i) % items_.size()]; }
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
  void Shrink(std::size_t keep) {
    if (count_ == 0 && items_.size() > keep) {
      std::vector<T>().swap(items_);
      head_ = 0;
    }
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
  static constexpr std::size_t BlockSize = 65536;
  static constexpr std::size_t SharedMax = 8192;  // frames up to this size share blocks
  static constexpr std::size_t KeptRecords = 1024;
  static constexpr std::size_t HeadLen = 4;

  TcpClientSendData() = default;
  TcpClientSendData(const TcpClientSendData&) = delete;
  TcpClientSendData& operator=(const TcpClientSendData&) = delete;

  // Queues the frame of `message` and returns its id (never 0; unique in the process).
  // Throws std::length_error for a message over INT32_MAX - 4 bytes.
  std::uint64_t Send(std::span<const std::uint8_t> message);
  bool HaveData() const noexcept { return live_ > 0; }
  // Takes the frame out of the queue unless it is gone or has started to go out; true when taken.
  bool Withdraw(std::uint64_t id);
  // The unsent bytes of the queued frames in order, frames that lie side by side in memory
  // joined into one piece: at most out.size() pieces, and no more once max_bytes are covered.
  // Returns the number of pieces filled.
  std::size_t Gather(std::span<std::span<const std::uint8_t>> out, std::size_t max_bytes) const;
  // send_num more bytes of what Gather gave went out; finished frames leave the queue.
  void AfterSendData(std::size_t send_num);

  std::size_t SendLength() const noexcept { return send_length_; }  // bytes of the head already sent
  std::size_t QueuedCount() const noexcept { return live_; }
  std::size_t QueuedBytes() const noexcept { return queued_bytes_; }
  // Heap bytes the queue holds now: blocks, own buffers and the record ring.
  std::size_t HeldBytes() const noexcept;

 private:
  struct Record {
    const std::uint8_t* data = nullptr;
    std::unique_ptr<std::uint8_t[]> own;  // a frame larger than SharedMax
    std::uint64_t id = 0;
    std::uint64_t block = 0;  // sequence number of its shared block
    std::uint32_t size = 0;
    bool withdrawn = false;
  };
  struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t used = 0;
    std::size_t frames = 0;  // frames in it not yet gone
  };
  std::uint8_t* Reserve(std::size_t size, std::uint64_t& block);
  // Removes the head record and gives back what it held.
  void PopHead();
  void ReleaseBlocks();

  detail::RingQueue<Record> que_sending_;
  std::deque<Block> blocks_;  // blocks_[0] has sequence number first_block_
  std::uint64_t first_block_ = 0;
  std::size_t send_length_ = 0;
  std::size_t live_ = 0;  // frames queued and not withdrawn
  std::size_t queued_bytes_ = 0;
  std::size_t own_bytes_ = 0;
};

}  // namespace Tarsk
