#include "ui/tween_awaiter.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/task/main_thread_queue.h"

namespace Tarsk {
namespace {

void ApplyCancel(const std::weak_ptr<Engine::Tween>& weak, TweenCancelBehaviour behaviour) {
  const Engine::TweenPtr tween = weak.lock();
  switch (behaviour) {
    case TweenCancelBehaviour::Kill:
      if (tween) tween->Kill(false);
      return;
    case TweenCancelBehaviour::KillWithCompleteCallback:
      if (tween) tween->Kill(true);
      return;
    case TweenCancelBehaviour::Complete:
      if (tween) tween->Complete();
      return;
  }
  throw std::out_of_range("TweenCancelBehaviour " + std::to_string(static_cast<int>(behaviour)) + " is out of range");
}

// Owns a coroutine suspended on a tween: resumed once, or destroyed when the callback that would
// resume it is dropped unrun (kill callback replaced, tween freed, main-thread queue cleared).
class SuspendedFrame {
 public:
  explicit SuspendedFrame(std::coroutine_handle<> h) : h_(h) {}
  SuspendedFrame(const SuspendedFrame&) = delete;
  SuspendedFrame& operator=(const SuspendedFrame&) = delete;
  ~SuspendedFrame() {
    if (h_) h_.destroy();
  }
  void Resume() {
    if (auto h = std::exchange(h_, {})) h.resume();
  }

 private:
  std::coroutine_handle<> h_;
};

}  // namespace

void TweenAwaiter::OnCompleted(std::function<void()> continuation) const {
  if (!_tween) {
    if (continuation) continuation();
    return;
  }
  // The registration lives in the kill callback; the action holds the tween weakly (no cycle).
  auto registration = std::make_shared<Platform::CancellationRegistration>();
  std::weak_ptr<Engine::Tween> weak = _tween;
  const TweenCancelBehaviour behaviour = _behaviour;
  _tween->OnKill([registration, continuation = std::move(continuation)] {
    registration->Dispose();
    if (continuation) continuation();
  });
  *registration = _cancellationToken.Register([weak, behaviour] {
    Platform::MainThreadQueue::Post([weak, behaviour] { ApplyCancel(weak, behaviour); });
  });
}

void TweenAwaiter::await_suspend(std::coroutine_handle<> h) const {
  auto frame = std::make_shared<SuspendedFrame>(h);
  OnCompleted([frame] { Platform::MainThreadQueue::Post([frame] { frame->Resume(); }); });
}

}  // namespace Tarsk
