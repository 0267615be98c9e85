#include "platform/kcp/kcp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Message(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

std::uint32_t Le32(const Bytes& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t Le16(const Bytes& d, std::size_t at) { return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8); }

struct SegView {
  std::uint32_t conv;
  std::uint8_t cmd, frg;
  std::uint16_t wnd;
  std::uint32_t ts, sn, una, len;
};
std::vector<SegView> Segments(const Bytes& d) {
  std::vector<SegView> out;
  for (std::size_t at = 0; at + 24 <= d.size();) {
    SegView s{Le32(d, at), d[at + 4], d[at + 5], Le16(d, at + 6), Le32(d, at + 8), Le32(d, at + 12),
              Le32(d, at + 16), Le32(d, at + 20)};
    out.push_back(s);
    at += 24 + s.len;
  }
  return out;
}

// Two engines joined by an in-memory link on a manual clock. `drop` decides, per datagram from
// a to b (counted from 0), whether the link loses it.
struct Link {
  explicit Link(std::uint32_t conv = 0x01020304) {
    a = std::make_unique<Kcp>(conv, [this](std::span<const std::uint8_t> d) {
      sent_by_a.emplace_back(d.begin(), d.end());
      if (!drop_a || !drop_a(sent_by_a.size() - 1, sent_by_a.back())) to_b.emplace_back(d.begin(), d.end());
    });
    b = std::make_unique<Kcp>(conv, [this](std::span<const std::uint8_t> d) {
      sent_by_b.emplace_back(d.begin(), d.end());
      if (!drop_b || !drop_b(sent_by_b.size() - 1, sent_by_b.back())) to_a.emplace_back(d.begin(), d.end());
    });
    for (Kcp* k : {a.get(), b.get()}) {
      k->SetMtu(1200);
      k->SetNoDelay(true, 1, 2);
      k->SetWindow(32000, 128000);
      k->SetDeadLink(40);
    }
  }
  // Advances the clock 1 ms: both update, then the datagrams in flight arrive.
  void Step() {
    a->Update(now);
    b->Update(now);
    while (!to_b.empty()) {
      b->Input(to_b.front());
      to_b.pop_front();
    }
    while (!to_a.empty()) {
      a->Input(to_a.front());
      to_a.pop_front();
    }
    ++now;
  }
  void Run(int ms) {
    for (int i = 0; i < ms; ++i) Step();
  }
  std::vector<Bytes> Drain(Kcp& k) {
    std::vector<Bytes> got;
    Bytes m;
    while (k.Recv(m)) got.push_back(m);
    return got;
  }

  std::unique_ptr<Kcp> a, b;
  std::deque<Bytes> to_a, to_b;
  std::vector<Bytes> sent_by_a, sent_by_b;
  std::function<bool(std::size_t, const Bytes&)> drop_a, drop_b;
  std::uint32_t now = 1000;
};

TEST(KcpTest, SegmentBytesOnTheWire) {
  Link link(0x11223344);
  const Bytes hello{'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(link.a->Send(hello), Kcp::SendResult::Ok);
  link.a->Update(5000);
  ASSERT_EQ(link.sent_by_a.size(), 1u);
  // conv, cmd 81, frg 0, wnd min(128000, 65535), ts 5000, sn 0, una 0, len 5, then the bytes.
  const Bytes expect{0x44, 0x33, 0x22, 0x11, 81, 0,    0xff, 0xff, 0x88, 0x13, 0,   0,   0,   0,   0,
                     0,    0,    0,    0,    0,  5,    0,    0,    0,    'h',  'e', 'l', 'l', 'o'};
  EXPECT_EQ(link.sent_by_a[0], expect);
  // The answer is an ack of sn 0 echoing ts 5000, with una 1.
  link.b->Input(link.sent_by_a[0]);
  link.b->Update(5001);
  ASSERT_EQ(link.sent_by_b.size(), 1u);
  const auto segs = Segments(link.sent_by_b[0]);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0].cmd, Kcp::CmdAck);
  EXPECT_EQ(segs[0].sn, 0u);
  EXPECT_EQ(segs[0].ts, 5000u);
  EXPECT_EQ(segs[0].una, 1u);
  EXPECT_EQ(segs[0].len, 0u);
  EXPECT_EQ(link.Drain(*link.b), std::vector<Bytes>{hello});
}

// Messages of each size arrive whole, once, in order; frg counts down on the wire.
TEST(KcpTest, FragmentsTable) {
  const std::uint32_t mss = 1176;
  struct Case {
    std::size_t size;
    std::uint32_t segments;
  };
  const Case cases[] = {{1, 1}, {mss - 1, 1}, {mss, 1}, {mss + 1, 2}, {100'000, 86}, {255 * mss, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Link link;
    const Bytes m = Message(c.size, static_cast<std::uint8_t>(c.size));
    ASSERT_EQ(link.a->Send(m), Kcp::SendResult::Ok);
    ASSERT_EQ(link.a->WaitSnd(), c.segments);
    link.Run(10);
    std::vector<std::uint32_t> frgs;
    for (const Bytes& d : link.sent_by_a)
      for (const SegView& s : Segments(d))
        if (s.cmd == Kcp::CmdPush) frgs.push_back(s.frg);
    ASSERT_EQ(frgs.size(), c.segments);
    for (std::uint32_t i = 0; i < c.segments; ++i) EXPECT_EQ(frgs[i], c.segments - 1 - i);
    for (const Bytes& d : link.sent_by_a) EXPECT_LE(d.size(), 1200u);
    EXPECT_EQ(link.Drain(*link.b), std::vector<Bytes>{m});
    EXPECT_EQ(link.a->WaitSnd(), 0u);  // everything acknowledged
  }
}

TEST(KcpTest, RefusesMessagesBeyond255FragmentsAndEmptyOnes) {
  Link link;
  EXPECT_EQ(link.a->Send(Message(255 * 1176 + 1, 1)), Kcp::SendResult::TooLarge);
  EXPECT_EQ(link.a->Send({}), Kcp::SendResult::Empty);
  EXPECT_EQ(link.a->WaitSnd(), 0u);  // nothing queued
  link.Run(3);
  EXPECT_TRUE(link.sent_by_a.empty());
}

// The advertised window is the unused receive window, capped at 65535, never wrapped.
TEST(KcpTest, AdvertisedWindowTable) {
  struct Case {
    std::uint32_t rcv_wnd, queued;
    std::uint16_t advertised;
  };
  // 70000 - 4464 = 65536 would wrap to a closed window.
  const Case cases[] = {{128000, 0, 65535}, {70000, 4464, 65535}, {70000, 4465, 65535},
                        {70000, 10000, 60000}, {300, 299, 1},     {300, 300, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued);
    Link link;
    link.a->SetWindow(32000, 128000);
    link.b->SetWindow(32000, c.rcv_wnd);
    for (std::uint32_t i = 0; i < c.queued; ++i) link.a->Send(Message(1, 0));
    link.Run(20);
    EXPECT_EQ(link.b->WndUnused(), c.advertised);
    link.b->Send(Message(1, 9));  // a push of b's carries the window too
    link.b->Update(link.now);
    ASSERT_FALSE(link.sent_by_b.empty());
    const auto segs = Segments(link.sent_by_b.back());
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(segs.back().wnd, c.advertised);
  }
}

TEST(KcpTest, DuplicatesAreAckedButDeliveredOnce) {
  Link link;
  link.a->Send(Message(10, 3));
  link.a->Update(link.now);
  ASSERT_EQ(link.to_b.size(), 1u);
  const Bytes datagram = link.to_b.front();
  for (int i = 0; i < 3; ++i) link.b->Input(datagram);
  link.to_b.clear();
  link.b->Update(link.now);
  std::size_t acks = 0;
  for (const Bytes& d : link.sent_by_b)
    for (const SegView& s : Segments(d)) acks += s.cmd == Kcp::CmdAck;
  EXPECT_EQ(acks, 3u);
  EXPECT_EQ(link.Drain(*link.b).size(), 1u);
  // Once delivered, the same datagram again is a duplicate below the window.
  link.b->Input(datagram);
  EXPECT_EQ(link.b->PeekSize(), -1);
  EXPECT_EQ(link.b->GetStats().Duplicates, 3u);
}

TEST(KcpTest, ReorderedDatagramsAreDeliveredInOrder) {
  Link link;
  link.a->SetMtu(60);  // one 20-byte message per datagram
  std::vector<Bytes> sent;
  for (int i = 0; i < 5; ++i) {
    sent.push_back(Message(20, static_cast<std::uint8_t>(i)));
    link.a->Send(sent.back());
  }
  link.a->Update(link.now);
  ASSERT_EQ(link.to_b.size(), 5u);
  std::deque<Bytes> wire;
  wire.swap(link.to_b);
  for (int i : {4, 2, 0, 3, 1}) link.b->Input(wire[static_cast<std::size_t>(i)]);
  EXPECT_EQ(link.Drain(*link.b), sent);
}

// One lost segment comes back once two later segments were acked past it, well before its RTO.
TEST(KcpTest, FastResendRecoversALossBeforeTheRto) {
  Link link;
  link.a->SetMtu(124);  // one 100-byte message per datagram
  link.Run(50);         // settle the clock
  bool dropped = false;
  link.drop_a = [&](std::size_t, const Bytes& d) {
    const auto segs = Segments(d);
    if (dropped || segs.empty() || segs[0].cmd != Kcp::CmdPush || segs[0].sn != 0) return false;
    dropped = true;  // only the first transmission of sn 0 is lost
    return true;
  };
  const std::uint32_t start = link.now;
  std::vector<Bytes> sent, got;
  // One message per millisecond, so the acks past sn 0 come in separate datagrams.
  while (got.size() < 6 && link.now < start + 1000) {
    if (sent.size() < 6) {
      sent.push_back(Message(100, static_cast<std::uint8_t>(sent.size())));
      link.a->Send(sent.back());
    }
    link.Step();
    for (Bytes& m : link.Drain(*link.b)) got.push_back(m);
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(link.a->GetStats().FastRetransmits, 1u);
  EXPECT_EQ(link.a->GetStats().Retransmits, 0u);
  EXPECT_LT(link.now - start, Kcp::RtoDefault);
}

TEST(KcpTest, ClosedWindowIsProbedAndReopened) {
  Link link;
  link.a->SetWindow(32000, 128000);
  link.b->SetWindow(32000, 255);  // 255 undelivered messages close b's window
  std::vector<Bytes> sent;
  for (int i = 0; i < 600; ++i) {
    sent.push_back(Message(8, static_cast<std::uint8_t>(i)));
    link.a->Send(sent.back());
  }
  link.Run(20);
  EXPECT_EQ(link.a->RemoteWindow(), 0u);
  auto count_cmd = [](const std::vector<Bytes>& ds, std::uint8_t cmd) {
    std::size_t n = 0;
    for (const Bytes& d : ds)
      for (const SegView& s : Segments(d)) n += s.cmd == cmd;
    return n;
  };
  // The first ask goes out once the 7 s probe wait has passed; b answers with a tell.
  link.Run(static_cast<int>(Kcp::ProbeInit) - 100);
  EXPECT_EQ(count_cmd(link.sent_by_a, Kcp::CmdWask), 0u);
  link.Run(200);
  EXPECT_EQ(count_cmd(link.sent_by_a, Kcp::CmdWask), 1u);
  EXPECT_GE(count_cmd(link.sent_by_b, Kcp::CmdWins), 1u);
  // Reading on b reopens the window (b tells a at once); the rest follows, with no further ask.
  std::vector<Bytes> got = link.Drain(*link.b);
  EXPECT_GE(got.size(), 255u);
  EXPECT_LT(got.size(), sent.size());
  for (int ms = 0; ms < 20'000 && got.size() < sent.size(); ++ms) {
    link.Step();
    for (Bytes& m : link.Drain(*link.b)) got.push_back(m);
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(count_cmd(link.sent_by_a, Kcp::CmdWask), 1u);
}

TEST(KcpTest, DeadLinkAfterTheConfiguredTransmissions) {
  Link link;
  link.a->SetDeadLink(5);
  link.drop_a = [](std::size_t, const Bytes&) { return true; };
  link.a->Send(Message(10, 1));
  int ms = 0;
  while (!link.a->IsDeadLink() && ms < 600'000) {
    link.Step();
    ++ms;
  }
  ASSERT_TRUE(link.a->IsDeadLink());
  std::size_t pushes = 0;
  for (const Bytes& d : link.sent_by_a)
    for (const SegView& s : Segments(d)) pushes += s.cmd == Kcp::CmdPush;
  EXPECT_EQ(pushes, 5u);
  // RTO backs off by 1.5x from the 200 ms start: 200, 300, 450, 675 between the five sends.
  EXPECT_GE(ms, 200 + 300 + 450 + 675);
}

TEST(KcpTest, BadDatagramsAreDroppedWhole) {
  Link link(7);
  link.a->Send(Message(10, 1));
  link.a->Update(link.now);
  const Bytes good = link.to_b.front();
  link.to_b.clear();
  auto with = [&](std::function<void(Bytes&)> edit) {
    Bytes d = good;
    edit(d);
    return d;
  };
  struct Case {
    const char* name;
    Bytes datagram;
    Kcp::InputResult result;
  };
  const Case cases[] = {
      {"short", Bytes(good.begin(), good.begin() + 23), Kcp::InputResult::TooShort},
      {"other conv", with([](Bytes& d) { d[0] = 8; }), Kcp::InputResult::WrongConv},
      {"len past end", with([](Bytes& d) { d[20] = 11; }), Kcp::InputResult::BadLength},
      {"huge len", with([](Bytes& d) { d[23] = 0xff; }), Kcp::InputResult::BadLength},
      {"unknown cmd", with([](Bytes& d) { d[4] = 85; }), Kcp::InputResult::BadCommand},
      {"good then a short tail", with([](Bytes& d) { d.push_back(7); }), Kcp::InputResult::TooShort},
      {"good then another conv", with([&](Bytes& d) {
         Bytes tail = good;
         tail[0] = 9;
         d.insert(d.end(), tail.begin(), tail.end());
       }),
       Kcp::InputResult::WrongConv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(link.b->Input(c.datagram), c.result);
    EXPECT_EQ(link.b->PeekSize(), -1);  // nothing of it applied
  }
  EXPECT_EQ(link.b->GetStats().DatagramsDropped, std::size(cases));
  // A push far outside the receive window is dropped and not acked.
  Bytes far = good;
  far[12] = 0;
  far[13] = 0;
  far[14] = 0x10;  // sn 1,048,576
  EXPECT_EQ(link.b->Input(far), Kcp::InputResult::Ok);
  EXPECT_EQ(link.b->GetStats().SegmentsOutsideWindow, 1u);
  link.b->Update(link.now);
  EXPECT_TRUE(link.sent_by_b.empty());
  EXPECT_EQ(link.b->Input(good), Kcp::InputResult::Ok);
  EXPECT_EQ(link.b->PeekSize(), 10);
}

// A peer whose frg does not count down gets messages of at most its first frg + 1 segments: never
// one read past the queue, never one that can not end.
TEST(KcpTest, FragmentCountsThatDoNotCountDown) {
  Link link(5);
  auto push = [&](std::uint32_t sn, std::uint8_t frg, std::uint8_t byte) {
    Bytes d(25, 0);
    d[0] = 5;
    d[4] = Kcp::CmdPush;
    d[5] = frg;
    d[6] = d[7] = 0xff;
    d[12] = static_cast<std::uint8_t>(sn);
    d[20] = 1;
    d[24] = byte;
    return link.b->Input(d);
  };
  EXPECT_EQ(push(0, 2, 'a'), Kcp::InputResult::Ok);
  EXPECT_EQ(push(1, 7, 'b'), Kcp::InputResult::Ok);
  EXPECT_EQ(link.b->PeekSize(), -1);  // 2 of 3, no last piece yet
  EXPECT_EQ(push(2, 9, 'c'), Kcp::InputResult::Ok);
  EXPECT_EQ(push(3, 0, 'd'), Kcp::InputResult::Ok);
  EXPECT_EQ(link.Drain(*link.b), (std::vector<Bytes>{{'a', 'b', 'c'}, {'d'}}));
  // An RTT sample from a forged ts is ignored, not overflowed into the RTO.
  Bytes ack(24, 0);
  ack[0] = 5;
  ack[4] = Kcp::CmdAck;
  ack[8] = 0xe8;  // ts = 1000 - 0x7fff0000: a "round trip" of 24 days
  ack[9] = 0x03;
  ack[10] = 0x01;
  ack[11] = 0x80;
  link.b->Update(1000);
  EXPECT_EQ(link.b->Input(ack), Kcp::InputResult::Ok);
  EXPECT_EQ(link.b->Rto(), Kcp::RtoDefault);
}

// The clock is compared by signed difference: a conversation across the u32 wrap still works.
TEST(KcpTest, ClockWrapAndLossyLink) {
  Link link;
  link.now = 0xffffffffu - 2000;
  std::uint64_t seed = 12345;
  auto lossy = [&seed](std::size_t, const Bytes&) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % 10 < 3;  // 30% loss both ways
  };
  link.drop_a = lossy;
  link.drop_b = lossy;
  std::vector<Bytes> sent, got;
  for (int i = 0; i < 200; ++i) {
    sent.push_back(Message(static_cast<std::size_t>(1 + (i * 997) % 5000), static_cast<std::uint8_t>(i)));
    link.a->Send(sent.back());
  }
  for (int ms = 0; ms < 120'000 && got.size() < sent.size(); ++ms) {
    link.Step();
    for (Bytes& m : link.Drain(*link.b)) got.push_back(m);
  }
  EXPECT_EQ(got, sent);
  EXPECT_GE(link.a->Rto(), Kcp::RtoMinNoDelay);
  EXPECT_LE(link.a->Rto(), Kcp::RtoMax);
}

TEST(KcpTest, CheckSaysWhenUpdateIsDue) {
  Link link;
  EXPECT_EQ(link.a->Check(500), 500u);  // never updated: now
  link.a->Update(1000);
  EXPECT_EQ(link.a->Check(1000), 1001u);  // the 1 ms interval
  link.a->SetNoDelay(true, 10, 2);
  link.a->Update(1001);
  EXPECT_EQ(link.a->Check(1001), 1001u + 10u);
}

}  // namespace
}  // namespace Platform
