// libFuzzer target: the preferences file. Whatever the file holds, the store loads (a bad file
// reads as empty), every key answers its typed getters, and what Save writes loads back to the
// same values.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/player_prefs.h"
#include "testing/fuzz_check.h"

namespace {

struct Values {
  std::string s;
  int i;
  float f;
  bool has;
  bool operator==(const Values& o) const {
    // Compare float bits: NaN cannot come from JSON, but be exact anyway.
    return s == o.s && i == o.i && std::memcmp(&f, &o.f, sizeof f) == 0 && has == o.has;
  }
};

Values Read(const std::string& key) {
  using Engine::PlayerPrefs;
  return {PlayerPrefs::GetString(key, "\x01"), PlayerPrefs::GetInt(key, -7), PlayerPrefs::GetFloat(key, -7.5f),
          PlayerPrefs::HasKey(key)};
}

const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("player_prefs_fuzz." + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    Engine::Application::SetPersistentDataPath(d.string());
    std::atexit([] { std::filesystem::remove_all(Dir()); });
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Engine::PlayerPrefs;
  Engine::LogCapture quiet;  // the warning for a bad file
  {
    std::ofstream out(Dir() / "PlayerPrefs.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  PlayerPrefs::Load();
  // The keys the file names, when it is a JSON object at all.
  std::vector<std::string> keys{"Language"};
  boost::system::error_code ec;
  const auto root = boost::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), ec);
  if (!ec && root.is_object())
    for (const auto& kv : root.get_object()) keys.emplace_back(kv.key());
  std::vector<Values> before;
  for (const auto& k : keys) before.push_back(Read(k));
  if (!PlayerPrefs::Save()) Testing::FuzzFail("Save failed");
  PlayerPrefs::Load();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (!(Read(keys[i]) == before[i])) Testing::FuzzFail("a value differs after Save and Load");
  return 0;
}
