#pragma once
// Routines: coroutines that a behaviour runs across frames (StartRoutine), waiting in scaled time.
//
//   Engine::Routine Animate() {
//     for (;;) { Step(); co_await Engine::WaitForSeconds{0.1f}; }
//   }
//   StartRoutine(Animate());
//
// - A routine runs at once up to its first wait. Waiting routines are stepped once per frame,
//   after Update and before LateUpdate, in the order they were started.
// - WaitForSeconds{T} ends in the first later frame whose summed scaled frame times since the wait
//   began reach T (so it always lasts at least one frame; with time scale 0 it does not end).
//   NextFrame{} ends in the next frame.
// - Disabling or destroying the behaviour ends every routine it runs (their frames are destroyed,
//   even from inside the routine itself: it then stops at its next wait). StopAllRoutines does the same.
// - An exception escaping a routine is logged at exception level and ends that routine.
#include <coroutine>
#include <exception>
#include <memory>

namespace Engine {

class Behaviour;

class Routine {
 public:
  struct promise_type {
    float wait_seconds = 0;  // < 0: next frame
    double waited = 0;
    bool waiting = false;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

 private:
  friend class Behaviour;
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

struct WaitForSeconds {
  float seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
    h.promise().wait_seconds = seconds < 0 ? 0 : seconds;
    h.promise().waited = 0;
    h.promise().waiting = true;
  }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
    h.promise().wait_seconds = -1;
    h.promise().waiting = true;
  }
  void await_resume() const noexcept {}
};

namespace detail {
// One running routine; destroys its coroutine frame when the last holder lets go.
struct RoutineSlot {
  std::coroutine_handle<Routine::promise_type> h;
  bool stopped = false;
  RoutineSlot() = default;
  RoutineSlot(const RoutineSlot&) = delete;
  RoutineSlot& operator=(const RoutineSlot&) = delete;
  ~RoutineSlot() {
    if (h) h.destroy();
  }
};
void StepRoutines(float scaled_dt);
void ResetRoutines();
}  // namespace detail

}  // namespace Engine
