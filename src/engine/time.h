#pragma once
// The engine clock. The frame loop advances it once per frame: by a given step (the manual clock
// that tests drive) or by the measured wall-clock step (the real clock of the host, capped at
// MaximumDeltaTime). Scaled values follow TimeScale; unscaled ones do not.
#include <cstdint>
#include <optional>

#include "engine/scene_internal.h"

namespace Engine {

class Time {
 public:
  // Seconds of this frame, scaled and unscaled.
  static float DeltaTime();
  static float UnscaledDeltaTime();
  // Seconds since start, summed over frames.
  static double ScaledTime();
  static double UnscaledTime();
  static float TimeScale();
  // std::invalid_argument for a negative or non-finite scale.
  static void SetTimeScale(float scale);
  // Frames begun since start (the first frame reads 1 inside its steps).
  static std::uint64_t FrameCount();
  // Wall-clock seconds since start with the real clock; the summed manual steps with the manual one.
  static double RealtimeSinceStartup();
  // The time as milliseconds since 1970-01-01 UTC: the wall clock, or exactly the value set with
  // SetUnixMilliseconds until ClearUnixMilliseconds or an engine reset.
  static std::int64_t UnixMilliseconds();
  static void SetUnixMilliseconds(std::int64_t ms);
  static void ClearUnixMilliseconds();
  // Largest step the real clock reports for one frame.
  static constexpr float MaximumDeltaTime = 1.0f / 3.0f;

 private:
  friend void detail::AdvanceClock(float, double);
  friend void detail::ResetClock();
  static void Advance(float unscaled_dt, double realtime);
  static void Reset();
};

}  // namespace Engine
