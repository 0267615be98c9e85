/*
 * Checks the value caches, the map helpers, the shuffle and the JSON front through small cases
 * that each build their own objects. Most cases make a sequence of calls on one object, so a
 * result often depends on what the call before it left behind. The shuffle cases replace the
 * generator with a scripted one, which makes the resulting order and the requested bounds
 * predictable by hand.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <any>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/utils/dictionary_extensions.h"
#include "common/utils/enumerable_extensions.h"
#include "common/utils/json_tool.h"
#include "common/utils/value_cache.h"

namespace {

TEST(ValueCacheTest, IntFloatAndText) {
  Tarsk::ValueCacheInt i;
  // A new cache already compares equal to 0, so this first Set reports no change.
  EXPECT_FALSE(i.Set(0));
  EXPECT_TRUE(i.Set(5));
  EXPECT_FALSE(i.Set(5));

  Tarsk::ValueCacheFloat f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(f.Set(nan));
  EXPECT_FALSE(f.Set(nan));  // NaN equals NaN here
  EXPECT_TRUE(f.Set(0.0f));
  // The two zeros compare equal although their bits differ, so a bitwise comparison would fail
  // here.
  EXPECT_FALSE(f.Set(-0.0f));

  Tarsk::ValueCacheString s;
  EXPECT_FALSE(s.Set(std::nullopt));
  std::string letters = "abc";
  EXPECT_TRUE(s.Set(letters));
  EXPECT_FALSE(s.Set(std::string("ab") + "c"));  // another object, same letters
  EXPECT_TRUE(s.Set(std::nullopt));
  EXPECT_FALSE(s.value.has_value());
  EXPECT_FALSE(s.Set(std::nullopt));
}

TEST(ValueCacheTest, ObjectsCompareByIdentity) {
  Tarsk::ValueCache<> c;
  EXPECT_FALSE(c.Set(nullptr));
  auto a = std::make_shared<std::string>("same");
  auto b = std::make_shared<std::string>("same");
  EXPECT_TRUE(c.Set(a));
  EXPECT_FALSE(c.Set(a));
  EXPECT_TRUE(c.Set(b));  // equal content, other object
  EXPECT_TRUE(c.Set(nullptr));

  // a shared_ptr to a comparable type compares by content
  Tarsk::ValueCache<std::shared_ptr<std::string>> byContent;
  EXPECT_TRUE(byContent.Set(a));
  // The same pair a and b counted as a change above, where identity decided.
  EXPECT_FALSE(byContent.Set(b));
  EXPECT_TRUE(byContent.Set(nullptr));
  EXPECT_FALSE(byContent.Set(nullptr));
}

// The virtual destructor makes the type polymorphic, which selects the dynamic_pointer_cast branch
// of TryGetValue2. Without it the lookup of a Player through an Entity pointer would fail.
struct Entity {
  virtual ~Entity() = default;
};
struct Player : Entity {};

TEST(DictionaryExtensionsTest, TryGetValue2) {
  using Tarsk::DictionaryExtensions::TryGetValue2;
  std::map<std::string, std::any> board{{"n", 7}, {"e", std::make_shared<Entity>()}, {"none", std::any()}};
  // Starts non-null so that the failed lookup below visibly resets it.
  std::shared_ptr<Entity> entity = std::make_shared<Entity>();
  EXPECT_FALSE(TryGetValue2(&board, std::string("n"), entity));  // an integer is not an entity
  EXPECT_EQ(entity, nullptr);
  int n = 0;
  EXPECT_TRUE(TryGetValue2(&board, std::string("n"), n));
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(TryGetValue2(&board, std::string("e"), entity));
  EXPECT_NE(entity, nullptr);
  // An empty any holds no int, so the lookup fails and n falls from 7 back to 0.
  EXPECT_FALSE(TryGetValue2(&board, std::string("none"), n));
  EXPECT_FALSE(TryGetValue2(&board, std::string("missing"), n));
  const std::map<std::string, std::any>* absent = nullptr;
  n = 3;
  EXPECT_FALSE(TryGetValue2(absent, std::string("n"), n));
  // The reset comes before the check for an absent map, so the 3 is gone.
  EXPECT_EQ(n, 0);

  // objects held through a base pointer
  std::map<std::string, std::shared_ptr<Entity>> objects{{"p", std::make_shared<Player>()},
                                                         {"e", std::make_shared<Entity>()},
                                                         {"null", nullptr}};
  std::shared_ptr<Player> player;
  EXPECT_TRUE(TryGetValue2(&objects, std::string("p"), player));
  EXPECT_FALSE(TryGetValue2(&objects, std::string("e"), player));
  EXPECT_FALSE(TryGetValue2(&objects, std::string("null"), entity));
}

TEST(DictionaryExtensionsTest, CopyToWritesTargetIntoDic) {
  std::map<std::string, int> dic{{"a", 1}};
  const std::map<std::string, int> target{{"a", 2}, {"b", 3}};
  Tarsk::DictionaryExtensions::CopyTo(&dic, target);
  EXPECT_EQ(dic, (std::map<std::string, int>{{"a", 2}, {"b", 3}}));
  EXPECT_EQ(target, (std::map<std::string, int>{{"a", 2}, {"b", 3}}));
  // The map type is spelled out because it cannot be deduced from nullptr.
  Tarsk::DictionaryExtensions::CopyTo<std::map<std::string, int>>(nullptr, target);
}

// Records every draw and answers from a script.
struct ScriptedRandom {
  std::vector<int> answers;
  std::vector<int> asked;
  int Next(int exclusive_max) {
    asked.push_back(exclusive_max);
    // The draw was recorded first, so size - 1 is its index. The script needs an answer for every
    // draw, as the access is unchecked.
    return answers[asked.size() - 1];
  }
};

TEST(EnumerableExtensionsTest, ShuffleDrawsOncePerElement) {
  using Tarsk::EnumerableExtensions::Shuffle;
  ScriptedRandom none;
  EXPECT_TRUE(Shuffle(std::vector<int>{}, none).empty());
  EXPECT_TRUE(none.asked.empty());

  // Even a single element costs one draw, with bound 1.
  ScriptedRandom one{{0}, {}};
  EXPECT_EQ(Shuffle(std::vector<int>{9}, one), std::vector<int>{9});
  EXPECT_EQ(one.asked, std::vector<int>{1});

  const std::vector<int> source{1, 2, 3, 4};
  ScriptedRandom r{{3, 0, 1, 0}, {}};
  // Draw 3 at i = 0 gives 4,2,3,1; draw 0 keeps the 2; draw 1 at i = 2 swaps the last two, giving
  // 4,2,1,3.
  EXPECT_EQ(Shuffle(source, r), (std::vector<int>{4, 2, 1, 3}));
  EXPECT_EQ(r.asked, (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(source, (std::vector<int>{1, 2, 3, 4}));

  std::mt19937 rng(5);
  auto shuffled = Shuffle(source, rng);
  // The drawn order depends on the library's distribution, so only the set of elements is
  // compared; source is already sorted.
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, source);
}

TEST(EnumerableExtensionsTest, ShuffleRefusesADrawOutsideTheRange) {
  using Tarsk::EnumerableExtensions::Shuffle;
  const std::vector<int> source{1, 2, 3};
  // Each script goes wrong at its last draw: too large for [0, n-i), or negative.
  for (const std::vector<int>& script : {std::vector<int>{3}, std::vector<int>{0, 2}, std::vector<int>{-1},
                                         std::vector<int>{1, 1, 1}}) {
    // The bounds run 3, 2, 1, so {0, 2} fails at its second draw. The throw ends the shuffle
    // before a short script runs out.
    ScriptedRandom r{script, {}};
    EXPECT_THROW(Shuffle(source, r), std::out_of_range) << script.back();
  }
}

TEST(JsonToolTest, OperationsAreEmpty) {
  Tarsk::JsonTool tool;
  EXPECT_EQ(tool.SerializeObject(std::map<std::string, int>{{"a", 1}}), "");
  // The text is ignored, so even well-formed JSON yields a value-initialized int.
  EXPECT_EQ(tool.DeserializeObject<int>("{\"a\":1}"), 0);
  EXPECT_EQ(tool.DeserializeObject<std::shared_ptr<Entity>>("{}"), nullptr);
}

}  // namespace
