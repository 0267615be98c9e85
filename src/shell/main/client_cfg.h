#pragma once
// The configuration records of the host: the shipped runtime record ClientCfg4Runtime (its JSON
// form, enumerations and gateway lookups), the user override ClientCfg4User, the project record
// ClientCfg4Project, and the well-known names of StringDef.
//
// JSON form of ClientCfg4Runtime: one object whose keys are the member names, all optional; a
// missing text or list is absent, a missing enumeration is 0; enumerations are numbers. Unknown
// keys are ignored; a value of the wrong type (null counts as absent for texts and lists) fails
// the read with ClientCfgError.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tarsk {

class ClientCfgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class UpdaterMode : std::int32_t { None = 0, EditorPlayMode = 1, OfflinePlayMode = 2, HostPlayMode = 3 };
enum class RuntimeMode : std::int32_t { None = 0, HotUpdate = 1 };
enum class TestMode : std::int32_t { None = 0, TestMode1 = 1, TestMode2 = 2, TestMode3 = 3 };
enum class EditorRunSourcePlatform : std::int32_t { Android = 0, iOS = 1, PC = 2 };

// The member name ("HostPlayMode"); the number as text for a value without a member.
std::string UpdaterModeName(UpdaterMode mode);
std::string RuntimeModeName(RuntimeMode mode);
std::string TestModeName(TestMode mode);

struct GatewayUriInfo {
  std::optional<std::string> Name;
  std::optional<std::string> Value;
  bool UseSsl = false;
};

struct ClientCfg4Runtime {
  std::optional<std::vector<GatewayUriInfo>> ListGatewayUriInfo;
  std::optional<std::vector<std::string>> ListChannel;
  std::optional<std::string> Channel;
  std::optional<std::string> CurrentEnv;
  std::optional<std::string> CCenterUrl;
  std::optional<std::string> EntryClassName;
  Tarsk::UpdaterMode UpdaterMode = Tarsk::UpdaterMode::None;
  Tarsk::RuntimeMode RuntimeMode = Tarsk::RuntimeMode::None;
  std::optional<std::string> DouyinBundleVersion;
  // The logic module's Ed25519 public key (64 hex digits). Absent: no module loads (there is no
  // built-in key); the example host names the published demo key, which the host warns about.
  std::optional<std::string> ModulePublicKey;
  // The object-storage base address (scheme and host) of the route files, read when CurrentEnv
  // is "Oss"; see Updater::RouteBaseUrl.
  std::optional<std::string> OssBaseUrl;

  // Reads the JSON form (see above). ClientCfgError on bad text or mistyped values.
  static ClientCfg4Runtime FromJson(std::string_view json);
  // The JSON form; absent members are left out.
  std::string ToJson() const;

  // ModulePublicKey, or "" when absent.
  std::string GetModulePublicKey() const;
  // True when ModulePublicKey is the published demo key (Platform::kDemoModulePublicKeyHex).
  bool UsesDemoModuleKey() const;
  // Same as GetGatewayUriValue.
  std::string GetGatewayUri(std::string_view key) const;
  // "" for "Oss"; else the Value of the first entry named key (exact); "" when none.
  std::string GetGatewayUriValue(std::string_view key) const;
  // The Name of every entry in order (absent names as "").
  std::vector<std::string> GetGatewayUriKeyList() const;
  // True for "Oss"; else UseSsl of the first entry named env; false when none.
  bool GetUseSsl(std::string_view env) const;
  // The build tooling's defaults; DouyinBundleVersion is kept.
  void Init();
};

struct ClientCfg4User {
  std::optional<std::string> CurrentEnv = "Oss";
  std::optional<std::string> CurrentChannel = "Default";
  Tarsk::UpdaterMode UpdaterMode = Tarsk::UpdaterMode::EditorPlayMode;
  Tarsk::TestMode TestMode = Tarsk::TestMode::None;
  std::optional<std::string> TestMode1Params;
  std::optional<std::string> TestMode2Params;
};

struct ClientCfg4Project {
  std::optional<std::vector<std::string>> ListCodeDir;
};

struct StringDef {
  static constexpr std::string_view GoMainCamera = "Main Camera";
  static constexpr std::string_view GoMainObj = "Main Object";
  static constexpr std::string_view FileClientCfg4Runtime = "ClientCfg4Runtime";
  static constexpr std::string_view FileClientCfg4Project = "ClientCfg4Project.json";
  static constexpr std::string_view FileClientCfg4User = "ClientCfg4User.json";
  static inline const std::string AppChannelNameMeta = "LUTROVA_APP_CHANNEL_NAME";
  static inline const std::string AppChannelChildNameMeta = "LUTROVA_APP_CHANNEL_CHILD_NAME";
  static inline const std::string DefaultLanguageNameMeta = "DEFAULT_LANGUAGE";
  static inline const std::string CountryCodeName = "LUTROVA_COUNTRY_CODE";
  static inline const std::string EnvCCenterName = "EnvCCenter";
  static inline const std::string QuillowDeveloperSettingsPackageName = "com.Morvane.QuillowDeveloperSettings";
  static inline const std::string VersionLaunchPersistent = "VersionLaunchPersistent";
};

}  // namespace Tarsk
