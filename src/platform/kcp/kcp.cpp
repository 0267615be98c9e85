/*
 * Carries messages reliably and in order over datagrams that may be lost, doubled or reordered.
 * Send cuts a message into segments in snd_queue_; Flush moves them into snd_buf_ as the windows
 * allow and resends them until Input sees them acknowledged. Arriving segments wait in rcv_buf_
 * until the gap before them closes, then go to rcv_queue_, from which Recv joins whole messages.
 * Time enters only through Update, and Input measures round trips against that stored time, so
 * Update has to be called regularly. Nothing here locks, so calls on one object must not overlap.
 */
#include "platform/kcp/kcp.h"

#include <algorithm>
#include <cstring>

namespace Platform {
namespace {

// Orders sequence numbers and times that wrap around: Diff(2, 0xffffffff) is 3, so 2 counts as
// later. It holds while the two values are less than 2^31 apart; a plain < would break at the
// wrap.
std::int32_t Diff(std::uint32_t later, std::uint32_t earlier) { return static_cast<std::int32_t>(later - earlier); }

// Numbers on the wire are little-endian; building them byte by byte works on any host and at any
// alignment.
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

// ---- Ring ----

void Kcp::Ring::Reserve(std::size_t n) {
  // The capacity starts at 16 and only doubles, so it stays a power of two, which the mask in
  // PopFront needs.
  if (n <= slots_.size()) return;
  std::size_t cap = slots_.empty() ? 16 : slots_.size();
  while (cap < n) cap *= 2;
  std::vector<Segment> grown(cap);
  // Every old slot moves, the unused ones too, so their buffers are kept.
  for (std::size_t i = 0; i < slots_.size(); ++i) grown[i] = std::move((*this)[i]);
  slots_.swap(grown);
  // The move above put the elements in logical order, with the front at slot 0. Growing also
  // invalidates references to segments taken earlier.
  head_ = 0;
}

// The slot returned is a reused one that still holds the values of its last use, so the caller
// must set every field that is read later.
Kcp::Segment& Kcp::Ring::PushBack() {
  Reserve(size_ + 1);
  return (*this)[size_++];
}

// The ring must not be empty. The segment is not cleared: its data buffer stays allocated for the
// next use of the slot.
void Kcp::Ring::PopFront() noexcept {
  head_ = (head_ + 1) & (slots_.size() - 1);
  // Emptied: start again at slot 0, so the slots in use (and their buffers) stay the same ones.
  if (--size_ == 0) head_ = 0;
}

// The added slots are gaps. They are marked unused because an earlier segment may have left the
// flag set.
void Kcp::Ring::ExtendTo(std::size_t n) {
  Reserve(n);
  while (size_ < n) (*this)[size_++].used = false;
}

// ---- Kcp ----

Kcp::Kcp(std::uint32_t conv, Output output) : conv_(conv), output_(std::move(output)) { buffer_.resize(mtu_); }

// mtu_ bounds a whole datagram, mss_ the data of one segment after its header. The lower bound of
// 50 keeps mss_ from reaching zero or wrapping.
void Kcp::SetMtu(std::uint32_t mtu) {
  mtu_ = std::max<std::uint32_t>(mtu, 50);
  mss_ = mtu_ - HeaderSize;
  buffer_.assign(mtu_, 0);
  buffer_len_ = 0;
}

// A resend of 0 turns fast retransmission off, see Flush. The new minimum takes effect with the
// next round-trip sample; rx_rto_ is not recomputed here.
void Kcp::SetNoDelay(bool nodelay, std::uint32_t interval, std::uint32_t resend) {
  nodelay_ = nodelay;
  rx_minrto_ = nodelay ? RtoMinNoDelay : RtoMinDefault;
  interval_ = std::clamp<std::uint32_t>(interval, 1, 5000);
  fastresend_ = resend;
}

void Kcp::SetWindow(std::uint32_t snd_wnd, std::uint32_t rcv_wnd) {
  if (snd_wnd > 0) snd_wnd_ = snd_wnd;
  // A message of MaxFragments pieces must fit the receive queue, or it could never be handed out.
  if (rcv_wnd > 0) rcv_wnd_ = std::max(rcv_wnd, MaxFragments + 1);
}

bool Kcp::PeekConv(std::span<const std::uint8_t> datagram, std::uint32_t& conv) {
  if (datagram.size() < HeaderSize) return false;
  conv = Get32(datagram.data());
  return true;
}

// Only queues; nothing goes out before a Flush. With mss_ 1000 a message of 2500 bytes gives (2500
// + 999) / 1000 = 3 pieces of 1000, 1000 and 500 bytes, with frg 2, 1 and 0: the number of pieces
// still to follow. The size is checked before the first piece is queued, so a refused message
// leaves nothing behind.
Kcp::SendResult Kcp::Send(std::span<const std::uint8_t> message) {
  if (message.empty()) return SendResult::Empty;
  const std::size_t count = (message.size() + mss_ - 1) / mss_;
  if (count > MaxFragments) return SendResult::TooLarge;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t n = std::min<std::size_t>(mss_, message.size() - offset);
    Segment& seg = snd_queue_.PushBack();
    seg.data.assign(message.begin() + static_cast<std::ptrdiff_t>(offset),
                    message.begin() + static_cast<std::ptrdiff_t>(offset + n));
    seg.frg = static_cast<std::uint32_t>(count - i - 1);
    seg.used = true;
    offset += n;
  }
  return SendResult::Ok;
}

// The next message: its first frg + 1 segments, ending early at a segment with frg 0 (a peer
// that does not count down cannot make a message longer, nor one that never ends).
bool Kcp::NextMessage(std::size_t& segments, std::size_t& bytes) const {
  if (rcv_queue_.Empty()) return false;
  // Pieces with frg 2, 1, 0 give a limit of 3. A peer that sends 2, 0 ends its message after two,
  // and one that sends 2, 2, 2, 2 gets it cut after three.
  const std::size_t limit = rcv_queue_.Front().frg + 1;
  if (rcv_queue_.Size() < limit && rcv_queue_.Front().frg != 0) {
    // Complete only when a segment with frg 0 is already here.
    bool ends = false;
    for (std::size_t i = 0; i < rcv_queue_.Size() && !ends; ++i) ends = rcv_queue_[i].frg == 0;
    if (!ends) return false;
  }
  segments = 0;
  bytes = 0;
  for (std::size_t i = 0; i < rcv_queue_.Size() && segments < limit; ++i) {
    const Segment& seg = rcv_queue_[i];
    bytes += seg.data.size();
    ++segments;
    if (seg.frg == 0) break;
  }
  return true;
}

// Returns -1 when no whole message is there; 0 is a message whose segments carry no bytes.
int Kcp::PeekSize() const {
  std::size_t segments = 0, bytes = 0;
  return NextMessage(segments, bytes) ? static_cast<int>(bytes) : -1;
}

bool Kcp::Recv(std::vector<std::uint8_t>& out) {
  std::size_t segments = 0, bytes = 0;
  if (!NextMessage(segments, bytes)) return false;
  // Taken before the pops below, since the comparison after MoveReady needs the state the peer was
  // last told about.
  const bool was_full = rcv_queue_.Size() >= rcv_wnd_;
  out.resize(bytes);
  std::size_t at = 0;
  for (std::size_t i = 0; i < segments; ++i) {
    Segment& seg = rcv_queue_.Front();
    if (!seg.data.empty()) std::memcpy(out.data() + at, seg.data.data(), seg.data.size());
    at += seg.data.size();
    rcv_queue_.PopFront();
  }
  // The pops made room, so segments held back by a full queue can follow now. This comes before
  // the window check because it may fill the queue again.
  MoveReady();
  // The window reopened: tell the peer at the next flush instead of letting it wait for a probe.
  if (was_full && rcv_queue_.Size() < rcv_wnd_) probe_ |= 2;
  return true;
}

std::uint32_t Kcp::RcvWindowUsed() const noexcept { return static_cast<std::uint32_t>(rcv_queue_.Size()); }

// The wire field has 16 bits, so a larger window is reported as 65535. Only rcv_queue_ counts as
// used; segments waiting behind a gap do not.
std::uint16_t Kcp::WndUnused() const noexcept {
  const std::uint32_t used = RcvWindowUsed();
  const std::uint32_t free = used < rcv_wnd_ ? rcv_wnd_ - used : 0;
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(free, 65535));
}

// Slot 0 of rcv_buf_ stands for sequence number rcv_nxt_, so the pop and the increment must stay
// together. The loop stops at the first gap or when the queue is full. Buffers are swapped rather
// than copied, which leaves both rings with storage to reuse.
void Kcp::MoveReady() {
  while (!rcv_buf_.Empty() && rcv_buf_.Front().used && rcv_queue_.Size() < rcv_wnd_) {
    Segment& seg = rcv_buf_.Front();
    Segment& dst = rcv_queue_.PushBack();
    dst.sn = seg.sn;
    dst.frg = seg.frg;
    dst.used = true;
    dst.data.swap(seg.data);
    seg.used = false;
    rcv_buf_.PopFront();
    ++rcv_nxt_;
  }
}

// una is the next number the peer expects, so everything before it has arrived, even if the single
// acks were lost.
void Kcp::ParseUna(std::uint32_t una) {
  while (!snd_buf_.Empty() && Diff(una, snd_buf_.Front().sn) > 0) snd_buf_.PopFront();
}

void Kcp::ParseAck(std::uint32_t sn) {
  if (Diff(sn, snd_una_) < 0 || Diff(sn, snd_nxt_) >= 0 || snd_buf_.Empty()) return;
  // Sequence numbers in snd_buf_ have no holes, so the distance from the front is the index. An
  // acknowledged segment in the middle is only marked; removing it would break this rule, so
  // ShrinkBuf drops it once it reaches the front.
  const std::uint32_t index = sn - snd_buf_.Front().sn;
  if (index < snd_buf_.Size()) snd_buf_[index].used = false;
}

void Kcp::ShrinkBuf() {
  while (!snd_buf_.Empty() && !snd_buf_.Front().used) snd_buf_.PopFront();
  snd_una_ = snd_buf_.Empty() ? snd_nxt_ : snd_buf_.Front().sn;
}

// Counts, for each outstanding segment older than sn, that a later one got through. With 5, 6 and
// 7 in flight and an ack for 7, segments 5 and 6 go up by one; Flush resends them early when the
// count reaches the limit.
void Kcp::ParseFastAck(std::uint32_t sn) {
  if (Diff(sn, snd_una_) < 0 || Diff(sn, snd_nxt_) >= 0) return;
  for (std::size_t i = 0; i < snd_buf_.Size(); ++i) {
    Segment& seg = snd_buf_[i];
    if (Diff(sn, seg.sn) <= 0) break;
    if (seg.used) ++seg.fastack;
  }
}

void Kcp::UpdateRtt(std::int32_t rtt) {
  // A peer's time stamp can make any sample; past RtoMax it changes nothing and would overflow.
  rtt = std::min(rtt, static_cast<std::int32_t>(RtoMax));
  // Zero means no sample so far, so the first one sets both averages directly.
  if (rx_srtt_ == 0) {
    rx_srtt_ = rtt;
    rx_rttval_ = rtt / 2;
  } else {
    const std::int32_t delta = rtt > rx_srtt_ ? rtt - rx_srtt_ : rx_srtt_ - rtt;
    // The deviation is updated first because delta refers to the old average. With srtt 100,
    // rttval 50 and a sample of 180: delta is 80, rttval becomes 230 / 4 = 57, srtt 880 / 8 = 110,
    // and the timeout 110 + 4 * 57 = 338 if interval_ is not above 228, before the clamp.
    rx_rttval_ = (3 * rx_rttval_ + delta) / 4;
    rx_srtt_ = (7 * rx_srtt_ + rtt) / 8;
    if (rx_srtt_ < 1) rx_srtt_ = 1;
  }
  const std::uint32_t rto =
      static_cast<std::uint32_t>(rx_srtt_) + std::max<std::uint32_t>(interval_, 4 * static_cast<std::uint32_t>(rx_rttval_));
  rx_rto_ = std::clamp(rto, rx_minrto_, RtoMax);
}

void Kcp::ParseData(std::uint32_t sn, std::uint32_t frg, std::span<const std::uint8_t> data) {
  // Input has checked that sn lies in the window, which bounds the offset and so the growth of the
  // ring. With rcv_nxt_ 10, segment 12 goes to slot 2 and slots 0 and 1 stay gaps; once 10 and 11
  // are in, MoveReady takes all three and rcv_nxt_ is 13.
  const std::uint32_t offset = sn - rcv_nxt_;
  if (offset >= rcv_buf_.Size()) rcv_buf_.ExtendTo(offset + 1);
  Segment& slot = rcv_buf_[offset];
  if (slot.used) {
    ++stats_.Duplicates;
    return;
  }
  slot.used = true;
  slot.sn = sn;
  slot.frg = frg;
  slot.data.assign(data.begin(), data.end());
  MoveReady();
}

Kcp::InputResult Kcp::Input(std::span<const std::uint8_t> datagram) {
  ++stats_.DatagramsIn;
  // Validate the whole datagram first: it is applied entirely or not at all.
  const std::uint8_t* p = datagram.data();
  std::size_t left = datagram.size();
  if (left < HeaderSize) {
    ++stats_.DatagramsDropped;
    return InputResult::TooShort;
  }
  while (left > 0) {
    if (left < HeaderSize) {
      ++stats_.DatagramsDropped;
      return InputResult::TooShort;
    }
    if (Get32(p) != conv_) {
      ++stats_.DatagramsDropped;
      return InputResult::WrongConv;
    }
    const std::uint8_t cmd = p[4];
    if (cmd < CmdPush || cmd > CmdWins) {
      ++stats_.DatagramsDropped;
      return InputResult::BadCommand;
    }
    const std::uint32_t len = Get32(p + 20);
    // Compared with what is left after the header; adding HeaderSize to a huge len first could
    // wrap where size_t has 32 bits.
    if (len > left - HeaderSize) {
      ++stats_.DatagramsDropped;
      return InputResult::BadLength;
    }
    p += HeaderSize + len;
    left -= HeaderSize + len;
  }

  bool got_ack = false;
  std::uint32_t max_ack = 0;
  // The second pass reads without bounds checks because the first has verified each header and
  // length.
  p = datagram.data();
  left = datagram.size();
  while (left > 0) {
    const std::uint8_t cmd = p[4];
    const std::uint32_t frg = p[5];
    const std::uint16_t wnd = Get16(p + 6);
    const std::uint32_t ts = Get32(p + 8), sn = Get32(p + 12), una = Get32(p + 16), len = Get32(p + 20);
    const std::span<const std::uint8_t> data(p + HeaderSize, len);
    p += HeaderSize + len;
    left -= HeaderSize + len;

    // Every segment carries the peer's free window and its una, whatever the command is.
    rmt_wnd_ = wnd;
    ParseUna(una);
    ShrinkBuf();
    switch (cmd) {
      case CmdAck:
        // An echoed ts from the future or older than the longest RTO is no round trip of ours.
        if (Diff(current_, ts) >= 0 && Diff(current_, ts) <= static_cast<std::int32_t>(RtoMax))
          UpdateRtt(Diff(current_, ts));
        ParseAck(sn);
        ShrinkBuf();
        // Only the highest ack counts, once per datagram, so a datagram with many acks raises
        // fastack by one and not by many.
        if (!got_ack || Diff(sn, max_ack) > 0) max_ack = sn;
        got_ack = true;
        break;
      case CmdPush:
        if (Diff(sn, rcv_nxt_ + rcv_wnd_) < 0) {
          // Old segments are acknowledged too, since the first ack may have been lost and the peer
          // would keep resending. One beyond the window gets no ack, so the peer has to send it
          // again. The peer's ts goes back with the ack for its round-trip sample.
          acklist_.emplace_back(sn, ts);
          if (Diff(sn, rcv_nxt_) >= 0) {
            ParseData(sn, frg, data);
          } else {
            ++stats_.Duplicates;
          }
        } else {
          ++stats_.SegmentsOutsideWindow;
        }
        break;
      case CmdWask:
        probe_ |= 2;  // answer with a window tell
        break;
      default:  // CmdWins: the header already carried the window
        break;
    }
  }
  if (got_ack) ParseFastAck(max_ack);
  return InputResult::Ok;
}

void Kcp::FlushBuffer() {
  if (buffer_len_ == 0) return;
  ++stats_.DatagramsOut;
  const std::size_t n = buffer_len_;
  // Reset before the callback, so the buffer already counts as empty if output_ throws. The span
  // is valid only during the call, as the next datagram overwrites the same bytes.
  buffer_len_ = 0;
  output_(std::span<const std::uint8_t>(buffer_.data(), n));
}

// Packs segments into one datagram and sends the buffer first when the next one no longer fits. A
// segment with its header must fit an empty buffer. The window and rcv_nxt_ are read at this
// moment, so each segment, data or not, also tells the peer how far we have received.
void Kcp::WriteSegment(std::uint8_t cmd, std::uint32_t frg, std::uint32_t ts, std::uint32_t sn,
                       std::span<const std::uint8_t> data) {
  if (buffer_len_ + HeaderSize + data.size() > mtu_) FlushBuffer();
  std::uint8_t* p = buffer_.data() + buffer_len_;
  Put32(p, conv_);
  p[4] = cmd;
  p[5] = static_cast<std::uint8_t>(frg);
  const std::uint16_t wnd = WndUnused();
  p[6] = static_cast<std::uint8_t>(wnd);
  p[7] = static_cast<std::uint8_t>(wnd >> 8);
  Put32(p + 8, ts);
  Put32(p + 12, sn);
  Put32(p + 16, rcv_nxt_);
  Put32(p + 20, static_cast<std::uint32_t>(data.size()));
  if (!data.empty()) std::memcpy(p + HeaderSize, data.data(), data.size());
  buffer_len_ += HeaderSize + data.size();
}

void Kcp::Flush() {
  if (!updated_) return;
  const std::uint32_t current = current_;

  for (const auto& [sn, ts] : acklist_) WriteSegment(CmdAck, 0, ts, sn, {});
  acklist_.clear();

  // The peer has no room. The first flush to see this only starts the timer; when it runs out we
  // ask for the window, and each further wait is half as long again, for example 8000, 12000,
  // 18000, up to ProbeLimit. Without asking, a lost window tell would stop sending for good.
  if (rmt_wnd_ == 0) {
    if (probe_wait_ == 0) {
      probe_wait_ = ProbeInit;
      ts_probe_ = current + probe_wait_;
    } else if (Diff(current, ts_probe_) >= 0) {
      if (probe_wait_ < ProbeInit) probe_wait_ = ProbeInit;
      probe_wait_ = std::min(probe_wait_ + probe_wait_ / 2, ProbeLimit);
      ts_probe_ = current + probe_wait_;
      probe_ |= 1;  // ask
    }
  } else {
    ts_probe_ = 0;
    probe_wait_ = 0;
  }
  if (probe_ & 1) WriteSegment(CmdWask, 0, 0, 0, {});
  if (probe_ & 2) WriteSegment(CmdWins, 0, 0, 0, {});
  probe_ = 0;

  // New segments are limited by both windows. With snd_una_ 100 and a limit of 32 the last number
  // let out is 131. A remote window of 0 holds back new segments, but those already in snd_buf_
  // are still resent.
  const std::uint32_t cwnd = std::min(snd_wnd_, rmt_wnd_);
  while (Diff(snd_nxt_, snd_una_ + cwnd) < 0 && !snd_queue_.Empty()) {
    Segment& src = snd_queue_.Front();
    Segment& seg = snd_buf_.PushBack();
    seg.data.swap(src.data);
    seg.frg = src.frg;
    seg.sn = snd_nxt_++;
    seg.ts = current;
    seg.resendts = current;
    seg.rto = rx_rto_;
    seg.fastack = 0;
    seg.xmit = 0;
    seg.used = true;
    snd_queue_.PopFront();
  }

  // With fast retransmission off, the threshold is the largest value, which fastack does not reach
  // in practice.
  const std::uint32_t resent = fastresend_ > 0 ? fastresend_ : 0xffffffffu;
  // Extra patience for the first transmission: with rx_rto_ 200 it adds 25, so the resend is due
  // after 225.
  const std::uint32_t rtomin = nodelay_ ? 0 : (rx_rto_ >> 3);
  for (std::size_t i = 0; i < snd_buf_.Size(); ++i) {
    Segment& seg = snd_buf_[i];
    if (!seg.used) continue;
    bool needsend = false;
    if (seg.xmit == 0) {
      needsend = true;
      seg.rto = rx_rto_;
      seg.resendts = current + seg.rto + rtomin;
    } else if (Diff(current, seg.resendts) >= 0) {
      needsend = true;
      // Each timeout lengthens the next wait: 200, 300, 450 with nodelay_, otherwise at least
      // doubling, 200, 400, 800. A fast retransmit keeps rto as it is, because later segments got
      // through.
      seg.rto += nodelay_ ? seg.rto / 2 : std::max(seg.rto, rx_rto_);
      seg.resendts = current + seg.rto;
      ++stats_.Retransmits;
    } else if (seg.fastack >= resent) {
      needsend = true;
      seg.fastack = 0;
      seg.resendts = current + seg.rto;
      ++stats_.FastRetransmits;
    }
    if (!needsend) continue;
    ++seg.xmit;
    seg.ts = current;
    ++stats_.SegmentsSent;
    WriteSegment(CmdPush, seg.frg, seg.ts, seg.sn, seg.data);
    // One segment sent this often marks the link as dead; the flag does not stop the flush.
    if (seg.xmit >= dead_link_) dead_ = true;
  }
  FlushBuffer();
}

void Kcp::Update(std::uint32_t now) {
  current_ = now;
  if (!updated_) {
    updated_ = true;
    ts_flush_ = now;
  }
  std::int32_t slap = Diff(now, ts_flush_);
  // A jump of the clock of 10 seconds or more in either direction restarts the schedule at now,
  // instead of waiting for a time far away.
  if (slap >= 10000 || slap < -10000) {
    ts_flush_ = now;
    slap = 0;
  }
  if (slap >= 0) {
    ts_flush_ += interval_;
    // After a late call the missed intervals are skipped, not made up. With interval 10 and a
    // flush due at 100, a call at 104 sets the next to 110, while one at 137 flushes once and sets
    // 147.
    if (Diff(now, ts_flush_) >= 0) ts_flush_ = now + interval_;
    Flush();
  }
}

// Tells when Update is next worth calling: the nearest of the next flush and the earliest resend,
// at most one interval away. With now 100, a flush due at 108, a resend at 105 and interval 10 the
// answer is 105. It changes no state, so the clock-jump rule of Update is applied to a local copy.
std::uint32_t Kcp::Check(std::uint32_t now) const {
  if (!updated_) return now;
  std::uint32_t ts_flush = ts_flush_;
  if (Diff(now, ts_flush) >= 10000 || Diff(now, ts_flush) < -10000) ts_flush = now;
  if (Diff(now, ts_flush) >= 0) return now;
  std::uint32_t minimal = static_cast<std::uint32_t>(Diff(ts_flush, now));
  for (std::size_t i = 0; i < snd_buf_.Size(); ++i) {
    const Segment& seg = snd_buf_[i];
    if (!seg.used) continue;
    const std::int32_t diff = Diff(seg.resendts, now);
    if (diff <= 0) return now;
    minimal = std::min(minimal, static_cast<std::uint32_t>(diff));
  }
  return now + std::min(minimal, interval_);
}

}  // namespace Platform
