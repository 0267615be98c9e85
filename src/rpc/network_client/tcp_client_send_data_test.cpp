#include "rpc/network_client/tcp_client_send_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/fake_gateway.h"

namespace {

using Tarsk::TcpClientSendData;
using Testing::Bytes;
using Testing::Concat;
using Testing::Frame;

Bytes Msg(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 11);
  return b;
}

// Plays a socket that takes at most `take` bytes per send: gathers, copies what it takes, reports
// it. Returns everything that went out, and the most pieces one gather needed.
Bytes Drain(TcpClientSendData& q, std::size_t take, std::size_t* max_pieces = nullptr) {
  Bytes wire;
  std::span<const std::uint8_t> pieces[64];
  while (q.HaveData()) {
    const std::size_t n = q.Gather(pieces, take);
    if (max_pieces) *max_pieces = std::max(*max_pieces, n);
    std::size_t left = take;
    for (std::size_t i = 0; i < n && left > 0; ++i) {
      const std::size_t k = std::min(left, pieces[i].size());
      wire.insert(wire.end(), pieces[i].begin(), pieces[i].begin() + static_cast<std::ptrdiff_t>(k));
      left -= k;
    }
    q.AfterSendData(take - left);
  }
  return wire;
}

TEST(TcpClientSendDataTest, FramesLeaveWholeAndInOrderHoweverTheSocketTakesThem) {
  const std::vector<Bytes> messages = {Msg(0, 0), Msg(5, 1), Msg(8188, 2), Msg(8189, 3), Msg(100000, 4),
                                       Msg(36, 5), Msg(36, 6)};
  Bytes stream;
  for (const Bytes& m : messages) stream = Concat({stream, Frame(m)});
  for (std::size_t take : {std::size_t{1}, std::size_t{3}, std::size_t{4097}, std::size_t{65536}, std::size_t{1} << 22}) {
    TcpClientSendData q;
    for (const Bytes& m : messages) q.Send(m);
    EXPECT_EQ(q.QueuedBytes(), stream.size());
    std::size_t max_pieces = 0;
    EXPECT_EQ(Drain(q, take, &max_pieces), stream) << take;
    EXPECT_FALSE(q.HaveData());
    EXPECT_EQ(q.QueuedBytes(), 0u);
    // Small frames side by side in a block go out as one piece.
    if (take == (std::size_t{1} << 22)) {
      EXPECT_LE(max_pieces, 4u);
    }
  }
  TcpClientSendData q;
  EXPECT_GT(q.Send({}), 0u);
}

TEST(TcpClientSendDataTest, OnlyFramesNotYetStartedCanBeWithdrawn) {
  TcpClientSendData q;
  const std::uint64_t a = q.Send(Msg(10, 1));
  const std::uint64_t b = q.Send(Msg(20, 2));
  const std::uint64_t c = q.Send(Msg(9000, 3));
  const std::uint64_t d = q.Send(Msg(30, 4));
  std::span<const std::uint8_t> pieces[8];
  ASSERT_GT(q.Gather(pieces, 3), 0u);
  q.AfterSendData(3);                 // a has started
  EXPECT_FALSE(q.Withdraw(a));
  EXPECT_TRUE(q.Withdraw(c));         // a large one, in the middle
  EXPECT_FALSE(q.Withdraw(c));        // gone already
  EXPECT_FALSE(q.Withdraw(d + 1000));  // never queued
  EXPECT_EQ(q.QueuedCount(), 3u);
  const Bytes rest = Drain(q, 7);
  Bytes want = Concat({Frame(Msg(10, 1)), Frame(Msg(20, 2)), Frame(Msg(30, 4))});
  want.erase(want.begin(), want.begin() + 3);
  EXPECT_EQ(rest, want);
  EXPECT_FALSE(q.Withdraw(b));  // sent
  // Withdrawing every frame leaves nothing to send, and the next frame goes out alone.
  const std::uint64_t e = q.Send(Msg(5, 5));
  EXPECT_TRUE(q.Withdraw(e));
  EXPECT_FALSE(q.HaveData());
  q.Send(Msg(6, 6));
  EXPECT_EQ(Drain(q, 1000), Frame(Msg(6, 6)));
}

TEST(TcpClientSendDataTest, MemoryFollowsTheQueuedBytesAndGoesBackOnceDrained) {
  struct Case {
    std::string name;
    std::size_t count;
    std::size_t size_from, size_to;  // message sizes cycle through this range
  };
  const std::vector<Case> cases = {
      {"10,000 calls of 36 bytes", 10000, 36, 36},
      {"100,000 one-way calls of 40 bytes", 100000, 40, 40},
      {"sizes that pack worst", 2000, 4000, 8188},
      {"large ones among small ones", 300, 10, 20000},
  };
  for (const Case& c : cases) {
    TcpClientSendData q;
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < c.count; ++i) {
      const std::size_t n = c.size_from + (i * 7919) % (c.size_to - c.size_from + 1);
      ids.push_back(q.Send(Msg(n, static_cast<std::uint8_t>(i))));
    }
    const std::size_t b = q.QueuedBytes(), n = q.QueuedCount();
    const std::size_t bound = b + b / 7 + 2 * TcpClientSendData::BlockSize + 96 * n;
    EXPECT_LE(q.HeldBytes(), bound) << c.name;
    // Withdrawing the older half gives their blocks back at once.
    for (std::size_t i = 0; i < c.count / 2; ++i) ASSERT_TRUE(q.Withdraw(ids[i]));
    const std::size_t b2 = q.QueuedBytes();
    EXPECT_LE(q.HeldBytes(), b2 + b2 / 7 + 2 * TcpClientSendData::BlockSize + 96 * n) << c.name;
    Drain(q, 1 << 20);
    EXPECT_LE(q.HeldBytes(), TcpClientSendData::BlockSize + 64 * TcpClientSendData::KeptRecords) << c.name;
  }
}

}  // namespace
