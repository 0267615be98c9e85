#pragma once
// The queue of work for the main thread. Task continuations are posted here and run when the
// frame drains it, never inside the callback that completed them. Posting is thread-safe.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace Platform {

class MainThreadQueue {
 public:
  static void Post(std::function<void()> work);
  // Runs posted work until the queue is empty, work posted meanwhile included. An exception
  // from one item ends the drain and reaches the caller; the rest stays queued.
  static std::size_t Drain();
  static std::size_t Pending();
  // Drops queued work without running it (teardown and tests).
  static void Clear();
};

}  // namespace Platform
