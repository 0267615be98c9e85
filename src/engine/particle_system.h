#pragma once
// A particle system as the code sees it: play, stop and whether it has stopped. Nothing is
// emitted. A playing system advances by the frame's scaled time in its Update and stops by itself
// once Duration seconds have played, unless it loops. PlayOnAwake (on by default) starts it when
// its object first becomes active.
#include "engine/game_object.h"

namespace Engine {

class ParticleSystem : public Behaviour {
 public:
  void Play();  // from the start (also when already playing)
  void Stop();
  bool IsPlaying() const { return playing_; }
  bool IsStopped() const { return !playing_; }
  float Duration() const { return duration_; }
  void SetDuration(float seconds);  // non-negative and finite, else std::invalid_argument
  bool Loop() const { return loop_; }
  void SetLoop(bool v) { loop_ = v; }
  bool PlayOnAwake() const { return play_on_awake_; }
  void SetPlayOnAwake(bool v) { play_on_awake_ = v; }
  // Seconds played in the current run (within the loop for a looping system).
  float Time() const { return time_; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  float duration_ = 5;
  float time_ = 0;
  bool loop_ = false;
  bool playing_ = false;
  bool play_on_awake_ = true;
};

}  // namespace Engine
