#include "rpc/network_client/tcp_client_send_data.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Tarsk::SendData;
using Tarsk::TcpClientSendData;

TEST(TcpClientSendDataTest, SmallMessagesUsePooledBuffersLargeOnesTheirOwn) {
  struct Case {
    int len;
    bool pooled;
    std::size_t size;
  };
  for (const Case& c : {Case{0, true, 8192}, Case{8188, true, 8192}, Case{8189, false, 8193}, Case{100000, false, 100004}}) {
    TcpClientSendData q;
    SendData d = q.GenSendData(c.len);
    EXPECT_EQ(d.Pooled, c.pooled) << c.len;
    EXPECT_EQ(d.Data.size(), c.size) << c.len;
  }
  TcpClientSendData q;
  EXPECT_THROW(q.GenSendData(-1), std::length_error);
}

TEST(TcpClientSendDataTest, PartialSendsContinueAndFinishedBuffersReturnToThePool) {
  TcpClientSendData q;
  for (int len : {10, 9000, 20}) {
    SendData d = q.GenSendData(len);
    d.DataLen = len + 4;
    d.Data[0] = static_cast<std::uint8_t>(len);
    q.Send(std::move(d));
  }
  EXPECT_EQ(q.QueuedCount(), 3u);
  q.AfterSendData(0);
  q.AfterSendData(-5);
  EXPECT_EQ(q.SendLength(), 0);
  q.AfterSendData(5);
  EXPECT_EQ(q.SendLength(), 5);
  EXPECT_EQ(q.PeekData().Data[0], 10);
  q.AfterSendData(9);  // head done
  EXPECT_EQ(q.SendLength(), 0);
  EXPECT_EQ(q.PoolCount(), 1u);
  EXPECT_EQ(q.PeekData().DataLen, 9004);
  q.AfterSendData(9004);  // unpooled: does not enter the pool
  EXPECT_EQ(q.PoolCount(), 1u);
  q.AfterSendData(24);
  EXPECT_FALSE(q.HaveData());
  EXPECT_EQ(q.PoolCount(), 2u);
  // The pool hands its buffers out again before making new ones.
  SendData again = q.GenSendData(100);
  EXPECT_TRUE(again.Pooled);
  EXPECT_EQ(q.PoolCount(), 1u);
}

TEST(TcpClientSendDataTest, GatherCoversQueuedFramesFromTheUnsentByteOn) {
  TcpClientSendData q;
  for (int len : {10, 20, 30, 40}) {
    SendData d = q.GenSendData(len);
    d.DataLen = len + 4;
    d.Data[0] = static_cast<std::uint8_t>(len);
    q.Send(std::move(d));
  }
  q.AfterSendData(4);
  std::span<const std::uint8_t> pieces[3];
  ASSERT_EQ(q.Gather(pieces, 1000), 3u);  // bounded by the pieces
  EXPECT_EQ(pieces[0].size(), 10u);       // the head from its fifth byte
  EXPECT_EQ(pieces[1].size(), 24u);
  EXPECT_EQ(pieces[1][0], 20);
  EXPECT_EQ(q.Gather(pieces, 30), 2u);  // bounded by the bytes: stops once 30 are covered
  // A send that ends inside the third frame finishes two and continues the third.
  q.AfterSendData(10 + 24 + 5);
  EXPECT_EQ(q.QueuedCount(), 2u);
  EXPECT_EQ(q.SendLength(), 5);
  EXPECT_EQ(q.PoolCount(), 2u);
  ASSERT_EQ(q.Gather(pieces, 1000), 2u);
  EXPECT_EQ(pieces[0].size(), 29u);
  q.AfterSendData(29 + 44);
  EXPECT_FALSE(q.HaveData());
  EXPECT_EQ(q.Gather(pieces, 1000), 0u);
}

TEST(TcpClientSendDataTest, QueueKeepsOrderAcrossGrowth) {
  TcpClientSendData q;
  for (int i = 0; i < 100; ++i) {
    SendData d = q.GenSendData(1);
    d.DataLen = 5;
    d.Data[4] = static_cast<std::uint8_t>(i);
    q.Send(std::move(d));
    if (i % 3 == 0) q.AfterSendData(5);
  }
  std::vector<int> order;
  while (q.HaveData()) {
    order.push_back(q.PeekData().Data[4]);
    q.AfterSendData(5);
  }
  std::vector<int> expected;
  for (int i = 34; i < 100; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
}

}  // namespace
