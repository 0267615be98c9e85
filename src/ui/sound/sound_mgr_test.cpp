/*
 * Tests the sound manager twice over: with a fake clip source whose loads finish when the test
 * says so, and with WAV files served by a real asset package. In the first group Play leaves a
 * pending load, Complete resolves it and runs the waiting task, and Tick advances time before the
 * layers collect ended sounds. The checks compare playing sources with the free count, which
 * together show whether a source was lost. Since the sound state is process-wide, the fixtures
 * reset it so that no test sees the pool, layers or volumes of another.
 */
#include "ui/sound/sound_mgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "engine/log.h"
#include "engine/player_prefs.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/asset_package_wrapper.h"
#include "testing/assets_package_builder.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::AudioClip;
using Engine::AudioSource;
using Engine::PlayerPrefs;
using Tarsk::SoundLayer;
using Tarsk::SoundMgr;

// Clips by location; each load stays pending until the test completes it.
class FakeClips : public Tarsk::ISoundClipSource {
 public:
  // A negative length makes GetAssetInfo return information with an error set: a location that is
  // known but not valid.
  std::map<std::string, float> lengths;  // known locations and their clip lengths
  // Kept in request order; one location may appear several times, as when a test starts eleven
  // loads of the same sound.
  std::vector<std::pair<std::string, Platform::TaskCompletionSource<std::shared_ptr<AudioClip>>>> pending;

  std::optional<Platform::AssetInfo> GetAssetInfo(std::string_view location) override {
    auto it = lengths.find(std::string(location));
    if (it == lengths.end()) return std::nullopt;
    Platform::AssetInfo info;
    info.Location = std::string(location);
    if (it->second < 0) info.Error = "broken";
    return info;
  }
  Platform::Task<std::shared_ptr<AudioClip>> LoadClipAsync(std::string location) override {
    pending.emplace_back(location, Platform::TaskCompletionSource<std::shared_ptr<AudioClip>>());
    // The task stays open until Complete sets its result, which lets a test choose the order in
    // which loads finish.
    return pending.back().second.GetTask();
  }
  // Completes the oldest pending load of the location.
  void Complete(const std::string& location, bool with_clip = true) {
    for (auto it = pending.begin(); it != pending.end(); ++it)
      if (it->first == location) {
        // Copied out because the erase destroys the entry. The entry is gone before the result is
        // set, so code woken by the result finds a list without it and may add new loads.
        auto tcs = it->second;
        pending.erase(it);
        tcs.SetResult(with_clip ? AudioClip::Create(location, lengths[location]) : nullptr);
        // Draining runs the waiting PlayAsync to its end, so a test can check the effect right
        // after this call.
        Platform::MainThreadQueue::Drain();
        return;
      }
    FAIL() << "no pending load of " << location;
  }
};

constexpr const char* kMusicA = "Assets/Arts/Sound/BgmA.wav";
constexpr const char* kMusicB = "Assets/Arts/Sound/BgmB.wav";
constexpr const char* kOpen = "Assets/Arts/Sound/SfxUiOpen.wav";
constexpr const char* kClose = "Assets/Arts/Sound/SfxUiClose.wav";
constexpr const char* kHit = "Assets/Arts/Sound/Hit.wav";

class SoundMgrTest : public Testing::EngineFixture {
 protected:
  // The sound state goes back to its defaults before the fake clip source is set; in the other
  // order ResetState would drop that source again.
  void SetUp() override {
    EngineFixture::SetUp();
    SoundMgr::ResetState();
    clips_ = std::make_shared<FakeClips>();
    clips_->lengths = {{kMusicA, 30}, {kMusicB, 30}, {kOpen, 0.5f}, {kClose, 0.5f}, {kHit, 1.0f}};
    SoundMgr::SetClipSource(clips_);
  }
  void TearDown() override {
    if (mgr_) mgr_->Dispose();
    mgr_.reset();
    SoundMgr::ResetState();
    clips_->pending.clear();
    EngineFixture::TearDown();
  }
  // The sources must be on the object before the manager is made, since its constructor collects
  // the pool once. The argument is thus the number of sounds that can play at the same time.
  void Build(int pool) {
    auto* go = Engine::GameObject::Create("AudioSource");
    for (int i = 0; i < pool; ++i) go->AddComponent<AudioSource>();
    mgr_ = std::make_unique<SoundMgr>();
  }
  // One frame in which the client tick updates the sound layers.
  void Tick(float dt) {
    // The frame moves the clips forward first, so Update sees a sound that has just ended and
    // frees its source in the same tick.
    Frame(dt);
    mgr_->Update();
  }
  // Counts on the pool's own object, so effect sources elsewhere are left out. It needs Build
  // first, as GoAudio is null before that.
  int PlayingCount() {
    int n = 0;
    for (auto* s : SoundMgr::GoAudio()->GetComponents<AudioSource>()) n += s->IsPlaying() ? 1 : 0;
    return n;
  }
  std::shared_ptr<FakeClips> clips_;
  std::unique_ptr<SoundMgr> mgr_;
};

TEST_F(SoundMgrTest, AFirstStartStoresTheDefaultVolumesAndALaterOneReadsThem) {
  Build(2);
  EXPECT_EQ(PlayerPrefs::GetFloat("BGMusic", -1), 0.8f);
  EXPECT_EQ(PlayerPrefs::GetFloat("Sound", -1), 1.0f);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);
  mgr_->Dispose();
  PlayerPrefs::SetFloat("BGMusic", 0.3f);
  PlayerPrefs::SetFloat("Sound", 0.6f);
  // The new manager is built before the assignment destroys the old one; the default destructor
  // leaves the shared state alone, so the new pool and layers stay.
  mgr_ = std::make_unique<SoundMgr>();  // rebuilds the pool: still two sources
  EXPECT_EQ(SoundMgr::VolumeBgMusic(), 0.3f);
  EXPECT_EQ(SoundMgr::VolumeSound(), 0.6f);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);
  EXPECT_EQ(SoundMgr::ListAudioFree().size(), 2u);
}

TEST_F(SoundMgrTest, BackgroundMusicReplacesTheTrackLoopsAndFollowsTheMusicVolume) {
  Build(3);
  SoundMgr::Play(kMusicA, SoundLayer::Background);
  clips_->Complete(kMusicA);
  auto* layer = static_cast<Tarsk::CSoundLayerBackground*>(SoundMgr::GetLayer(SoundLayer::Background));
  ASSERT_EQ(layer->Playing().size(), 1u);
  Tarsk::AudioSourceRef first = layer->Playing()[0];
  EXPECT_TRUE(first->IsPlaying());
  EXPECT_TRUE(first->Loop());
  EXPECT_EQ(first->Volume(), 0.8f);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);

  SoundMgr::Play(kMusicB, SoundLayer::Background);
  clips_->Complete(kMusicB);
  EXPECT_FALSE(first->IsPlaying());  // stopped and back in the queue
  // Of three sources, the second track takes one and leaves one; the layer then returns the first,
  // which makes two again.
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);
  ASSERT_EQ(layer->Playing().size(), 1u);
  Tarsk::AudioSourceRef second = layer->Playing()[0];
  EXPECT_EQ(second->Clip()->Name(), kMusicB);
  Tick(40);  // longer than the clip: it loops
  EXPECT_TRUE(second->IsPlaying());

  SoundMgr::SetVolumeBgMusic(0.25f);
  EXPECT_EQ(second->Volume(), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetFloat("BGMusic"), 0.25f);
  SoundMgr::BgVolumeChange(0.5f);  // applies without storing
  EXPECT_EQ(second->Volume(), 0.5f);
  EXPECT_EQ(PlayerPrefs::GetFloat("BGMusic"), 0.25f);
}

TEST_F(SoundMgrTest, TheReplaceLayerPlaysOneSoundAtATimeInLoadCompletionOrder) {
  Build(3);
  SoundMgr::Play(kOpen, SoundLayer::LayerReplace);
  SoundMgr::Play(kClose, SoundLayer::LayerReplace);
  clips_->Complete(kClose);  // completes first: plays
  clips_->Complete(kOpen);   // dropped although its clip differs
  EXPECT_EQ(PlayingCount(), 1);
  // The refused sound had taken a source too, leaving one; its return brings the count back to
  // two.
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);
  auto* layer = static_cast<Tarsk::CSoundLayerReplace*>(SoundMgr::GetLayer(SoundLayer::LayerReplace));
  EXPECT_EQ(layer->PlayingCount(), 1u);
  Tick(0.6f);  // the sound ended; the layer's update returns its source
  EXPECT_EQ(layer->PlayingCount(), 0u);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 3u);
  SoundMgr::Play(kOpen, SoundLayer::LayerReplace);
  clips_->Complete(kOpen);
  EXPECT_EQ(PlayingCount(), 1);
}

TEST_F(SoundMgrTest, TheNormalLayerCapsTenSoundsAndAnEmptyPoolDropsRequests) {
  Build(12);
  // All loads are pending at once; sources are taken later, one at each completion. Ten play and
  // the eleventh is refused by the name count, so 12 - 10 = 2 stay free.
  for (int i = 0; i < 11; ++i) SoundMgr::Play(kHit, SoundLayer::LayerNormal);
  for (int i = 0; i < 11; ++i) clips_->Complete(kHit);
  EXPECT_EQ(PlayingCount(), 10);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);  // the eleventh went back at once
  auto* layer = static_cast<Tarsk::CSoundLayerNormal*>(SoundMgr::GetLayer(SoundLayer::LayerNormal));
  EXPECT_EQ(layer->PlayingCount(), 10u);
  Tick(1.0f);
  EXPECT_EQ(layer->PlayingCount(), 0u);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 12u);

  mgr_->Dispose();
  // The old object has to go, or Find could return it instead of the new one with two sources.
  Engine::DestroyImmediate(Engine::GameObject::Find("AudioSource"));
  Build(2);
  Engine::LogCapture capture;
  for (int i = 0; i < 3; ++i) SoundMgr::Play(kHit, SoundLayer::LayerNormal);
  for (int i = 0; i < 3; ++i) clips_->Complete(kHit);
  EXPECT_EQ(PlayingCount(), 2);  // the third found no free source: dropped without a line
  EXPECT_EQ(capture.Texts().size(), 0u);
  // Equal to the clip length, so both sounds end and their sources return; without the update the
  // next request would find an empty pool.
  Tick(1.0f);
  SoundMgr::Play(kHit, SoundLayer::LayerNormal);
  clips_->Complete(kHit);
  EXPECT_EQ(PlayingCount(), 1);
}

TEST_F(SoundMgrTest, TheEffectVolumeAppliesToNewSoundsAndToEffectBehaviours) {
  Build(3);
  SoundMgr::Play(kHit, SoundLayer::LayerNormal);
  clips_->Complete(kHit);
  auto* shown = Engine::GameObject::Create("Fx");
  auto* own = shown->AddComponent<AudioSource>();
  shown->AddComponent<Tarsk::AudioEffectSetVolume>();
  auto* hidden_parent = Engine::GameObject::Create("Hidden");
  auto* hidden = Engine::GameObject::Create("FxHidden", hidden_parent);
  auto* hidden_src = hidden->AddComponent<AudioSource>();
  hidden->AddComponent<Tarsk::AudioEffectSetVolume>();
  Frame();  // effect behaviours start: they take the effect volume
  // Hidden after the frame, so this behaviour has started and is skipped below just because its
  // object is inactive.
  hidden_parent->SetActive(false);

  SoundMgr::SetVolumeSound(0.5f);
  EXPECT_EQ(PlayerPrefs::GetFloat("Sound"), 0.5f);
  AudioSource* playing = nullptr;
  for (auto* s : SoundMgr::GoAudio()->GetComponents<AudioSource>())
    if (s->IsPlaying()) playing = s;
  ASSERT_NE(playing, nullptr);
  EXPECT_EQ(playing->Volume(), 1.0f);  // keeps the volume it started with
  EXPECT_EQ(own->Volume(), 0.5f);
  EXPECT_EQ(hidden_src->Volume(), 1.0f);  // inactive objects are not refreshed
  SoundMgr::Play(kHit, SoundLayer::LayerNormal);
  clips_->Complete(kHit);
  // Two sounds now play, the older at 1.0 and the newer at 0.5, so one match is expected.
  int at_half = 0;
  for (auto* s : SoundMgr::GoAudio()->GetComponents<AudioSource>())
    at_half += s->IsPlaying() && s->Volume() == 0.5f ? 1 : 0;
  EXPECT_EQ(at_half, 1);
}

TEST_F(SoundMgrTest, MissingAssetsLogAndEmptyPathsOrFailedLoadsAreSilent) {
  Build(2);
  Engine::LogCapture capture;
  SoundMgr::Play("", SoundLayer::LayerNormal);
  SoundMgr::Play("Assets/Arts/Sound/Nope.wav", SoundLayer::LayerNormal);
  // Known to the fake source yet marked broken: it takes the same error path as an unknown
  // location.
  clips_->lengths["Assets/Arts/Sound/Broken.wav"] = -1;
  SoundMgr::Play("Assets/Arts/Sound/Broken.wav", SoundLayer::LayerNormal);
  EXPECT_EQ(capture.Texts(Engine::LogType::Error),
            (std::vector<std::string>{"SoundMgr Error=Assets/Arts/Sound/Nope.wav",
                                      "SoundMgr Error=Assets/Arts/Sound/Broken.wav"}));
  SoundMgr::Play(kHit, SoundLayer::LayerNormal);
  clips_->Complete(kHit, /*with_clip=*/false);
  EXPECT_EQ(PlayingCount(), 0);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);
  // Still the two errors from above: a load that yields no clip ends the request without a line.
  EXPECT_EQ(capture.Count(Engine::LogType::Error), 2u);
}

TEST_F(SoundMgrTest, AfterTheLayersAreGonePlayAndVolumeChangesLogAndLoseNoSource) {
  Build(2);
  SoundMgr::Play(kMusicA, SoundLayer::Background);
  clips_->Complete(kMusicA);
  SoundMgr::StopAllSceneSound();  // layers stay: playing works as before
  EXPECT_EQ(PlayingCount(), 0);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);
  SoundMgr::Play(kHit, SoundLayer::LayerNormal);
  clips_->Complete(kHit);
  EXPECT_EQ(PlayingCount(), 1);

  // Unlike StopAllSceneSound this empties the layer table as well, after the playing source has
  // gone back to the pool.
  SoundMgr::DestroyAllSceneSound();
  EXPECT_EQ(PlayingCount(), 0);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);
  Engine::LogCapture capture;
  SoundMgr::Play(kHit, SoundLayer::LayerNormal);
  clips_->Complete(kHit);  // the load completes with no layer to play on
  SoundMgr::SetVolumeBgMusic(0.1f);
  SoundMgr::BgVolumeChange(0.2f);
  Tick(0.1f);  // nothing to update, nothing thrown into the frame
  EXPECT_EQ(PlayingCount(), 0);
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 2u);
  EXPECT_EQ(SoundMgr::VolumeBgMusic(), 0.8f);
  EXPECT_EQ(PlayerPrefs::GetFloat("BGMusic"), 0.8f);
  // One line each from the finished load, SetVolumeBgMusic and BgVolumeChange.
  EXPECT_EQ(capture.Count(Engine::LogType::Error), 3u);
  EXPECT_EQ(capture.Count(Engine::LogType::Exception), 0u);

  mgr_->Dispose();
  mgr_ = std::make_unique<SoundMgr>();  // a new manager brings the layers back
  SoundMgr::Play(kHit, SoundLayer::LayerNormal);
  clips_->Complete(kHit);
  EXPECT_EQ(PlayingCount(), 1);
}

TEST_F(SoundMgrTest, DisposalLogsAndConstructionNeedsTheAudioSourceObject) {
  EXPECT_THROW(SoundMgr(), std::runtime_error);
  Build(1);
  Engine::LogCapture capture;
  mgr_->Dispose();
  EXPECT_TRUE(capture.Contains("SoundMgr.Dispose()"));
  EXPECT_EQ(SoundMgr::GetLayer(SoundLayer::LayerNormal), nullptr);
  mgr_.reset();
}

}  // namespace

namespace {

// Clips served by a real asset package: a WAV written by Python's wave module.
class PackageClipSourceTest : public Testing::EngineFixture {
 protected:
  void TearDown() override {
    SoundMgr::ResetState();
    EngineFixture::TearDown();
  }
  // Writes a silent mono file with two bytes a sample, hence frames * 2 bytes, and returns its
  // content. The clip length is frames / rate: 4000 / 8000 gives 0.5 seconds, 800 / 8000 gives
  // 0.1.
  std::string PythonWav(int rate, int frames) {
    auto path = temp_dir_ / "hit.wav";
    std::string cmd = "/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1],'wb'); w.setnchannels(1); "
                      "w.setsampwidth(2); w.setframerate(" + std::to_string(rate) + "); w.writeframes(bytes(" +
                      std::to_string(frames * 2) + ")); w.close()\" " + path.string();
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(PackageClipSourceTest, PlaysAClipLoadedFromThePackage) {
  const auto root = temp_dir_ / "buildin";
  Testing::PackageBuilder("DefaultPackage", "7")
      .Add("sound/hit.wav", PythonWav(8000, 4000), "Assets/Arts/Sound/Hit.wav", Platform::AssetKind::AudioClip)
      .Add("sound/raw.bin", "not audio", "Assets/Arts/Sound/Raw.wav", Platform::AssetKind::Bytes)
      .WriteTo(root);
  Platform::AssetPackage package("DefaultPackage", root);
  package.InitializeOffline();
  Platform::AssetPackage* current = nullptr;
  // The lambda captures current by reference, so assigning it later makes the package appear
  // without a new clip source.
  SoundMgr::SetClipSource(std::make_shared<Tarsk::PackageClipSource>([&] { return current; }));
  auto* go = Engine::GameObject::Create("AudioSource");
  auto* src = go->AddComponent<AudioSource>();
  SoundMgr mgr;

  Engine::LogCapture capture;
  SoundMgr::Play("Assets/Arts/Sound/Hit.wav", SoundLayer::LayerNormal);  // no package yet
  EXPECT_TRUE(capture.Contains("SoundMgr Error=Assets/Arts/Sound/Hit.wav"));
  current = &package;
  SoundMgr::Play("Assets/Arts/Sound/Raw.wav", SoundLayer::LayerNormal);  // loads, but is no clip
  Frame();
  EXPECT_FALSE(src->IsPlaying());
  // The kind check comes before a source is taken, so the pool is still full.
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 1u);
  SoundMgr::Play("Assets/Arts/Sound/Hit.wav", SoundLayer::LayerNormal);
  EXPECT_FALSE(src->IsPlaying());  // the load completes in a later drain
  Frame();
  ASSERT_TRUE(src->IsPlaying());
  EXPECT_FLOAT_EQ(src->Clip()->Length(), 0.5f);
  EXPECT_EQ(src->Clip()->Name(), "Hit");
  Frame(0.5f);
  mgr.Update();
  EXPECT_EQ(SoundMgr::FreeSourceCount(), 1u);
  mgr.Dispose();
}

TEST_F(PackageClipSourceTest, WithoutASourceSetClipsComeFromTheHostsPackage) {
  const auto root = temp_dir_ / "buildin";
  Testing::PackageBuilder("DefaultPackage", "7")
      .Add("sound/open.wav", PythonWav(8000, 800), "Assets/Arts/Sound/SfxUiOpen.wav", Platform::AssetKind::AudioClip)
      .WriteTo(root);
  auto package = std::make_shared<Platform::AssetPackage>("DefaultPackage", root);
  package->InitializeOffline();
  // AssetsPackage returns a reference, so this assignment sets the host's package, which the
  // default clip source reads at each call.
  Tarsk::AssetPackageWrapper::AssetsPackage() = package;
  auto* src = Engine::GameObject::Create("AudioSource")->AddComponent<AudioSource>();
  SoundMgr mgr;
  SoundMgr::Play("Assets/Arts/Sound/SfxUiOpen.wav", SoundLayer::LayerReplace);
  Frame();
  EXPECT_TRUE(src->IsPlaying());
  EXPECT_FLOAT_EQ(src->Clip()->Length(), 0.1f);
  // The host's package is process-wide and ResetState does not cover it, so it is cleared by hand.
  Tarsk::AssetPackageWrapper::AssetsPackage().reset();
  mgr.Dispose();
}

}  // namespace
