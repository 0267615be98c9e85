#pragma once
// The event-driven behaviour tree's clock: elapsed seconds (double) advanced by Update, and
// per-step observers called in the order they were added.
// Inside a step an observer may add or remove observers (itself included): a removed one is not
// called again in that step, an added one is called from the next step on. A step copies nothing
// and allocates nothing (an add inside a step may grow the pending list once).
// An observer that throws ends that step; the exception reaches the caller of Update, the list stays
// consistent and the next step calls every remaining observer. Update from inside a step throws
// std::logic_error. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

namespace Platform::Behavior {

class Clock {
 public:
  using Handle = std::uint64_t;  // 0 is never a handle

  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  double ElapsedTime() const { return elapsed_; }
  // Adds dt (seconds) to the elapsed time, then runs one step of the observers.
  void Update(float dt);

  Handle AddUpdateObserver(std::function<void()> observer);
  // False when the handle is not (or no longer) registered.
  bool RemoveUpdateObserver(Handle handle);
  std::size_t ObserverCount() const;

 private:
  struct Entry {
    Handle id;
    bool removed;
    std::function<void()> fn;
  };
  void Settle();
  void Compact();

  double elapsed_ = 0;
  Handle next_id_ = 1;
  bool stepping_ = false;
  std::size_t current_ = 0;  // the entry being called during a step
  // Removed entries stay (marked) until they are half of the list, so a removal moves nothing.
  std::vector<Entry> entries_;      // sorted by id
  std::size_t live_ = 0;            // entries_ not removed
  std::vector<std::size_t> doomed_;  // removed during the current step: destroyed after it
  std::vector<Entry> added_;         // added during the current step, sorted by id
};

}  // namespace Platform::Behavior
