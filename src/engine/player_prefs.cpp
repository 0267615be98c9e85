/*
 * Holds typed preferences in one in-memory JSON object that the first access fills from the file.
 * Getters find entries through Find and setters replace them through Put, both by way of Loaded,
 * so a change cannot land in a store that is still unread. LoadFromDisk checks every entry before
 * accepting any, which lets getters read members without testing their kind again. The store is
 * one static object without a lock, so calls must not overlap across threads.
 */
#include "engine/player_prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/application.h"
#include "engine/log.h"

namespace Engine {
namespace {

namespace json = boost::json;

struct Store {
  bool loaded = false;
  json::object values;  // key -> {"t": "s"|"i"|"f", "v": value}, in insertion order
};
Store& S() {
  static Store s;
  return s;
}

// Below this a double rounds to a finite float. The parser may land a hair above FLT_MAX when it
// reads FLT_MAX back, so the bound is FLT_MAX plus half its ulp, not FLT_MAX; larger numbers (1e330
// parses as infinity) would not convert.
constexpr double kFloatRoundingLimit = 0x1.ffffffp127;
bool FitsFloat(double d) { return std::isfinite(d) && std::fabs(d) < kFloatRoundingLimit; }

// Clamping comes before the cast because FitsFloat admits doubles slightly above FLT_MAX; these
// become FLT_MAX.
float ToFloat(double d) {
  return static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

bool ValidEntry(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o || o->size() != 2) return false;
  const json::value* t = o->if_contains("t");
  const json::value* val = o->if_contains("v");
  if (!t || !val || !t->is_string()) return false;
  const json::string& ts = t->get_string();
  if (ts == "s") return val->is_string();
  // 2147483648 fails the range test, and 3.0 fails is_int64 because it parses as a double.
  if (ts == "i") return val->is_int64() && val->get_int64() >= INT32_MIN && val->get_int64() <= INT32_MAX;
  if (ts == "f") return val->is_number() && FitsFloat(val->to_number<double>());
  return false;
}

void LoadFromDisk() {
  Store& s = S();
  // Set before the early returns: if a missing or bad file left this false, the next access would
  // load again and clear values set since.
  s.loaded = true;
  s.values.clear();
  const std::string path = PlayerPrefs::FilePath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  json::error_code jec;
  json::value root = json::parse(ss.str(), jec);
  const char* problem = nullptr;
  if (jec || (!in.good() && !in.eof()))
    problem = "it is not valid JSON";
  else if (!root.is_object())
    problem = "it is not a JSON object";
  else
    for (const auto& kv : root.get_object())
      if (!ValidEntry(kv.value())) problem = "an entry has no valid type and value";
  if (problem) {
    Debug::LogWarning("PlayerPrefs: ignoring " + path + " because " + problem + "; starting empty");
    return;
  }
  s.values = std::move(root.get_object());
  // Hold every float as the float it reads as, so a save and reload cannot move it across a float
  // rounding boundary (the parser may be off by a double's last bit).
  for (auto& kv : s.values) {
    json::object& e = kv.value().get_object();
    // A whole number such as 1 becomes a double here, the kind SetFloat stores.
    if (e.at("t").get_string() == "f") e["v"] = static_cast<double>(ToFloat(e.at("v").to_number<double>()));
  }
}

Store& Loaded() {
  if (!S().loaded) LoadFromDisk();
  return S();
}

const json::value* Find(std::string_view key, const char* type) {
  const json::value* e = Loaded().values.if_contains(key);
  if (!e || e->at("t").get_string() != type) return nullptr;
  return &e->at("v");
}

void Put(std::string_view key, const char* type, json::value v) {
  Loaded().values[key] = json::object{{"t", type}, {"v", std::move(v)}};
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    // write may take fewer bytes than asked: if 4 of 10 go out, the next round sends 6 from offset
    // 4.
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string PlayerPrefs::FilePath() {
  std::string dir = Application::PersistentDataPath();
  // With no directory the path is "./PlayerPrefs.json", so Save still has a parent directory to
  // open.
  return (dir.empty() ? std::string(".") : dir) + "/PlayerPrefs.json";
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Put(key, "s", json::string(value)); }
std::string PlayerPrefs::GetString(std::string_view key, std::string_view default_value) {
  const json::value* v = Find(key, "s");
  return v ? std::string(v->get_string()) : std::string(default_value);
}
void PlayerPrefs::SetInt(std::string_view key, int value) { Put(key, "i", static_cast<std::int64_t>(value)); }
int PlayerPrefs::GetInt(std::string_view key, int default_value) {
  const json::value* v = Find(key, "i");
  // The cast loses nothing: SetInt takes an int and ValidEntry bounds loaded values.
  return v ? static_cast<int>(v->get_int64()) : default_value;
}
void PlayerPrefs::SetFloat(std::string_view key, float value) {
  // JSON has no infinity or NaN: storing one would make the saved file unreadable.
  if (!std::isfinite(value)) {
    Debug::LogWarning("PlayerPrefs: " + std::string(key) + " keeps its value: a float to store must be finite");
    return;
  }
  Put(key, "f", static_cast<double>(value));
}
float PlayerPrefs::GetFloat(std::string_view key, float default_value) {
  const json::value* v = Find(key, "f");
  if (!v) return default_value;
  return ToFloat(v->to_number<double>());
}
bool PlayerPrefs::HasKey(std::string_view key) { return Loaded().values.contains(key); }
void PlayerPrefs::DeleteKey(std::string_view key) { Loaded().values.erase(key); }
// Loading before clearing marks the store as loaded; otherwise the next access would bring the
// file's keys back.
void PlayerPrefs::DeleteAll() { Loaded().values.clear(); }

bool PlayerPrefs::Save() {
  const std::string text = json::serialize(Loaded().values);
  const std::string path = FilePath();
  const std::string tmp = path + ".tmp";
  auto fail = [&](const char* what) {
    // The message is built before the unlink, which could overwrite errno.
    Debug::LogError(std::string("PlayerPrefs: could not save ") + path + ": " + what + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  };
  std::error_code ec;
  const std::string dir_path = std::filesystem::path(path).parent_path().string();
  std::filesystem::create_directories(dir_path, ec);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("open");
  // The data must be on disk before the rename, or a crash could leave the real name pointing at
  // incomplete content.
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  // close stands on the left of && so that the descriptor is released even after a failed write.
  ok = (::close(fd) == 0) && ok;
  if (!ok) return fail("write");
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename");
  // Flushing the directory makes the rename itself durable. A failure here is ignored because the
  // new file is already in place.
  int dir = ::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void PlayerPrefs::Load() { LoadFromDisk(); }

// Leaves loaded false, so the next access reads the file again from the path then in force.
void PlayerPrefs::Reset() { S() = Store{}; }

}  // namespace Engine
