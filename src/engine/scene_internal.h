#pragma once
// Engine-internal: the steps that the frame loop runs. Not for use outside src/engine/.
#include <cstddef>
#include <cstdint>

namespace Engine::detail {

void RunStartAndUpdate();
void RunLateUpdate();
// The immediate-mode GUI step: clears the recorded calls, then every started behaviour's OnGUI,
// each beginning with the default colour.
void RunGuiDraw();
void BeginGuiFrame();
void BeginGuiCall();
void ResetGui();
void RunEndOfFrameDestruction();
void BroadcastPause(bool paused);
void BroadcastFocus(bool focused);
// Destroys every object at once and forgets pending destructions (engine reset).
void ResetScene();
std::size_t PendingDestroyCount();
// Bumped whenever objects or components are added, removed, moved or (de)activated.
std::uint64_t HierarchyVersion();
void BumpHierarchy();

void AdvanceClock(float unscaled_dt, double realtime);
void ResetClock();
// Advances playing audio sources by the frame's unscaled step.
void StepAudio(float unscaled_dt);
void ResetAudio();
// Advances every running tween.
void StepTweens(float scaled_dt, float unscaled_dt);
void ResetTweens();

// Runs fn; an escaping exception is logged at exception level instead.
template <class F>
void Guarded(F&& fn);

}  // namespace Engine::detail

#include <exception>

#include "engine/log.h"

template <class F>
void Engine::detail::Guarded(F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Debug::LogException(e);
  } catch (...) {
    Debug::LogException(std::current_exception());
  }
}
