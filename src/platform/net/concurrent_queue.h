#pragma once
// A locked FIFO for handing values from any thread to the main thread.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace Platform {

template <class T>
class ConcurrentQueue {
 public:
  void Enqueue(T value) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(value));
  }
  // The head, removed; none when the queue is empty.
  std::optional<T> TryDequeue() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    std::optional<T> head(std::move(items_.front()));
    items_.pop_front();
    return head;
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<T> items_;
};

}  // namespace Platform
