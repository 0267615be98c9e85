// Lists and maps that may be absent: optional and shared members of a list or map kind.
#include <gtest/gtest.h>

#include "platform/serializer/serializer.h"

namespace {

using Platform::Bytes;

// Refers to itself through Children, so the tests also cover a record nested in its own kind.
struct MaybeLists {
  std::optional<std::vector<std::int32_t>> Numbers;
  std::shared_ptr<Platform::OrderedMap<std::int32_t, std::optional<Bytes>>> Tags;
  std::optional<std::vector<std::pair<std::string, std::optional<Bytes>>>> Pairs;
  std::optional<std::vector<MaybeLists>> Children;
};
// This order gives the field numbers 1 to 4 and the JSON key order, so changing it breaks the
// expected bytes and text below.
BOOST_DESCRIBE_STRUCT(MaybeLists, (), (Numbers, Tags, Pairs, Children))

TEST(SerializerTest, AbsentListsAndMapsAreNotWrittenAndReadBackAbsent) {
  EXPECT_TRUE(Platform::ProtoEncode(MaybeLists{}).empty());
  const MaybeLists back = Platform::ProtoDecode<MaybeLists>(Bytes{});
  EXPECT_FALSE(back.Numbers);
  EXPECT_FALSE(back.Tags);
  EXPECT_FALSE(back.Pairs);
  EXPECT_FALSE(back.Children);
  EXPECT_EQ(Platform::JsonEncode(MaybeLists{}), R"({"Numbers":null,"Tags":null,"Pairs":null,"Children":null})");
}

TEST(SerializerTest, PresentListsAndMapsTravelAsPlainOnes) {
  MaybeLists m;
  m.Numbers = std::vector<std::int32_t>{1, -1};
  m.Tags = std::make_shared<Platform::OrderedMap<std::int32_t, std::optional<Bytes>>>();
  m.Tags->InsertOrAssign(7, Bytes{9});
  // Key 3 follows 7 to show that entries keep insertion order and are not sorted.
  m.Tags->InsertOrAssign(3, std::nullopt);
  m.Pairs.emplace();
  m.Pairs->push_back({"A", Bytes{1}});
  m.Pairs->push_back({"B", std::nullopt});
  m.Children.emplace();
  m.Children->push_back(MaybeLists{});
  m.Children->back().Numbers = std::vector<std::int32_t>{5};

  const Bytes b = Platform::ProtoEncode(m);
  // Numbers are unpacked, each with its own tag 0x08; -1 is widened to 64 bits and takes ten
  // bytes. The first Tags entry holds key 08 07 and value 12 01 09; the absent value of key 3
  // leaves just 08 03. In Children, 22 02 wraps the nested 08 05.
  const Bytes expected = {0x08, 0x01, 0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01,
                          0x12, 0x05, 0x08, 0x07, 0x12, 0x01, 0x09, 0x12, 0x02, 0x08, 0x03,
                          0x1a, 0x06, 0x0a, 0x01, 'A', 0x12, 0x01, 0x01, 0x1a, 0x03, 0x0a, 0x01, 'B',
                          0x22, 0x02, 0x08, 0x05};
  EXPECT_EQ(b, expected);

  const MaybeLists back = Platform::ProtoDecode<MaybeLists>(b);
  ASSERT_TRUE(back.Numbers && back.Tags && back.Pairs && back.Children);
  EXPECT_EQ(*back.Numbers, *m.Numbers);
  EXPECT_EQ(*back.Tags, *m.Tags);
  EXPECT_EQ(*back.Pairs, *m.Pairs);
  ASSERT_EQ(back.Children->size(), 1u);
  EXPECT_EQ(back.Children->front().Numbers, m.Children->front().Numbers);
  EXPECT_FALSE(back.Children->front().Tags);

  // JSON writes the absent values as null, and they must come back absent, not as empty bytes.
  const MaybeLists json = Platform::JsonDecode<MaybeLists>(Platform::JsonEncode(m));
  EXPECT_EQ(*json.Tags, *m.Tags);
  EXPECT_EQ(*json.Pairs, *m.Pairs);
}

// A present but empty list has nothing to write; the reader then sees it absent.
TEST(SerializerTest, EmptyPresentListReadsBackAbsent) {
  MaybeLists m;
  m.Numbers.emplace();
  EXPECT_TRUE(Platform::ProtoEncode(m).empty());
  // JSON does keep the difference: a present empty list is [] and an absent one is null.
  EXPECT_EQ(Platform::JsonEncode(m).substr(0, 13), R"({"Numbers":[])");
}

}  // namespace
