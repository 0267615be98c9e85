#pragma once
// Audio clips and sources. Nothing is heard: a source only keeps time. A playing source advances
// by each frame's unscaled step (audio does not follow the time scale) and stops by itself in the
// first frame whose clock has passed the clip's length, unless it loops.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/game_object.h"
#include "engine/scene_internal.h"

namespace Engine {

class AudioClip {
 public:
  // std::invalid_argument for a negative or non-finite length.
  static std::shared_ptr<AudioClip> Create(std::string name, float length_seconds);
  // A clip from the bytes of a RIFF/WAVE file (length from its format and data chunks);
  // null when the bytes are not such a file.
  static std::shared_ptr<AudioClip> FromWav(std::string name, std::span<const std::uint8_t> bytes);

  const std::string& Name() const { return name_; }
  float Length() const { return length_; }

 private:
  AudioClip(std::string name, float length) : name_(std::move(name)), length_(length) {}
  std::string name_;
  float length_;
};

class AudioSource : public Behaviour {
 public:
  AudioSource() = default;
  AudioSource(const AudioSource& other);

  const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
  // Changing the clip stops the source.
  void SetClip(std::shared_ptr<AudioClip> clip);
  float Volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to [0, 1]
  bool Loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }

  // Plays the clip from the start. Without a clip nothing plays; on an inactive or disabled source
  // it logs a warning and nothing plays.
  void Play();
  void Stop();
  bool IsPlaying() const { return playing_; }
  // Seconds into the clip.
  float PlaybackTime() const { return static_cast<float>(time_); }

 protected:
  void OnDisable() override { Stop(); }

 private:
  friend void detail::StepAudio(float);
  void Advance(float dt);
  std::shared_ptr<AudioClip> clip_;
  float volume_ = 1.0f;
  bool loop_ = false;
  bool playing_ = false;
  bool listed_ = false;  // in the engine's list of sources to advance
  double time_ = 0;
};

}  // namespace Engine
