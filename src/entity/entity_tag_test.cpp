/*
 * Exercises EntityTag on a small tree in which A is the parent of B and C. The fixture registers
 * callbacks that append a mark and the tag's name to a shared log, so each test can check the
 * order and number of notifications as well as the maps. The last tests leave that setup, building
 * an EntityTag on given maps and checking the default keys of TagBase.
 */
#include "entity/entity_tag.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Tarsk {
namespace {

// A tag with a fixed key and a readable name. GetChildren may return nothing because EntityTag
// walks only upwards, through GetParent.
class TestTag : public TagBase {
 public:
  TestTag(std::string name, std::int32_t key, TagPtr parent) : name_(std::move(name)), key_(key) {
    Parent = std::move(parent);
  }
  TagPtr GetParent() const override { return Parent; }
  std::vector<TagPtr> GetChildren() const override { return {}; }
  std::int32_t GetHashCode() const override { return key_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::int32_t key_;
};

// The unchecked cast is valid only because every tag passed to the callbacks in this fixture is a
// TestTag.
std::string NameOf(const TagPtr& tag) { return static_cast<const TestTag&>(*tag).Name(); }

class EntityTagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In the log, + marks an addition, - a removal and ~ a changed value. A gets no value-changed
    // callback.
    tags.OnTagEvent(a, TagCallback([this](const TagPtr& t) { log.push_back("+" + NameOf(t)); }),
                    TagCallback([this](const TagPtr& t) { log.push_back("-" + NameOf(t)); }), nullptr);
    for (const TagPtr& t : {b, c})
      tags.OnTagEvent(t, TagCallback([this](const TagPtr& x) { log.push_back("+" + NameOf(x)); }),
                      TagCallback([this](const TagPtr& x) { log.push_back("-" + NameOf(x)); }),
                      TagCallback([this](const TagPtr& x) { log.push_back("~" + NameOf(x)); }));
  }
  // Dereferences the count map, so a tag must have been added first. A key that is not in the map
  // counts as 0.
  std::int32_t Count(const TagPtr& t) const {
    auto& counts = *tags.GetTagsRefCount();
    return counts.contains(t->GetHashCode()) ? counts.at(t->GetHashCode()) : 0;
  }

  // A must be declared before B and C, since members are initialised in this order and both take
  // it as their parent.
  TagPtr a = std::make_shared<TestTag>("A", 100, nullptr);
  TagPtr b = std::make_shared<TestTag>("B", 200, a);
  TagPtr c = std::make_shared<TestTag>("C", 300, a);
  EntityTag tags;
  std::vector<std::string> log;
};

TEST_F(EntityTagTest, ParentIsCountedPerChild) {
  EXPECT_TRUE(tags.ContainNoneTag(a));
  EXPECT_FALSE(tags.GetTags());
  tags.AddTag(b);
  tags.AddTag(c);
  EXPECT_EQ(Count(a), 2);
  EXPECT_EQ(Count(b), 1);
  EXPECT_EQ(Count(c), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"+B", "+A", "+C"}));  // A only once, when it appeared
  // Takes A from 2 to 1, so A stays and logs nothing. Only removing C brings it to 0, which is why
  // -A comes last.
  tags.RemoveTag(b);
  EXPECT_EQ(Count(a), 1);
  EXPECT_TRUE(tags.ContainNoneTag(b));
  EXPECT_TRUE(tags.ContainAllTag(a));
  tags.RemoveTag(c);
  EXPECT_TRUE(tags.ContainNoneTag(a));
  EXPECT_TRUE(tags.GetTags()->empty());
  EXPECT_TRUE(tags.GetTagsRefCount()->empty());
  EXPECT_EQ(log, (std::vector<std::string>{"+B", "+A", "+C", "-B", "-C", "-A"}));
}

// Two additions bring both B and A to 2, and one removal brings both back to 1. No key crosses
// zero, so no removal is logged.
TEST_F(EntityTagTest, AddingTwiceAndRemovingOnceKeepsTheTag) {
  tags.AddTag(b);
  tags.AddTag(b);
  tags.RemoveTag(b);
  EXPECT_TRUE(tags.ContainAllTag(b));
  EXPECT_EQ(Count(b), 1);
  EXPECT_EQ(Count(a), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"+B", "+A"}));
}

TEST_F(EntityTagTest, RemovingAnAbsentTagLeavesItsParentAlone) {
  tags.AddTag(b);
  tags.RemoveTag(c);  // C was never added; A is still held by B
  EXPECT_TRUE(tags.ContainAllTag(a));
  EXPECT_EQ(Count(a), 1);
  tags.RemoveTag(c);
  EXPECT_TRUE(tags.ContainAllTag(a));
  EXPECT_EQ(log, (std::vector<std::string>{"+B", "+A"}));
}

// Null is ignored by AddTag, but the query and the setter throw. Removing before any addition must
// not create the maps.
TEST_F(EntityTagTest, NullTagsAndEmptyMaps) {
  tags.AddTag(nullptr);
  EXPECT_FALSE(tags.GetTags());
  tags.RemoveTag(b);  // no maps yet
  EXPECT_FALSE(tags.GetTags());
  EXPECT_THROW(tags.ContainAllTag(nullptr), std::invalid_argument);
  EXPECT_THROW(tags.SetTagValueAsInt(nullptr, 1), std::invalid_argument);
}

TEST_F(EntityTagTest, ValuesAreStoredOnlyForPresentTags) {
  tags.SetTagValueAsInt(b, 1);
  EXPECT_FALSE(tags.GetTags());
  EXPECT_TRUE(log.empty());
  tags.AddTag(b);
  log.clear();
  tags.SetTagValueAsInt(b, 1);
  EXPECT_EQ(tags.GetTags()->at(200), (Platform::Bytes{1, 0, 0, 0}));
  EXPECT_EQ(log, std::vector<std::string>{"~B"});  // never the parent's callback
  EXPECT_EQ(tags.GetTagValueAsInt(b), 1);
  tags.SetTagValueAsInt(b, -2);
  EXPECT_EQ(tags.GetTagValueAsInt(b), -2);
  // Needs more than 32 bits, so the upper four bytes are tested along with the sign.
  tags.SetTagValueAsLong(b, -0x123456789AB);
  EXPECT_EQ(tags.GetTagValueAsLong(b), -0x123456789AB);
  EXPECT_EQ(tags.GetTags()->at(200)->size(), 8u);
  tags.SetTagValueAsString(b, "héllo");
  EXPECT_EQ(tags.GetTagValueAsString(b), "héllo");
  tags.SetTagValueAsString(b, "");
  // Empty text leaves key 200 in the map with no value: the tag is still present, and both typed
  // getters report none.
  EXPECT_FALSE(tags.GetTags()->at(200).has_value());
  EXPECT_EQ(tags.GetTagValueAsString(b), "");
  EXPECT_EQ(tags.GetTagValueAsInt(b), std::nullopt);
  EXPECT_EQ(tags.GetTagValueAsLong(c), std::nullopt);  // absent tag
}

TEST_F(EntityTagTest, ShortValuesAreErrorsNotOverreads) {
  tags.AddTag(b);
  struct Case {
    Platform::Bytes value;
    bool int_ok, long_ok;
  };
  // Walks the lengths around the two limits, 4 for an int and 8 for a long; a value of 4 to 7
  // bytes is readable as an int only.
  const std::vector<Case> cases = {
      {{}, false, false}, {{1}, false, false}, {{1, 2, 3}, false, false}, {{1, 2, 3, 4}, true, false},
      {{1, 2, 3, 4, 5, 6, 7}, true, false}, {{1, 2, 3, 4, 5, 6, 7, 8}, true, true},
  };
  for (const Case& c : cases) {
    tags.SetTagValue(b, c.value);
    if (c.int_ok) {
      // The first byte is the lowest, so 1, 2, 3, 4 gives 0x04030201. The 7 and 8 byte cases give
      // the same int because the rest is ignored.
      EXPECT_EQ(tags.GetTagValueAsInt(b), 0x04030201) << c.value.size();
    } else {
      EXPECT_THROW(tags.GetTagValueAsInt(b), std::out_of_range) << c.value.size();
    }
    if (c.long_ok) {
      EXPECT_EQ(tags.GetTagValueAsLong(b), 0x0807060504030201) << c.value.size();
    } else {
      EXPECT_THROW(tags.GetTagValueAsLong(b), std::out_of_range) << c.value.size();
    }
  }
}

TEST_F(EntityTagTest, RemovalDropsTheValueAndCallbacksAreReplacedNotCleared) {
  tags.AddTag(b);
  tags.SetTagValueAsInt(b, 7);
  tags.RemoveTag(b);
  tags.AddTag(b);
  EXPECT_EQ(tags.GetTagValueAsInt(b), std::nullopt);
  log.clear();
  // Only the add callback is replaced. The null arguments keep the earlier ones, so the removal
  // still logs -B while the addition logs new+B.
  tags.OnTagEvent(b, TagCallback([this](const TagPtr&) { log.push_back("new+B"); }), nullptr, nullptr);
  tags.RemoveTag(b);
  tags.AddTag(b);
  EXPECT_EQ(log, (std::vector<std::string>{"-B", "-A", "new+B", "+A"}));
}

TEST_F(EntityTagTest, GivenMapsAreSharedAndAMissingCountIsAnError) {
  auto values = std::make_shared<TagValueMap>();
  auto counts = std::make_shared<TagCountMap>();
  values->InsertOrAssign(100, std::nullopt);  // A present without a count
  values->InsertOrAssign(300, Platform::Bytes{9, 0, 0, 0});
  counts->InsertOrAssign(300, 1);
  EntityTag given(values, counts);
  EXPECT_EQ(given.GetTags(), values);
  EXPECT_EQ(given.GetTagValueAsInt(c), 9);
  // B itself is absent, but its parent A is present without a count. The check covers the whole
  // chain before B is inserted, so key 200 never appears.
  EXPECT_THROW(given.AddTag(b), std::runtime_error);
  EXPECT_FALSE(values->contains(200));  // nothing changed
  // C has a proper count, yet the chain above it reaches A, so the removal is refused and C stays.
  EXPECT_THROW(given.RemoveTag(c), std::runtime_error);
  EXPECT_TRUE(values->contains(300));
}

// Uses the inherited GetHashCode, which must differ between two objects and stay the same for one
// object across calls.
TEST(TagBaseTest, DefaultKeysDifferPerObject) {
  struct Plain : TagBase {
    TagPtr GetParent() const override { return nullptr; }
    std::vector<TagPtr> GetChildren() const override { return {}; }
  };
  Plain x, y;
  EXPECT_NE(x.GetHashCode(), y.GetHashCode());
  EXPECT_EQ(x.GetHashCode(), x.GetHashCode());
}

}  // namespace
}  // namespace Tarsk
