#pragma once
// The host's slot for its one asset package "DefaultPackage" (absent before the update has
// initialised it and after the logic module is unloaded).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/asset_package.h"
#include "platform/assets/remote_update.h"
#include "platform/task/task.h"

namespace Tarsk {

class AssetPackageWrapper {
 public:
  static constexpr std::string_view PackageName = "DefaultPackage";
  static std::shared_ptr<Platform::AssetPackage>& AssetsPackage();
  // Tears the package down (failures ignored) and empties the slot.
  static void Destroy();

  // Creates and initialises the package in the mode of the runtime record, then (host mode)
  // updates its manifest to data_version (see shell/updater/asset_package_services.h).
  static Platform::Task<> Init(std::string data_version, std::string data_update_url);
  // The host-mode updater of the last Init (null in offline mode); CreateResourceDownloader
  // fetches what the new version still needs.
  static std::shared_ptr<Platform::PackageUpdater>& PackageUpdater();
  // Why the last host-mode Init could not fetch or verify the manifest of its version; "" when
  // it could (or ran offline).
  static std::string& ManifestUpdateError();
  // The application's built-in package root (BuildinRootSetting, else the data path's
  // "packages"), and the cache root under the persistent path ("Bundles").
  static std::filesystem::path BuildinRoot();
  static std::filesystem::path& BuildinRootSetting();
  static std::filesystem::path CacheRoot();
};

}  // namespace Tarsk
