#pragma once
// The host's slot for its one asset package "DefaultPackage" (absent before the update has
// initialised it and after the logic module is unloaded).
#include <memory>
#include <string_view>

#include "platform/assets/asset_package.h"

namespace Tarsk {

class AssetPackageWrapper {
 public:
  static constexpr std::string_view PackageName = "DefaultPackage";
  static std::shared_ptr<Platform::AssetPackage>& AssetsPackage();
  // Tears the package down (failures ignored) and empties the slot.
  static void Destroy();
};

}  // namespace Tarsk
