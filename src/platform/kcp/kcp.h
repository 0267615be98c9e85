#pragma once
// Platform::Kcp: one KCP conversation (reliable, ordered messages over datagrams), segment-
// compatible with the classic protocol, so standard KCP peers interoperate.
//
// Wire: each datagram holds one or more segments, never more than the MTU. A segment is a
// 24-byte little-endian header, then `len` bytes:
//   conv u32 | cmd u8 | frg u8 | wnd u16 | ts u32 | sn u32 | una u32 | len u32
// cmd: 81 push (data), 82 ack (of sn, echoing the push's ts), 83 window ask, 84 window tell.
// wnd is the sender's free receive window, una the next sn it waits for (everything below is
// acknowledged), frg the number of fragments that still follow in the message.
//
// Messages: Send cuts a message into pieces of at most Mss() = MTU - 24 bytes, frg counting down
// to 0; at most 255 pieces (a longer message is refused, nothing queued). PeekSize/Recv hand out
// each whole message once, in order.
//
// Timing (time is the caller's u32 milliseconds, compared by signed difference, so it may wrap):
// - Update(now) flushes every `interval` ms (the first call flushes at once): pending acks first
//   (acks are only sent by a flush, never from Input), window ask/tell, then new segments while
//   fewer than min(send window, peer window) are in flight, then retransmissions.
// - RTT: each ack of a segment sent at ts gives rtt = now - ts; srtt and rttvar are smoothed
//   (1/8, 1/4), RTO = srtt + max(interval, 4 rttvar), kept between the minimum RTO and 60 s.
// - A segment is resent when its timer runs out: the first timer is RTO; after that, with no-
//   delay the segment's own RTO grows by half of itself at each loss (1.5x), without no-delay it
//   doubles. It is resent at once, without waiting, when `resend` later segments were acked
//   past it (fast resend).
// - No congestion window: the send window and the peer's window alone bound what is in flight.
// - A closed peer window (0) is probed with window asks after 7 s, then every 1.5x longer (at
//   most 120 s); the answer is a window tell.
// - A segment transmitted DeadLink() times marks the link dead (IsDeadLink()).
// - Check(now) says when Update must run next (at most `interval` ahead).
//
// Input takes one datagram. It is validated whole before anything is applied: shorter than a
// header, another conv, `len` past the end or an unknown command drops the datagram (counted,
// nothing read past the end). A push outside the receive window is dropped (counted); one below
// it (a duplicate) is acked again but not delivered twice.
//
// The advertised window is min(unused receive window, 65535): the 16-bit field cannot hold more.
// Output is called from Update/Flush only, with a view valid during the call. Once warm, neither
// sending nor receiving allocates per segment: segment buffers circulate between the queues.
// Not thread-safe: one owner thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace Platform {

class Kcp {
 public:
  static constexpr std::uint32_t HeaderSize = 24;
  static constexpr std::uint8_t CmdPush = 81, CmdAck = 82, CmdWask = 83, CmdWins = 84;
  static constexpr std::uint32_t MaxFragments = 255;
  static constexpr std::uint32_t RtoMax = 60'000, RtoDefault = 200, RtoMinNoDelay = 30, RtoMinDefault = 100;
  static constexpr std::uint32_t ProbeInit = 7'000, ProbeLimit = 120'000;

  enum class SendResult { Ok, Empty, TooLarge };
  enum class InputResult { Ok, TooShort, WrongConv, BadLength, BadCommand };

  struct Stats {
    std::uint64_t DatagramsIn = 0, DatagramsDropped = 0, SegmentsOutsideWindow = 0, Duplicates = 0;
    std::uint64_t SegmentsSent = 0, Retransmits = 0, FastRetransmits = 0, DatagramsOut = 0;
  };

  using Output = std::function<void(std::span<const std::uint8_t> datagram)>;

  Kcp(std::uint32_t conv, Output output);
  Kcp(const Kcp&) = delete;
  Kcp& operator=(const Kcp&) = delete;

  // Settings (before traffic). SetNoDelay: no-delay back-off and the 30 ms minimum RTO (else
  // 100 ms), flush interval in ms (at least 1), fast-resend threshold (0 off).
  void SetMtu(std::uint32_t mtu);  // at least 50; resets the output buffer
  void SetNoDelay(bool nodelay, std::uint32_t interval, std::uint32_t resend);
  void SetWindow(std::uint32_t snd_wnd, std::uint32_t rcv_wnd);
  void SetMinRto(std::uint32_t rto) { rx_minrto_ = rto; }
  void SetDeadLink(std::uint32_t transmissions) { dead_link_ = transmissions; }

  // Queues one message. Empty: an empty message (refused, as by other engines); TooLarge: more
  // than MaxFragments pieces. Nothing is queued on failure.
  SendResult Send(std::span<const std::uint8_t> message);
  // Size of the next whole message, or -1 when none is complete.
  int PeekSize() const;
  // Moves the next whole message into out (resized to fit); false when none is complete.
  bool Recv(std::vector<std::uint8_t>& out);
  InputResult Input(std::span<const std::uint8_t> datagram);

  void Update(std::uint32_t now);
  std::uint32_t Check(std::uint32_t now) const;
  // Sends what is due now (acks, window, data) regardless of the interval.
  void Flush();
  // Acks or new segments wait for a flush.
  bool HasPendingOutput() const noexcept { return !acklist_.empty() || !snd_queue_.Empty() || probe_ != 0; }

  std::uint32_t Conv() const noexcept { return conv_; }
  std::uint32_t Mss() const noexcept { return mss_; }
  std::uint32_t Mtu() const noexcept { return mtu_; }
  std::uint32_t DeadLink() const noexcept { return dead_link_; }
  bool IsDeadLink() const noexcept { return dead_; }
  // Segments queued or in flight, not yet acknowledged.
  std::size_t WaitSnd() const noexcept { return snd_buf_.Size() + snd_queue_.Size(); }
  std::uint32_t Rto() const noexcept { return rx_rto_; }
  std::int32_t Srtt() const noexcept { return rx_srtt_; }
  std::uint32_t RemoteWindow() const noexcept { return rmt_wnd_; }
  // The window this side advertises now.
  std::uint16_t WndUnused() const noexcept;
  const Stats& GetStats() const noexcept { return stats_; }

  // The conv of a datagram (its first four bytes), or false when it is shorter than a header.
  static bool PeekConv(std::span<const std::uint8_t> datagram, std::uint32_t& conv);

 private:
  struct Segment {
    std::uint32_t sn = 0, frg = 0, ts = 0, resendts = 0, rto = 0, fastack = 0, xmit = 0;
    bool used = false;  // rcv_buf: holds data; snd_buf: not yet acknowledged
    std::vector<std::uint8_t> data;
  };
  // A FIFO ring of segments with random access; slots keep their buffers when reused.
  class Ring {
   public:
    std::size_t Size() const noexcept { return size_; }
    bool Empty() const noexcept { return size_ == 0; }
    Segment& operator[](std::size_t i) noexcept { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    const Segment& operator[](std::size_t i) const noexcept { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    Segment& Front() noexcept { return (*this)[0]; }
    const Segment& Front() const noexcept { return (*this)[0]; }
    // The next slot at the back, as its last user left it.
    Segment& PushBack();
    void PopFront() noexcept;
    // Grows to n slots in use (new ones marked unused).
    void ExtendTo(std::size_t n);

   private:
    void Reserve(std::size_t n);
    std::vector<Segment> slots_;
    std::size_t head_ = 0, size_ = 0;
  };

  bool NextMessage(std::size_t& segments, std::size_t& bytes) const;
  void ParseUna(std::uint32_t una);
  void ParseAck(std::uint32_t sn);
  void ParseFastAck(std::uint32_t sn);
  void ShrinkBuf();
  void UpdateRtt(std::int32_t rtt);
  void ParseData(std::uint32_t sn, std::uint32_t frg, std::span<const std::uint8_t> data);
  void MoveReady();
  std::uint32_t RcvWindowUsed() const noexcept;
  void WriteSegment(std::uint8_t cmd, std::uint32_t frg, std::uint32_t ts, std::uint32_t sn,
                    std::span<const std::uint8_t> data);
  void FlushBuffer();

  std::uint32_t conv_;
  Output output_;
  std::uint32_t mtu_ = 1400, mss_ = 1400 - HeaderSize;
  std::uint32_t snd_una_ = 0, snd_nxt_ = 0, rcv_nxt_ = 0;
  std::uint32_t snd_wnd_ = 32, rcv_wnd_ = 128, rmt_wnd_ = 128;
  std::int32_t rx_srtt_ = 0, rx_rttval_ = 0;
  std::uint32_t rx_rto_ = RtoDefault, rx_minrto_ = RtoMinDefault;
  std::uint32_t current_ = 0, interval_ = 100, ts_flush_ = 100;
  bool nodelay_ = false, updated_ = false, dead_ = false;
  std::uint32_t ts_probe_ = 0, probe_wait_ = 0, probe_ = 0;
  std::uint32_t dead_link_ = 20, fastresend_ = 0;
  Ring snd_queue_, snd_buf_, rcv_buf_, rcv_queue_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> acklist_;  // (sn, ts)
  std::vector<std::uint8_t> buffer_;  // the datagram being filled
  std::size_t buffer_len_ = 0;
  Stats stats_;
};

}  // namespace Platform
