#pragma once
// Awaiting a running tween, with cancellation: `co_await TweenAwaiterHelper::ToAwaiter(tween, token,
// behaviour)` inside a Platform::Task coroutine resumes once the tween is killed (at its end, when
// the tween step kills it, or on cancellation) and then throws Platform::OperationCanceledError
// when the token was cancelled.
//
// - IsCompleted means "not playing": a paused, finished or null tween does not suspend.
// - OnCompleted (and await_suspend) replace the tween's kill callback, so only the last awaiter of
//   a tween is resumed.
// - Cancelling applies the behaviour to the tween: Kill kills it without completing,
//   KillWithCompleteCallback completes it (its completion callback fires) and kills it, Complete
//   completes it. Any other value throws std::out_of_range from the main-thread drain that runs
//   the action; the await then resumes only when the tween ends.
// - The cancellation action and the coroutine's resumption are posted to Platform::MainThreadQueue:
//   the token may be cancelled on any thread (tweens are only touched on the main thread), and a
//   coroutine never resumes inside its own suspension (a token cancelled already), inside the
//   tween step or inside Cancel.
// - A tween that is never killed (endless, never cancelled) never resumes its awaiter.
#include <coroutine>
#include <functional>
#include <memory>

#include "engine/tween.h"
#include "platform/task/cancellation.h"

namespace Tarsk {

enum class TweenCancelBehaviour { Kill = 0, KillWithCompleteCallback = 1, Complete = 2 };

class TweenAwaiter {
 public:
  TweenAwaiter(Engine::TweenPtr tween, Platform::CancellationToken cancellation_token, TweenCancelBehaviour behaviour)
      : _tween(std::move(tween)), _cancellationToken(std::move(cancellation_token)), _behaviour(behaviour) {}

  TweenAwaiter& GetAwaiter() { return *this; }
  bool IsCompleted() const { return !_tween || !_tween->IsPlaying(); }
  // OperationCanceledError when the token has been cancelled.
  void GetResult() const { _cancellationToken.ThrowIfCancellationRequested(); }
  // Runs continuation from the tween's kill callback (which it replaces).
  void OnCompleted(std::function<void()> continuation) const;
  void UnsafeOnCompleted(std::function<void()> continuation) const { OnCompleted(std::move(continuation)); }

  bool await_ready() const { return IsCompleted(); }
  void await_suspend(std::coroutine_handle<> h) const;
  void await_resume() const { GetResult(); }

 private:
  Engine::TweenPtr _tween;
  Platform::CancellationToken _cancellationToken;
  TweenCancelBehaviour _behaviour;
};

class TweenAwaiterHelper {
 public:
  static TweenAwaiter ToAwaiter(Engine::TweenPtr tween, Platform::CancellationToken cancellation_token,
                                TweenCancelBehaviour behaviour = TweenCancelBehaviour::Kill) {
    return TweenAwaiter(std::move(tween), std::move(cancellation_token), behaviour);
  }
};

}  // namespace Tarsk
