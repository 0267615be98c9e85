/*
 * Turns a request for a sound path into a playing source. PlayAsync checks the location with the
 * clip source, waits for the load, takes a source from the free queue and hands it to a layer,
 * which plays it or gives it straight back. The layers return sources through StopAndFree, from
 * Update when a sound has ended or from Destroy. Pool, layers, volumes and clip source sit in one
 * static State, so a SoundMgr has to be constructed before a sound can play.
 */
#include "ui/sound/sound_mgr.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "engine/log.h"
#include "engine/player_prefs.h"
#include "shell/main/asset_package_wrapper.h"

namespace Tarsk {
namespace {

struct State {
  float volume_bg_music = 0.8f;
  float volume_sound = 1.0f;
  Engine::Handle<Engine::GameObject> go_audio;
  // Layer value -> policy, enumerated Background, LayerReplace, LayerNormal.
  std::map<SoundLayer, std::unique_ptr<ISoundLayer>> layers;
  std::deque<AudioSourceRef> que_audio_free;
  std::vector<AudioSourceRef> list_audio_free;
  std::map<std::string, std::shared_ptr<Engine::AudioClip>> map_audio_clip;
  std::map<std::string, std::shared_ptr<Engine::AudioClip>> map_asset_bundle_audio_clip;
  std::shared_ptr<ISoundClipSource> clip_source;
};

// A function-local static, built at first use, lets the static methods of SoundMgr work before and
// between managers.
State& S() {
  static State s;
  return s;
}

// Stopping comes first so that a source in the queue is silent when TakeFreeSource hands it out
// again.
void StopAndFree(const AudioSourceRef& src) {
  src->Stop();
  SoundMgr::FreeAudioSource(src);
}

float LoadOrStore(const char* key, float current) {
  if (Engine::PlayerPrefs::HasKey(key)) return Engine::PlayerPrefs::GetFloat(key, current);
  Engine::PlayerPrefs::SetFloat(key, current);
  return current;
}

}  // namespace

const char* SoundLayerName(SoundLayer layer) {
  switch (layer) {
    case SoundLayer::Background: return "Background";
    case SoundLayer::LayerReplace: return "LayerReplace";
    case SoundLayer::LayerNormal: return "LayerNormal";
  }
  return "Unknown";
}

// ---- clip source over an asset package ----

PackageClipSource::PackageClipSource(std::function<Platform::AssetPackage*()> package) : package_(std::move(package)) {}

std::optional<Platform::AssetInfo> PackageClipSource::GetAssetInfo(std::string_view location) {
  Platform::AssetPackage* pkg = package_ ? package_() : nullptr;
  if (!pkg) return std::nullopt;
  return pkg->GetAssetInfo(location);
}

Platform::Task<std::shared_ptr<Engine::AudioClip>> PackageClipSource::LoadClipAsync(std::string location) {
  Platform::AssetPackage* pkg = package_ ? package_() : nullptr;
  if (!pkg) co_return nullptr;
  std::shared_ptr<const Platform::AssetData> data;
  try {
    data = co_await pkg->LoadAssetAsync(location);
  } catch (const std::exception&) {
    co_return nullptr;  // a failed load produces no object
  }
  // The location may name data of another kind, which must not reach the WAV decoder.
  if (!data || data->Kind != Platform::AssetKind::AudioClip) co_return nullptr;
  co_return Engine::AudioClip::FromWav(std::filesystem::path(location).stem().string(), data->Bytes);
}

// ---- SoundMgr ----

SoundMgr::SoundMgr() {
  State& s = S();
  Engine::GameObject* go = Engine::GameObject::Find("AudioSource");
  // Thrown before any state changes, so a failed construction leaves the earlier pool and layers
  // as they were.
  if (!go) throw std::runtime_error("SoundMgr: the scene has no object named \"AudioSource\"");
  s.go_audio = go;
  // The state outlives the manager; without clearing, a second manager would add the same sources
  // twice.
  s.list_audio_free.clear();
  s.que_audio_free.clear();
  for (Engine::AudioSource* src : go->GetComponents<Engine::AudioSource>()) {
    s.list_audio_free.emplace_back(src);
    s.que_audio_free.emplace_back(src);
  }
  s.layers[SoundLayer::Background] = std::make_unique<CSoundLayerBackground>(this);
  s.layers[SoundLayer::LayerReplace] = std::make_unique<CSoundLayerReplace>(this);
  s.layers[SoundLayer::LayerNormal] = std::make_unique<CSoundLayerNormal>(this);
  s.volume_bg_music = LoadOrStore(BGMusicKey, s.volume_bg_music);
  s.volume_sound = LoadOrStore(SoundKey, s.volume_sound);
}

SoundMgr::~SoundMgr() = default;

void SoundMgr::Play(std::string_view audio_fullname, SoundLayer sound_layer) {
  if (audio_fullname.empty()) return;
  Platform::Spawn(PlayAsync(std::string(audio_fullname), sound_layer));
}

// The path is taken by value because the coroutine may still need it after the caller's string is
// gone. An unknown path is logged and dropped without loading. Layer and free source are looked up
// after the load, when table or pool may have changed, so sounds start in the order in which loads
// complete.
Platform::Task<> SoundMgr::PlayAsync(std::string audio_fullname, SoundLayer sound_layer) {
  if (audio_fullname.empty()) co_return;
  std::shared_ptr<ISoundClipSource> source = GetClipSource();
  std::optional<Platform::AssetInfo> info;
  if (source) info = source->GetAssetInfo(audio_fullname);
  if (!info || !info->IsValid()) {
    Engine::Debug::LogError("SoundMgr Error=" + audio_fullname);
    co_return;
  }
  std::shared_ptr<Engine::AudioClip> clip = co_await source->LoadClipAsync(audio_fullname);
  if (!clip) co_return;
  // The layer is looked up before a source leaves the pool, so a missing layer loses none.
  ISoundLayer* layer = GetLayer(sound_layer);
  if (!layer) {
    Engine::Debug::LogError(std::string("SoundMgr Error=no sound layer ") + SoundLayerName(sound_layer) +
                            " for " + audio_fullname);
    co_return;
  }
  AudioSourceRef src = TakeFreeSource();
  if (!src) co_return;
  src->SetClip(std::move(clip));
  layer->Play(src);
}

AudioSourceRef SoundMgr::TakeFreeSource() {
  auto& q = S().que_audio_free;
  while (!q.empty()) {
    AudioSourceRef src = q.front();
    q.pop_front();
    if (src) return src;  // a source whose object is gone has left the pool for good
  }
  return {};
}

void SoundMgr::Update() {
  for (auto& [id, layer] : S().layers) layer->Update();
}

void SoundMgr::SetVolumeBgMusic(float v) {
  // Checked before anything is written, so without the layer the volume and the preference keep
  // their old values.
  if (!GetLayer(SoundLayer::Background)) {
    Engine::Debug::LogError("SoundMgr Error=no sound layer Background for SetVolumeBgMusic");
    return;
  }
  S().volume_bg_music = v;
  BgVolumeChange(v);
  Engine::PlayerPrefs::SetFloat(BGMusicKey, v);
}

void SoundMgr::BgVolumeChange(float volume) {
  ISoundLayer* layer = GetLayer(SoundLayer::Background);
  if (!layer) {
    Engine::Debug::LogError("SoundMgr Error=no sound layer Background for BgVolumeChange");
    return;
  }
  layer->VolumeChange(volume);
}

void SoundMgr::SetVolumeSound(float v) {
  // Sounds already playing in the layers keep their volume; the new one reaches later sounds and
  // the AudioEffectSetVolume behaviours refreshed here.
  S().volume_sound = v;
  Engine::PlayerPrefs::SetFloat(SoundKey, v);
  for (Engine::GameObject* root : Engine::SceneManager::GetRootGameObjects())
    for (AudioEffectSetVolume* fx : root->GetComponentsInChildren<AudioEffectSetVolume>()) fx->Refresh();
}

void SoundMgr::StopAllSceneSound() {
  for (auto& [id, layer] : S().layers) layer->Destroy();
}

void SoundMgr::DestroyAllSceneSound() {
  S().map_audio_clip.clear();
  // Destroy must run before the table is cleared: a layer's destructor does not stop its sources
  // or return them to the pool.
  for (auto& [id, layer] : S().layers) layer->Destroy();
  S().layers.clear();
}

void SoundMgr::Clear() {
  S().map_audio_clip.clear();
  S().map_asset_bundle_audio_clip.clear();
}

// The queue does not look for duplicates, so pass a source once, when its sound is over; two
// entries would give it to two sounds.
void SoundMgr::FreeAudioSource(AudioSourceRef audio_src) { S().que_audio_free.push_back(std::move(audio_src)); }

// Volumes, free queue and clip source stay in the shared state; the next constructor rebuilds the
// queue from the scene object.
void SoundMgr::Dispose() {
  S().map_audio_clip.clear();
  S().layers.clear();
  Engine::Debug::Log("SoundMgr.Dispose()");
}

float SoundMgr::VolumeBgMusic() { return S().volume_bg_music; }
float SoundMgr::VolumeSound() { return S().volume_sound; }
Engine::GameObject* SoundMgr::GoAudio() { return S().go_audio.Get(); }
std::size_t SoundMgr::FreeSourceCount() { return S().que_audio_free.size(); }
const std::vector<AudioSourceRef>& SoundMgr::ListAudioFree() { return S().list_audio_free; }

ISoundLayer* SoundMgr::GetLayer(SoundLayer layer) {
  auto it = S().layers.find(layer);
  return it == S().layers.end() ? nullptr : it->second.get();
}

void SoundMgr::ResetState() { S() = State{}; }

void SoundMgr::SetClipSource(std::shared_ptr<ISoundClipSource> source) { S().clip_source = std::move(source); }
std::shared_ptr<ISoundClipSource> SoundMgr::GetClipSource() {
  if (S().clip_source) return S().clip_source;
  // The lambda asks the wrapper at each call, so one static source follows a package that is set
  // later or replaced.
  static const auto from_host_package =
      std::make_shared<PackageClipSource>([] { return AssetPackageWrapper::AssetsPackage().get(); });
  return from_host_package;
}

// ---- AudioEffectSetVolume ----

void AudioEffectSetVolume::Refresh() {
  audio_src = GetComponent<Engine::AudioSource>();
  if (audio_src) audio_src->SetVolume(SoundMgr::VolumeSound());
}

void AudioEffectSetVolume::Play() {
  if (!audio_src) return;
  if (audio_src->IsPlaying()) audio_src->Stop();
  audio_src->Play();
}

// ---- layers ----

void CSoundLayerBackground::Play(AudioSourceRef audio_src) {
  // The new source has already left the pool, so the old track is on another one; stopping that
  // keeps the layer at one track.
  Destroy();
  audio_src->SetVolume(SoundMgr::VolumeBgMusic());
  audio_src->SetLoop(true);
  audio_src->Play();
  mListAudioPlaying.push_back(std::move(audio_src));
}

void CSoundLayerBackground::VolumeChange(float volume) {
  for (auto& src : mListAudioPlaying)
    if (src) src->SetVolume(volume);
}

void CSoundLayerBackground::Destroy() {
  for (auto& src : mListAudioPlaying)
    if (src) StopAndFree(src);
  mListAudioPlaying.clear();
}

void CSoundLayerReplace::Play(AudioSourceRef audio_src) {
  // The key is the name of the source, not of its clip. Sources sharing a name therefore block
  // each other whatever they play, and later requests go back to the pool until Update has removed
  // the first.
  const std::string key = audio_src->Name();
  bool taken = std::any_of(MapAudioPlaying.begin(), MapAudioPlaying.end(), [&](auto& e) { return e.first == key; });
  if (taken) {
    StopAndFree(audio_src);
    return;
  }
  audio_src->SetVolume(SoundMgr::VolumeSound());
  audio_src->SetLoop(false);
  audio_src->Play();
  MapAudioPlaying.emplace_back(key, std::move(audio_src));
}

void CSoundLayerReplace::VolumeChange(float volume) {
  for (auto& [key, src] : MapAudioPlaying)
    if (src) src->SetVolume(volume);
}

void CSoundLayerReplace::Update() {
  if (MapAudioPlaying.empty()) return;
  for (auto& [key, src] : MapAudioPlaying) {
    if (!src) {
      ListDestroy.push_back(key);  // its object is gone: nothing to return to the pool
    } else if (!src->IsPlaying()) {
      StopAndFree(src);
      ListDestroy.push_back(key);
    }
  }
  // Removed in a second pass, since erasing inside the loop above would invalidate its iterators.
  // Keys are unique here because Play refuses a taken one.
  for (const auto& key : ListDestroy)
    std::erase_if(MapAudioPlaying, [&](auto& e) { return e.first == key; });
  ListDestroy.clear();
}

void CSoundLayerReplace::Destroy() {
  for (auto& [key, src] : MapAudioPlaying)
    if (src) StopAndFree(src);
  MapAudioPlaying.clear();
}

void CSoundLayerNormal::Play(AudioSourceRef audio_src) {
  const std::string& name = audio_src->Name();
  int count = 0;
  // Counts live sources of the same name up to MaxSameName: with nine held the new one plays as
  // the tenth, with ten it goes back to the pool.
  for (auto& src : ListAudioPlaying) {
    if (src && src->Name() == name) ++count;
    if (count == MaxSameName) break;
  }
  if (count == MaxSameName) {
    StopAndFree(audio_src);
    return;
  }
  audio_src->SetVolume(SoundMgr::VolumeSound());
  audio_src->SetLoop(false);
  audio_src->Play();
  ListAudioPlaying.push_back(std::move(audio_src));
}

void CSoundLayerNormal::VolumeChange(float volume) {
  for (auto& src : ListAudioPlaying)
    if (src) src->SetVolume(volume);
}

void CSoundLayerNormal::Update() {
  if (ListAudioPlaying.empty()) return;
  // Finished and vanished sources are collected first, because erasing from ListAudioPlaying would
  // invalidate this loop.
  for (auto& src : ListAudioPlaying)
    if (!src || !src->IsPlaying()) ListAudioDestroy.push_back(src);
  for (auto& src : ListAudioDestroy) {
    if (src) StopAndFree(src);
    auto it = std::find(ListAudioPlaying.begin(), ListAudioPlaying.end(), src);
    if (it != ListAudioPlaying.end()) ListAudioPlaying.erase(it);
  }
  ListAudioDestroy.clear();
}

void CSoundLayerNormal::Destroy() {
  for (auto& src : ListAudioPlaying)
    if (src) StopAndFree(src);
  ListAudioPlaying.clear();
  ListAudioDestroy.clear();
}

}  // namespace Tarsk
