// Entity forms and sync records: wire layout checked with protoc (--decode_raw, --decode against a
// mirror .proto, --encode), absent versus empty, and malformed server bytes.
#include "entity/entity_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/serializer/serializer.h"
#include "testing/run_tool.h"

namespace Tarsk {
// Giving the enum its underlying type here makes it complete without its enumerators, so the tests
// below can cast plain numbers to it.
enum class AttributeModifyOp : std::int32_t;
}

namespace {

using Platform::Bytes;
using Platform::DecodeError;
using Tarsk::EntityData;

// Pipes input through protoc and returns what it prints. With --decode the input is wire bytes and
// the result is text; with --encode it is the reverse. The include path points at the testdata
// directory, where the mirror entity_data.proto is looked up.
std::string Protoc(const std::string& args, const std::string& input) {
  return Testing::RunTool(std::string("protoc -I") + TARSK_SOURCE_DIR + "/src/entity/testdata " + args + " entity_data.proto",
                 input);
}

// Str and Byt copy byte for byte. A std::string may hold zero bytes, so binary messages survive
// the trip through the tool's string interface.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes Byt(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Root "scene-root" (id 1, two tags in key order as protoc prints maps, two components, one without state) with children "a" (id 2,
// negative tag key) and "b" (id 0), and "a" with a grandchild "a1".
EntityData ThreeLevels() {
  EntityData root;
  root.Id = 1;
  root.ContainerType = "UCenter";
  root.ContainerId = "42";
  root.Name = "scene-root";
  root.Tags = std::make_shared<Tarsk::EntityTagValueMap>();
  // Present but of length zero, which the expected text shows as an empty value rather than a
  // missing entry.
  root.Tags->InsertOrAssign(3, Bytes{});
  root.Tags->InsertOrAssign(9, Bytes{1, 2});
  root.TagsRefCount = std::make_shared<Tarsk::EntityTagCountMap>();
  root.TagsRefCount->InsertOrAssign(3, 2);
  root.TagsRefCount->InsertOrAssign(9, 1);
  root.EntityStates.emplace();
  root.EntityStates->push_back({"Bag", Bytes{0x08, 0x05}});
  // The state bytes are absent here, not empty, so the entry on the wire has a key and no value
  // field.
  root.EntityStates->push_back({"NoState", std::nullopt});

  EntityData a;
  a.Id = 2;
  a.Name = "a";
  a.Tags = std::make_shared<Tarsk::EntityTagValueMap>();
  a.Tags->InsertOrAssign(-7, Bytes{0xff});
  a.TagsRefCount = std::make_shared<Tarsk::EntityTagCountMap>();
  a.TagsRefCount->InsertOrAssign(-7, 1);
  EntityData a1;
  a1.Id = 3;
  a1.Name = "a1";
  a1.EntityStates.emplace();
  a1.EntityStates->push_back({"Hp", Bytes{0x0d, 0, 0, 0x80, 0x3f}});
  a.Children.emplace();
  a.Children->push_back(a1);

  // Only the name is set. The id stays 0 and is left out of the expected text, as are the tag maps
  // and both lists.
  EntityData b;
  b.Name = "b";
  root.Children.emplace();
  root.Children->push_back(a);
  root.Children->push_back(b);
  return root;
}

// Serves both as the expected output of --decode and as the input of --encode, so its spacing must
// match protoc's printer exactly. Bytes appear as C escapes: 0xff is \377, 0x80 is \200, 0x0d is
// \r, and printable 0x3f is a plain question mark.
constexpr const char* kThreeLevelsText =
    "id: 1\n"
    "container_type: \"UCenter\"\n"
    "container_id: \"42\"\n"
    "name: \"scene-root\"\n"
    "tags {\n  key: 3\n  value: \"\"\n}\n"
    "tags {\n  key: 9\n  value: \"\\001\\002\"\n}\n"
    "tags_ref_count {\n  key: 3\n  value: 2\n}\n"
    "tags_ref_count {\n  key: 9\n  value: 1\n}\n"
    "entity_states {\n  key: \"Bag\"\n  value: \"\\010\\005\"\n}\n"
    "entity_states {\n  key: \"NoState\"\n}\n"
    "children {\n"
    "  id: 2\n"
    "  name: \"a\"\n"
    "  tags {\n    key: -7\n    value: \"\\377\"\n  }\n"
    "  tags_ref_count {\n    key: -7\n    value: 1\n  }\n"
    "  children {\n"
    "    id: 3\n"
    "    name: \"a1\"\n"
    "    entity_states {\n      key: \"Hp\"\n      value: \"\\r\\000\\000\\200?\"\n    }\n"
    "  }\n"
    "}\n"
    "children {\n"
    "  name: \"b\"\n"
    "}\n";

// --decode_raw knows no schema, so this output shows the bare field numbers: 4 for the name, 5 for
// tags, 7 for entity states.
TEST(EntityDataTest, ThreeLevelsReadByProtocDecodeRaw) {
  const std::string raw = Testing::RunTool("protoc --decode_raw", Str(ThreeLevels().Encode()));
  // Negative keys take ten bytes (two's complement varint); a state pair without bytes has its key only.
  EXPECT_NE(raw.find("7 {\n  1: \"NoState\"\n}\n"), std::string::npos) << raw;
  // Key -7 is sign-extended to 64 bits and printed unsigned: 2^64 - 7 = 18446744073709551609. The
  // deeper indentation shows that the entry belongs to a child and not to the root.
  EXPECT_NE(raw.find("5 {\n    1: 18446744073709551609\n    2: \"\\377\"\n  }\n"), std::string::npos) << raw;
  // The four scalar lines take 5 + 13 + 8 + 16 = 42 characters, so the comparison covers exactly
  // those lines and their order.
  EXPECT_EQ(raw.substr(0, 42), "1: 1\n2: \"UCenter\"\n3: \"42\"\n4: \"scene-root\"\n");
}

// Compares the whole text, so a wrong field number, type or order at any of the three levels shows
// up as a difference.
TEST(EntityDataTest, ThreeLevelsReadByProtocWithTheMirrorProto) {
  EXPECT_EQ(Protoc("--decode=tarsk_test.EntityData", Str(ThreeLevels().Encode())), kThreeLevelsText);
}

// The bytes come from protoc and not from Encode, so a mistake made the same way in Encode and
// Decode cannot cancel itself out.
TEST(EntityDataTest, BytesMadeByProtocDecodeIntoEqualRecords) {
  const Bytes wire = Byt(Protoc("--encode=tarsk_test.EntityData", kThreeLevelsText));
  const EntityData back = EntityData::Decode(wire);
  EXPECT_TRUE(back == ThreeLevels());
  // Order of states and children kept at every level.
  EXPECT_EQ(*(*back.EntityStates)[0].first, "Bag");
  EXPECT_EQ(*(*back.EntityStates)[1].first, "NoState");
  // The missing value must come back as absent; empty bytes would be a different record.
  EXPECT_FALSE((*back.EntityStates)[1].second);
  EXPECT_EQ(*(*back.Children)[0].Name, "a");
  EXPECT_EQ(*(*(*back.Children)[0].Children)[0].Name, "a1");
  EXPECT_EQ(*(*back.Children)[1].Name, "b");
  EXPECT_FALSE((*back.Children)[1].Children);
  EXPECT_FALSE((*back.Children)[1].Tags);
}

// Checks only that the JSON writer and reader agree with each other; the JSON text itself is not
// compared here.
TEST(EntityDataTest, JsonFormRoundTrips) {
  const EntityData back = Platform::JsonDecode<EntityData>(Platform::JsonEncode(ThreeLevels()));
  EXPECT_TRUE(back == ThreeLevels());
}

// Three kinds of bad input are tried: every proper non-empty prefix of a good message, a few
// hand-made broken messages, and nesting that is too deep.
TEST(EntityDataTest, MalformedServerBytesAreAClearError) {
  // A prefix ending between two top-level fields is a whole message of those fields; any other
  // prefix ends inside a tag, a varint or a length and is refused.
  const Bytes good = ThreeLevels().Encode();
  std::set<std::size_t> field_ends;
  // Walks the top-level fields of the good message. The insert sits in the loop's step, so it
  // records the offset just after each field, the last one being good.size().
  for (std::size_t at = 0; at < good.size(); field_ends.insert(at)) {
    // Reads one base-128 varint, low seven bits first, and moves at past it. A set high bit means
    // another byte follows.
    auto varint = [&] {
      std::uint64_t v = 0;
      for (int shift = 0;; shift += 7) {
        const std::uint8_t c = good.at(at++);
        v |= std::uint64_t{c & 0x7fu} << shift;
        if (!(c & 0x80)) return v;
      }
    };
    // The low three bits of a tag are the wire type, and the rest is the field number, which the
    // walk does not need. Only varint (0) and length-delimited (2) are expected in this message.
    const std::uint64_t wire = varint() & 7;
    ASSERT_TRUE(wire == 0 || wire == 2) << "at " << at;
    // For wire type 0 this is the value itself, already consumed. For wire type 2 it is a length,
    // and skipping that many bytes jumps over nested messages whole, so cuts inside a child never
    // count as field ends.
    const std::uint64_t n = varint();
    if (wire == 2) at += n;
  }
  // Guards against a walk that found too little, which would leave the accepting branch below
  // almost untested. The record has twelve top-level fields, since each map entry, state and child
  // is a field of its own.
  ASSERT_GT(field_ends.size(), 5u);
  for (std::size_t cut = 1; cut < good.size(); ++cut) {
    const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    if (field_ends.count(cut)) {
      // Encoding the partial record again must give the same bytes, which shows that no complete
      // field was dropped or altered.
      EXPECT_EQ(EntityData::Decode(part).Encode(), part) << "cut at " << cut;
    } else {
      EXPECT_THROW(EntityData::Decode(part), DecodeError) << "cut at " << cut;
    }
  }
  // The first byte of each message is a tag, field number * 8 + wire type: 0x22 is field 4 with
  // type 2, 0x42 is field 8 with type 2, and 0x0b is field 1 with type 3.
  const std::vector<Bytes> bad = {
      {0x22, 0x7f, 'x'},                                    // name length past the end
      {0x42, 0xff, 0xff, 0xff, 0xff, 0x0f},                 // hostile child length
      {0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01},  // varint of 11 bytes
      {0x2a, 0x03, 0x08, 0x01, 0x12},                       // map entry cut inside
      {0x08, 0x01, 0x0b},                                   // group wire type
  };
  for (const Bytes& b : bad) EXPECT_THROW(EntityData::Decode(b), DecodeError);

  // Children nested past the limit.
  Bytes deep;
  // Builds the message from the inside out: each pass wraps the previous bytes as the only field 8
  // of a new message, giving 200 levels.
  for (int i = 0; i < 200; ++i) {
    Bytes outer = {0x42};
    std::size_t n = deep.size();
    // Writes the length as a varint; the loop tests at its end so that length 0 still gives a
    // byte. The first pass yields 0x42 0x00. Once the inner message reaches 128 bytes, the length
    // takes two bytes, 0x80 0x01.
    do {
      std::uint8_t c = n & 0x7f;
      n >>= 7;
      outer.push_back(static_cast<std::uint8_t>(c | (n ? 0x80 : 0)));
    } while (n);
    outer.insert(outer.end(), deep.begin(), deep.end());
    deep = std::move(outer);
  }
  // These bytes are well formed at every level, so the depth alone must cause the refusal.
  EXPECT_THROW(EntityData::Decode(deep), Platform::SerializerError);
}

// Zero bytes are a valid message: decoding them gives defaults and does not throw, and a default
// record encodes back to nothing.
TEST(EntityDataTest, AbsentMembersAreNotWritten) {
  EXPECT_TRUE(EntityData{}.Encode().empty());
  const EntityData back = EntityData::Decode(Bytes{});
  EXPECT_EQ(back.Id, 0);
  EXPECT_FALSE(back.Name || back.Tags || back.EntityStates || back.Children);
}

// The lists of a new log are present from the start, so they can be pushed to without emplace.
// Being empty, they add no bytes.
TEST(NetworkSyncTest, FreshBinlogEncodesEmptyAndClearKeepsListsPresent) {
  Tarsk::NetworkSyncBinlog log;
  EXPECT_TRUE(Platform::ProtoEncode(log).empty());
  log.ListOp->push_back({Tarsk::BinlogOpType::RemoveEntityTag, 0});
  log.ListRemoveEntityTag->push_back({5, -2});
  log.ListAttributeAddModify->push_back({7, "Atk", "buff", static_cast<Tarsk::AttributeModifyOp>(2), 1.5f});
  // Made absent before Clear to check that Clear skips a missing list and does not create it
  // again.
  log.ListCustom.reset();
  log.Clear();
  EXPECT_TRUE(log.ListOp && log.ListOp->empty());
  EXPECT_TRUE(log.ListRemoveEntityTag && log.ListRemoveEntityTag->empty());
  EXPECT_TRUE(log.ListAttributeAddModify && log.ListAttributeAddModify->empty());
  EXPECT_FALSE(log.ListCustom);

  Tarsk::NetworkSyncEntityData d;
  EXPECT_TRUE(d.ListEntityDataInfo && d.ListEntityDataInfo->empty());
  d.ListEntityDataInfo->push_back({Tarsk::EntityDataType::Scene, "s", 9, "n"});
  d.Clear();
  EXPECT_TRUE(d.ListEntityDataInfo && d.ListEntityDataInfo->empty());
}

// Puts one entry in each of the ten lists, with differing values inside an entry where possible,
// so that swapped fields would change the text.
TEST(NetworkSyncTest, BinlogFieldNumbersMatchTheMirrorProto) {
  Tarsk::NetworkSyncBinlog log;
  log.ListOp->push_back({Tarsk::BinlogOpType::SetEntityTagValue, 3});
  auto added = std::make_shared<EntityData>();
  added->Id = 8;
  log.ListAddEntity->push_back({-1, added});
  log.ListRemoveEntity->push_back({4, "gone", Bytes{1}});
  log.ListUpdateState->push_back({4, "Bag", "Gold", "10"});
  // The absent second parameter is left out, yet the third must still be printed as param3: a gap
  // does not shift the fields after it.
  log.ListCustom->push_back({"c", "1", std::nullopt, "3"});
  log.ListAddEntityTag->push_back({4, 11});
  log.ListRemoveEntityTag->push_back({4, 12});
  log.ListSetEntityTagValue->push_back({4, 13, Bytes{2}});
  log.ListAttributeAddModify->push_back({4, "Atk", "k", static_cast<Tarsk::AttributeModifyOp>(3), 0.5f});
  log.ListAttributeRemoveModify->push_back({4, "Atk", "k"});
  const std::string text = Protoc("--decode=tarsk_test.NetworkSyncBinlog", Str(Platform::ProtoEncode(log)));
  EXPECT_EQ(text,
            "list_op {\n  op: 5\n  index: 3\n}\n"
            "list_add_entity {\n  parent_id: -1\n  entity_data {\n    id: 8\n  }\n}\n"
            "list_remove_entity {\n  entity_id: 4\n  reason: \"gone\"\n  user_data: \"\\001\"\n}\n"
            "list_update_state {\n  entity_id: 4\n  name: \"Bag\"\n  key: \"Gold\"\n  value: \"10\"\n}\n"
            "list_custom {\n  cmd: \"c\"\n  param1: \"1\"\n  param3: \"3\"\n}\n"
            "list_add_entity_tag {\n  entity_id: 4\n  tag: 11\n}\n"
            "list_remove_entity_tag {\n  entity_id: 4\n  tag: 12\n}\n"
            "list_set_entity_tag_value {\n  entity_id: 4\n  tag: 13\n  value: \"\\002\"\n}\n"
            "list_attribute_add_modify {\n  entity_id: 4\n  name: \"Atk\"\n  key: \"k\"\n  op: 3\n  value: 0.5\n}\n"
            "list_attribute_remove_modify {\n  entity_id: 4\n  name: \"Atk\"\n  key: \"k\"\n}\n");
  const auto back = Platform::ProtoDecode<Tarsk::NetworkSyncBinlog>(Platform::ProtoEncode(log));
  EXPECT_EQ(back.ListSetEntityTagValue->at(0).Tag, 13);
  // Dereferences the pointer to compare the entity by content, since decoding builds a new object.
  EXPECT_EQ(*back.ListAddEntity->at(0).EntityData, *added);

  Tarsk::NetworkSyncEntityData d;
  d.ListEntityDataInfo->push_back({Tarsk::EntityDataType::Prefab, "sess", 77, "hero"});
  EXPECT_EQ(Protoc("--decode=tarsk_test.NetworkSyncEntityData", Str(Platform::ProtoEncode(d))),
            "list_entity_data_info {\n  entity_data_type: 1\n  session_id: \"sess\"\n  entity_id: 77\n  name: \"hero\"\n}\n");
}

// Covers the template's wire form, then the loading calls, which read nothing here.
TEST(AssetPrefabTest, TemplatesRoundTripAndStorageIsANoOp) {
  Tarsk::AssetPrefab p;
  p.Name = "hero";
  p.Components.emplace();
  // The states are JSON text carried as an ordinary string, which is why protoc prints the inner
  // quotes escaped. The two trailing nullopt members must leave no line in the output.
  p.Components->push_back({"Bag", R"({"Gold":1})", Tarsk::TextPair{"k", "v"}, std::nullopt, std::nullopt});
  p.Children.emplace();
  p.Children->push_back(Tarsk::AssetPrefab{});
  p.Children->back().Name = "child";
  EXPECT_EQ(Protoc("--decode=tarsk_test.AssetPrefab", Str(Platform::ProtoEncode(p))),
            "name: \"hero\"\n"
            "components {\n  component_name: \"Bag\"\n  states: \"{\\\"Gold\\\":1}\"\n"
            "  common_variables {\n    key: \"k\"\n    value: \"v\"\n  }\n}\n"
            "children {\n  name: \"child\"\n}\n");
  EXPECT_TRUE(Platform::ProtoDecode<Tarsk::AssetPrefab>(Platform::ProtoEncode(p)) == p);

  Tarsk::AssetMgr mgr("/assets");
  EXPECT_EQ(mgr.PathAssetsRoot, "/assets");
  // The manager returns a blank template for an arbitrary path, while the static Load below
  // returns nothing, so callers of the two must test different things.
  const auto loaded = mgr.LoadAssetPrefab("any.prefab");
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->Name || loaded->Components || loaded->Children);
  EXPECT_FALSE(Tarsk::AssetPrefab::Load("x"));
}

}  // namespace
