#pragma once
// The content states' host in the running client: the Updater's part comes in as UpdaterLink
// (the Updater hands its own operations over when it builds its states); the rest is Client, the
// launch view the Updater took, the message box of UiMgr, the asset package, the shared HTTP
// client, localization, preferences and the application.
//
// The asset package is AssetPackageWrapper's: Init, and the downloader of its package updater.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/object.h"
#include "shell/updater/update_content_host.h"

namespace Tarsk {

class UiLaunch;

struct UpdaterLink {
  std::function<UpdaterMode()> GetUpdaterMode;
  std::function<std::optional<std::string>(const std::string& key)> TryGetCfgCenter;
  std::function<std::string(const std::string& download_content, const std::string& current_version)>
      GetRemoteBundleVersion;
  std::function<std::string(std::int64_t size)> DownloadSizeToStr;
  // Client.RemoveTickableAndDispose of the Updater.
  std::function<void()> RemoveUpdater;
};

class ClientUpdateContentHost : public IUpdateContentHost {
 public:
  ClientUpdateContentHost(UpdaterLink updater, Engine::Handle<UiLaunch> ui_launch);

  UpdaterMode GetUpdaterMode() override;
  std::optional<std::string> TryGetCfgCenter(const std::string& key) override;
  std::string GetRemoteBundleVersion(const std::string& download_content, const std::string& current_version) override;
  std::string DownloadSizeToStr(std::int64_t size) override;
  void RemoveUpdater() override;

  std::string GetPlatformAndChannel() override;
  std::optional<std::string> GetBundleVersion() override;
  void SetMapCfg(CfgFiles files) override;
  Platform::Task<> LoadDll() override;

  Platform::Task<> InitAssetPackage(const std::string& data_version, const std::string& data_update_url) override;
  std::string GetPackageVersion() override;
  std::unique_ptr<Platform::ResourceDownloader> CreateResourceDownloader() override;
  std::string GetManifestUpdateError() override;

  Platform::Task<Platform::HttpResponse> HttpGet(const std::string& url) override;

  std::string Translate(const std::string& term) override;
  void LaunchUpdateDesc(const std::string& desc) override;
  void LaunchUpdateProgress(int value, int max) override;
  void LaunchRefreshVersionInfo() override;

  void ShowMsgBox(const std::string& text, std::function<void()> on_ok, std::function<void()> on_cancel) override;
  void HideMsgBox() override;

  ContentPlatform GetPlatform() override;
  std::string GetPlatformName() override;
  void OpenURL(const std::string& url) override;
  void Quit() override;
  void SetPreference(const std::string& key, const std::string& value) override;

 private:
  UpdaterLink updater_;
  Engine::Handle<UiLaunch> ui_launch_;
};

}  // namespace Tarsk
