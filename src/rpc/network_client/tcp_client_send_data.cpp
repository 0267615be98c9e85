/*
 * Queues outgoing frames and hands them to the sender as pieces of memory, without copying them a
 * second time. Send stores the bytes in a shared block or a buffer of their own and appends a
 * record; Gather lists the unsent bytes, and AfterSendData reports how many went out. Withdraw
 * must not come between those two, or bytes already sent would be charged to a later frame. After
 * Withdraw and AfterSendData the head of the queue is never a withdrawn record, so send_length_
 * belongs to a live frame.
 */
#include "rpc/network_client/tcp_client_send_data.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Tarsk {

namespace {
// Ids are unique in the process, so an id kept from an earlier connection never names a frame of
// a later one.
std::atomic<std::uint64_t> g_next_id{1};
}  // namespace

// Takes size bytes from the last block and returns their address, with the block's sequence number
// in block. With 60,000 bytes used, a frame of 6,000 does not fit in the remaining 5,536 and goes
// to another block. The caller keeps size within SharedMax, so a fresh block has room.
std::uint8_t* TcpClientSendData::Reserve(std::size_t size, std::uint64_t& block) {
  if (blocks_.empty() || !blocks_.back().data || BlockSize - blocks_.back().used < size) {
    Block b;
    // Reuse the last block when it holds nothing any more.
    if (!blocks_.empty() && blocks_.back().frames == 0 && blocks_.back().data) {
      // Withdrawn records may still point into this block, but Gather skips them, so the bytes can
      // be overwritten.
      blocks_.back().used = 0;
    } else {
      b.data = std::make_unique<std::uint8_t[]>(BlockSize);
      blocks_.push_back(std::move(b));
    }
  }
  Block& tail = blocks_.back();
  std::uint8_t* at = tail.data.get() + tail.used;
  tail.used += size;
  ++tail.frames;
  block = first_block_ + blocks_.size() - 1;
  return at;
}

std::uint64_t TcpClientSendData::Send(std::span<const std::uint8_t> message) {
  // Checked before the header is added, so the sum cannot overflow and the length fits the signed
  // 32-bit field.
  if (message.size() > static_cast<std::size_t>(INT32_MAX) - HeadLen)
    throw std::length_error("TcpClientSendData: message of " + std::to_string(message.size()) + " bytes");
  const std::size_t size = message.size() + HeadLen;
  Record r;
  std::uint8_t* at;
  // The header counts: a message of 8,188 bytes makes 8,192 and is shared, one of 8,189 gets its
  // own buffer.
  if (size > SharedMax) {
    r.own = std::make_unique<std::uint8_t[]>(size);
    at = r.own.get();
    own_bytes_ += size;
  } else {
    at = Reserve(size, r.block);
  }
  const auto len = static_cast<std::uint32_t>(message.size());
  // Written byte by byte, so the order does not depend on the machine: 300 becomes 2C 01 00 00.
  at[0] = static_cast<std::uint8_t>(len);
  at[1] = static_cast<std::uint8_t>(len >> 8);
  at[2] = static_cast<std::uint8_t>(len >> 16);
  at[3] = static_cast<std::uint8_t>(len >> 24);
  if (!message.empty()) std::memcpy(at + HeadLen, message.data(), message.size());
  r.data = at;
  r.size = static_cast<std::uint32_t>(size);
  // Relaxed order is enough, as the counter publishes no other data.
  r.id = g_next_id.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t id = r.id;
  que_sending_.Push(std::move(r));
  ++live_;
  queued_bytes_ += size;
  return id;
}

bool TcpClientSendData::Withdraw(std::uint64_t id) {
  // Ids grow along the queue: binary search.
  std::size_t lo = 0, hi = que_sending_.Count();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (que_sending_.At(mid).id < id) lo = mid + 1; else hi = mid;
  }
  if (lo == que_sending_.Count()) return false;
  Record& r = que_sending_.At(lo);
  // A head that has partly gone out must be finished, because the receiver already counts on its
  // full length.
  if (r.id != id || r.withdrawn || (lo == 0 && send_length_ > 0)) return false;
  // The record stays in the ring until it reaches the head, which keeps the ids sorted for the
  // search.
  r.withdrawn = true;
  --live_;
  queued_bytes_ -= r.size;
  if (r.own) {
    own_bytes_ -= r.size;
    r.own.reset();
  } else {
    Block& b = blocks_[r.block - first_block_];
    // The memory goes but the entry stays, so the indexes of later blocks still hold. The last
    // block keeps its memory for Reserve.
    if (--b.frames == 0 && r.block != first_block_ + blocks_.size() - 1) b.data.reset();
  }
  while (!que_sending_.Empty() && que_sending_.Front().withdrawn) que_sending_.Pop();
  ReleaseBlocks();
  return true;
}

// The limit is tested before each frame and whole frames are added, so the result can exceed
// max_bytes: with 40-byte frames and a limit of 100, three frames or 120 bytes are listed.
std::size_t TcpClientSendData::Gather(std::span<std::span<const std::uint8_t>> out, std::size_t max_bytes) const {
  std::size_t pieces = 0, bytes = 0;
  for (std::size_t i = 0; i < que_sending_.Count() && bytes < max_bytes; ++i) {
    const Record& r = que_sending_.At(i);
    if (r.withdrawn) continue;
    const std::size_t from = i == 0 ? send_length_ : 0;
    const std::uint8_t* begin = r.data + from;
    const std::size_t n = r.size - from;
    // Joining needs no new piece, so it still works when out is full. A withdrawn frame in between
    // leaves a gap and starts a new piece.
    if (pieces > 0 && out[pieces - 1].data() + out[pieces - 1].size() == begin) {
      out[pieces - 1] = std::span<const std::uint8_t>(out[pieces - 1].data(), out[pieces - 1].size() + n);
    } else {
      if (pieces == out.size()) break;
      out[pieces++] = std::span<const std::uint8_t>(begin, n);
    }
    bytes += n;
  }
  return pieces;
}

void TcpClientSendData::PopHead() {
  Record r = que_sending_.Pop();
  // A withdrawn record gave back its counts and memory in Withdraw; doing it again would make the
  // counters wrap.
  if (!r.withdrawn) {
    --live_;
    queued_bytes_ -= r.size;
    if (r.own) {
      own_bytes_ -= r.size;
    } else {
      Block& b = blocks_[r.block - first_block_];
      if (--b.frames == 0 && r.block != first_block_ + blocks_.size() - 1) b.data.reset();
    }
  }
}

// Charges the sent bytes to the frames from the head on. With frames of 14 and 24 bytes, 20 sent
// bytes finish the first and leave send_length_ at 6 in the second.
void TcpClientSendData::AfterSendData(std::size_t send_num) {
  while (send_num > 0 && !que_sending_.Empty()) {
    if (que_sending_.Front().withdrawn) {
      que_sending_.Pop();
      continue;
    }
    const std::size_t rest = que_sending_.Front().size - send_length_;
    if (send_num < rest) {
      send_length_ += send_num;
      break;
    }
    send_num -= rest;
    send_length_ = 0;
    PopHead();
  }
  while (!que_sending_.Empty() && que_sending_.Front().withdrawn) que_sending_.Pop();
  ReleaseBlocks();
}

void TcpClientSendData::ReleaseBlocks() {
  while (blocks_.size() > 1 && !blocks_.front().data) {
    blocks_.pop_front();
    // Moves along with each removed entry, so that a record's block number minus first_block_
    // remains its index.
    ++first_block_;
  }
  if (que_sending_.Empty()) {
    // Drained: keep one empty block for the next frames, give the rest back.
    while (blocks_.size() > 1) {
      blocks_.pop_front();
      ++first_block_;
    }
    if (!blocks_.empty()) {
      if (!blocks_.front().data) blocks_.front().data = std::make_unique<std::uint8_t[]>(BlockSize);
      blocks_.front().used = 0;
      blocks_.front().frames = 0;
    }
    // A ring of more than KeptRecords entries is dropped whole and grows again from 8.
    que_sending_.Shrink(KeptRecords);
    send_length_ = 0;
  }
}

// Blocks count at full size however little of them is used; entries whose memory was released add
// nothing.
std::size_t TcpClientSendData::HeldBytes() const noexcept {
  std::size_t held = own_bytes_ + que_sending_.Capacity() * sizeof(Record);
  for (const Block& b : blocks_) {
    if (b.data) held += BlockSize;
  }
  return held;
}

}  // namespace Tarsk
