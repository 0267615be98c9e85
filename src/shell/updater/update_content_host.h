#pragma once
// What the content states "UpdateBundle", "UpdateData", "UpdateCfg" and "LoadDll" reach outside
// themselves: the Updater (mode, configuration-centre lookups, its own removal), Client (bundle
// version, platform-and-channel, the data files map, the logic load), the asset package, HTTP, the
// launch view, the message box and the application. The running host implements it over those
// parts (ClientUpdateContentHost); tests plug in their own.
// Every call is made on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/downloader.h"
#include "platform/http/http_client.h"
#include "platform/task/task.h"
#include "shell/main/client_cfg.h"
#include "shell/updater/cfg_archive.h"
#include "shell/updater/retry_or_quit.h"

namespace Tarsk {

// How the running platform offers a newer application: the desktop editors and Linux ask and
// go on, Android sends the player to the store, the web player skips package downloads.
enum class ContentPlatform { Desktop, Android, Web, Other };

// The message box and Quit come from ILaunchMsgBox.
class IUpdateContentHost : public ILaunchMsgBox {
 public:

  // ---- the Updater ----
  virtual UpdaterMode GetUpdaterMode() = 0;
  // Updater.TryGetCfgCenter: the value (possibly empty) when the key is found, else absent.
  virtual std::optional<std::string> TryGetCfgCenter(const std::string& key) = 0;
  virtual std::string GetRemoteBundleVersion(const std::string& download_content, const std::string& current_version) = 0;
  virtual std::string DownloadSizeToStr(std::int64_t size) = 0;
  // Client.RemoveTickableAndDispose(Updater).
  virtual void RemoveUpdater() = 0;

  // ---- Client ----
  virtual std::string GetPlatformAndChannel() = 0;
  virtual std::optional<std::string> GetBundleVersion() = 0;
  // Replaces Client.MapCfg as a whole.
  virtual void SetMapCfg(CfgFiles files) = 0;
  // Client.LoadDll: completes when the logic's "Create" has, fails where the load stopped.
  virtual Platform::Task<> LoadDll() = 0;

  // ---- the asset package ----
  // AssetPackageWrapper.Init.
  virtual Platform::Task<> InitAssetPackage(const std::string& data_version, const std::string& data_update_url) = 0;
  // The version the package reports now ("" without a package).
  virtual std::string GetPackageVersion() = 0;
  // The downloader of every changed file (at most 3 at a time, 3 retries, 120 s); null when the
  // package has nothing to update from.
  virtual std::unique_ptr<Platform::ResourceDownloader> CreateResourceDownloader() = 0;
  // Why the last InitAssetPackage could not fetch or verify the new manifest ("" when it could,
  // or when it did not try).
  virtual std::string GetManifestUpdateError() = 0;

  // ---- HTTP ----
  // GET with the address logged first; fails with Platform::HttpError when no reply came.
  virtual Platform::Task<Platform::HttpResponse> HttpGet(const std::string& url) = 0;

  // ---- launch view (each does nothing without one) ----
  virtual std::string Translate(const std::string& term) = 0;
  virtual void LaunchUpdateDesc(const std::string& desc) = 0;
  virtual void LaunchUpdateProgress(int value, int max) = 0;
  virtual void LaunchRefreshVersionInfo() = 0;

  // ---- the application ----
  virtual ContentPlatform GetPlatform() = 0;
  virtual std::string GetPlatformName() = 0;
  virtual void OpenURL(const std::string& url) = 0;
  virtual void SetPreference(const std::string& key, const std::string& value) = 0;
};

}  // namespace Tarsk
