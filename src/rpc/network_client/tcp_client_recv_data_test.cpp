/*
 * Drives a stream framer with byte sequences cut at chosen places and checks which messages come
 * out, when, and where the buffer positions end up. Framer stands in for the client: Feed copies
 * bytes into BufTmp, reports the count through AppendRecvData, and the recording handler stores
 * what is delivered. The tests cover split headers, the size limits, moving unread bytes to the
 * start of the buffer, stopping on a bad length, and handlers that throw.
 */
#include "rpc/network_client/tcp_client_recv_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log.h"
#include "testing/fake_gateway.h"

namespace {

using Tarsk::TcpClientRecvData;
using Testing::Bytes;
using Testing::Concat;
using Testing::Filled;
using Testing::Frame;
using Testing::FrameHeader;

// A framer with a recording handler; Feed pushes bytes through BufTmp in receives of the given
// sizes (each bounded by the framer's limit, as the client bounds them).
class Framer {
 public:
  // The message is copied because it is handed over as a view with an offset and a count. It is
  // recorded before the throw, so got also shows the calls that failed, and its size serves as the
  // 1-based call number that throw_on_call is compared with.
  Framer() : rd([this](std::span<const std::uint8_t> d, int off, int n) {
               got.emplace_back(d.begin() + off, d.begin() + off + n);
               const int call = static_cast<int>(got.size());
               if (throw_on_call == call || also_throw_on_call == call) throw std::runtime_error("handler failed");
             }) {}
  // Returns the number of messages delivered per receive.
  std::vector<std::size_t> Feed(const Bytes& bytes, std::size_t piece) {
    std::vector<std::size_t> per_receive;
    for (std::size_t at = 0; at < bytes.size();) {
      // The limit is asked again before each receive, since AppendRecvData changes the free space.
      // A receive can therefore be shorter than piece.
      std::size_t n = std::min({piece, bytes.size() - at, static_cast<std::size_t>(rd.ReceiveLimit())});
      EXPECT_GT(n, 0u) << "no room to receive at " << at;
      // Without this break a framer with no room would keep the loop running forever, as the
      // expectation above does not end it.
      if (n == 0) break;
      std::memcpy(rd.BufTmp().data(), bytes.data() + at, n);
      std::size_t before = got.size();
      rd.AppendRecvData(static_cast<int>(n));
      per_receive.push_back(got.size() - before);
      at += n;
    }
    return per_receive;
  }
  std::vector<Bytes> got;
  int throw_on_call = 0;
  int also_throw_on_call = 0;
  TcpClientRecvData rd;
};

// Neighbouring bytes differ by 7 modulo 256, so a message shifted by a byte or joined at the wrong
// place compares unequal. Msg(4, 1) is 1, 8, 15, 22.
Bytes Msg(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

TEST(TcpClientRecvDataTest, ReassemblesFramesWhateverTheReceivesLookLike) {
  const Bytes a = Msg(10, 1), b = Msg(300, 2), empty;
  struct Case {
    std::string name;
    Bytes stream;
    std::size_t piece;
    std::vector<std::size_t> per_receive;
    std::vector<Bytes> messages;
  };
  // Frame adds a 4-byte header, so b takes 304 bytes and arrives as 102 + 102 + 100. In the last
  // row 318 bytes come in 16 receives: the first 20 bytes finish the 14-byte frame of a and leave
  // 6 bytes of b, which is completed by the final 18.
  const std::vector<Case> cases = {
      {"two frames in one receive", Concat({Frame(a), Frame(b)}), 1000, {2}, {a, b}},
      {"a frame over three receives", Frame(b), 102, {0, 0, 1}, {b}},
      {"a header split 2+2", Frame(a), 2, {0, 0, 0, 0, 0, 0, 0}, {a}},
      {"a zero-length frame", Concat({Frame(empty), Frame(a)}), 100, {2}, {empty, a}},
      {"a frame and a half, then the rest", Concat({Frame(a), Frame(b)}), 20, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {a, b}},
  };
  for (const Case& c : cases) {
    Framer f;
    auto per = f.Feed(c.stream, c.piece);
    if (c.name == "a header split 2+2") {
      // Nothing is read from a partial header; the message arrives with its last byte.
      EXPECT_EQ(per.back(), 1u) << c.name;
      // DataLen is back at 0 once the frame is delivered, ready for the next header.
      EXPECT_EQ(f.rd.DataLen(), 0) << c.name;
    } else {
      EXPECT_EQ(per, c.per_receive) << c.name;
    }
    EXPECT_EQ(f.got, c.messages) << c.name;
  }
}

TEST(TcpClientRecvDataTest, HeaderIsReadOnlyWhenAllFourBytesAreThere) {
  Framer f;
  // The length is little-endian, so 05 00 already holds the significant byte of 5. DataLen must
  // still stay 0 until the two zero bytes have come.
  f.Feed(Bytes{0x05, 0x00}, 2);
  EXPECT_EQ(f.rd.DataLen(), 0);
  f.Feed(Bytes{0x00, 0x00}, 2);
  EXPECT_EQ(f.rd.DataLen(), 5);
  f.Feed(Msg(5, 9), 5);
  ASSERT_EQ(f.got.size(), 1u);
  EXPECT_EQ(f.got[0], Msg(5, 9));
}

TEST(TcpClientRecvDataTest, LargestFrameFitsAndIsDeliveredWhole) {
  Engine::LogCapture log;
  // With its header this frame takes 262,148 bytes, the whole buffer. It follows a frame of 104
  // bytes, so it fits only if the consumed bytes in front of it are cleared away.
  const Bytes big = Msg(TcpClientRecvData::BufLen, 3);
  Framer f;
  f.Feed(Concat({Frame(Msg(100, 1)), Frame(big), Frame(Msg(5, 2))}), 65536);
  ASSERT_EQ(f.got.size(), 3u);
  EXPECT_EQ(f.got[1], big);
  EXPECT_EQ(f.got[2], Msg(5, 2));
  EXPECT_FALSE(f.rd.Stopped());
  EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);
}

TEST(TcpClientRecvDataTest, UnfinishedLargeFrameNeverLosesBytes) {
  // Offsets chosen so that an unfinished frame of more than 196,604 bytes sits behind consumed
  // data when the next block lands: the block must still fit.
  for (std::size_t lead : {std::size_t{0}, std::size_t{1000}, std::size_t{65000}, std::size_t{100000}}) {
    // The frame takes 250,004 bytes with its header and fits alone, but not behind a large lead:
    // 100,004 + 250,004 is more than the buffer holds. A lead of 0 puts an empty message in front.
    const Bytes big = Msg(250000, 5);
    Framer f;
    f.Feed(Concat({Frame(Msg(lead, 1)), Frame(big), Frame(Msg(7, 4))}), 65536);
    ASSERT_EQ(f.got.size(), 3u) << lead;
    EXPECT_EQ(f.got[1], big) << lead;
    EXPECT_EQ(f.got[2], Msg(7, 4)) << lead;
  }
}

TEST(TcpClientRecvDataTest, ReceiveIsBoundedByTheFreeSpace) {
  Framer f;
  // Declaring the largest length keeps the frame unfinished after 200,000 bytes, so nothing can be
  // consumed and only about 62,000 bytes of room remain.
  f.Feed(FrameHeader(TcpClientRecvData::BufLen), 4);
  f.Feed(Msg(200000, 1), 65536);
  EXPECT_EQ(f.rd.ReceiveLimit(), f.rd.Capacity() - f.rd.WritePos());
  EXPECT_LT(f.rd.ReceiveLimit(), TcpClientRecvData::BufTmpLen);
  const int write_pos = f.rd.WritePos();
  // One byte over the limit must be refused before any state changes, hence the write position
  // saved above.
  EXPECT_THROW(f.rd.AppendRecvData(f.rd.ReceiveLimit() + 1), std::length_error);
  EXPECT_EQ(f.rd.WritePos(), write_pos);  // nothing taken
}

TEST(TcpClientRecvDataTest, LengthsOutsideTheLimitsStopTheFramer) {
  struct Case {
    std::int32_t declared;
    std::string line;
  };
  // The values are the first one past each limit and the two ends of the 32-bit range. INT32_MIN
  // matters because negating it would overflow.
  for (const Case& c : std::vector<Case>{
           {262145, "TcpClientRecvData Error DataLen=262145，大于最大数据长度=262144"},
           {INT32_MAX, "TcpClientRecvData Error DataLen=2147483647，大于最大数据长度=262144"},
           {-1, "TcpClientRecvData Error DataLen=-1，小于0"},
           {INT32_MIN, "TcpClientRecvData Error DataLen=-2147483648，小于0"}}) {
    Engine::LogCapture log;
    Framer f;
    int errors = 0;
    // The counter shows that the error is reported once, though more bytes are fed after the stop.
    f.rd.OnError = [&] { ++errors; };
    // The bad header sits between two good frames in one receive: the frame before it is
    // delivered, the one behind it is not.
    f.Feed(Concat({Frame(Msg(3, 1)), FrameHeader(c.declared), Frame(Msg(3, 2))}), 1000);
    EXPECT_TRUE(f.rd.Stopped()) << c.declared;
    EXPECT_EQ(errors, 1) << c.declared;
    EXPECT_EQ(log.Texts(Engine::LogType::Error), std::vector<std::string>{c.line});
    // Later bytes deliver nothing: the stream lost its framing.
    f.Feed(Concat({Frame(Msg(3, 3)), Frame(Msg(3, 4))}), 1000);
    EXPECT_EQ(f.got, std::vector<Bytes>{Msg(3, 1)}) << c.declared;
    EXPECT_EQ(errors, 1) << c.declared;
  }
}

TEST(TcpClientRecvDataTest, ThrowingHandlerConsumesItsFrameAndTheRestStillArrive) {
  Framer f;
  // Calls 1 and 3 fail and call 2 succeeds, which shows that delivery goes on after an error and
  // that a second error does not replace the first.
  f.throw_on_call = 1;
  f.also_throw_on_call = 3;
  const Bytes stream = Concat({Frame(Msg(4, 1)), Frame(Msg(4, 2)), Frame(Msg(4, 3))});
  // The 24 bytes are placed by hand so that all three frames arrive in one receive and the
  // exception can be checked on that single call.
  std::memcpy(f.rd.BufTmp().data(), stream.data(), stream.size());
  EXPECT_THROW(f.rd.AppendRecvData(static_cast<int>(stream.size())), std::runtime_error);
  EXPECT_EQ(f.got, (std::vector<Bytes>{Msg(4, 1), Msg(4, 2), Msg(4, 3)}));
  EXPECT_EQ(f.rd.TakeLaterErrorCount(), 1);  // the third handler's error, counted for the report
  // The next receive does not hand the failed frame over again.
  f.throw_on_call = 0;
  f.also_throw_on_call = 0;
  f.Feed(Frame(Msg(4, 4)), 100);
  EXPECT_EQ(f.got.size(), 4u);
  EXPECT_EQ(f.got.back(), Msg(4, 4));
}

TEST(TcpClientRecvDataTest, CompactsOnlyWhenLessThanABlockIsFree) {
  Framer f;
  // 150,004 bytes consumed, 112,144 free: the positions stay.
  f.Feed(Frame(Msg(150000, 1)), 65536);
  EXPECT_EQ(f.rd.ReadPos(), 150004);
  EXPECT_EQ(f.rd.WritePos(), 150004);
  // 50,004 more consumed plus 2 bytes of a header: 62,138 free, so the 2 bytes move to the start.
  f.Feed(Concat({Frame(Msg(50000, 2)), Bytes{9, 0}}), 65536);
  EXPECT_EQ(f.rd.ReadPos(), 0);
  EXPECT_EQ(f.rd.WritePos(), 2);
  f.Feed(Concat({Bytes{0, 0}, Msg(9, 3)}), 65536);
  EXPECT_EQ(f.got.back(), Msg(9, 3));
  // The 2 moved bytes, 2 more of the header and 9 of the message make 13. Both positions stay
  // there, since plenty of room is free and nothing calls for a move.
  EXPECT_EQ(f.rd.WritePos(), 13);
  EXPECT_EQ(f.rd.ReadPos(), 13);
}

TEST(TcpClientRecvDataTest, ZeroCountIsIgnored) {
  Framer f;
  f.rd.AppendRecvData(0);
  EXPECT_EQ(f.rd.WritePos(), 0);
  EXPECT_TRUE(f.got.empty());
}

}  // namespace
