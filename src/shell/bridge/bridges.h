#pragma once
// Pass-throughs and fixed answers for host services the logic may call: PrefsBridge forwards to the
// engine's preference store; VideoBridge and WXLoginBridge stand in for video playback and WeChat
// login, which this host does not have (every task completes at once).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/task/task.h"
#include "rpc/module/ucenter/b_device_info.h"

namespace Tarsk {

struct PrefsBridge {
  static void SetInt(const std::string& key, std::int32_t value);
  static std::int32_t GetInt(const std::string& key, std::int32_t defaultValue);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue);
  static void DeleteAll();
  static void DeleteKey(const std::string& key);
  static bool HasKey(const std::string& key);
  static void Save();
};

struct VideoBridge {
  // True at once; nothing is played.
  static Platform::Task<bool> Play(const std::string& url, std::int32_t width, std::int32_t height);
};

struct WXLoginBridge {
  // Set by the logic; absent by default. Main thread only.
  static inline std::shared_ptr<UCenter::DeviceInfo> Info;
  static Platform::Task<bool> ShowPolicy();
  static Platform::Task<std::string> LoginCode();  // the empty text
  static Platform::Task<std::shared_ptr<UCenter::DeviceInfo>> Login();  // Info
};

}  // namespace Tarsk
