/*
 * Keeps time for audio sources and works out clip lengths. Play puts a source on a shared list,
 * StepAudio advances the listed sources once per step, and sources that have stopped are dropped
 * from the list afterwards. Each source's listed_ flag mirrors its place on the list and has to
 * change together with it. The list holds weak pointers, so it does not keep a source alive.
 */
#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/log.h"

namespace Engine {
namespace {
// Sources that are playing, in the order they started.
std::vector<std::weak_ptr<Object>>& Playing() {
  static std::vector<std::weak_ptr<Object>> list;
  return list;
}

// Reads four bytes, lowest first: 44 AC 00 00 in hex gives 44100. The caller must make sure that
// all four are inside the span.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, float length_seconds) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(length_seconds >= 0) || !std::isfinite(length_seconds))
    throw std::invalid_argument("AudioClip: the length must be a finite value of at least 0");
  return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), length_seconds));
}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::string name, std::span<const std::uint8_t> b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return nullptr;
  // Zero means that no usable format chunk has been read, so a data chunk that comes first is
  // rejected.
  std::uint32_t byte_rate = 0;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    std::uint32_t size = Le32(b, at + 4);
    const std::uint8_t* id = b.data() + at;
    std::size_t body = at + 8;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (size < 16 || body + 16 > b.size()) return nullptr;
      byte_rate = Le32(b, body + 8);
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (byte_rate == 0) return nullptr;
      // A data chunk cut short (or streamed with an open size) counts what is present.
      std::size_t present = std::min<std::size_t>(size, b.size() - body);
      // Length is bytes over bytes per second: 44100 bytes at 88200 per second last 0.5 seconds.
      return Create(std::move(name), static_cast<float>(double(present) / byte_rate));
    }
    // RIFF chunks are padded to an even size: a 5-byte body starting at 20 puts the next chunk at
    // 26.
    std::size_t next = body + size + (size & 1u);
    // If the sum wraps around, the position would not move forward and the loop might not end.
    if (next <= at) return nullptr;
    at = next;
  }
  return nullptr;
}

// The playing state, the list flag and the time are left at their defaults, so a copy starts
// stopped and unlisted.
AudioSource::AudioSource(const AudioSource& other)
    : Behaviour(other), clip_(other.clip_), volume_(other.volume_), loop_(other.loop_) {}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  if (clip == clip_) return;
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
  // std::clamp would let NaN through, because both of its comparisons are false.
  if (std::isnan(volume)) volume = 0;
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void AudioSource::Play() {
  if (!clip_) return;
  if (!IsActiveAndEnabled()) {
    Debug::LogWarning("Can not play a disabled audio source");
    return;
  }
  time_ = 0;
  playing_ = true;
  // Stop leaves the source listed until the next step, so playing again in the same frame must not
  // add a second entry, which would advance it twice.
  if (!listed_) {
    listed_ = true;
    Playing().push_back(weak_from_this());
  }
}

void AudioSource::Stop() {
  playing_ = false;
  time_ = 0;
}

void AudioSource::Advance(float dt) {
  if (!playing_) return;
  time_ += dt;
  double len = clip_ ? clip_->Length() : 0.0;
  if (time_ < len) return;
  if (loop_ && len > 0) {
    // Keeps the overshoot, so 1.25 seconds into a 1-second clip becomes 0.25. The check for a
    // positive length avoids a division by zero.
    time_ = std::fmod(time_, len);
  } else {
    playing_ = false;
    time_ = 0;
  }
}

namespace detail {

void StepAudio(float unscaled_dt) {
  auto& list = Playing();
  auto snapshot = list;
  for (auto& w : snapshot)
    if (auto o = w.lock(); o && !o->IsDestroyed()) static_cast<AudioSource*>(o.get())->Advance(unscaled_dt);
  // Clearing listed_ on removal lets the next Play add the source again. The downcast holds
  // because only AudioSource::Play adds entries.
  std::erase_if(list, [](auto& w) {
    auto o = w.lock();
    if (!o || o->IsDestroyed()) return true;
    auto* src = static_cast<AudioSource*>(o.get());
    if (src->IsPlaying()) return false;
    src->listed_ = false;
    return true;
  });
}

void ResetAudio() { Playing().clear(); }

}  // namespace detail
}  // namespace Engine
