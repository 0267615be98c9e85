/*
 * Keeps a play clock: Play starts it at zero, Update adds the frame's time, and reaching the
 * duration wraps or stops it.
 */
#include "engine/particle_system.h"

#include <cmath>
#include <stdexcept>

#include "engine/time.h"

namespace Engine {

void ParticleSystem::Play() {
  playing_ = true;
  time_ = 0;
}

void ParticleSystem::Stop() {
  playing_ = false;
  time_ = 0;
}

void ParticleSystem::SetDuration(float seconds) {
  if (!(seconds >= 0) || !std::isfinite(seconds))
    throw std::invalid_argument("ParticleSystem: the duration must be non-negative");
  duration_ = seconds;
}

void ParticleSystem::Awake() {
  if (play_on_awake_) Play();
}

void ParticleSystem::Update() {
  if (!playing_) return;
  time_ += Time::DeltaTime();
  if (time_ < duration_) return;
  // fmod by zero gives NaN, so a looping system of zero duration stops instead.
  if (loop_ && duration_ > 0)
    time_ = std::fmod(time_, duration_);
  else
    Stop();
}

}  // namespace Engine
