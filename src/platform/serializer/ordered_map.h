#pragma once
// OrderedMap<K, V>: a map that enumerates in insertion order (JSON keys, wire order and every
// enumeration a caller can observe). Assigning to an existing key keeps its position. Lookup is
// linear while small and hashed once the map grows, so decoding a large map stays linear.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Platform {

template <class K, class V>
class OrderedMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> init) {
    for (const auto& kv : init) InsertOrAssign(kv.first, kv.second);
  }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void reserve(std::size_t n) { items_.reserve(n); }

  void clear() {
    items_.clear();
    index_.clear();
  }

  iterator find(const K& key) {
    auto i = IndexOf(key);
    return i ? items_.begin() + static_cast<std::ptrdiff_t>(*i) : items_.end();
  }
  const_iterator find(const K& key) const {
    auto i = IndexOf(key);
    return i ? items_.begin() + static_cast<std::ptrdiff_t>(*i) : items_.end();
  }
  bool contains(const K& key) const { return IndexOf(key).has_value(); }

  // Throws std::out_of_range for a missing key.
  V& at(const K& key) {
    auto i = IndexOf(key);
    if (!i) throw std::out_of_range("OrderedMap: key not found");
    return items_[*i].second;
  }
  const V& at(const K& key) const {
    auto i = IndexOf(key);
    if (!i) throw std::out_of_range("OrderedMap: key not found");
    return items_[*i].second;
  }

  // Inserts a default value at the end when missing.
  V& operator[](const K& key) {
    if (auto i = IndexOf(key)) return items_[*i].second;
    Append(key, V{});
    return items_.back().second;
  }

  // Replaces the value in place when the key exists, else appends. Returns the stored value.
  template <class VV>
  V& InsertOrAssign(const K& key, VV&& value) {
    if (auto i = IndexOf(key)) {
      items_[*i].second = std::forward<VV>(value);
      return items_[*i].second;
    }
    Append(key, std::forward<VV>(value));
    return items_.back().second;
  }

  // Appends when missing; returns false (and changes nothing) when the key exists.
  template <class VV>
  bool TryAdd(const K& key, VV&& value) {
    if (IndexOf(key)) return false;
    Append(key, std::forward<VV>(value));
    return true;
  }

  // Removes the key, keeping the order of the others. Returns whether it was there.
  bool erase(const K& key) {
    auto i = IndexOf(key);
    if (!i) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(*i));
    if (!index_.empty()) Reindex();
    return true;
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.items_ == b.items_; }

 private:
  static constexpr std::size_t kLinearLimit = 16;

  std::optional<std::size_t> IndexOf(const K& key) const {
    if (index_.empty()) {
      for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].first == key) return i;
      return std::nullopt;
    }
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }

  template <class VV>
  void Append(const K& key, VV&& value) {
    items_.emplace_back(key, std::forward<VV>(value));
    if (!index_.empty()) {
      index_.emplace(key, items_.size() - 1);
    } else if (items_.size() > kLinearLimit) {
      Reindex();
    }
  }

  void Reindex() {
    index_.clear();
    if (items_.size() <= kLinearLimit) return;
    for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].first, i);
  }

  std::vector<value_type> items_;
  std::unordered_map<K, std::size_t> index_;
};

}  // namespace Platform
