#pragma once
// The preference store: typed text, int and float values under text keys, kept in memory and
// written by Save to "PlayerPrefs.json" under the persistent data path. The file is loaded on
// first use. Save writes a temporary file, flushes it to disk and renames it over the old one,
// so a crash mid-save leaves the previous file whole. A file that does not parse reads as an
// empty store, with a warning line. Getting a key stored with another type yields the default.
#include <string>
#include <string_view>

namespace Engine {

class PlayerPrefs {
 public:
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view default_value = "");
  static void SetInt(std::string_view key, int value);
  static int GetInt(std::string_view key, int default_value = 0);
  // A non-finite value is refused with a warning (the key keeps what it held).
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float default_value = 0.0f);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  // Writes the store to disk; false (with an error line) when it could not, the old file intact.
  static bool Save();
  // Drops what is in memory and reads the file again.
  static void Load();
  // The file the store uses: PersistentDataPath + "/PlayerPrefs.json".
  static std::string FilePath();

 private:
  friend void ResetEngineState();
  static void Reset();
};

}  // namespace Engine
