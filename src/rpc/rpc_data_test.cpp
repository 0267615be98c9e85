/*
 * Checks the byte layout of RPC packets by packing known values and reading them back, with sizes
 * and offsets written out as numbers. Several tests share one 52-byte packet and alter, embed or
 * cut it to reach a single rule. The rest cover the route-dependent fields, empty texts, the
 * length prefix and the limits at which packing or unpacking throws.
 */
#include "rpc/rpc_data.h"

#include <gtest/gtest.h>

#include "platform/serializer/serializer_error.h"

namespace {

using Platform::Bytes;
using Tarsk::RpcData;
using Tarsk::RpcDataHelper;
using Tarsk::RpcRouteType;

// The size adds up as 5 header bytes, 2 + 13 for the service name, 2 + 7 for the container type, 2
// + 18 for the method name and 3 of payload: 52. The method name therefore ends at byte 49, and
// tests that poke p[4] or p[5] hit the has-result byte and the service name count.
Bytes GuestPacket() {
  const Bytes payload = {1, 2, 3};
  return RpcDataHelper::Pack(RpcRouteType::ContainerStateless, 7, true, "Tarsk.UCenter", "UCenter", "", 0, "",
                             "GuestAccessRequest", payload);
}

TEST(RpcDataTest, Route0GuestPacketIs52BytesAndDecodes) {
  const Bytes p = GuestPacket();
  ASSERT_EQ(p.size(), 52u);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 7);
  EXPECT_EQ(p[4], 1);
  EXPECT_EQ(p[5], 13);  // "Tarsk.UCenter"
  const RpcData d = RpcDataHelper::UnPack(p, 0, p.size());
  EXPECT_EQ(d.Ticket, 7);
  EXPECT_TRUE(d.HasResult);
  // The name went in as "Tarsk.UCenter"; UnPack lower-cases it, while the container type and
  // method name keep their case.
  EXPECT_EQ(d.ServiceName, "tarsk.ucenter");
  EXPECT_EQ(d.ContainerType, "UCenter");
  EXPECT_EQ(d.MethodName, "GuestAccessRequest");
  EXPECT_EQ(d.ContainerStateType, Tarsk::ContainerStateType::Stateless);
  EXPECT_EQ(d.MethodDataLen, 3);
  EXPECT_EQ(d.TotalDataLen, 52);
  EXPECT_EQ(d.MethodData, (Bytes{1, 2, 3}));
}

TEST(RpcDataTest, RoutesCarryTheirAddressFields) {
  struct Case {
    RpcRouteType Route;
    std::size_t Size;
    bool HasId, HasEntity;
  };
  // Sizes are the 5-byte header, 3 for each one-letter text, 4 for "Id" and 8 for the entity id.
  // The Entity route gives 5 + 3 + 3 + 4 + 8 + 3 + 3 = 29.
  const Case cases[] = {
      {RpcRouteType::ContainerStateless, 5 + 3 + 3 + 3, false, false},
      {RpcRouteType::ContainerStateful, 5 + 3 + 3 + 4 + 3, true, false},
      {RpcRouteType::Entity, 5 + 3 + 3 + 4 + 8 + 3 + 3, true, true},
      {RpcRouteType::ComponentNotify, 5 + 3 + 3 + 3, false, false},
      {RpcRouteType::SessionNotify, 5 + 3 + 3 + 3, false, false},
  };
  for (const auto& c : cases) {
    // Every route is given an id, an entity id and a component name, so the smaller packets show
    // that Pack drops the fields the route does not carry.
    const Bytes p = RpcDataHelper::Pack(c.Route, 9, false, "S", "T", "Id", -42, "C", "M", {});
    EXPECT_EQ(p.size(), c.Size) << static_cast<int>(c.Route);
    const RpcData d = RpcDataHelper::UnPack(p);
    EXPECT_EQ(d.RouteType, c.Route);
    EXPECT_EQ(d.ContainerId, c.HasId ? "Id" : "");
    EXPECT_EQ(d.EntityId, c.HasEntity ? -42 : 0);
    EXPECT_EQ(d.ComponentName, c.HasEntity ? "C" : "");
    // The state type is not in the packet, so UnPack has to derive it from the route.
    EXPECT_EQ(d.ContainerStateType, c.HasId ? Tarsk::ContainerStateType::Stateful : Tarsk::ContainerStateType::Stateless);
    EXPECT_EQ(d.MethodName, "M");
    EXPECT_FALSE(d.MethodData.has_value());  // ends with the method name
    EXPECT_EQ(d.MethodDataLen, 0);
  }
}

TEST(RpcDataTest, NoneOrEmptyTextIsCountZeroAndComesBackEmpty) {
  RpcData in;
  in.RouteType = RpcRouteType::ContainerStateful;
  const Bytes p = RpcDataHelper::Pack(in);
  // 13 bytes: the 5-byte header with route 1, then four zero counts of 2 bytes each for service
  // name, container type, container id and method name.
  EXPECT_EQ(p, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const RpcData d = RpcDataHelper::UnPack(p);
  EXPECT_EQ(d.ServiceName, "");
  EXPECT_EQ(d.ContainerId, "");
  EXPECT_EQ(RpcDataHelper::GetStringLen(""), 2u);
  // The character takes two bytes in UTF-8, so the length is 2 + 2; counting characters would give
  // 3.
  EXPECT_EQ(RpcDataHelper::GetStringLen("é"), 4u);
}

TEST(RpcDataTest, UnPackHonoursOffsetAndLength) {
  const Bytes p = GuestPacket();
  Bytes buf = {9, 9, 9};
  buf.insert(buf.end(), p.begin(), p.end());
  // The two bytes behind the packet would be read as payload if UnPack ran to the end of the
  // buffer instead of stopping at the given length.
  buf.insert(buf.end(), {8, 8});
  const RpcData d = RpcDataHelper::UnPack(buf, 3, p.size());
  EXPECT_EQ(d.MethodData, (Bytes{1, 2, 3}));
  EXPECT_EQ(d.TotalDataLen, 52);
}

TEST(RpcDataTest, FixedHeadPrefixesTheLength) {
  const Bytes plain = GuestPacket();
  const Bytes payload = {1, 2, 3};
  const Bytes head = RpcDataHelper::Pack(RpcRouteType::ContainerStateless, 7, true, "Tarsk.UCenter", "UCenter", "", 0,
                                         "", "GuestAccessRequest", payload, true);
  ASSERT_EQ(head.size(), plain.size() + 4);
  // Rebuilds the little-endian i32 byte by byte. It holds 52 for a 56-byte array, as the prefix
  // does not count itself.
  EXPECT_EQ(head[0] | head[1] << 8 | head[2] << 16 | head[3] << 24, static_cast<int>(head.size() - 4));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), head.begin() + 4));
}

TEST(RpcDataTest, HasResultByteTwoAndRouteHighByteAreTolerated) {
  Bytes p = GuestPacket();
  p[4] = 2;
  p[1] = 0x7f;
  const RpcData d = RpcDataHelper::UnPack(p);
  EXPECT_TRUE(d.HasResult);
  EXPECT_EQ(d.RouteType, RpcRouteType::ContainerStateless);
}

TEST(RpcDataTest, MalformedPacketsAreAClearError) {
  const Bytes good = GuestPacket();
  // Every truncation inside the header and the texts fails; from the method name's end on it
  // is a shorter payload.
  for (std::size_t n = 0; n < 49; ++n)
    EXPECT_THROW(RpcDataHelper::UnPack(good, 0, n), Platform::DecodeError) << n;
  Bytes runs_past = good;
  runs_past[5] = 0xff;  // service name count 255 in a 52-byte packet
  EXPECT_THROW(RpcDataHelper::UnPack(runs_past), Platform::DecodeError);
  // Bytes 50 to 60 leave the 52-byte buffer, and offset 60 below is already past its end, which
  // must fail even for a length of zero.
  EXPECT_THROW(RpcDataHelper::UnPack(good, 50, 10), Platform::DecodeError);
  EXPECT_THROW(RpcDataHelper::UnPack(good, 60, 0), Platform::DecodeError);
  try {
    RpcDataHelper::UnPack(runs_past);
  } catch (const Platform::DecodeError& e) {
    // After the 5-byte header and the 2-byte count, 52 - 7 = 45 bytes remain.
    EXPECT_STREQ(e.what(), "RpcData: service name of 255 bytes runs past the end of the packet (45 bytes left)");
  }
}

TEST(RpcDataTest, TextLongerThanACountIsRefusedAtPack) {
  const std::string big(65'536, 'x');
  EXPECT_THROW(RpcDataHelper::Pack(RpcRouteType::ContainerStateless, 1, true, big, "T", "", 0, "", "M", {}),
               Platform::SerializerError);
  EXPECT_THROW(RpcDataHelper::Pack(RpcRouteType::Entity, 1, true, "S", "T", "", 0, big, "M", {}),
               Platform::SerializerError);
  // The largest length a u16 count can hold must still pass; one byte more, as above, must not.
  const std::string max(65'535, 'x');
  EXPECT_EQ(RpcDataHelper::UnPack(RpcDataHelper::Pack(RpcRouteType::ContainerStateless, 1, true, "S", "T", "", 0, "",
                                                      max, {}))
                .MethodName.size(),
            65'535u);
  Bytes small(4);
  // "abc" needs 2 + 3 = 5 bytes and the buffer has 4. At offset 1, "a" needs exactly the 3 bytes
  // that are left.
  EXPECT_THROW(RpcDataHelper::WriteString(small, 0, "abc"), Platform::SerializerError);
  EXPECT_EQ(RpcDataHelper::WriteString(small, 1, "a"), 3u);
  EXPECT_EQ(small, (Bytes{0, 1, 0, 'a'}));
}

}  // namespace
