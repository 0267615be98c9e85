/*
 * Keeps one mutex-guarded state per source, shared with its tokens and registrations. Register
 * either stores an entry under a fresh id or, once the flag is set, runs the callback on the spot.
 * Cancelling sets the flag and then pops entries one by one, publishing the id and thread of the
 * callback in progress. Dispose uses that pair to decide whether it has to wait.
 */
#include "platform/task/cancellation.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace Platform {

namespace detail {

struct CancellationState {
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<std::function<void()>> fn;
  };
  std::mutex mutex;
  std::condition_variable done;
  bool cancelled = false;
  std::uint64_t next_id = 1;
  std::uint64_t running_id = 0;  // the callback Cancel is running now
  std::thread::id running_thread;
  std::vector<Entry> entries;
};

}  // namespace detail

CancellationRegistration::CancellationRegistration(CancellationRegistration&& o) noexcept
    : state_(std::move(o.state_)), id_(o.id_) {
  o.id_ = 0;
}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& o) noexcept {
  if (this != &o) {
    // Drops the registration held so far, which may block until its callback has finished on
    // another thread.
    Dispose();
    state_ = std::move(o.state_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

void CancellationRegistration::Dispose() {
  // Moving the state out leaves state_ null, so a repeated Dispose returns at the next test.
  auto s = std::move(state_);
  if (!s || id_ == 0) return;
  std::unique_lock lock(s->mutex);
  // An entry still listed is removed before it can run; one already popped is not found here and
  // is left to the wait below.
  std::erase_if(s->entries, [&](auto& e) { return e.id == id_; });
  // Wait for our callback to finish when another thread is running it right now.
  s->done.wait(lock, [&] { return s->running_id != id_ || s->running_thread == std::this_thread::get_id(); });
  id_ = 0;
}

bool CancellationToken::IsCancellationRequested() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

void CancellationToken::ThrowIfCancellationRequested() const {
  if (IsCancellationRequested()) throw OperationCanceledError();
}

CancellationRegistration CancellationToken::Register(std::function<void()> callback) const {
  if (!state_ || !callback) return {};
  {
    std::lock_guard lock(state_->mutex);
    // Testing the flag and adding the entry under one lock leaves no gap in which Cancel could
    // empty the list and miss the new callback.
    if (!state_->cancelled) {
      std::uint64_t id = state_->next_id++;
      state_->entries.push_back({id, std::make_shared<std::function<void()>>(std::move(callback))});
      return CancellationRegistration(state_, id);
    }
  }
  callback();  // already cancelled
  return {};
}

CancellationTokenSource::CancellationTokenSource() : state_(std::make_shared<detail::CancellationState>()) {}

CancellationTokenSource::~CancellationTokenSource() = default;

bool CancellationTokenSource::IsCancellationRequested() const { return Token().IsCancellationRequested(); }

namespace detail {
namespace {
void CancelState(const std::shared_ptr<CancellationState>& s) {
  {
    std::lock_guard lock(s->mutex);
    // A second call returns at once, even while the first is still running callbacks on another
    // thread.
    if (s->cancelled) return;
    s->cancelled = true;
  }
  std::exception_ptr first;
  for (;;) {
    detail::CancellationState::Entry e;
    {
      std::lock_guard lock(s->mutex);
      if (s->entries.empty()) {
        s->running_id = 0;
        break;
      }
      // Taking one entry per pass, not the whole list, lets a callback dispose a later
      // registration before its turn.
      e = std::move(s->entries.front());
      s->entries.erase(s->entries.begin());
      s->running_id = e.id;
      s->running_thread = std::this_thread::get_id();
    }
    try {
      (*e.fn)();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
    {
      std::lock_guard lock(s->mutex);
      s->running_id = 0;
    }
    s->done.notify_all();
  }
  s->done.notify_all();
  if (first) std::rethrow_exception(first);
}
}  // namespace
}  // namespace detail

void CancellationTokenSource::Cancel() { detail::CancelState(state_); }

std::unique_ptr<CancellationTokenSource> CancellationTokenSource::CreateLinkedTokenSource(
    const std::vector<CancellationToken>& tokens) {
  auto linked = std::make_unique<CancellationTokenSource>();
  std::weak_ptr<detail::CancellationState> weak = linked->state_;
  for (const auto& t : tokens) {
    if (!t.CanBeCanceled()) continue;
    // A parent cancelled just after this test still reaches the linked source, because Register
    // then runs the link callback immediately.
    if (t.IsCancellationRequested()) {
      linked->Cancel();
      break;
    }
    // The link holds the linked source's state only weakly; the source owns the registrations.
    linked->links_.push_back(t.Register([weak] {
      if (auto st = weak.lock()) detail::CancelState(st);
    }));
  }
  return linked;
}

}  // namespace Platform
