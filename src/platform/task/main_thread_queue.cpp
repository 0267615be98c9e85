/*
 * Holds one process-wide, mutex-guarded queue that Post appends to and Drain empties from the
 * front, running each item with the lock released so that it may post more.
 */
#include "platform/task/main_thread_queue.h"

namespace Platform {
namespace {
std::mutex& QueueMutex() {
  static std::mutex m;
  return m;
}
std::deque<std::function<void()>>& Queue() {
  static std::deque<std::function<void()>> q;
  return q;
}
}  // namespace

void MainThreadQueue::Post(std::function<void()> work) {
  std::lock_guard lock(QueueMutex());
  Queue().push_back(std::move(work));
}

std::size_t MainThreadQueue::Drain() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(QueueMutex());
      if (Queue().empty()) return ran;
      // The item leaves the queue before it runs, so one that throws is not run again by the next
      // Drain.
      work = std::move(Queue().front());
      Queue().pop_front();
    }
    ++ran;
    work();
  }
}

std::size_t MainThreadQueue::Pending() {
  std::lock_guard lock(QueueMutex());
  return Queue().size();
}

void MainThreadQueue::Clear() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(QueueMutex());
    dropped.swap(Queue());
  }
  // Destroyed outside the lock: dropping a continuation may destroy coroutine frames.
}

}  // namespace Platform
