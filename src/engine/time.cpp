/*
 * Holds one shared record of frame times behind static accessors. Advance updates the steps, sums
 * and frame count together, so the getters agree until its next call. A new scale takes effect at
 * the next Advance and leaves earlier sums alone.
 */
#include "engine/time.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace Engine {
namespace {
struct Clock {
  float dt = 0, unscaled_dt = 0, scale = 1;
  double time = 0, unscaled_time = 0, realtime = 0;
  std::uint64_t frames = 0;
  std::optional<std::int64_t> unix_ms;  // set by hand; the wall clock when empty
};
Clock& C() {
  static Clock c;
  return c;
}
}  // namespace

float Time::DeltaTime() { return C().dt; }
float Time::UnscaledDeltaTime() { return C().unscaled_dt; }
double Time::ScaledTime() { return C().time; }
double Time::UnscaledTime() { return C().unscaled_time; }
float Time::TimeScale() { return C().scale; }
std::uint64_t Time::FrameCount() { return C().frames; }
double Time::RealtimeSinceStartup() { return C().realtime; }
std::int64_t Time::UnixMilliseconds() {
  if (C().unix_ms) return *C().unix_ms;
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Time::SetUnixMilliseconds(std::int64_t ms) { C().unix_ms = ms; }
void Time::ClearUnixMilliseconds() { C().unix_ms.reset(); }

void Time::SetTimeScale(float scale) {
  // Written as a negation so that NaN, for which scale >= 0 is false, is refused too; isfinite
  // then catches +infinity.
  if (!(scale >= 0) || !std::isfinite(scale))
    throw std::invalid_argument("Time scale must be a finite value of at least 0");
  C().scale = scale;
}

void Time::Advance(float unscaled_dt, double realtime) {
  Clock& c = C();
  c.unscaled_dt = unscaled_dt;
  // An unscaled step of 0.02 at scale 0.5 gives dt 0.01, while unscaled_time still gains 0.02.
  c.dt = unscaled_dt * c.scale;
  c.unscaled_time += unscaled_dt;
  c.time += c.dt;
  c.realtime = realtime;
  ++c.frames;
}

// Replacing the whole record also returns the scale to 1 and drops a hand-set Unix time.
void Time::Reset() { C() = Clock{}; }

namespace detail {
void AdvanceClock(float unscaled_dt, double realtime) { Time::Advance(unscaled_dt, realtime); }
void ResetClock() { Time::Reset(); }
}  // namespace detail

}  // namespace Engine
