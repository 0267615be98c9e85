/*
 * Exercises the modifier arithmetic of both attribute types, first through the float conversion
 * alone, then through whole attributes. The tests set a base value, change modifiers by key and
 * compare the current value after each step, because a recompute happens on a modifier change and
 * not when the base is set. The last test encodes an attribute, has protoc print the raw fields
 * and decodes it again, which pins the member numbers and number formats.
 */
#include "entity/sync_attribute.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "platform/serializer/serializer.h"
#include "testing/run_tool.h"

namespace Tarsk {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// 2147483520 is the largest float below 2^31, so it converts exactly, while 2^31 itself already
// clamps to kMax. Both infinities give kMin, unlike the finite 3e9.
TEST(AttributeFloatToInt32Test, Table) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x;
    std::int32_t want;
  };
  const std::vector<Case> cases = {
      {0.0f, 0},       {1.9f, 1},        {-1.9f, -1},      {-0.5f, 0},         {2147483520.0f, 2147483520},
      {3e9f, kMax},    {-3e9f, kMin},    {2147483648.0f, kMax}, {-2147483648.0f, kMin},
      {inf, kMin},     {-inf, kMin},     {std::nanf(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AttributeFloatToInt32(c.x), c.want) << c.x;
}

// SetDefaultValue stores 1.5 untouched. Adding 0 changes nothing in the sum, but the recompute
// truncates 1.5 to 1, even for the float type.
TEST(SyncAttributeTest, FloatCurrentValueIsWholeAfterRecompute) {
  SyncAttributeFloat a;
  a.SetDefaultValue(1.5f);
  EXPECT_EQ(a.GetCurrentValue(), 1.5f);
  a.AddModify("a", AttributeModifyOp::Add, 0);
  EXPECT_EQ(a.GetCurrentValue(), 1.0f);
}

// 10 * 0.25 = 2.5 truncates to 2. Reusing key "a" swaps in Div 4, which multiplies the base and
// not the earlier result: 10 * 4 = 40.
TEST(SyncAttributeTest, DivMultipliesAndAddModifyReplacesInPlace) {
  SyncAttributeInt32 a;
  a.SetDefaultValue(10);
  a.AddModify("a", AttributeModifyOp::Mul, 0.25f);
  EXPECT_EQ(a.GetCurrentValue(), 2);
  a.AddModify("a", AttributeModifyOp::Div, 4);
  EXPECT_EQ(a.GetCurrentValue(), 40);
  ASSERT_EQ(a.Modifys.size(), 1u);
  EXPECT_EQ(a.Modifys[0].Op, AttributeModifyOp::Div);
}

TEST(SyncAttributeTest, OrderAndTruncationTowardZero) {
  struct Case {
    std::int32_t base;
    std::vector<AttributeModify> modifys;
    std::int32_t want;
  };
  // Order matters: (10 + 5) * 2 = 30, but 10 * 2 + 5 = 25. 2 * 3e38 overflows float to infinity
  // and so ends at kMin, while 2 * 3e9 stays finite and clamps to kMax. The unknown operator 9
  // leaves the value alone, so 7 + 1 = 8.
  const std::vector<Case> cases = {
      {10, {{"a", AttributeModifyOp::Add, 5}, {"b", AttributeModifyOp::Mul, 2}}, 30},
      {10, {{"a", AttributeModifyOp::Mul, 2}, {"b", AttributeModifyOp::Add, 5}}, 25},
      {10, {{"a", AttributeModifyOp::Sub, 15}}, -5},
      {0, {{"a", AttributeModifyOp::Sub, 0.5f}}, 0},
      {2, {{"a", AttributeModifyOp::Mul, 3e38f}, {"b", AttributeModifyOp::Mul, 10}}, kMin},  // +inf
      {-2, {{"a", AttributeModifyOp::Mul, 3e38f}, {"b", AttributeModifyOp::Mul, 10}}, kMin},
      {2, {{"a", AttributeModifyOp::Mul, 3e9f}}, kMax},
      {7, {{"a", static_cast<AttributeModifyOp>(9), 100}, {"b", AttributeModifyOp::Add, 1}}, 8},
  };
  for (const Case& c : cases) {
    SyncAttributeInt32 a;
    a.SetDefaultValue(c.base);
    for (const AttributeModify& m : c.modifys) a.AddModify(*m.Key, m.Op, m.Modify);
    EXPECT_EQ(a.GetCurrentValue(), c.want) << c.base << " with " << c.modifys.size() << " modifiers";
  }
}

TEST(SyncAttributeTest, RemoveModifyRecomputesOnlyOnceAListExists) {
  SyncAttributeInt32 a;
  a.SetDefaultValue(10);
  a.RemoveModify("never");
  EXPECT_EQ(a.GetCurrentValue(), 10);
  a.AddModify("a", AttributeModifyOp::Add, 5);
  a.SetDefaultValue(100);  // current is 100 although a modifier exists
  EXPECT_EQ(a.GetCurrentValue(), 100);
  a.RemoveModify("never");  // still recomputes
  // The key matches nothing, yet the surviving modifier is applied to the new base: 100 + 5.
  EXPECT_EQ(a.GetCurrentValue(), 105);
  a.RemoveModify("a");
  EXPECT_EQ(a.GetCurrentValue(), 100);
  a.SetDefaultValue(7);
  a.RemoveModify("a");  // the list is empty but exists
  EXPECT_EQ(a.GetCurrentValue(), 7);
}

TEST(SyncAttributeTest, DuplicateKeysFromOutside) {
  SyncAttributeFloat a;
  a.Modifys = {{"k", AttributeModifyOp::Add, 1}, {"x", AttributeModifyOp::Add, 10}, {"k", AttributeModifyOp::Add, 100}};
  a.SetDefaultValue(0);
  a.AddModify("k", AttributeModifyOp::Add, 2);  // changes the first only
  // 0 + 2 + 10 + 100: the second "k" entry still counts with its old value.
  EXPECT_EQ(a.GetCurrentValue(), 112.0f);
  EXPECT_EQ(a.Modifys[2].Modify, 100.0f);
  a.RemoveModify("k");  // removes both
  ASSERT_EQ(a.Modifys.size(), 1u);
  EXPECT_EQ(a.GetCurrentValue(), 10.0f);
}

TEST(SyncAttributeTest, InitNeedsAnInitialisedComponent) {
  SyncAttributeInt32 a;
  EXPECT_THROW(a.Init(nullptr), std::logic_error);
}

TEST(SyncAttributeTest, WireFormMatchesProtoc) {
  SyncAttributeInt32 a;
  a.SetDefaultValue(-3);
  a.AddModify("a", AttributeModifyOp::Mul, 2.5f);
  ASSERT_EQ(a.GetCurrentValue(), -7);
  const Platform::Bytes bytes = Platform::ProtoEncode(a);
  // -3 * 2.5 = -7.5 truncates to -7. Negative int32 values travel as 64-bit varints, so -3 prints
  // as 2^64 - 3 and -7 as 2^64 - 7. 0x40200000 is the float 2.5.
  EXPECT_EQ(Testing::RunTool("protoc --decode_raw", bytes),
            "1 {\n  1: \"a\"\n  2: 2\n  3: 0x40200000\n}\n2: 18446744073709551613\n3: 18446744073709551609\n");
  SyncAttributeInt32 back = Platform::ProtoDecode<SyncAttributeInt32>(bytes);
  EXPECT_EQ(back.BaseValue, -3);
  EXPECT_EQ(back.GetCurrentValue(), -7);
  ASSERT_EQ(back.Modifys.size(), 1u);
  EXPECT_EQ(back.Modifys[0].Key, "a");
  back.RemoveModify("none");  // a decoded list counts as existing
  EXPECT_EQ(back.GetCurrentValue(), -7);

  SyncAttributeFloat f;
  f.SetDefaultValue(1.5f);
  // An empty modifier list writes no field 1, whereas the JSON form below keeps it as an empty
  // array.
  EXPECT_EQ(Testing::RunTool("protoc --decode_raw", Platform::ProtoEncode(f)), "2: 0x3fc00000\n3: 0x3fc00000\n");
  EXPECT_EQ(Platform::JsonEncode(f), R"({"Modifys":[],"BaseValue":1.5,"CurrentValue":1.5})");
  AttributeModify m{"k", AttributeModifyOp::Div, -1};
  EXPECT_EQ(Platform::JsonEncode(m), R"({"Key":"k","Op":3,"Modify":-1.0})");
}

}  // namespace
}  // namespace Tarsk
