/*
 * Drives audio sources with fixed frame steps and checks their state, then checks clip lengths
 * against real WAV data. The steps are quarters and halves of a second, which floats hold exactly,
 * so the frame in which a clip ends is predictable. The WAV bytes come from an independent writer,
 * and truncated or foreign data is made from them or by hand.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/log.h"
#include "engine/time.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::AudioClip;
using Engine::AudioSource;

class AudioTest : public Testing::EngineFixture {
 protected:
  AudioSource* NewSource() { return Engine::GameObject::Create("AudioSource")->AddComponent<AudioSource>(); }

  // A WAV file written by Python's own wave module.
  std::vector<std::uint8_t> PythonWav(int rate, int channels, int width, int frames) {
    auto path = temp_dir_ / "clip.wav";
    // The samples are all zero; only the header fields and the byte count matter for the length.
    std::string cmd = "/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1],'wb'); w.setnchannels(" +
                      std::to_string(channels) + "); w.setsampwidth(" + std::to_string(width) + "); w.setframerate(" +
                      std::to_string(rate) + "); w.writeframes(bytes(" + std::to_string(frames * channels * width) +
                      ")); w.close()\" " + path.string();
    // The tests that use this helper need a Python 3 interpreter at this path.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(AudioTest, PlayingEndsOnceTheClipLengthHasPassedInUnscaledTime) {
  auto* src = NewSource();
  src->SetClip(AudioClip::Create("SfxUiOpen", 1.0f));
  Engine::Time::SetTimeScale(0);  // audio does not follow the time scale
  src->Play();
  EXPECT_TRUE(src->IsPlaying());
  // Three steps reach 0.75 of the 1-second clip. The fourth reaches exactly 1.0, which already
  // counts as the end.
  Frames(3, 0.25f);
  EXPECT_TRUE(src->IsPlaying());
  EXPECT_FLOAT_EQ(src->PlaybackTime(), 0.75f);
  Frame(0.25f);
  EXPECT_FALSE(src->IsPlaying());

  src->SetLoop(true);
  src->Play();
  // Ten steps make 2.5 seconds, so the looping clip wraps twice and is still playing.
  Frames(10, 0.25f);
  EXPECT_TRUE(src->IsPlaying());
  src->Stop();
  EXPECT_FALSE(src->IsPlaying());
  // Play, stop and play again within one frame advances once per frame.
  src->SetLoop(false);
  src->Play();
  src->Stop();
  src->Play();
  Frame(0.5f);
  // Had the source been listed twice, it would have advanced 1.0 second, reached the end and read
  // 0.
  EXPECT_FLOAT_EQ(src->PlaybackTime(), 0.5f);
}

TEST_F(AudioTest, SourcesWithoutClipOrOnInactiveObjectsDoNotPlay) {
  auto* src = NewSource();
  src->Play();
  EXPECT_FALSE(src->IsPlaying());
  src->SetClip(AudioClip::Create("a", 1));
  src->SetVolume(3);
  EXPECT_EQ(src->Volume(), 1.0f);
  src->GetGameObject()->SetActive(false);
  // The capture starts just before Play, so the count of one belongs to the refused call on the
  // inactive object.
  Engine::LogCapture capture;
  src->Play();
  EXPECT_FALSE(src->IsPlaying());
  EXPECT_EQ(capture.Count(Engine::LogType::Warning), 1u);
  src->GetGameObject()->SetActive(true);
  src->Play();
  src->SetClip(AudioClip::Create("b", 1));  // a new clip stops the source
  EXPECT_FALSE(src->IsPlaying());
  src->Play();
  src->GetGameObject()->SetActive(false);  // so does deactivation
  EXPECT_FALSE(src->IsPlaying());
  // The handle does not keep the source alive, so it reads as absent once the object is destroyed.
  Engine::Handle<AudioSource> h = src;
  Engine::DestroyImmediate(src->GetGameObject());
  Frame();
  EXPECT_FALSE(h);
}

TEST_F(AudioTest, ClipLengthComesFromAWavFile) {
  // 44100 mono frames of 2 bytes are 88200 bytes, played at 88200 bytes per second.
  auto one_second = PythonWav(44100, 1, 2, 44100);
  auto clip = AudioClip::FromWav("SfxUiOpen", one_second);
  ASSERT_NE(clip, nullptr);
  EXPECT_FLOAT_EQ(clip->Length(), 1.0f);
  EXPECT_EQ(clip->Name(), "SfxUiOpen");
  // 11025 stereo frames of 4 bytes are 44100 bytes at 88200 per second, hence half a second; a
  // reader that ignored the channels would get this wrong.
  auto stereo = AudioClip::FromWav("s", PythonWav(22050, 2, 2, 11025));
  ASSERT_NE(stereo, nullptr);
  EXPECT_FLOAT_EQ(stereo->Length(), 0.5f);
  // A file cut short counts the samples present.
  std::vector<std::uint8_t> cut(one_second.begin(), one_second.begin() + 44 + 22050);
  EXPECT_FLOAT_EQ(AudioClip::FromWav("cut", cut)->Length(), 0.25f);
  // The cases are no data, a file that ends right after the format chunk's 8-byte header, and a
  // RIFF file of another kind.
  for (auto bad : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(one_second.begin(), one_second.begin() + 20),
                   std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}})
    EXPECT_EQ(AudioClip::FromWav("bad", bad), nullptr);
  EXPECT_THROW(AudioClip::Create("x", -1), std::invalid_argument);
}

}  // namespace
