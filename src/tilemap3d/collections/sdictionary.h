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
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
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
  struct Mapped {
    TValue value;
    std::int32_t slot;
  };
  using Node = std::pair<const TKey, Mapped>;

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
  // Moves keep the runtime view's nodes where they are.
  SDictionary(SDictionary&&) = default;
  SDictionary& operator=(SDictionary&&) = default;
  ~SDictionary() override = default;

  using SDictionaryType = SDictionary;

  static constexpr bool KeyTypeIsSerializable() { return IsSerializableType<TKey>(); }
  static constexpr bool ValueTypeIsSerializable() { return IsSerializableType<TValue>(); }

  bool IsReadOnly() const { return read_only_; }
  void SetIsReadOnly(bool v) { read_only_ = v; }

  // Indexer get: KeyNotFoundError for a missing key.
  const TValue& operator[](const TKey& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) throw KeyNotFoundError("The given key '" + ToText(key) + "' was not present in the dictionary.");
    return it->second.value;
  }
  // Indexer set: the runtime value, and the first entry of the key (or a new entry).
  void Set(const TKey& key, const TValue& value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      it->second.value = value;
    } else {
      Insert(key, value);
    }
    for (Entry& e : entries) {
      if (KeyEqual{}(e.key, key)) {
        e.value = value;
        return;
      }
    }
    entries.emplace_back(key, value);
  }

  // A key already present fails with std::invalid_argument and changes nothing.
  void Add(const TKey& key, const TValue& value) {
    if (index_.count(key)) throw std::invalid_argument("An item with the same key has already been added. Key: " + ToText(key));
    Insert(key, value);
    entries.emplace_back(key, value);
  }
  void Add(const Pair& pair) { Add(pair.first, pair.second); }

  bool Remove(const TKey& key_in) {
    const TKey key = key_in;  // key_in may live in entries
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    const std::int32_t slot = it->second.slot;
    slots_[static_cast<std::size_t>(slot)] = nullptr;
    index_.erase(it);
    free_.push_back(slot);
    std::erase_if(entries, [&](const Entry& e) { return KeyEqual{}(e.key, key); });
    return true;
  }
  bool Remove(const Pair& pair) { return Remove(pair.first); }

  void Clear() {
    ClearRuntime();
    entries.clear();
  }

  bool ContainsKey(const TKey& key) const { return index_.count(key) != 0; }
  bool ContainsValue(const TValue& value) const {
    for (const auto& [k, m] : index_) if (m.value == value) return true;
    return false;
  }
  bool Contains(const Pair& pair) const {
    auto it = index_.find(pair.first);
    return it != index_.end() && it->second.value == pair.second;
  }
  bool TryGetValue(const TKey& key, TValue& out) const {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    out = it->second.value;
    return true;
  }
  // The stored value or null, without a copy.
  const TValue* Find(const TKey& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second.value;
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(index_.size()); }
  KeyEqual Comparer() const { return KeyEqual{}; }

  std::vector<TKey> Keys() const {
    std::vector<TKey> out;
    out.reserve(index_.size());
    for (const auto& s : slots_) if (s) out.push_back(s->first);
    return out;
  }
  std::vector<TValue> Values() const {
    std::vector<TValue> out;
    out.reserve(index_.size());
    for (const auto& s : slots_) if (s) out.push_back(s->second.value);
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
    const_iterator(const std::vector<const Node*>* s, std::size_t i) : s_(s), i_(i) { Skip(); }
    PairRef operator*() const {
      const Node* n = (*s_)[i_];
      return {n->first, n->second.value};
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
    const std::vector<const Node*>* s_;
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
    index_.reserve(entries.size());
    slots_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      if (IsAbsent(e.key)) continue;
      if (index_.count(e.key)) {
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
  void CopyRuntime(const SDictionary& other) {
    ClearRuntime();
    index_.reserve(other.index_.size());
    slots_.assign(other.slots_.size(), nullptr);
    for (std::size_t i = 0; i < other.slots_.size(); ++i)
      if (const Node* n = other.slots_[i]) slots_[i] = &*index_.emplace(n->first, n->second).first;
    free_ = other.free_;
  }
  void ClearRuntime() {
    index_.clear();
    slots_.clear();
    free_.clear();
  }
  void Insert(const TKey& key, const TValue& value) {
    std::int32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<std::int32_t>(slots_.size());
      slots_.push_back(nullptr);
    }
    auto it = index_.emplace(key, Mapped{value, slot}).first;
    slots_[static_cast<std::size_t>(slot)] = &*it;  // map nodes never move
  }

  std::unordered_map<TKey, Mapped, Hash, KeyEqual> index_;
  std::vector<const Node*> slots_;  // the runtime order; null where a key was removed
  std::vector<std::int32_t> free_;  // freed slots, the last freed at the back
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
