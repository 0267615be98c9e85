#pragma once
// PriorityQueue: a BinaryHeap of shared key/value entries ordered by key; entries pushed with a
// tie-breaker are ordered by it among equal keys. Pop and Top give the whole entry (null when
// empty).
#include <memory>
#include <string>
#include <utility>

#include "tilemap3d/collections/binary_heap.h"
#include "tilemap3d/collections/collection_traits.h"

namespace Tarsk::Tilemap3D::Collections {

template <class TKey, class TValue>
class PQEntry {
 public:
  PQEntry(TKey key, TValue value) : key_(std::move(key)), value_(std::move(value)) {}
  PQEntry(const PQEntry&) = default;
  PQEntry& operator=(const PQEntry&) = default;
  virtual ~PQEntry() = default;

  const TKey& Key() const { return key_; }
  void SetKey(TKey k) { key_ = std::move(k); }
  const TValue& Value() const { return value_; }
  void SetValue(TValue v) { value_ = std::move(v); }

  // By key alone; a tie-breaker entry overrides this.
  virtual int CompareTo(const PQEntry& other) const { return CompareValues(key_, other.key_); }
  std::string ToString() const { return "{" + ToText(key_) + ", " + ToText(value_) + "}"; }

 private:
  TKey key_;
  TValue value_;
};

// Ordered by key, then by tie-breaker. Against a plain entry of an equal key it compares equal.
template <class TKey, class TValue, class TTieBreaker>
class PQTieBreakerEntry : public PQEntry<TKey, TValue> {
 public:
  PQTieBreakerEntry(TKey key, TValue value, TTieBreaker tieBreaker)
      : PQEntry<TKey, TValue>(std::move(key), std::move(value)), tie_breaker_(std::move(tieBreaker)) {}
  PQTieBreakerEntry(const PQTieBreakerEntry&) = default;
  PQTieBreakerEntry& operator=(const PQTieBreakerEntry&) = default;

  const TTieBreaker& TieBreaker() const { return tie_breaker_; }
  void SetTieBreaker(TTieBreaker t) { tie_breaker_ = std::move(t); }

  int CompareTo(const PQEntry<TKey, TValue>& other) const override {
    const int c = PQEntry<TKey, TValue>::CompareTo(other);
    if (c != 0) return c;
    if (const auto* o = dynamic_cast<const PQTieBreakerEntry*>(&other)) return CompareValues(tie_breaker_, o->tie_breaker_);
    return 0;
  }

 private:
  TTieBreaker tie_breaker_;
};

template <class TKey, class TValue>
class PriorityQueue : public BinaryHeap<std::shared_ptr<PQEntry<TKey, TValue>>> {
 public:
  using Entry = PQEntry<TKey, TValue>;
  using TieBreakerEntry = PQTieBreakerEntry<TKey, TValue, TKey>;
  using Heap = BinaryHeap<std::shared_ptr<Entry>>;

  explicit PriorityQueue(EHeapOrderStrategy strategy) : Heap(10, strategy) {}

  using Heap::Push;
  // A tie-breaker entry, or a plain one when the tie-breaker is absent (a null pointer or handle).
  void Push(TKey key, TValue value, TKey tiebreaker) {
    if (IsAbsent(tiebreaker)) {
      Heap::Push(std::make_shared<Entry>(std::move(key), std::move(value)));
    } else {
      Heap::Push(std::make_shared<TieBreakerEntry>(std::move(key), std::move(value), std::move(tiebreaker)));
    }
  }
  // A plain entry, ordered by key alone.
  void Push(TKey key, TValue value) { Heap::Push(std::make_shared<Entry>(std::move(key), std::move(value))); }

  void InvertPriorityOrder() {
    this->SetHeapOrderStrategy(this->HeapOrderStrategy() == EHeapOrderStrategy::MIN ? EHeapOrderStrategy::MAX
                                                                                    : EHeapOrderStrategy::MIN);
  }
};

}  // namespace Tarsk::Tilemap3D::Collections
