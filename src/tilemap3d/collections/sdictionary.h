#pragma once
// SDictionary: a dictionary that is saved with its owner. The saved form is `entries` (one Entry
// per pair, as the editor shows them); the runtime view that every lookup uses is rebuilt from it
// after each load (OnAfterDeserialize) and kept in step by every change.
//
// Order: enumeration, Keys, Values, CopyTo and ToString follow the runtime view's order, which is
// the order of a slot table: keys come in insertion order, except that a key added after removals
// takes the slot of the most recently removed key (freed slots are reused last-freed first).
// Clear and the load rebuild start afresh. `entries` appends new keys at its end instead, so the
// runtime order can differ from the saved order until the next load rebuilds the view from it.
//
// The runtime view keeps its pairs in slot order in one array, found through an open-addressing
// index. As in flat hash maps, adding a key may move the pairs: a pointer from Find, and the
// references that enumeration yields, stay valid until the next key is added (removals and value
// changes move nothing). An iterator itself stays valid across additions and removals.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/serialization.h"
#include "tilemap3d/collections/collection_traits.h"

namespace Tarsk::Tilemap3D::Collections {

// A read of a key that is not there.
class KeyNotFoundError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// How an owner asks the editor to lay out the entries (nothing at run time reads it).
enum class EEntryLayout : std::int32_t { Split = 0, List = 1 };
struct SDictionaryPropertyDrawerLayoutAttribute {
  EEntryLayout entryLayout = EEntryLayout::Split;
};

template <class TKey, class TValue, class Hash = std::hash<TKey>, class KeyEqual = std::equal_to<TKey>>
class SDictionary : public Engine::ISerializationCallbackReceiver {
  struct Node {
    TKey first;
    TValue value;
  };
  using Slots = std::vector<std::optional<Node>>;

 public:
  using Pair = std::pair<TKey, TValue>;

  struct Entry {
    TKey key{};
    TValue value{};
    Entry() = default;
    Entry(TKey k, TValue v) : key(std::move(k)), value(std::move(v)) {}
    std::string ToString() const { return "{" + ToText(key) + ", " + ToText(value) + "}"; }
  };

  // Saved with the owner.
  std::string keyTypeName;
  std::string valueTypeName;
  std::vector<std::int32_t> keyCollisions;
  std::vector<Entry> entries;

  SDictionary() { ComputeTypeNames(); }
  // A copy has the same saved form and the same runtime view, in the same order.
  SDictionary(const SDictionary& other)
      : Engine::ISerializationCallbackReceiver(other),
        keyTypeName(other.keyTypeName),
        valueTypeName(other.valueTypeName),
        keyCollisions(other.keyCollisions),
        entries(other.entries),
        read_only_(other.read_only_) {
    CopyRuntime(other);
  }
  SDictionary& operator=(const SDictionary& other) {
    if (this != &other) {
      keyTypeName = other.keyTypeName;
      valueTypeName = other.valueTypeName;
      keyCollisions = other.keyCollisions;
      entries = other.entries;
      read_only_ = other.read_only_;
      CopyRuntime(other);
    }
    return *this;
  }
  // Moves keep the runtime view's nodes where they are; the source is left empty.
  SDictionary(SDictionary&& other) noexcept { *this = std::move(other); }
  SDictionary& operator=(SDictionary&& other) noexcept {
    if (this != &other) {
      keyTypeName = std::move(other.keyTypeName);
      valueTypeName = std::move(other.valueTypeName);
      keyCollisions = std::move(other.keyCollisions);
      entries = std::move(other.entries);
      read_only_ = other.read_only_;
      slots_ = std::move(other.slots_);
      free_ = std::move(other.free_);
      buckets_ = std::move(other.buckets_);
      shift_ = other.shift_;
      count_ = other.count_;
      other.ClearRuntime();
    }
    return *this;
  }
  ~SDictionary() override = default;

  using SDictionaryType = SDictionary;

  static constexpr bool KeyTypeIsSerializable() { return IsSerializableType<TKey>(); }
  static constexpr bool ValueTypeIsSerializable() { return IsSerializableType<TValue>(); }

  bool IsReadOnly() const { return read_only_; }
  void SetIsReadOnly(bool v) { read_only_ = v; }

  // Indexer get: KeyNotFoundError for a missing key.
  const TValue& operator[](const TKey& key) const {
    const TValue* v = Find(key);
    if (!v) throw KeyNotFoundError("The given key '" + ToText(key) + "' was not present in the dictionary.");
    return *v;
  }
  // Indexer set: the runtime value, and the first entry of the key (or a new entry).
  void Set(const TKey& key, const TValue& value) {
    const std::int32_t at = FindSlot(key);
    if (at >= 0) {
      slots_[static_cast<std::size_t>(at)]->value = value;
      SetFirstEntry(key, value);
      return;
    }
    Entry added(key, value);  // key or value may live in the slots that Insert moves
    Insert(added.key, added.value);
    if (!SetFirstEntry(added.key, added.value)) entries.push_back(std::move(added));
  }

  // A key already present fails with std::invalid_argument and changes nothing.
  void Add(const TKey& key, const TValue& value) {
    if (FindSlot(key) >= 0) throw std::invalid_argument("An item with the same key has already been added. Key: " + ToText(key));
    Entry added(key, value);
    Insert(added.key, added.value);
    entries.push_back(std::move(added));
  }
  void Add(const Pair& pair) { Add(pair.first, pair.second); }

  bool Remove(const TKey& key_in) {
    const TKey key = key_in;  // key_in may live in entries
    const std::size_t bucket = FindBucket(key);
    if (bucket == kNone) return false;
    const std::int32_t slot = buckets_[bucket].slot;
    EraseBucket(bucket);
    slots_[static_cast<std::size_t>(slot)].reset();
    --count_;
    free_.push_back(slot);
    std::erase_if(entries, [&](const Entry& e) { return KeyEqual{}(e.key, key); });
    return true;
  }
  bool Remove(const Pair& pair) { return Remove(pair.first); }

  void Clear() {
    ClearRuntime();
    entries.clear();
  }

  bool ContainsKey(const TKey& key) const { return FindSlot(key) >= 0; }
  bool ContainsValue(const TValue& value) const {
    for (const auto& n : slots_) if (n && n->value == value) return true;
    return false;
  }
  bool Contains(const Pair& pair) const {
    const TValue* v = Find(pair.first);
    return v && *v == pair.second;
  }
  bool TryGetValue(const TKey& key, TValue& out) const {
    const TValue* v = Find(key);
    if (!v) return false;
    out = *v;
    return true;
  }
  // The stored value or null, without a copy.
  const TValue* Find(const TKey& key) const { return FindHashed(key, HashOf(key)); }
  // Lookups in a batch: take the hashes of the keys and prefetch them first, so the cache misses
  // of the batch overlap; FindHashed(key, HashOf(key)) is Find(key).
  static std::uint32_t HashOf(const TKey& key) { return Mix(key); }
  void Prefetch(std::uint32_t hash) const {
    if (count_ != 0) __builtin_prefetch(&buckets_[Home(hash)]);
  }
  const TValue* FindHashed(const TKey& key, std::uint32_t hash) const {
    const std::size_t i = FindBucket(key, hash);
    return i == kNone ? nullptr : &slots_[static_cast<std::size_t>(buckets_[i].slot)]->value;
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  KeyEqual Comparer() const { return KeyEqual{}; }

  std::vector<TKey> Keys() const {
    std::vector<TKey> out;
    out.reserve(count_);
    for (const auto& n : slots_) if (n) out.push_back(n->first);
    return out;
  }
  std::vector<TValue> Values() const {
    std::vector<TValue> out;
    out.reserve(count_);
    for (const auto& n : slots_) if (n) out.push_back(n->value);
    return out;
  }

  // A stored pair as enumeration yields it.
  struct PairRef {
    const TKey& first;
    const TValue& second;
  };

  // Enumeration of the pairs in the runtime order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = PairRef;
    using pointer = void;
    using reference = PairRef;
    const_iterator(const Slots* s, std::size_t i) : s_(s), i_(i) { Skip(); }
    PairRef operator*() const {
      const Node& n = *(*s_)[i_];
      return {n.first, n.value};
    }
    const_iterator& operator++() {
      ++i_;
      Skip();
      return *this;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    void Skip() {
      while (i_ < s_->size() && !(*s_)[i_]) ++i_;
    }
    const Slots* s_;
    std::size_t i_;
  };
  const_iterator begin() const { return const_iterator(&slots_, 0); }
  const_iterator end() const { return const_iterator(&slots_, slots_.size()); }

  // Copies every pair in enumeration order from arrayIndex on. The three checks run in order
  // before anything is copied: a null array and a short one are std::invalid_argument, a negative
  // index std::out_of_range (its text is the parameter's name).
  void CopyTo(std::vector<Pair>* array, std::int32_t arrayIndex) const {
    if (array == nullptr) throw std::invalid_argument("The array cannot be null.");
    if (arrayIndex < 0) throw std::out_of_range("The starting array index cannot be negative.");
    if (static_cast<std::int64_t>(array->size()) - arrayIndex < Count())
      throw std::invalid_argument("The destination array has fewer elements than the collection.");
    std::size_t at = static_cast<std::size_t>(arrayIndex);
    for (const PairRef p : *this) (*array)[at++] = Pair(p.first, p.second);
  }

  std::string ToString() const { return ToString(false); }
  std::string ToString(bool pretty) const {
    std::string out = "{ ";
    bool first = true;
    for (const PairRef p : *this) {
      if (!first) out += ", ";
      first = false;
      out += pretty ? "\n\t" : "(";
      out += ToText(p.first);
      out += " : ";
      out += ToText(p.second);
      if (!pretty) out += ")";
    }
    out += pretty ? "\n}" : " }";
    return out;
  }

  void OnBeforeSerialize() override { ComputeTypeNames(); }
  // The load rebuild: keyless entries are skipped, a repeated key's index goes to keyCollisions
  // (the earliest entry wins); entries stay as they are.
  void OnAfterDeserialize() override {
    keyCollisions.clear();
    ClearRuntime();
    Reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      if (IsAbsent(e.key)) continue;
      if (FindSlot(e.key) >= 0) {
        keyCollisions.push_back(static_cast<std::int32_t>(i));
        continue;
      }
      Insert(e.key, e.value);
    }
  }

 private:
  void ComputeTypeNames() {
    keyTypeName = DisplayName<TKey>();
    valueTypeName = DisplayName<TValue>();
  }
  // The first entry of the key takes the value; false when no entry has the key.
  bool SetFirstEntry(const TKey& key, const TValue& value) {
    for (Entry& e : entries) {
      if (KeyEqual{}(e.key, key)) {
        e.value = value;
        return true;
      }
    }
    return false;
  }
  void CopyRuntime(const SDictionary& other) {
    ClearRuntime();
    slots_ = other.slots_;
    free_ = other.free_;
    buckets_ = other.buckets_;  // the same keys in the same slots
    shift_ = other.shift_;
    count_ = other.count_;
  }
  void ClearRuntime() {
    slots_.clear();
    free_.clear();
    buckets_.clear();
    shift_ = 64;
    count_ = 0;
  }
  void Insert(const TKey& key, const TValue& value) {
    Node node{key, value};  // before the slots may move: key or value may live in them
    const std::uint32_t hash = Mix(node.first);
    if ((count_ + 1) * 2 > buckets_.size()) Reserve(count_ + 1);
    std::int32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<std::int32_t>(slots_.size());
      slots_.emplace_back();
    }
    slots_[static_cast<std::size_t>(slot)].emplace(std::move(node));
    Place({hash, slot});
    ++count_;
  }

  // The index: open addressing with linear probing over a power-of-two table at most half full.
  // A bucket holds the top 32 bits of the key's mixed hash (its home is their top bits) and the
  // key's slot, -1 when empty. Removal shifts the following run back, so there are no tombstones.
  struct Bucket {
    std::uint32_t hash;
    std::int32_t slot;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static std::uint32_t Mix(const TKey& key) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ull) >> 32);
  }
  std::size_t Home(std::uint32_t hash) const { return static_cast<std::size_t>(hash >> (shift_ - 32)); }
  std::size_t FindBucket(const TKey& key) const { return FindBucket(key, Mix(key)); }
  std::size_t FindBucket(const TKey& key, std::uint32_t h) const {
    if (count_ == 0) return kNone;
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t i = Home(h);; i = (i + 1) & mask) {
      const Bucket& b = buckets_[i];
      if (b.slot < 0) return kNone;
      if (b.hash == h && KeyEqual{}(slots_[static_cast<std::size_t>(b.slot)]->first, key)) return i;
    }
  }
  std::int32_t FindSlot(const TKey& key) const {
    const std::size_t i = FindBucket(key);
    return i == kNone ? -1 : buckets_[i].slot;
  }
  void Place(Bucket nb) {
    const std::size_t mask = buckets_.size() - 1;
    std::size_t i = Home(nb.hash);
    while (buckets_[i].slot >= 0) i = (i + 1) & mask;
    buckets_[i] = nb;
  }
  void EraseBucket(std::size_t hole) {
    const std::size_t mask = buckets_.size() - 1;
    buckets_[hole].slot = -1;
    for (std::size_t j = (hole + 1) & mask; buckets_[j].slot >= 0; j = (j + 1) & mask) {
      const std::size_t home = Home(buckets_[j].hash);
      // Stays when its home lies cyclically in (hole, j].
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      buckets_[hole] = buckets_[j];
      buckets_[j].slot = -1;
      hole = j;
    }
  }
  // A table for at least n keys at most half full; the keys present are placed again.
  void Reserve(std::size_t n) {
    std::size_t size = 8;
    int bits = 3;
    while (size < n * 2) {
      size *= 2;
      ++bits;
    }
    if (size <= buckets_.size()) return;
    buckets_.assign(size, Bucket{0, -1});
    shift_ = 64 - bits;
    for (std::size_t s = 0; s < slots_.size(); ++s)
      if (slots_[s]) Place({Mix(slots_[s]->first), static_cast<std::int32_t>(s)});
  }

  Slots slots_;                              // the runtime order; empty where a key was removed
  std::vector<std::int32_t> free_;           // freed slots, the last freed at the back
  std::vector<Bucket> buckets_;
  int shift_ = 64;  // 64 - log2(buckets_.size())
  std::size_t count_ = 0;
  bool read_only_ = false;
};

}  // namespace Tarsk::Tilemap3D::Collections

namespace Engine::serialization {

// A dictionary saved inside a component: {"keyTypeName": ..., "valueTypeName": ...,
// "keyCollisions": [...], "entries": [{"key": ..., "value": ...}, ...]}, every member optional.
// After a read, and in a copy once its references point into the copied tree, the runtime view
// is rebuilt from the entries (the load rebuild).
template <class D>
struct Codec<D, std::enable_if_t<std::is_base_of_v<typename D::SDictionaryType, D>>> {
  using Key = std::remove_cvref_t<decltype(std::declval<typename D::Entry&>().key)>;
  using Value = std::remove_cvref_t<decltype(std::declval<typename D::Entry&>().value)>;
  static void Read(const boost::json::value& j, D& out, const Context& cx) {
    const boost::json::object* o = j.if_object();
    if (!o) cx.Fail("expected an object");
    for (const auto& kv : *o) {
      const Context inner{cx.refs, cx.path + "." + std::string(kv.key())};
      if (kv.key() == "keyTypeName") {
        Codec<std::string>::Read(kv.value(), out.keyTypeName, inner);
      } else if (kv.key() == "valueTypeName") {
        Codec<std::string>::Read(kv.value(), out.valueTypeName, inner);
      } else if (kv.key() == "keyCollisions") {
        Codec<std::vector<std::int32_t>>::Read(kv.value(), out.keyCollisions, inner);
      } else if (kv.key() == "entries") {
        if (!kv.value().is_array()) inner.Fail("expected an array");
        std::vector<typename D::Entry> entries;
        for (std::size_t i = 0; i < kv.value().get_array().size(); ++i) {
          const Context at{cx.refs, inner.path + "[" + std::to_string(i) + "]"};
          const boost::json::object* e = kv.value().get_array()[i].if_object();
          if (!e) at.Fail("expected an object");
          for (const auto& m : *e)
            if (m.key() != "key" && m.key() != "value") at.Fail("unknown member \"" + std::string(m.key()) + "\"");
          entries.emplace_back();
          if (const boost::json::value* k = e->if_contains("key"))
            Codec<Key>::Read(*k, entries.back().key, {cx.refs, at.path + ".key"});
          if (const boost::json::value* v = e->if_contains("value"))
            Codec<Value>::Read(*v, entries.back().value, {cx.refs, at.path + ".value"});
        }
        out.entries = std::move(entries);
      } else {
        cx.Fail("unknown member \"" + std::string(kv.key()) + "\"");
      }
    }
    out.OnAfterDeserialize();
  }
  static void Remap(D& d, const CloneMap& map) {
    for (auto& e : d.entries) {
      Codec<Key>::Remap(e.key, map);
      Codec<Value>::Remap(e.value, map);
    }
    d.OnAfterDeserialize();
  }
};

}  // namespace Engine::serialization
