#pragma once
// Task<T>: a hot-start C++20 coroutine with shared state, and TaskCompletionSource<T>.
//
// - Awaiting a finished task continues at once; a task that finishes later posts the awaiting
//   coroutine to the MainThreadQueue, so it resumes when the frame drains the queue, never inside
//   the callback that completed it.
// - Exceptions thrown by a task body reach whoever awaits it (or Result()).
// - A pending task whose producer goes away (the last TaskCompletionSource copy, or the coroutine
//   frame that would have finished it) is abandoned: the coroutines awaiting it are destroyed, so
//   nothing leaks. Holders of the Task see it stay pending.
// - Tasks belong to the main thread; complete them there.
// - Ownership rule: a waiting coroutine is owned by the task it waits for, and that task by its
//   producers. So a coroutine must not hold a copy of the TaskCompletionSource of a task it
//   awaits (as a local or a capture): unless that task completes, the frame owns itself through
//   the task and is never freed, dropped Task or not. Keep the producer with whoever completes it
//   (a member of the object that gets the reply, a callback), and hand the coroutine the Task.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// A remote call or wait that ran out of time.
class TimeoutError : public std::runtime_error {
 public:
  TimeoutError() : std::runtime_error("Timeout") {}
};

template <class T = void>
class Task;
template <class T = void>
class TaskCompletionSource;

namespace detail {

// Owns a suspended coroutine until it is resumed; destroys the frame if dropped unresumed.
class Continuation {
 public:
  explicit Continuation(std::coroutine_handle<> h) noexcept : h_(h) {}
  Continuation(Continuation&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Continuation& operator=(Continuation&&) = delete;
  ~Continuation() {
    if (h_) h_.destroy();
  }
  void Resume() { std::exchange(h_, {}).resume(); }

 private:
  std::coroutine_handle<> h_;
};

class TaskStateBase : public std::enable_shared_from_this<TaskStateBase> {
 public:
  virtual ~TaskStateBase() = default;
  bool IsCompleted() const noexcept { return done_; }
  bool IsFaulted() const noexcept { return done_ && error_ != nullptr; }
  std::exception_ptr Exception() const noexcept { return error_; }

  void AddContinuation(std::coroutine_handle<> h);
  // Runs fn from the main-thread queue once the task is done (at once if it already is).
  void AddCallback(std::function<void()> fn);
  void SetException(std::exception_ptr e);
  // The producer is gone without finishing: drop (destroy) everything that waited.
  void Abandon() noexcept;

 protected:
  void Finish();
  void ThrowIfFaulted() const;
  void ThrowIfPending() const;

  bool done_ = false;
  std::exception_ptr error_;

 private:
  std::vector<Continuation> continuations_;
  std::vector<std::function<void()>> callbacks_;
};

template <class T>
class TaskState final : public TaskStateBase {
 public:
  void SetValue(T v) {
    if (done_) throw std::logic_error("task already completed");
    value_.emplace(std::move(v));
    Finish();
  }
  const T& Get() const {
    ThrowIfPending();
    ThrowIfFaulted();
    return *value_;
  }

 private:
  std::optional<T> value_;
};

template <>
class TaskState<void> final : public TaskStateBase {
 public:
  void SetValue() {
    if (done_) throw std::logic_error("task already completed");
    Finish();
  }
  void Get() const {
    ThrowIfPending();
    ThrowIfFaulted();
  }
};

template <class T>
struct PromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  PromiseBase() = default;
  PromiseBase(const PromiseBase&) = delete;
  ~PromiseBase() {
    if (!state->IsCompleted()) state->Abandon();
  }
  Task<T> get_return_object();
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { state->SetException(std::current_exception()); }
};

template <class T>
struct Promise : PromiseBase<T> {
  template <class U>
  void return_value(U&& v) {
    this->state->SetValue(T(std::forward<U>(v)));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  void return_void() { state->SetValue(); }
};

}  // namespace detail

template <class T>
class Task {
 public:
  using promise_type = detail::Promise<T>;
  using value_type = T;

  Task() = default;  // an empty task: Valid() is false
  explicit Task(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}

  bool Valid() const noexcept { return state_ != nullptr; }
  bool IsCompleted() const { return State().IsCompleted(); }
  bool IsFaulted() const { return State().IsFaulted(); }
  bool IsCompletedSuccessfully() const { return IsCompleted() && !IsFaulted(); }
  std::exception_ptr Exception() const { return State().Exception(); }
  // The value (or the stored exception, rethrown). Throws std::logic_error while pending.
  decltype(auto) Result() const { return State().Get(); }
  // fn runs from the main-thread queue once the task is done.
  void OnCompleted(std::function<void()> fn) const { State().AddCallback(std::move(fn)); }

  // co_await on an empty task throws std::logic_error at the co_await.
  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<detail::TaskState<T>> s;
      bool await_ready() const noexcept { return s->IsCompleted(); }
      void await_suspend(std::coroutine_handle<> h) { s->AddContinuation(h); }
      decltype(auto) await_resume() const { return s->Get(); }
    };
    return Awaiter{Checked()};
  }

  static Task FromException(std::exception_ptr e) {
    auto s = std::make_shared<detail::TaskState<T>>();
    s->SetException(std::move(e));
    return Task(std::move(s));
  }
  template <class U = T, class V>
    requires(!std::is_void_v<U>)
  static Task FromResult(V&& v) {
    auto s = std::make_shared<detail::TaskState<T>>();
    s->SetValue(U(std::forward<V>(v)));
    return Task(std::move(s));
  }
  template <class U = T>
    requires std::is_void_v<U>
  static Task CompletedTask() {
    auto s = std::make_shared<detail::TaskState<void>>();
    s->SetValue();
    return Task(std::move(s));
  }

 private:
  const std::shared_ptr<detail::TaskState<T>>& Checked() const {
    if (!state_) throw std::logic_error("empty Task");
    return state_;
  }
  detail::TaskState<T>& State() const { return *Checked(); }

  std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
Task<T> detail::PromiseBase<T>::get_return_object() {
  return Task<T>(state);
}

// The producer side of a Task. Copies share one producer; when the last copy is destroyed
// before the task finished, the task is abandoned (see above).
template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : producer_(std::make_shared<Producer>()) {}

  Task<T> GetTask() const { return Task<T>(producer_->state); }
  bool IsCompleted() const { return producer_->state->IsCompleted(); }

  template <class... A>
  void SetResult(A&&... a) {
    producer_->state->SetValue(std::forward<A>(a)...);
  }
  template <class... A>
  bool TrySetResult(A&&... a) {
    if (IsCompleted()) return false;
    SetResult(std::forward<A>(a)...);
    return true;
  }
  void SetException(std::exception_ptr e) {
    if (IsCompleted()) throw std::logic_error("task already completed");
    producer_->state->SetException(std::move(e));
  }
  bool TrySetException(std::exception_ptr e) {
    if (IsCompleted()) return false;
    producer_->state->SetException(std::move(e));
    return true;
  }

 private:
  struct Producer {
    std::shared_ptr<detail::TaskState<T>> state = std::make_shared<detail::TaskState<T>>();
    ~Producer() {
      if (!state->IsCompleted()) state->Abandon();
    }
  };
  std::shared_ptr<Producer> producer_;
};

namespace detail {
void LogEscapedException(const std::exception_ptr& e);
}

// Starts work nobody awaits: an exception escaping it is logged at error level.
template <class T>
void Spawn(const Task<T>& task) {
  if (!task.Valid()) return;
  task.OnCompleted([task] {
    if (task.IsFaulted()) detail::LogEscapedException(task.Exception());
  });
}

}  // namespace Platform
