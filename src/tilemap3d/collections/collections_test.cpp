/*
 * Checks the ordering, lookup and failure rules of SDictionary, BinaryHeap and PriorityQueue. The
 * dictionary tests follow two orders at once: the slot order seen by Keys() and iteration, and the
 * order of the public entries list, from which OnAfterDeserialize rebuilds the table. The heap
 * tests cover growth, enumeration during growth and a change of strategy, and the queue tests
 * cover which of several equal keys comes out first. Two tests run seeded random operations
 * against a simple reference, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "tilemap3d/collections/binary_heap.h"
#include "tilemap3d/collections/priority_queue.h"
#include "tilemap3d/collections/sdictionary.h"

namespace Tarsk::Tilemap3D::Collections {
namespace {

using IntDict = SDictionary<int, std::string>;

std::vector<int> KeysOf(const IntDict& d) { return d.Keys(); }

// Operations: "+k" adds k, "-k" removes k, "c" clears, "r" saves and rebuilds from the entries.
struct OrderCase {
  const char* name;
  std::vector<std::string> ops;
  std::vector<int> order;  // Keys() afterwards
  std::vector<int> saved;  // entries' keys afterwards
};

// The two orders differ once a key is removed: the table reuses the freed slot, while entries
// closes the gap and appends. In "last freed first", removing 1 and then 3 frees slots 0 and 2; 4
// takes slot 2 and 5 takes slot 0, so Keys() gives 5, 2, 4 while entries holds 2, 4, 5.
TEST(SDictionaryTest, OrderReusesTheLastFreedPlaceFirst) {
  const OrderCase cases[] = {
      {"insertion order", {"+3", "+1", "+2"}, {3, 1, 2}, {3, 1, 2}},
      {"one removal", {"+1", "+2", "+3", "-2", "+4"}, {1, 4, 3}, {1, 3, 4}},
      {"last freed first", {"+1", "+2", "+3", "-1", "-3", "+4", "+5"}, {5, 2, 4}, {2, 4, 5}},
      {"freed places then the end", {"+1", "+2", "-1", "+3", "+4"}, {3, 2, 4}, {2, 3, 4}},
      {"remove of a missing key frees nothing", {"+1", "-9", "+2"}, {1, 2}, {1, 2}},
      {"clear starts afresh", {"+1", "+2", "-1", "c", "+5", "+6"}, {5, 6}, {5, 6}},
      {"rebuild takes the saved order", {"+1", "+2", "+3", "-2", "+4", "r", "-1", "+7"}, {7, 3, 4}, {3, 4, 7}},
      {"re-adding a removed key", {"+1", "+2", "-1", "+1"}, {1, 2}, {2, 1}},
  };
  for (const OrderCase& c : cases) {
    IntDict d;
    for (const std::string& op : c.ops) {
      if (op == "c") d.Clear();
      else if (op == "r") {
        // Saves and reloads in the same object, so the slot order becomes the entries order. In
        // the rebuild case 1, 4, 3 turns into 1, 3, 4, and 7 then takes the slot freed by 1.
        d.OnBeforeSerialize();
        d.OnAfterDeserialize();
      } else if (op[0] == '+') d.Add(std::stoi(op.substr(1)), "v" + op.substr(1));
      else d.Remove(std::stoi(op.substr(1)));
    }
    EXPECT_EQ(KeysOf(d), c.order) << c.name << ": " << d.ToString(true);
    std::vector<int> saved;
    for (const auto& e : d.entries) saved.push_back(e.key);
    EXPECT_EQ(saved, c.saved) << c.name;
    std::vector<int> enumerated;
    for (const auto& p : d) enumerated.push_back(p.first);
    EXPECT_EQ(enumerated, c.order) << c.name;
  }
}

// Random adds, removals, sets, copies and moves over a small key space (long probe runs, many
// removals, growth) against a plain model of the same slot rule: lookups, order and counts agree.
TEST(SDictionaryTest, RandomChangesAgreeWithAPlainModel) {
  struct Model {
    std::vector<std::optional<std::pair<int, int>>> slots;
    // Used as a stack: the back is the slot freed last and the first to be reused.
    std::vector<std::size_t> freed;
    std::optional<int> Get(int k) const {
      for (const auto& s : slots) if (s && s->first == k) return s->second;
      return std::nullopt;
    }
  } model;
  SDictionary<int, int> d;
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> key(-150, 150), op(0, 9);
  for (int step = 0; step < 20000; ++step) {
    const int k = key(rng) * 1024;  // multiples of 1024 share low bits
    // Values 0 to 3 add, 4 to 7 remove, 8 overwrites, and 9 copies and moves the dictionary on
    // steps divisible by 7.
    const int o = op(rng);
    if (o < 4) {
      if (model.Get(k)) {
        // A refused Add must change nothing; the model is left alone here, so a stray change would
        // show in a later comparison.
        EXPECT_THROW(d.Add(k, step), std::invalid_argument);
      } else {
        d.Add(k, step);
        if (model.freed.empty()) {
          model.slots.push_back(std::pair{k, step});
        } else {
          model.slots[model.freed.back()] = std::pair{k, step};
          model.freed.pop_back();
        }
      }
    } else if (o < 8) {
      bool had = false;
      // No break is needed: a key is in the model at most once, so at most one slot is freed.
      for (std::size_t i = 0; i < model.slots.size(); ++i)
        if (model.slots[i] && model.slots[i]->first == k) {
          model.slots[i].reset();
          model.freed.push_back(i);
          had = true;
        }
      ASSERT_EQ(d.Remove(k), had) << step;
    } else if (o == 8) {
      // Set on a missing key would append it, which the model's branch does not imitate. The
      // continue also skips the periodic comparison for this step.
      if (!model.Get(k)) continue;
      d.Set(k, -step);
      for (auto& s : model.slots) if (s && s->first == k) s->second = -step;
    } else if (step % 7 == 0) {
      // The round trip must keep the freed slots and their order as well as the pairs, because the
      // model's freed stack stays as it was and later additions are compared with it.
      SDictionary<int, int> copy = d;
      d = std::move(copy);
    }
    if (step % 97 == 0) {
      std::vector<int> want;
      for (const auto& s : model.slots) if (s) want.push_back(s->first);
      ASSERT_EQ(d.Keys(), want) << step;
      // Asks for all 301 possible keys, so absent keys are checked as well as present ones.
      for (int q = -150; q <= 150; ++q) {
        int got = 0;
        const auto m = model.Get(q * 1024);
        ASSERT_EQ(d.TryGetValue(q * 1024, got), m.has_value()) << step << " key " << q;
        if (m) {
          ASSERT_EQ(got, *m) << step;
        }
      }
    }
  }
  EXPECT_EQ(d.Count(), static_cast<std::int32_t>(d.Keys().size()));
}

// Adding a key whose value is read from the dictionary itself, and adding while enumerating
// (the iterator indexes; references are re-read after each step), never read moved storage.
TEST(SDictionaryTest, AdditionsFromItsOwnStorageAndDuringEnumeration) {
  SDictionary<int, std::string> d;
  d.Add(0, std::string(40, 'x'));
  // The value argument may refer to storage that this same Add moves when it grows. At 40
  // characters the text is longer than the usual inline buffer of std::string, so a read of moved
  // storage would not go unnoticed.
  for (int i = 1; i < 200; ++i) d.Add(i, d[i - 1]);
  EXPECT_EQ(d[199], std::string(40, 'x'));
  int seen = 0;
  for (auto it = d.begin(); it != d.end(); ++it) {
    const int k = (*it).first;
    // Only the keys 0 to 49 add another, and the new keys start at 1000, so the loop ends after
    // 200 + 50 steps. Nothing was removed, so there is no freed slot behind the iterator for a new
    // key to land in.
    if (k < 50) d.Set(1000 + k, (*it).second);
    ++seen;
  }
  EXPECT_EQ(seen, 250);  // keys added at the end are reached too
  EXPECT_EQ(d.Count(), 250);
  EXPECT_EQ(d[1049], std::string(40, 'x'));
}

TEST(SDictionaryTest, LoadRebuildSkipsKeylessEntriesAndRecordsCollisions) {
  SDictionary<std::shared_ptr<std::string>, std::string> d;
  auto k1 = std::make_shared<std::string>("k1"), k2 = std::make_shared<std::string>("k2");
  // The third entry repeats k1 and the fourth has no key. The rebuild keeps the first value for k1
  // and records index 2 as a collision; the null key is skipped without being recorded. All four
  // stay in entries.
  d.entries = {{k1, "a"}, {k2, "b"}, {k1, "c"}, {nullptr, "d"}};
  d.OnAfterDeserialize();
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d[k1], "a");
  EXPECT_EQ(d[k2], "b");
  EXPECT_EQ(d.keyCollisions, std::vector<std::int32_t>{2});
  EXPECT_EQ(d.entries.size(), 4u);
  EXPECT_EQ(d.ToString(), "{ (k1 : a), (k2 : b) }");
  EXPECT_TRUE(d.Remove(k1));
  // Remove deletes each entry with the key, including the duplicate that never reached the table.
  // Otherwise the next rebuild would bring k1 back with the value "c".
  ASSERT_EQ(d.entries.size(), 2u);  // both k1 entries went
  EXPECT_EQ(d.entries[0].key, k2);
  EXPECT_EQ(d.entries[1].key, nullptr);
  d.Clear();
  EXPECT_EQ(d.keyCollisions, std::vector<std::int32_t>{2});  // Clear keeps them
}

TEST(SDictionaryTest, IndexerAddAndFailures) {
  IntDict d;
  d.Add(1, "a");
  d.Set(1, "b");  // existing key: the first entry takes the value
  d.Set(2, "c");  // new key: appended
  ASSERT_EQ(d.entries.size(), 2u);
  EXPECT_EQ(d.entries[0].value, "b");
  // The round trip shows that both Set calls reached entries, since the table is rebuilt from
  // there.
  d.OnBeforeSerialize();
  d.OnAfterDeserialize();
  EXPECT_EQ(d[1], "b");
  EXPECT_EQ(d[2], "c");
  EXPECT_THROW(d.Add(1, "x"), std::invalid_argument);
  EXPECT_EQ(d.entries.size(), 2u);
  EXPECT_EQ(d[1], "b");
  // Reading a missing key throws; it does not insert a default as std::map's operator[] does.
  EXPECT_THROW((void)d[9], KeyNotFoundError);
  EXPECT_TRUE(d.Contains({1, "b"}));
  EXPECT_FALSE(d.Contains({1, "a"}));
  EXPECT_TRUE(d.ContainsValue("c"));
  // The pair overload looks at the key only: key 2 holds "c", yet the pair with "ignored" removes
  // it.
  EXPECT_TRUE(d.Remove(std::pair<int, std::string>{2, "ignored"}));
  EXPECT_FALSE(d.ContainsKey(2));
  EXPECT_EQ(d.keyTypeName, "int32");
  EXPECT_EQ(d.valueTypeName, "string");
  EXPECT_TRUE(IntDict::KeyTypeIsSerializable());
  EXPECT_EQ(d.entries[0].ToString(), "{1, b}");
  d.Set(3, "z");
  EXPECT_EQ(d.ToString(true), "{ \n\t1 : b, \n\t3 : z\n}");
}

TEST(SDictionaryTest, CopyToChecksInOrderBeforeCopying) {
  IntDict d;
  d.Add(4, "a");
  d.Add(5, "b");
  using Pair = IntDict::Pair;
  std::vector<Pair> three(3, Pair{0, "untouched"});
  // The rows follow the order of the checks. The first breaks two rules, null array and negative
  // index, and must report the null. In the last, index 2 of 3 leaves one place for two pairs.
  struct Case {
    std::vector<Pair>* array;
    int index;
    const char* text;
  } cases[] = {
      {nullptr, -1, "The array cannot be null."},
      {&three, -1, "The starting array index cannot be negative."},
      {&three, 2, "The destination array has fewer elements than the collection."},
  };
  for (const Case& c : cases) {
    try {
      d.CopyTo(c.array, c.index);
      ADD_FAILURE() << c.text;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
      // Only the negative index is reported as std::out_of_range; the other two must be a
      // different kind of std::logic_error.
      EXPECT_EQ(c.index < 0 && c.array, dynamic_cast<const std::out_of_range*>(&e) != nullptr) << c.text;
    }
    // A failed call must not have written part of the pairs.
    for (const Pair& p : three) EXPECT_EQ(p.second, "untouched");
  }
  // Index 1 leaves exactly two places, the tightest fit that is accepted.
  d.CopyTo(&three, 1);
  EXPECT_EQ(three[1], (Pair{4, "a"}));
  EXPECT_EQ(three[2], (Pair{5, "b"}));
}

// Empties the heap it is given, so callers cannot use its contents afterwards.
std::vector<int> PopAll(BinaryHeap<int>& h) {
  std::vector<int> out;
  while (!h.Empty()) out.push_back(h.Pop());
  return out;
}

TEST(BinaryHeapTest, PopsAndStrategySwitch) {
  BinaryHeap<int> h(EHeapOrderStrategy::MIN);
  for (int v : {5, 3, 8, 3, 1}) h.Push(v);
  BinaryHeap<int> copy = h;
  EXPECT_EQ(PopAll(h), (std::vector<int>{1, 3, 3, 5, 8}));
  // The default of int is 0, which looks the same as a stored 0, so code that must tell them apart
  // has to ask Empty() first.
  EXPECT_EQ(h.Pop(), 0);  // empty: the default
  EXPECT_EQ(h.Top(), 0);
  BinaryHeap<int> fresh(EHeapOrderStrategy::MIN);
  for (int v : {5, 3, 8, 3, 1}) fresh.Push(v);
  // The slots hold 1, 3, 8, 5, 3 at this point. Pushing them again in that order under MAX gives
  // 8, 5, 3, 1, 3.
  fresh.SetHeapOrderStrategy(EHeapOrderStrategy::MAX);
  EXPECT_EQ(fresh.Top(), 8);
  EXPECT_EQ(PopAll(fresh), (std::vector<int>{8, 5, 3, 3, 1}));
}

TEST(BinaryHeapTest, GrowsByDoublingAndEnumeratesPresentSlots) {
  BinaryHeap<int> h(EHeapOrderStrategy::MIN);
  EXPECT_EQ(BinaryHeap<int>(-3, EHeapOrderStrategy::MIN).Capacity(), 10);
  // Descending values make each push rise to the top, and ten of them fill the default capacity
  // exactly, so the eleventh is the first to grow the array.
  for (int i = 10; i >= 1; --i) h.Push(i);
  EXPECT_EQ(h.Capacity(), 10);
  h.Push(11);
  EXPECT_EQ(h.Capacity(), 20);
  h.Pop();
  h.Pop();
  std::vector<int> seen(h.begin(), h.end());
  EXPECT_EQ(seen.size(), 9u);
  // Enumeration follows slot order, not priority, so the values are sorted before the comparison.
  std::vector<int> sorted = seen;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// Pushing while enumerating: the growth moves the heap to a new array, the enumeration goes on
// over the one it started on (under ASan a read of a freed array would stop here).
TEST(BinaryHeapTest, EnumerationHoldsTheArrayItStartedOn) {
  // With room for two, the first push inside the loop already grows the heap. The running
  // enumeration shares the old array, so Grow copies the strings instead of moving them out, and
  // the loop still reads "a" and "b".
  BinaryHeap<std::string> h(2, EHeapOrderStrategy::MIN);
  h.Push("b");
  h.Push("a");
  std::vector<std::string> seen;
  for (const std::string& s : h) {
    seen.push_back(s);
    for (int i = 0; i < 20; ++i) h.Push("z" + std::to_string(i));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  // Two elements at the start and 20 pushes in each of the two passes.
  EXPECT_EQ(h.Size(), 42);
  EXPECT_EQ(h.Pop(), "a");
}

TEST(BinaryHeapTest, PopsMatchStdPriorityQueueForRandomDistinctKeys) {
  std::mt19937 rng(7);
  for (EHeapOrderStrategy s : {EHeapOrderStrategy::MIN, EHeapOrderStrategy::MAX}) {
    std::vector<int> keys(5000);
    // Distinct keys are needed because std::priority_queue does not specify which of several equal
    // elements comes out first.
    std::iota(keys.begin(), keys.end(), -2500);
    std::shuffle(keys.begin(), keys.end(), rng);
    // Starting from one slot makes the heap grow many times: 5000 pushes less 1666 pops leave 3334
    // elements, which takes 4096 slots.
    BinaryHeap<int> h(1, s);
    std::priority_queue<int> maxq;
    std::priority_queue<int, std::vector<int>, std::greater<int>> minq;
    // Takes from the reference queue that matches the strategy; the other one is filled but not
    // read in that pass.
    auto pop_ref = [&] {
      int v;
      if (s == EHeapOrderStrategy::MIN) {
        v = minq.top();
        minq.pop();
      } else {
        v = maxq.top();
        maxq.pop();
      }
      return v;
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
      h.Push(keys[i]);
      maxq.push(keys[i]);
      minq.push(keys[i]);
      // Popping after every third push tests sifting at many sizes, not just while a full heap
      // drains.
      if (i % 3 == 2) {
        ASSERT_EQ(h.Pop(), pop_ref());
      }
    }
    while (!h.Empty()) ASSERT_EQ(h.Pop(), pop_ref());
  }
}

// Ties: a pushed equal element stays below its parent; popping takes the left of equal children.
// Entries tagged by value show which of the equal keys comes out first.
TEST(PriorityQueueTest, TiesFollowTheSiftRules) {
  // In the first row the slots hold a, b, c, d. Popping a sends the last entry, d, down from the
  // top: the left child b moves up and the slots become b, d, c. Popping b then sends c down past
  // its equal child d, so d leaves before c.
  struct Case {
    EHeapOrderStrategy s;
    std::vector<std::pair<int, std::string>> pushes;
    std::vector<std::string> pops;
  } cases[] = {
      {EHeapOrderStrategy::MIN, {{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}}, {"a", "b", "d", "c"}},
      {EHeapOrderStrategy::MIN, {{2, "a"}, {1, "b"}, {1, "c"}, {1, "d"}}, {"b", "d", "c", "a"}},
      {EHeapOrderStrategy::MAX, {{1, "a"}, {1, "b"}, {0, "c"}, {1, "d"}}, {"a", "b", "d", "c"}},
  };
  for (const Case& c : cases) {
    PriorityQueue<int, std::string> q(c.s);
    for (const auto& [k, v] : c.pushes) q.Push(k, v);
    std::vector<std::string> pops;
    while (!q.Empty()) pops.push_back(q.Pop()->Value());
    EXPECT_EQ(pops, c.pops);
  }
}

TEST(PriorityQueueTest, TieBreakersAndInversion) {
  PriorityQueue<int, std::string> q(EHeapOrderStrategy::MIN);
  q.Push(5, "two", 2);
  q.Push(5, "one", 1);
  q.Push(7, "seven", 0);
  // Tie-breakers count only between equal keys: 1 puts "one" ahead of "two", while "seven" with 0
  // still waits behind both because its key is larger.
  EXPECT_EQ(q.Top()->ToString(), "{5, one}");
  // The inversion reverses the tie-breakers together with the keys, so "two" now leaves before
  // "one".
  q.InvertPriorityOrder();
  EXPECT_EQ(q.HeapOrderStrategy(), EHeapOrderStrategy::MAX);
  EXPECT_EQ(q.Pop()->Value(), "seven");
  EXPECT_EQ(q.Pop()->Value(), "two");
  EXPECT_EQ(q.Pop()->Value(), "one");
  // An empty queue gives a null entry, so a caller must check Empty() or the pointer before using
  // Value().
  EXPECT_EQ(q.Pop(), nullptr);

  PriorityQueue<std::shared_ptr<int>, int> absent(EHeapOrderStrategy::MIN);
  absent.Push(std::make_shared<int>(1), 1, nullptr);  // an absent tie-breaker: a plain entry
  auto e = absent.Pop();
  using TB = PQTieBreakerEntry<std::shared_ptr<int>, int, std::shared_ptr<int>>;
  // Tests the runtime type of the entry: a match would mean that the null had been stored as a
  // tie-breaker.
  EXPECT_EQ(dynamic_cast<TB*>(e.get()), nullptr);
}

}  // namespace
}  // namespace Tarsk::Tilemap3D::Collections
