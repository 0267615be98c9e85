/*
 * Checks the record serializers against literal wire bytes, JSON text and two outside tools,
 * protoc and Python. The records in TestRecords cover the member kinds; FullRecord fills one with
 * edge values and ExpectSame compares two of them member by member, which gives the round-trip
 * tests. Other tests pin exact encodings, merging, limits on depth and range, and the errors
 * expected for malformed input. Many inputs are hand-written hex, so the field numbers that follow
 * from each BOOST_DESCRIBE_STRUCT list must stay as they are.
 */
#include "platform/serializer/serializer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <limits>
#include <string>
#include "testing/run_tool.h"

namespace TestRecords {

// Red is zero, so a Colour left at Red is not written to Protocol Buffers. Negative exercises sign
// extension of an enum value.
enum class Color : std::int32_t { Red = 0, Green = 1, Negative = -3 };

struct Inner {
  std::optional<std::string> Name;
  std::int32_t Value = 0;
  friend bool operator==(const Inner&, const Inner&) = default;
};
// Name becomes field 1 and Value field 2, so their tags are 0x0a (1 << 3 | 2) and 0x10 (2 << 3 |
// 0) in the byte strings below.
BOOST_DESCRIBE_STRUCT(Inner, (), (Name, Value))

struct AllKinds {
  std::optional<std::string> Text;
  std::int32_t I32 = 0;
  std::int64_t I64 = 0;
  bool Flag = false;
  double Dbl = 0;
  Color Colour = Color::Red;
  // Shared and optional records are both nested messages, but absence is held differently, hence
  // this member and OptNested.
  std::shared_ptr<Inner> Nested;
  std::vector<Inner> List;
  Platform::OrderedMap<std::string, std::string> Map;
  Platform::DateTime When;
  Platform::OrderedMap<std::int32_t, Platform::Bytes> Tags;
  std::optional<Platform::Bytes> Blob;
  std::vector<std::int32_t> Numbers;
  float F32 = 0;
  std::uint16_t U16 = 0;
  std::vector<std::pair<std::string, std::optional<Platform::Bytes>>> Pairs;
  std::optional<Inner> OptNested;
};
// Position in this list sets the field number, and the tests hard-code the tags: When is tenth, so
// 10 << 3 | 2 = 0x52, and Numbers is thirteenth, so 0x6a. Inserting a member in the middle would
// break them; add new ones at the end.
BOOST_DESCRIBE_STRUCT(AllKinds, (),
                      (Text, I32, I64, Flag, Dbl, Colour, Nested, List, Map, When, Tags, Blob,
                       Numbers, F32, U16, Pairs, OptNested))

struct JsonOnlyRec {
  static constexpr bool JsonOnly = true;
  std::optional<std::string> A;
};
BOOST_DESCRIBE_STRUCT(JsonOnlyRec, (), (A))

struct HoldsJsonOnly {
  // The tests leave this null on purpose, to show that the refusal depends on the member's type
  // and not on its value.
  std::shared_ptr<JsonOnlyRec> Inside;
};
BOOST_DESCRIBE_STRUCT(HoldsJsonOnly, (), (Inside))

struct Tree {
  std::int32_t Id = 0;
  // A record that contains itself can be nested to any depth and can even form a cycle, which the
  // depth test needs. Children is field 2, tag 0x12.
  std::vector<std::shared_ptr<Tree>> Children;
};
BOOST_DESCRIBE_STRUCT(Tree, (), (Id, Children))

}  // namespace TestRecords

namespace {

using namespace TestRecords;
using Platform::Bytes;
using Platform::DateTime;
using Platform::DecodeError;
using Platform::ProtoDecode;
using Platform::ProtoEncode;

// Takes ints so that hex literals and characters can be mixed; only the low eight bits of each are
// kept.
Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (auto c : b) std::snprintf(buf, sizeof buf, "%02x", c), s += buf;
  return s;
}

// Values are picked to expose losses: I64 needs more than 32 bits, U16 is at its maximum, and the
// floating values are exact in binary, so they can be compared with ==.
AllKinds FullRecord() {
  AllKinds a;
  a.Text = "héllo";
  a.I32 = -5;
  a.I64 = 1LL << 40;
  a.Flag = true;
  a.Dbl = 1.5;
  a.Colour = Color::Negative;
  a.Nested = std::make_shared<Inner>(Inner{"in", 7});
  // The middle element has nothing to write and encodes as an empty message, yet it must still
  // count as an element after decoding.
  a.List = {Inner{"a", 1}, Inner{std::nullopt, 0}, Inner{"", 3}};
  // "z" goes in before "a", so a serializer that sorted keys would be noticed.
  a.Map.InsertOrAssign("z", "1");
  a.Map.InsertOrAssign("a", "");
  a.When = DateTime(2024, 1, 2, 13, 5, 0);
  a.Tags.InsertOrAssign(9, B({1, 2}));
  a.Tags.InsertOrAssign(-1, Bytes{});
  a.Blob = B({0, 255});
  // The zero must survive: zero values are left out as plain members, not as list elements.
  a.Numbers = {0, -1, 300};
  a.F32 = 0.25f;
  a.U16 = 65535;
  a.Pairs = {{"Comp", B({5})}, {"NoState", std::nullopt}};
  a.OptNested = Inner{"o", -2};
  return a;
}

void ExpectSame(const AllKinds& x, const AllKinds& y) {
  EXPECT_EQ(x.Text, y.Text);
  EXPECT_EQ(x.I32, y.I32);
  EXPECT_EQ(x.I64, y.I64);
  EXPECT_EQ(x.Flag, y.Flag);
  EXPECT_EQ(x.Dbl, y.Dbl);
  EXPECT_EQ(x.Colour, y.Colour);
  // Both pointers must be null or both set before the dereference below. ASSERT leaves only this
  // helper, so the calling test goes on.
  ASSERT_EQ(!x.Nested, !y.Nested);
  if (x.Nested) {
    // Compares the records pointed to; comparing the pointers themselves would compare addresses
    // and fail after a round trip.
    EXPECT_EQ(*x.Nested, *y.Nested);
  }
  EXPECT_EQ(x.List, y.List);
  EXPECT_EQ(x.Map, y.Map);
  EXPECT_EQ(x.When, y.When);
  EXPECT_EQ(x.Tags, y.Tags);
  EXPECT_EQ(x.Blob, y.Blob);
  EXPECT_EQ(x.Numbers, y.Numbers);
  EXPECT_EQ(x.F32, y.F32);
  EXPECT_EQ(x.U16, y.U16);
  EXPECT_EQ(x.Pairs, y.Pairs);
  EXPECT_EQ(x.OptNested, y.OptNested);
}

TEST(SerializerTest, ProtoRoundTripsEveryKind) {
  const AllKinds a = FullRecord();
  const Bytes bytes = ProtoEncode(a);
  ExpectSame(a, ProtoDecode<AllKinds>(bytes));
}

TEST(SerializerTest, JsonRoundTripsEveryKind) {
  const AllKinds a = FullRecord();
  ExpectSame(a, Platform::JsonDecode<AllKinds>(Platform::JsonEncode(a)));
}

TEST(SerializerTest, EmptyRecordEncodesToNothingAndEmptyTextIsWritten) {
  EXPECT_TRUE(ProtoEncode(AllKinds{}).empty());
  Inner in;
  in.Name = "";
  // Tag 0x0a followed by length 0: a present but empty text differs from an absent one, which
  // writes nothing.
  EXPECT_EQ(Hex(ProtoEncode(in)), "0a00");
}

TEST(SerializerTest, NegativeInt32TakesTenBytes) {
  // The value is sign-extended to 64 bits. Nine ff bytes carry 63 one bits and the final 01
  // carries the last.
  EXPECT_EQ(Hex(ProtoEncode(Inner{std::nullopt, -1})), "10ffffffffffffffffff01");
  EXPECT_EQ(ProtoDecode<Inner>(B({0x10, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1})).Value, -1);
  // A five-byte form from a tolerant writer reads the same.
  EXPECT_EQ(ProtoDecode<Inner>(B({0x10, 0xff, 0xff, 0xff, 0xff, 0x0f})).Value, -1);
}

TEST(SerializerTest, DecodeSkipsUnknownFieldsOfEveryWireType) {
  // field 9 varint, field 10 fixed64, field 11 len, field 12 fixed32, then Value = 5.
  const Bytes b = B({0x48, 0x96, 0x01, 0x51, 1, 2, 3, 4, 5, 6, 7, 8, 0x5a, 2, 'x', 'y', 0x65, 1, 2, 3, 4,
                     0x10, 5});
  // Value sits last, so a skip that consumed too few or too many bytes would misread the 0x10 tag
  // and fail here.
  EXPECT_EQ(ProtoDecode<Inner>(b).Value, 5);
}

TEST(SerializerTest, MergeOverwritesSingularAppendsListsMergesNested) {
  AllKinds a;
  a.Text = "old";
  a.I32 = 4;
  a.List = {Inner{"x", 1}};
  a.Nested = std::make_shared<Inner>(Inner{"keep", 1});
  AllKinds b;
  b.Text = "new";
  b.List = {Inner{"y", 2}};
  b.Nested = std::make_shared<Inner>(Inner{std::nullopt, 9});
  Platform::ProtoMerge(ProtoEncode(b), a);
  EXPECT_EQ(a.Text, "new");
  // b.I32 is zero and so never reaches the wire; the merge therefore leaves the old 4 alone.
  // Nested.Name survives below for the same reason, being absent in b.
  EXPECT_EQ(a.I32, 4);
  ASSERT_EQ(a.List.size(), 2u);
  EXPECT_EQ(a.List[1].Name, "y");
  EXPECT_EQ(a.Nested->Name, "keep");
  EXPECT_EQ(a.Nested->Value, 9);
}

TEST(SerializerTest, PackedScalarListIsAccepted) {
  // One length-delimited field of four bytes holds all three numbers, AC 02 being 300. The decoder
  // must take this form as well as one field per element.
  AllKinds a = ProtoDecode<AllKinds>(B({0x6a, 4, 1, 0xac, 2, 0}));  // field 13 packed: 1, 300, 0
  EXPECT_EQ(a.Numbers, (std::vector<std::int32_t>{1, 300, 0}));
}

TEST(SerializerTest, PlainValuesTravelAsFieldOne) {
  // A bare value is wrapped as a message whose field 1 holds it: tag 0x08, then 1.
  EXPECT_EQ(Hex(ProtoEncode(Color::Green)), "0801");
  EXPECT_EQ(ProtoDecode<Color>(B({0x08, 0x01})), Color::Green);
  // No bytes means field 1 was left out, so the zero value comes back.
  EXPECT_EQ(ProtoDecode<Color>(Bytes{}), Color::Red);
  // The trailing 0x10 0x01 is an unknown field 2 and is skipped.
  EXPECT_EQ(ProtoDecode<std::string>(B({0x0a, 1, 'q', 0x10, 1})), "q");
  EXPECT_EQ(Platform::JsonEncode(Color::Negative), "-3");
  EXPECT_EQ(Platform::JsonDecode<std::optional<std::string>>("null"), std::nullopt);
}

TEST(SerializerTest, JsonOnlyRecordIsRefusedByProtobufEverywhere) {
  EXPECT_THROW(ProtoEncode(JsonOnlyRec{}), Platform::SerializerError);
  // Refused even with no input to read, so the check does not wait for a field to appear.
  EXPECT_THROW(ProtoDecode<JsonOnlyRec>(Bytes{}), Platform::SerializerError);
  EXPECT_THROW(ProtoEncode(HoldsJsonOnly{}), Platform::SerializerError);  // even when absent
  EXPECT_THROW(ProtoDecode<HoldsJsonOnly>(Bytes{}), Platform::SerializerError);
  try {
    ProtoEncode(JsonOnlyRec{});
  } catch (const Platform::SerializerError& e) {
    // The message must name the record, so that a nested culprit can be found.
    EXPECT_NE(std::string(e.what()).find("JsonOnlyRec"), std::string::npos);
  }
  EXPECT_EQ(Platform::JsonEncode(JsonOnlyRec{"x"}), R"({"A":"x"})");
}

TEST(SerializerTest, DateTimeWireForms) {
  struct Case {
    DateTime When;
    std::string Hex;
  };
  // Each message holds a zigzag value in field 1 and a scale in field 2: 0 days, 1 hours, 2
  // minutes, 3 seconds, 4 milliseconds, 5 ticks, 15 the extremes. For 2024-01-02, 98 b4 02 is
  // 39448 = 2 * 19724 days. The largest whole unit is used, and the leading byte is the message
  // length.
  const Case cases[] = {
      {DateTime(2024, 1, 2), "040898b402"},                         // 19724 days, no scale
      {DateTime(2024, 1, 2, 0, 0, 1), "080882c89ad90c1003"},      // seconds, scale 3
      {DateTime(1970, 1, 1), "00"},                               // span 0: empty message
      {DateTime(1970, 1, 1, 1), "0408021001"},                    // 1 hour
      {DateTime(1969, 12, 31, 23, 59), "0408011002"},             // -1 minute
      {DateTime(1970, 1, 1, 0, 0, 0, 10'000), "0408021004"},      // 1 ms
      {DateTime(1970, 1, 1, 0, 0, 0, 1), "0408021005"},           // 1 tick
      {DateTime::MaxValue(), "040802100f"},
  };
  for (const auto& c : cases) {
    AllKinds a;
    a.When = c.When;
    const Bytes b = ProtoEncode(a);
    // The tag of When. The other members stay at their defaults and add nothing, so the rest of
    // the bytes are the date-time alone.
    EXPECT_EQ(Hex(b).substr(0, 2), "52");
    EXPECT_EQ(Hex(b).substr(2), c.Hex) << c.When.ToJsonText();
    EXPECT_EQ(ProtoDecode<AllKinds>(b).When, c.When);
  }
  // The smallest date-time is the zero value and is left out; written explicitly it is -1/15.
  EXPECT_TRUE(ProtoEncode(AllKinds{}).empty());
  // Value 1 is zigzag for -1, and with scale 15 it means the minimum.
  EXPECT_EQ(ProtoDecode<AllKinds>(B({0x52, 4, 0x08, 0x01, 0x10, 0x0f})).When, DateTime::MinValue());
  // A date-time kind in field 3 is ignored.
  EXPECT_EQ(ProtoDecode<AllKinds>(B({0x52, 6, 0x08, 0x02, 0x18, 0x01, 0x10, 0x00})).When, DateTime(1970, 1, 2));
}

TEST(SerializerTest, DateTimeJsonText) {
  EXPECT_EQ(DateTime(2024, 1, 2, 13, 5, 0).ToJsonText(), "01/02/2024 13:05:00");
  EXPECT_EQ(DateTime::ParseJsonText("01/02/2024 13:05:00"), DateTime(2024, 1, 2, 13, 5, 0));
  // The last constructor argument counts ticks of 100 ns, so half a second is 5,000,000.
  EXPECT_EQ(DateTime::ParseJsonText("2024-01-02T13:05:00.5"), DateTime(2024, 1, 2, 13, 5, 0, 5'000'000));
  EXPECT_EQ(DateTime::MaxValue().ToJsonText(), "12/31/9999 23:59:59");
  EXPECT_EQ(DateTime().ToJsonText(), "01/01/0001 00:00:00");
  // Text is month first, so 13/01 has no valid month; 02/30 has no such day, and a date without a
  // time is refused too.
  for (const char* bad : {"", "13/01/2024 00:00:00", "02/30/2024 00:00:00", "01/02/2024", "x"})
    EXPECT_THROW(DateTime::ParseJsonText(bad), DecodeError) << bad;
  EXPECT_EQ(DateTime(2000, 2, 29).Day(), 29);
  EXPECT_EQ(DateTime(9999, 12, 31).Year(), 9999);
}

TEST(SerializerTest, MalformedProtobufIsAClearError) {
  struct Case {
    const char* What;
    Bytes Input;
  };
  // Each input breaks one rule. In the last, field 7 declares two bytes, and the inner text claims
  // five when none are left in the nested message.
  const Case cases[] = {
      {"truncated varint", B({0x10, 0x80})},
      {"varint longer than ten bytes", B({0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
      {"length past the end", B({0x0a, 0x05, 'a'})},
      {"huge length", B({0x0a, 0xff, 0xff, 0xff, 0xff, 0x0f})},
      {"wrong wire type", B({0x0d, 1, 2, 3, 4})},
      {"truncated fixed64", B({0x29, 1, 2})},
      {"field zero", B({0x00, 0x01})},
      {"group wire type", B({0x4b})},
      {"wire type 7", B({0x0f})},
      {"bad date-time scale", B({0x52, 0x02, 0x10, 0x07})},
      {"date-time out of range", B({0x52, 0x0b, 0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})},
      {"nested length past parent", B({0x3a, 0x02, 0x0a, 0x05})},
  };
  for (const auto& c : cases) EXPECT_THROW(ProtoDecode<AllKinds>(c.Input), DecodeError) << c.What;
}

TEST(SerializerTest, NestingDepthIsBounded) {
  // Builds messages from the inside out, each round wrapping the last in a Children field: nest(1)
  // is 12 00 and nest(2) is 12 02 12 00.
  auto nest = [](int depth) {
    Bytes b;
    for (int i = 0; i < depth; ++i) {
      Bytes outer = B({0x12});
      outer.push_back(static_cast<std::uint8_t>(0));  // placeholder
      Bytes len;
      std::uint64_t n = b.size();
      // Writes the length as a varint; do-while is needed so that a length of zero still yields
      // one byte.
      do {
        len.push_back(static_cast<std::uint8_t>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
        n >>= 7;
      } while (n);
      outer.pop_back();
      outer.insert(outer.end(), len.begin(), len.end());
      outer.insert(outer.end(), b.begin(), b.end());
      b = outer;
    }
    return b;
  };
  // The outermost reader is at depth 0, so 100 wrappers reach depth 100, the last one allowed.
  EXPECT_NO_THROW(ProtoDecode<Tree>(nest(100)));
  EXPECT_THROW(ProtoDecode<Tree>(nest(101)), DecodeError);
  // Encoding refuses what decoding would refuse (and never loops on a cycle).
  auto root = std::make_shared<Tree>();
  root->Children.push_back(root);
  EXPECT_THROW(ProtoEncode(*root), Platform::SerializerError);
  // Breaks the cycle, since a record holding a shared_ptr to itself would never be freed.
  root->Children.clear();
}

TEST(SerializerTest, LargeMapDecodesInOrderAndLastValueWins) {
  AllKinds a;
  // Keys run from 999 down to 0, so "500" is inserted at i = 499 with the value "499".
  for (int i = 0; i < 1000; ++i) a.Map.InsertOrAssign(std::to_string(999 - i), std::to_string(i));
  Bytes b = ProtoEncode(a);
  AllKinds last;
  last.Map.InsertOrAssign("500", "last");
  const Bytes again = ProtoEncode(last);
  // Two encodings joined end to end decode as a merge, so the second "500" replaces the first
  // value.
  b.insert(b.end(), again.begin(), again.end());
  const AllKinds d = ProtoDecode<AllKinds>(b);
  ASSERT_EQ(d.Map.size(), 1000u);
  EXPECT_EQ(d.Map.begin()->first, "999");
  EXPECT_EQ(d.Map.at("500"), "last");
  // The replaced key keeps its original position instead of moving to the end.
  EXPECT_EQ((d.Map.begin() + 499)->first, "500");
}

TEST(SerializerTest, ProtocDecodeRawReadsOurBytes) {
  AllKinds a;
  a.Text = "T1";
  a.I32 = -1;
  a.Dbl = 2.5;
  a.Nested = std::make_shared<Inner>(Inner{"n", 3});
  a.Map.InsertOrAssign("k", "v");
  const Bytes b = ProtoEncode(a);
  // protoc knows no schema here, so it prints -1 as an unsigned 64-bit number and 2.5 as its raw
  // bits. Members left at their defaults do not appear at all.
  const std::string raw = Testing::RunTool("protoc --decode_raw", std::string(b.begin(), b.end()));
  EXPECT_EQ(raw,
            "1: \"T1\"\n"
            "2: 18446744073709551615\n"
            "5: 0x4004000000000000\n"
            "7 {\n  1: \"n\"\n  2: 3\n}\n"
            "9 {\n  1: \"k\"\n  2: \"v\"\n}\n");
}

TEST(SerializerTest, JsonKeysInMemberOrderCheckedByPython) {
  AllKinds a = FullRecord();
  // Python dictionaries keep the order in which keys were read, so printing them shows the order
  // on the wire. Integer map keys become strings, and bytes become Base64: 00 ff is AP8= and 01 02
  // is AQI=.
  const std::string json = Platform::JsonEncode(a);
  const std::string out = Testing::RunTool(
      "/usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); "
      "print(\",\".join(d.keys())); print(d[\"Text\"], d[\"I32\"], d[\"Dbl\"], d[\"Colour\"], "
      "d[\"When\"], d[\"Map\"], d[\"Nested\"], d[\"Blob\"], d[\"Pairs\"][1], d[\"Tags\"])'",
      json);
  EXPECT_EQ(out,
            "Text,I32,I64,Flag,Dbl,Colour,Nested,List,Map,When,Tags,Blob,Numbers,F32,U16,Pairs,OptNested\n"
            "héllo -5 1.5 -3 01/02/2024 13:05:00 {'z': '1', 'a': ''} {'Name': 'in', 'Value': 7} AP8= "
            "{'Key': 'NoState', 'Value': None} {'9': 'AQI=', '-1': ''}\n");
  // JSON writes zero values and nulls that Protocol Buffers leaves out. The compared prefix is 63
  // characters long.
  EXPECT_EQ(Platform::JsonEncode(AllKinds{}).substr(0, 63),
            R"({"Text":null,"I32":0,"I64":0,"Flag":false,"Dbl":0.0,"Colour":0,)");
}

TEST(SerializerTest, MalformedJsonIsAClearError) {
  const char* cases[] = {
      "{",                          // truncated
      R"({"I32":"x"})",             // wrong type
      R"({"I32":3000000000})",      // out of int32 range
      R"({"U16":-1})",              // negative unsigned
      R"({"Flag":1})",              // number for a flag
      R"({"When":"yesterday"})",    // bad date-time
      R"({"Blob":"@@@@"})",         // bad Base64
      R"({"Tags":{"x":""}})",       // non-integer key
      R"({"List":{}})",             // object for a list
  };
  for (const char* c : cases) EXPECT_THROW(Platform::JsonDecode<AllKinds>(std::string_view(c)), DecodeError) << c;
  // Nesting well past the limit of 100 must end as a DecodeError.
  std::string deep(200, '[');
  EXPECT_THROW(Platform::JsonDecode<AllKinds>(std::string_view(deep)), DecodeError);
}

TEST(SerializerTest, JsonKeyMatchFallsBackToIgnoringCaseAndSkipsUnknown) {
  const auto a = Platform::JsonDecode<Inner>(std::string_view(R"({"name":"x","Other":1,"Value":2})"));
  EXPECT_EQ(a.Name, "x");
  EXPECT_EQ(a.Value, 2);
  EXPECT_EQ(Platform::JsonEncode(1.0), "1.0");
  EXPECT_EQ(Platform::JsonEncode(0.1), "0.1");
  // JSON has no number for NaN, so it is written as a quoted string.
  EXPECT_EQ(Platform::JsonEncode(std::numeric_limits<double>::quiet_NaN()), "\"NaN\"");
  EXPECT_EQ(Platform::JsonEncode(std::string("a\"b\\\n\x01")), R"("a\"b\\\n\u0001")");
}

TEST(SerializerTest, OrderedMapKeepsInsertionOrderPastTheHashedSize) {
  Platform::OrderedMap<std::int32_t, std::int32_t> m;
  for (int i = 40; i > 0; --i) m.InsertOrAssign(i, i * 10);
  EXPECT_TRUE(m.erase(20));
  EXPECT_FALSE(m.erase(20));
  m.InsertOrAssign(35, 1);  // keeps its place
  m[99] = 7;
  // Tries 25 keys, 40 down to 16, of which 20 is already gone, so 24 are removed. Of 39 entries
  // plus the appended 99, 16 remain: 15 down to 1, then 99.
  for (int k = 40; k > 15; --k) EXPECT_EQ(m.erase(k), k != 20);
  EXPECT_EQ(m.size(), 16u);
  EXPECT_EQ(m.begin()->first, 15);
  EXPECT_EQ(m.at(99), 7);
  EXPECT_FALSE(m.contains(35));
  EXPECT_TRUE(m.contains(1));
  EXPECT_THROW(m.at(1000), std::out_of_range);
}

}  // namespace
