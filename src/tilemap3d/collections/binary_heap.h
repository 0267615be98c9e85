#pragma once
// BinaryHeap: an array heap (children of i at 2i+1 and 2i+2) whose top is the smallest (MIN) or
// the largest (MAX) element by the element's own order (CompareValues). Ties: a pushed element
// rises only past a strictly worse parent; popping sifts down past equal children, and between
// equal children takes the left one. The array doubles when full and never shrinks.
//
// Enumeration walks the heap's array in slot order (not priority order), skipping cleared slots.
// An enumeration holds the array it started on: a push that grows the heap meanwhile moves the
// heap to a new array, and the enumeration goes on over the old one, as it was at the move.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "tilemap3d/collections/collection_traits.h"

namespace Tarsk::Tilemap3D::Collections {

enum class EHeapOrderStrategy : std::int32_t { MIN = 0, MAX = 1 };

template <class T>
class BinaryHeap {
  struct Store {
    std::vector<T> data;
    std::int32_t size = 0;  // slots at and beyond size are cleared
  };

 public:
  explicit BinaryHeap(EHeapOrderStrategy heapStrategy) : BinaryHeap(10, heapStrategy) {}
  BinaryHeap(std::int32_t capacity, EHeapOrderStrategy heapStrategy)
      : store_(std::make_shared<Store>()), strategy_(heapStrategy) {
    store_->data.resize(static_cast<std::size_t>(capacity <= 0 ? 10 : capacity));
  }

  std::int32_t Size() const { return store_->size; }
  bool Empty() const { return store_->size == 0; }
  // The array's length (slots, present or not).
  std::int32_t Capacity() const { return static_cast<std::int32_t>(store_->data.size()); }

  EHeapOrderStrategy HeapOrderStrategy() const { return strategy_; }
  // A different strategy re-pushes every element in slot order from an empty heap.
  void SetHeapOrderStrategy(EHeapOrderStrategy s) {
    if (s == strategy_) return;
    strategy_ = s;
    const std::int32_t n = store_->size;
    store_->size = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      T v = std::move(store_->data[static_cast<std::size_t>(i)]);
      store_->size = i;  // slots below i hold the rebuilt heap
      PushUnchecked(std::move(v));
    }
  }

  // The top element, or the type's default when empty.
  T Top() const { return store_->size == 0 ? T{} : store_->data[0]; }

  void Push(T node) {
    if (static_cast<std::size_t>(store_->size) == store_->data.size()) Grow();
    PushUnchecked(std::move(node));
  }

  // The top element removed, or the type's default when empty.
  T Pop() {
    Store& st = *store_;
    if (st.size == 0) return T{};
    T* d = st.data.data();
    T result = std::move(d[0]);
    const std::int32_t last = st.size - 1;
    T moved = std::move(d[last]);
    d[last] = T{};
    st.size = last;
    if (last > 0) {
      if (strategy_ == EHeapOrderStrategy::MIN)
        SiftDown(d, last, std::move(moved), [](const T& a, const T& b) { return CompareValues(a, b) < 0; });
      else
        SiftDown(d, last, std::move(moved), [](const T& a, const T& b) { return CompareValues(a, b) > 0; });
    }
    return result;
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = T;
    using pointer = const T*;
    using reference = const T&;
    const_iterator(std::shared_ptr<const Store> s, std::size_t i) : s_(std::move(s)), i_(i) { Skip(); }
    const T& operator*() const { return s_->data[i_]; }
    const T* operator->() const { return &s_->data[i_]; }
    const_iterator& operator++() {
      ++i_;
      Skip();
      return *this;
    }
    // Iterators of one enumeration; end() compares by position only.
    bool operator==(const const_iterator& o) const { return AtEnd() ? o.AtEnd() : (s_ == o.s_ && i_ == o.i_); }
    // Starts again before slot 0.
    void Reset() {
      i_ = 0;
      Skip();
    }

   private:
    bool AtEnd() const { return !s_ || i_ >= s_->data.size(); }
    void Skip() {
      while (s_ && i_ < s_->data.size() && static_cast<std::int32_t>(i_) >= s_->size) i_ = s_->data.size();
    }
    std::shared_ptr<const Store> s_;
    std::size_t i_;
  };
  const_iterator begin() const { return const_iterator(store_, 0); }
  const_iterator end() const { return const_iterator(nullptr, 0); }

 private:
  void Grow() {
    auto next = std::make_shared<Store>();
    next->data.resize(store_->data.size() * 2);
    // Copied when an enumeration still holds the old array, else moved.
    if (store_.use_count() == 1) {
      std::move(store_->data.begin(), store_->data.end(), next->data.begin());
    } else {
      std::copy(store_->data.begin(), store_->data.end(), next->data.begin());
    }
    next->size = store_->size;
    store_ = std::move(next);
  }
  void PushUnchecked(T node) {
    Store& st = *store_;
    const std::int32_t at = st.size++;
    if (strategy_ == EHeapOrderStrategy::MIN)
      SiftUp(st.data.data(), at, std::move(node), [](const T& a, const T& b) { return CompareValues(a, b) < 0; });
    else
      SiftUp(st.data.data(), at, std::move(node), [](const T& a, const T& b) { return CompareValues(a, b) > 0; });
  }
  // The node rises from slot i past strictly worse parents; the slots on its way move down.
  template <class BetterThan>
  static void SiftUp(T* d, std::int32_t i, T node, BetterThan better) {
    while (i > 0) {
      const std::int32_t p = (i - 1) / 2;
      if (!better(node, d[p])) break;
      d[i] = std::move(d[p]);
      i = p;
    }
    d[i] = std::move(node);
  }
  // The node sinks from slot 0 of a heap of size n past its better child (ties: left, and it
  // sinks past an equal child); the children on its way move up.
  template <class BetterThan>
  static void SiftDown(T* d, std::int32_t n, T node, BetterThan better) {
    std::int32_t i = 0;
    for (;;) {
      const std::int32_t l = 2 * i + 1;
      if (l >= n) break;
      std::int32_t c = l;
      if (l + 1 < n && better(d[l + 1], d[l])) c = l + 1;
      if (better(node, d[c])) break;
      d[i] = std::move(d[c]);
      i = c;
    }
    d[i] = std::move(node);
  }

  std::shared_ptr<Store> store_;
  EHeapOrderStrategy strategy_;
};

}  // namespace Tarsk::Tilemap3D::Collections
