/*
 * Runs blackboard writes and timeline playback as behaviour-tree tasks that report their result
 * through Stopped. The timeline task is driven by a clock observer held while it runs; a zero
 * observer_ means there is none, which makes Unobserve harmless to repeat.
 */
#include "common/timeline/timeline_tasks.h"

namespace Tarsk {

void BlackboardSet::StartHook() {
  GetRoot().GetBlackboard().Set(key, value);
  Stopped(true);
}

void BlackboardSet::StopHook() { Stopped(false); }

TimelineAction::~TimelineAction() { Unobserve(); }

void TimelineAction::Unobserve() {
  if (observer_) GetContext().GetClock().RemoveUpdateObserver(observer_);
  observer_ = 0;
}

void TimelineAction::StartHook() {
  Platform::Behavior::Clock& clock = GetRoot().GetClock();
  // Play comes before the observer is added, so if it throws, no observer is left behind.
  player_.Play();
  // Count from now, not from the previous run (or the clock's start).
  LastElapsedTime = clock.ElapsedTime();
  observer_ = clock.AddUpdateObserver([this] { Step(); });
}

void TimelineAction::Step() {
  double now = GetContext().GetClock().ElapsedTime();
  auto d = static_cast<float>(now - LastElapsedTime);
  LastElapsedTime = now;
  if (player_.Update(d)) {
    // The observer goes first: if Stopped led to a restart, a later removal would take away the
    // new run's observer.
    Unobserve();
    Stopped(true);
  }
}

void TimelineAction::StopHook() {
  Unobserve();
  player_.Cancel();
  Stopped(false);
}

}  // namespace Tarsk
