/*
 * Sets up the asset package at start and answers where its files are found. Init picks offline or
 * host mode from the runtime configuration and the data version, publishes the package in a
 * process-wide slot, and in host mode also creates an updater and fetches the manifest. Failures
 * are logged or stored instead of leaving Init, so the caller checks the slots afterwards.
 */
#include "shell/updater/asset_package_services.h"

#include <filesystem>
#include <stdexcept>

#include "engine/application.h"
#include "engine/log.h"
#include "platform/assets/package_manifest.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"

namespace Tarsk {

namespace fs = std::filesystem;

bool BuildinQueryServices::Query(const std::string& packageName, const std::string& fileName, const std::string&) const {
  // The package name must be a single path segment: a name such as ".." would move the root
  // itself, which the containment check on the next line could not notice.
  if (!Platform::IsSafePathSegment(packageName)) return false;
  auto p = Platform::ContainedPath(AssetPackageWrapper::BuildinRoot() / packageName, fileName);
  // With an error code, a file system error yields false instead of an exception.
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

bool DeliveryQueryServices::Query(const std::string&, const std::string&, const std::string&) const { return false; }

std::string DeliveryQueryServices::GetFilePath(const std::string&, const std::string&) const {
  throw std::logic_error("not implemented");
}

std::string HostDownloadBaseUrl(const std::string& data_update_url, const std::string& data_version) {
  return data_update_url + "/" + std::string(AssetPackageWrapper::PackageName) + "/" + data_version;
}

fs::path AssetPackageWrapper::BuildinRoot() {
  if (!BuildinRootSetting().empty()) return BuildinRootSetting();
  return fs::path(Engine::Application::DataPath()) / "packages";
}

fs::path& AssetPackageWrapper::BuildinRootSetting() {
  static fs::path p;
  return p;
}

fs::path AssetPackageWrapper::CacheRoot() { return fs::path(Client::GetPersistentPath()) / "Bundles"; }

std::shared_ptr<Platform::PackageUpdater>& AssetPackageWrapper::PackageUpdater() {
  static std::shared_ptr<Platform::PackageUpdater> u;
  return u;
}

std::string& AssetPackageWrapper::ManifestUpdateError() {
  static std::string error;
  return error;
}

Platform::Task<> AssetPackageWrapper::Init(std::string data_version, std::string data_update_url) {
  // Results of an earlier Init are dropped first, so an offline run ends with no updater and no
  // old error.
  PackageUpdater().reset();
  ManifestUpdateError().clear();
  auto package = std::make_shared<Platform::AssetPackage>(std::string(PackageName), BuildinRoot(), CacheRoot());
  AssetsPackage() = package;
  auto cfg = Client::ClientCfg4Runtime();
  // Without a configuration the mode is None, which leads to the offline branch.
  const UpdaterMode mode = cfg ? cfg->UpdaterMode : UpdaterMode::None;
  bool host = false;
  // An empty version turns even host mode into offline, because the download address needs a
  // version. With version "5", HostPlayMode sets host and OfflinePlayMode leaves it false.
  if (mode == UpdaterMode::OfflinePlayMode || mode == UpdaterMode::HostPlayMode) {
    if (data_version.empty())
      Engine::Debug::Log("DataVersion为空，自动转为OfflinePlayMode");
    else
      host = mode == UpdaterMode::HostPlayMode;
  }
  Engine::Debug::Log(std::string("AssetPackage InitializeParameters Type=") +
                     (host ? "HostPlayModeParameters" : "OfflinePlayModeParameters"));
  try {
    if (host) {
      // Recovery comes before initialisation so that the package loads its installed state after
      // any repair.
      Platform::PackageUpdater::Recover(*package);
      package->InitializeInstalled();
    } else {
      package->InitializeOffline();
    }
    Engine::Debug::Log("资源包初始化成功！");
  } catch (const std::exception& e) {
    Engine::Debug::LogError(std::string("资源包初始化失败：") + e.what());
  }
  // Offline mode ends here, leaving the updater slot empty.
  if (!host) co_return;
  const std::string base = HostDownloadBaseUrl(data_update_url, data_version);
  // Main and fallback addresses are the same, so both lead to one server.
  auto updater = std::make_shared<Platform::PackageUpdater>(*package, std::make_shared<RemoteServices>(base, base),
                                                            std::make_shared<BuildinQueryServices>());
  PackageUpdater() = updater;
  std::string failure;
  try {
    co_await updater->UpdatePackageManifestAsync(data_version, 60);
  } catch (const std::exception& e) {
    failure = e.what();
    // An empty string in the error slot means success, so an exception without a message gets a
    // text of its own.
    if (failure.empty()) failure = "manifest update failed";
  }
  // Reported by the step that downloads (it offers to retry); the package keeps what it has.
  if (PackageUpdater() == updater) ManifestUpdateError() = failure;
}

}  // namespace Tarsk
