#pragma once
// Proxies of the application's three Java classes (reached through Platform::AndroidBridge) and the
// component that receives the Java side's answers.
//
// NativeFun and NativeGroMore exist once per process: the first Instance() looks their Java object
// up (the static "Instance" of their class); every call is a static call of that object's class with
// the arguments in order. Without the Java object NativeFun falls back as documented below and
// NativeGroMore throws Platform::AndroidBridgeError; so do calls the Java side fails. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/game_object.h"
#include "platform/android/android_bridge.h"

namespace Tarsk {

enum class NativeOperateType : std::int32_t { Pay = 0, Login = 1 };

class NativeFun {
 public:
  static constexpr const char* ClassName = "com.Morvane.ClientNativeMain.NativeFun";
  static NativeFun& Instance();
  // Drops the instance; the next Instance() looks the Java side up again (after a backend change).
  static void Reset();

  // Absent without the Java side.
  std::optional<std::string> GetLocalString() const;
  std::optional<std::string> GetCountryCode() const;
  std::optional<std::string> GetLocalCountryCode() const;
  std::optional<std::string> GetLocalLanguage() const;
  // Nothing without the Java side.
  void InstallAPK(const std::string& file_path) const;
  // 21 without the Java side.
  std::int32_t GetSystemAPILevel() const;
  // These throw without the Java side.
  std::optional<std::string> GetValue() const;
  void SetValue(const std::string& text) const;
  std::optional<std::string> SetSharedPreferences(const std::string& key, const std::string& value) const;
  std::optional<std::string> GetSharedPreferences(const std::string& key) const;
  std::optional<std::string> SetOtherPkgSharedPreferences(const std::string& key, const std::string& value,
                                                          const std::string& pkg_name) const;
  std::optional<std::string> GetOtherPkgSharedPreferences(const std::string& key, const std::string& pkg_name) const;
  bool HasPermission(const std::string& permission) const;
  void RequestUserPermissionList(const std::string& permission) const;
  void OpenStoreUrl(const std::string& market_url, const std::string& web_url) const;
  std::optional<std::string> GetMetaValue(const std::string& key) const;
  void NativeOperate(NativeOperateType operate_type) const { (void)operate_type; }

  bool HasJavaObject() const { return object_.has_value(); }

 private:
  NativeFun();
  Platform::AndroidJavaClass Static(const char* method) const;  // throws without the object
  Platform::AndroidJavaClass class_;
  std::optional<Platform::AndroidJavaObject> object_;
};

class NativeGroMore {
 public:
  static constexpr const char* ClassName = "com.Morvane.ClientNativeMain.NativeGroMore";
  static NativeGroMore& Instance();
  static void Reset();

  void CacheAd(const std::string& ad_code, const std::string& order_id, const std::string& user_id) const;
  void ShowAd() const;
  bool EnableAd() const;

 private:
  NativeGroMore();
  Platform::AndroidJavaClass Static(const char* method) const;
  Platform::AndroidJavaClass class_;
  std::optional<Platform::AndroidJavaObject> object_;
};

class NativeTakePhoto {
 public:
  static constexpr const char* ClassName = "com.Morvane.ClientNativeMain.ClientNativeTakePhoto";
  NativeTakePhoto();
  // The first successful call makes the photo object with its own arguments; later calls reuse it
  // (their arguments are not passed). Without one: the error line "TakePhoto Is Null".
  void takeNewPhoto(std::int32_t photo_width, std::int32_t photo_height, const std::string& photo_name,
                    const std::string& photo_finalpath);
  void takeExistPhoto(std::int32_t photo_width, std::int32_t photo_height, const std::string& photo_name,
                      const std::string& photo_finalpath);

 private:
  void Take(const char* method, std::int32_t w, std::int32_t h, const std::string& name, const std::string& path);
  Platform::AndroidJavaClass class_;
  std::optional<Platform::AndroidJavaObject> photo_;
};

// Receives the Java side's answers ("CallBackResult"). The answers carry login and payment tokens:
// the information line gives only their length unless LogAnswers is set.
class NativeReceiver : public Engine::Behaviour, public Platform::AndroidMessageTarget {
 public:
  static inline bool LogAnswers = false;
  std::function<void(const std::string&)> Action;

  // Logs "NativeReceiver json_ret=" and the answer's length (or the answer), then calls Action.
  // std::logic_error when Action is not set.
  void CallBackResult(const std::string& json_ret);
  void OnAndroidMessage(const std::string& method, const std::string& text) override;
};

}  // namespace Tarsk
