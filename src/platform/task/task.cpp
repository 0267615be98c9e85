#include "platform/task/task.h"

#include "engine/exception_text.h"
#include "engine/log.h"
#include "platform/task/main_thread_queue.h"

namespace Platform::detail {

void TaskStateBase::AddContinuation(std::coroutine_handle<> h) {
  if (done_) {
    // Finished between await_ready and here cannot happen on one thread; resume through the
    // queue all the same so the rule "later completions resume on drain" holds.
    auto c = std::make_shared<Continuation>(h);
    MainThreadQueue::Post([c, keep = shared_from_this()] { c->Resume(); });
    return;
  }
  continuations_.emplace_back(h);
}

void TaskStateBase::AddCallback(std::function<void()> fn) {
  if (done_) {
    MainThreadQueue::Post(std::move(fn));
    return;
  }
  callbacks_.push_back(std::move(fn));
}

void TaskStateBase::SetException(std::exception_ptr e) {
  if (done_) throw std::logic_error("task already completed");
  error_ = std::move(e);
  Finish();
}

void TaskStateBase::Finish() {
  done_ = true;
  auto keep = shared_from_this();
  auto conts = std::move(continuations_);
  auto cbs = std::move(callbacks_);
  continuations_.clear();
  callbacks_.clear();
  for (auto& c : conts) {
    auto owned = std::make_shared<Continuation>(std::move(c));
    MainThreadQueue::Post([owned, keep] { owned->Resume(); });
  }
  for (auto& cb : cbs) MainThreadQueue::Post(std::move(cb));
}

void TaskStateBase::Abandon() noexcept {
  // Moved out first: destroying a frame may abandon further tasks, re-entering here.
  auto conts = std::move(continuations_);
  auto cbs = std::move(callbacks_);
  continuations_.clear();
  callbacks_.clear();
  conts.clear();
  cbs.clear();
}

void TaskStateBase::ThrowIfFaulted() const {
  if (error_) std::rethrow_exception(error_);
}

void TaskStateBase::ThrowIfPending() const {
  if (!done_) throw std::logic_error("task is not completed");
}

void LogEscapedException(const std::exception_ptr& e) { Engine::Debug::LogError(Engine::DescribeException(e).Message); }

}  // namespace Platform::detail
