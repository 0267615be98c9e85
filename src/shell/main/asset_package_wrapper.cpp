/*
 * Hands out the package slot by reference, so callers fill it in place, and empties it even when
 * the package's own teardown throws.
 */
#include "shell/main/asset_package_wrapper.h"

namespace Tarsk {

std::shared_ptr<Platform::AssetPackage>& AssetPackageWrapper::AssetsPackage() {
  static std::shared_ptr<Platform::AssetPackage> package;
  return package;
}

void AssetPackageWrapper::Destroy() {
  PackageUpdater().reset();  // it refers to the package
  ManifestUpdateError().clear();
  auto& package = AssetsPackage();
  try {
    if (package) package->Destroy();
  } catch (...) {
  }
  package.reset();
}

}  // namespace Tarsk
