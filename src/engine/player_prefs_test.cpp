/*
 * Exercises the preference store through its public calls and, where the file matters, by reading
 * or overwriting that file directly. The helpers save and check one value of each type, so a test
 * can tell whether the whole sample came back. Calling Load after Save is what proves the file's
 * content, since Load drops the copy in memory. Failure tests also count the log lines that a
 * LogCapture sees.
 */
#include "engine/player_prefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/application.h"
#include "engine/engine_state.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::PlayerPrefs;

class PlayerPrefsTest : public Testing::EngineFixture {
 protected:
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // ASSERT_TRUE returns from this helper only, so after a failed save the calling test still runs
  // on.
  void SaveSample() {
    PlayerPrefs::SetString("Language", "zh-CN");
    PlayerPrefs::SetFloat("BGMusic", 0.8f);
    PlayerPrefs::SetInt("Count", -7);
    ASSERT_TRUE(PlayerPrefs::Save());
  }
  void ExpectSample() {
    EXPECT_EQ(PlayerPrefs::GetString("Language"), "zh-CN");
    EXPECT_EQ(PlayerPrefs::GetFloat("BGMusic"), 0.8f);
    EXPECT_EQ(PlayerPrefs::GetInt("Count"), -7);
  }
};

TEST_F(PlayerPrefsTest, TypedValuesDefaultsAndKeys) {
  EXPECT_FALSE(PlayerPrefs::HasKey("Sound"));
  EXPECT_EQ(PlayerPrefs::GetFloat("Sound", 1.0f), 1.0f);
  EXPECT_EQ(PlayerPrefs::GetString("Language", "en-US"), "en-US");
  PlayerPrefs::SetFloat("Sound", 0.25f);
  PlayerPrefs::SetString("Name", "玩家，一");
  PlayerPrefs::SetInt("Level", 2147483647);
  EXPECT_TRUE(PlayerPrefs::HasKey("Sound"));
  EXPECT_EQ(PlayerPrefs::GetFloat("Sound", 1.0f), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetString("Name"), "玩家，一");
  EXPECT_EQ(PlayerPrefs::GetInt("Level"), 2147483647);
  // Another type under the key reads as the default.
  EXPECT_EQ(PlayerPrefs::GetInt("Sound", 5), 5);
  EXPECT_EQ(PlayerPrefs::GetString("Level", "x"), "x");
  PlayerPrefs::SetInt("Sound", 3);  // replaces, type included
  EXPECT_EQ(PlayerPrefs::GetInt("Sound"), 3);
  PlayerPrefs::DeleteKey("Sound");
  EXPECT_FALSE(PlayerPrefs::HasKey("Sound"));
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("Name"));
}

TEST_F(PlayerPrefsTest, SaveAndLoadRoundTripAndUnsavedChangesAreDropped) {
  SaveSample();
  EXPECT_EQ(PlayerPrefs::FilePath(), (persistent_dir_ / "PlayerPrefs.json").string());
  PlayerPrefs::SetString("Language", "en-US");  // not saved
  PlayerPrefs::Load();
  ExpectSample();
  // Save renames the temporary file onto the real one, so none may remain after success.
  EXPECT_FALSE(std::filesystem::exists(PlayerPrefs::FilePath() + ".tmp"));
}

TEST_F(PlayerPrefsTest, ALeftoverTemporaryFileFromACrashedSaveLosesNothing) {
  SaveSample();
  // A save that died mid-write leaves a truncated temporary file beside the real one.
  WriteFile(PlayerPrefs::FilePath() + ".tmp", R"({"Language":{"t":"s","v":"en)");
  PlayerPrefs::Load();
  ExpectSample();
  // The next save replaces the leftover and still produces a whole file.
  PlayerPrefs::SetInt("Count", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Load();
  EXPECT_EQ(PlayerPrefs::GetInt("Count"), 1);
  EXPECT_EQ(PlayerPrefs::GetString("Language"), "zh-CN");
}

TEST_F(PlayerPrefsTest, ACorruptFileReadsAsEmptyWithAWarning) {
  SaveSample();
  const std::string whole = ReadFile(PlayerPrefs::FilePath());
  // The cases fail at different checks: the half file and the two raw bytes do not parse, the
  // array is not an object, and the rest hold a bad entry. 1e330 reads as infinity, while -1e39 is
  // a finite double beyond float's range of about 3.4e38. The two-byte string needs its explicit
  // length because its first byte is zero and would end it.
  for (const std::string& bad : {whole.substr(0, whole.size() / 2), std::string("[1,2]"),
                                 std::string(R"({"A":{"t":"i","v":"text"}})"), std::string("\x00\xff", 2),
                                 std::string(R"({"A":{"t":"f","v":1e330}})"), std::string(R"({"A":{"t":"f","v":-1e39}})")}) {
    SCOPED_TRACE(bad);
    WriteFile(PlayerPrefs::FilePath(), bad);
    Engine::LogCapture capture;
    PlayerPrefs::Load();
    // On the first pass the sample is still in memory, so this also shows that Load clears old
    // values before it gives up on the file.
    EXPECT_FALSE(PlayerPrefs::HasKey("Language"));
    EXPECT_EQ(capture.Count(Engine::LogType::Warning), 1u);
    EXPECT_TRUE(capture.ContainsSubstring("PlayerPrefs"));
  }
}

TEST_F(PlayerPrefsTest, AFailedSaveReportsAnErrorAndKeepsTheValuesInMemory) {
  // A regular file stands where a directory is needed, so neither creating "sub" nor opening the
  // temporary file in it can succeed.
  const auto blocker = temp_dir_ / "not-a-dir";
  WriteFile(blocker.string(), "x");
  Engine::Application::SetPersistentDataPath((blocker / "sub").string());
  PlayerPrefs::Load();
  PlayerPrefs::SetString("Language", "en-US");
  Engine::LogCapture capture;
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_EQ(capture.Count(Engine::LogType::Error), 1u);
  EXPECT_EQ(PlayerPrefs::GetString("Language"), "en-US");
}

TEST_F(PlayerPrefsTest, ANonFiniteFloatIsRefusedSoTheSavedFileStillLoads) {
  PlayerPrefs::SetFloat("BGMusic", 0.5f);
  for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    Engine::LogCapture capture;
    PlayerPrefs::SetFloat("BGMusic", bad);
    EXPECT_EQ(capture.Count(Engine::LogType::Warning), 1u);
  }
  // The largest float is the edge case: its text may parse to a double just above it, which
  // loading must accept and clamp back.
  PlayerPrefs::SetFloat("Max", std::numeric_limits<float>::max());
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Load();
  EXPECT_EQ(PlayerPrefs::GetFloat("BGMusic"), 0.5f);
  EXPECT_EQ(PlayerPrefs::GetFloat("Max"), std::numeric_limits<float>::max());
}

// Writes a preference as it is destroyed and does not save it, so the value reaches the file only
// if a save follows.
class SavesOnDestroy : public Engine::Behaviour {
 protected:
  void OnDestroy() override { PlayerPrefs::SetString("Language", "en-US"); }
};

TEST_F(PlayerPrefsTest, ShutdownDestroysTheSceneThenSaves) {
  Engine::GameObject::Create("Client")->AddComponent<SavesOnDestroy>();
  // If the save came before the scene was destroyed, the file would lack this value and the check
  // after Load would get an empty string.
  EXPECT_TRUE(Engine::ShutdownEngine());
  EXPECT_TRUE(Engine::SceneManager::GetRootGameObjects().empty());
  PlayerPrefs::Load();
  EXPECT_EQ(PlayerPrefs::GetString("Language"), "en-US");
}

}  // namespace
