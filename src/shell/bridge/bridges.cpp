/*
 * Hands each preference call straight to the engine's PlayerPrefs, so missing keys and saving
 * follow that store's rules. Video and login calls get tasks that are already complete, so a
 * caller awaiting them goes straight on.
 */
#include "shell/bridge/bridges.h"

#include "engine/player_prefs.h"

namespace Tarsk {

using Engine::PlayerPrefs;

void PrefsBridge::SetInt(const std::string& key, std::int32_t value) { PlayerPrefs::SetInt(key, value); }
std::int32_t PrefsBridge::GetInt(const std::string& key, std::int32_t defaultValue) {
  return PlayerPrefs::GetInt(key, defaultValue);
}
void PrefsBridge::SetString(const std::string& key, const std::string& value) { PlayerPrefs::SetString(key, value); }
std::string PrefsBridge::GetString(const std::string& key, const std::string& defaultValue) {
  return PlayerPrefs::GetString(key, defaultValue);
}
void PrefsBridge::SetFloat(const std::string& key, float value) { PlayerPrefs::SetFloat(key, value); }
float PrefsBridge::GetFloat(const std::string& key, float defaultValue) { return PlayerPrefs::GetFloat(key, defaultValue); }
void PrefsBridge::DeleteAll() { PlayerPrefs::DeleteAll(); }
void PrefsBridge::DeleteKey(const std::string& key) { PlayerPrefs::DeleteKey(key); }
bool PrefsBridge::HasKey(const std::string& key) { return PlayerPrefs::HasKey(key); }
void PrefsBridge::Save() { PlayerPrefs::Save(); }

Platform::Task<bool> VideoBridge::Play(const std::string&, std::int32_t, std::int32_t) {
  return Platform::Task<bool>::FromResult(true);
}

Platform::Task<bool> WXLoginBridge::ShowPolicy() { return Platform::Task<bool>::FromResult(true); }
// The task succeeds although there is no code, so a caller has to look at the text, not the task's
// state, to notice that.
Platform::Task<std::string> WXLoginBridge::LoginCode() { return Platform::Task<std::string>::FromResult(std::string()); }
// Info is read at the moment of the call. While it is unset the task still succeeds, but with a
// null pointer, so callers must check the result before using it.
Platform::Task<std::shared_ptr<UCenter::DeviceInfo>> WXLoginBridge::Login() {
  return Platform::Task<std::shared_ptr<UCenter::DeviceInfo>>::FromResult(Info);
}

}  // namespace Tarsk
