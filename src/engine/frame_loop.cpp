/*
 * Runs the frame's steps in a fixed order over one process-wide state that holds the pollers, the
 * drain hook and the last reading of the real clock. Both RunFrame forms just work out the time
 * step and hand it to Run, which refuses to nest.
 */
#include "engine/frame_loop.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/routine.h"
#include "engine/scene_internal.h"
#include "engine/time.h"

namespace Engine {
namespace {

struct Poller {
  std::uint64_t id;
  FrameLoop::Hook fn;
};

struct Loop {
  std::vector<Poller> pollers;  // insertion order
  std::uint64_t next_id = 1;
  FrameLoop::Hook drain;
  bool in_frame = false;
  double real_elapsed = 0;
  bool real_started = false;
  std::chrono::steady_clock::time_point real_last;
};

Loop& L() {
  static Loop loop;
  return loop;
}

// Calls the drain again after a failure so one bad item does not hold back the rest; a drain that
// keeps failing without end is cut off after a bound.
void DrainQueue() {
  // Works on a copy, so the drain may replace the hook without destroying the function that is
  // running.
  FrameLoop::Hook drain = L().drain;
  if (!drain) return;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    bool failed = false;
    detail::Guarded([&] {
      try {
        drain();
      } catch (...) {
        failed = true;
        // Thrown on so that Guarded logs it; the flag carries the failure out to the loop.
        throw;
      }
    });
    if (!failed) return;
  }
}

void Run(float unscaled_dt, double realtime) {
  Loop& l = L();
  if (l.in_frame) throw std::logic_error("RunFrame called from inside a frame");
  l.in_frame = true;
  // Clears the flag even when a step throws. It is declared after the check, so a refused nested
  // call leaves the outer frame's flag set.
  struct Exit {
    ~Exit() { L().in_frame = false; }
  } exit;
  detail::AdvanceClock(unscaled_dt, realtime);
  detail::StepAudio(unscaled_dt);
  auto pollers = l.pollers;
  for (auto& p : pollers) {
    // Looks the id up in the live list, because an earlier poller in this walk may have removed
    // this one.
    bool still_there = std::any_of(L().pollers.begin(), L().pollers.end(),
                                   [&](const Poller& q) { return q.id == p.id; });
    if (still_there) detail::Guarded(p.fn);
  }
  DrainQueue();
  detail::RunStartAndUpdate();
  detail::StepRoutines(Time::DeltaTime());
  detail::RunLateUpdate();
  detail::StepTweens(Time::DeltaTime(), Time::UnscaledDeltaTime());
  detail::BeginGuiFrame();
  detail::RunGuiDraw();
  detail::RunEndOfFrameDestruction();
}

}  // namespace

std::uint64_t FrameLoop::AddIoPoller(Hook poll) {
  std::uint64_t id = L().next_id++;
  L().pollers.push_back({id, std::move(poll)});
  return id;
}

void FrameLoop::RemoveIoPoller(std::uint64_t id) {
  auto& ps = L().pollers;
  ps.erase(std::remove_if(ps.begin(), ps.end(), [&](const Poller& p) { return p.id == id; }), ps.end());
}

void FrameLoop::SetQueueDrain(Hook drain) { L().drain = std::move(drain); }

void FrameLoop::RunFrame(float unscaled_dt) {
  // Written as a negation so that NaN is refused too.
  if (!(unscaled_dt >= 0)) throw std::invalid_argument("RunFrame: the step must be at least 0");
  Run(unscaled_dt, Time::RealtimeSinceStartup() + unscaled_dt);
}

void FrameLoop::RunFrame() {
  Loop& l = L();
  auto now = std::chrono::steady_clock::now();
  float dt = 0;
  // The first real frame has no earlier reading and runs with a step of 0.
  if (l.real_started) {
    double step = std::chrono::duration<double>(now - l.real_last).count();
    l.real_elapsed += step;
    // Only the frame's step is capped; real_elapsed has taken the full time, so realtime keeps up
    // after a long stall.
    dt = static_cast<float>(std::min<double>(step, Time::MaximumDeltaTime));
  }
  l.real_started = true;
  l.real_last = now;
  Run(dt, l.real_elapsed);
}

bool FrameLoop::InFrame() { return L().in_frame; }

void FrameLoop::BroadcastApplicationPause(bool paused) { detail::BroadcastPause(paused); }
void FrameLoop::BroadcastApplicationFocus(bool focused) { detail::BroadcastFocus(focused); }

}  // namespace Engine
