#pragma once
// The sound manager: plays short sounds and background music by asset path on a fixed pool of
// audio sources (every AudioSource component of the scene object "AudioSource"), through three
// layers with their own overlap policy, and keeps the music and effect volumes in the preferences
// ("BGMusic", default 0.8; "Sound", default 1.0; written with SetFloat, never saved here).
//
// All state is process-wide; the instance that the container builds only starts (constructor:
// pool, layers, volumes) and stops (Dispose) it, and the client tick calls Update once per frame.
// A source is either in the free queue or held by exactly one layer while it plays.
//
// Clips come from a clip source (SetClipSource): the asset information of a location and an
// asynchronous load of it as a clip. Without one set, clips come from the host's asset package
// (AssetPackageWrapper::AssetsPackage) through PackageClipSource.
//
// After DestroyAllSceneSound or Dispose the layer table is empty: Play, SetVolumeBgMusic and
// BgVolumeChange then log an error line and change nothing (no pooled source is taken, nothing
// is thrown into the frame); a new SoundMgr brings the layers back.
// Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio.h"
#include "engine/game_object.h"
#include "platform/assets/asset_package.h"
#include "platform/task/task.h"
#include "shell/main/client_services.h"

namespace Tarsk {

enum class SoundLayer : std::int32_t { Background = 0, LayerReplace = 1, LayerNormal = 2 };

const char* SoundLayerName(SoundLayer layer);

using AudioSourceRef = Engine::Handle<Engine::AudioSource>;

// The policy of one layer.
class ISoundLayer {
 public:
  virtual ~ISoundLayer() = default;
  virtual SoundLayer GetLayerId() const = 0;
  // Takes a pooled source whose clip is set: plays it, or returns it to the pool.
  virtual void Play(AudioSourceRef audio_src) = 0;
  virtual void VolumeChange(float volume) = 0;
  // Once per frame: returns finished sources to the pool.
  virtual void Update() = 0;
  // Stops every held source, returns them to the pool and forgets them.
  virtual void Destroy() = 0;
};

// Where clips come from.
class ISoundClipSource {
 public:
  virtual ~ISoundClipSource() = default;
  // The asset information of a location; absent when the source knows no such location.
  virtual std::optional<Platform::AssetInfo> GetAssetInfo(std::string_view location) = 0;
  // The clip at the location; null when nothing could be loaded.
  virtual Platform::Task<std::shared_ptr<Engine::AudioClip>> LoadClipAsync(std::string location) = 0;
};

// Clips from an asset package (WAV files of kind audio clip). The package is asked for at each
// call, so it may be replaced or appear later; without one every location is unknown.
class PackageClipSource : public ISoundClipSource {
 public:
  explicit PackageClipSource(std::function<Platform::AssetPackage*()> package);
  std::optional<Platform::AssetInfo> GetAssetInfo(std::string_view location) override;
  Platform::Task<std::shared_ptr<Engine::AudioClip>> LoadClipAsync(std::string location) override;

 private:
  std::function<Platform::AssetPackage*()> package_;
};

class SoundMgr : public ISoundMgr {
 public:
  static constexpr const char* BGMusicKey = "BGMusic";
  static constexpr const char* SoundKey = "Sound";
  static constexpr const char* MusicIsSilenceKey = "MusicSilence";
  static constexpr const char* SoundIsSilenceKey = "SoundMusicSilence";
  static constexpr const char* UseZhenDongKey = "UseZhenDong";

  // Builds the pool from the scene object "AudioSource" (std::runtime_error when there is
  // none), the three layers, and loads or stores the two volumes.
  SoundMgr();
  ~SoundMgr() override;
  SoundMgr(const SoundMgr&) = delete;
  SoundMgr& operator=(const SoundMgr&) = delete;

  // Fire-and-forget: loads the clip at audio_fullname and plays it on a free pooled source
  // through the layer. Returns at once; the sound starts when the load completes.
  static void Play(std::string_view audio_fullname, SoundLayer sound_layer);
  // The same, as a task that completes when the request has been played or dropped.
  static Platform::Task<> PlayAsync(std::string audio_fullname, SoundLayer sound_layer);
  // Every layer's Update, in layer order.
  void Update() override;
  static void SetVolumeBgMusic(float v);
  static void BgVolumeChange(float volume);
  static void SetVolumeSound(float v);
  static void StopAllSceneSound();
  static void DestroyAllSceneSound();
  static void Clear();
  static void FreeAudioSource(AudioSourceRef audio_src);
  // Empties the clip cache and the layer table (playing sources are neither stopped nor freed).
  void Dispose();

  static float VolumeBgMusic();
  static float VolumeSound();
  static Engine::GameObject* GoAudio();
  static std::size_t FreeSourceCount();
  static const std::vector<AudioSourceRef>& ListAudioFree();
  // The layer registered under the value; null when the table has none.
  static ISoundLayer* GetLayer(SoundLayer layer);

  // Back to the state before the first construction (volumes 0.8 and 1.0, no pool, no layers,
  // no clip source); for tests and a host that starts over.
  static void ResetState();

  static void SetClipSource(std::shared_ptr<ISoundClipSource> source);
  // The source set, else the one over the host's asset package.
  static std::shared_ptr<ISoundClipSource> GetClipSource();

 private:
  static AudioSourceRef TakeFreeSource();
};

// Beside an audio source that is not pooled: keeps its volume at the effect volume.
class AudioEffectSetVolume : public Engine::Behaviour {
 public:
  AudioSourceRef audio_src;
  void Refresh();
  // Restarts the source from the beginning; nothing without one.
  void Play();

 protected:
  void Start() override { Refresh(); }
  void RemapReferences(const Engine::CloneMap& map) override { map.Remap(audio_src); }
};

// The three layer policies, made with their manager (they keep nothing of it).
class CSoundLayerBackground : public ISoundLayer {
 public:
  explicit CSoundLayerBackground(SoundMgr* /*mgr*/) {}
  SoundLayer GetLayerId() const override { return SoundLayer::Background; }
  void Play(AudioSourceRef audio_src) override;
  void VolumeChange(float volume) override;
  void Update() override {}
  void Destroy() override;
  const std::vector<AudioSourceRef>& Playing() const { return mListAudioPlaying; }

 private:
  std::vector<AudioSourceRef> mListAudioPlaying;
};

class CSoundLayerReplace : public ISoundLayer {
 public:
  explicit CSoundLayerReplace(SoundMgr* /*mgr*/) {}
  SoundLayer GetLayerId() const override { return SoundLayer::LayerReplace; }
  void Play(AudioSourceRef audio_src) override;
  void VolumeChange(float volume) override;
  void Update() override;
  void Destroy() override;
  std::size_t PlayingCount() const { return MapAudioPlaying.size(); }

 private:
  std::vector<std::pair<std::string, AudioSourceRef>> MapAudioPlaying;  // insertion order
  std::vector<std::string> ListDestroy;
};

class CSoundLayerNormal : public ISoundLayer {
 public:
  static constexpr int MaxSameName = 10;
  explicit CSoundLayerNormal(SoundMgr* /*mgr*/) {}
  SoundLayer GetLayerId() const override { return SoundLayer::LayerNormal; }
  void Play(AudioSourceRef audio_src) override;
  void VolumeChange(float volume) override;
  void Update() override;
  void Destroy() override;
  std::size_t PlayingCount() const { return ListAudioPlaying.size(); }

 private:
  std::vector<AudioSourceRef> ListAudioPlaying;
  std::vector<AudioSourceRef> ListAudioDestroy;
};

}  // namespace Tarsk
