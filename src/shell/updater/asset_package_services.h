#pragma once
// The services the asset-package manager asks the shell for, and the package's initialisation
// (AssetPackageWrapper::Init, declared with the package slot in shell/main/asset_package_wrapper.h).
//
// Host download base address of a package version: "DataUpdateUrl" + "/DefaultPackage/" +
// version; each file at that address + "/" + its name.
#include <string>

#include "platform/assets/remote_update.h"

namespace Tarsk {

// True when the application's built-in package folder holds packageName/fileName (the checksum
// argument is not looked at; the package checks content itself).
class BuildinQueryServices final : public Platform::IBuildinQueryServices {
 public:
  bool Query(const std::string& packageName, const std::string& fileName, const std::string& fileCRC) const override;
};

// Not used by Init: nothing is delivered outside the package.
class DeliveryQueryServices {
 public:
  bool Query(const std::string& packageName, const std::string& fileName, const std::string& fileCRC) const;
  // Raises std::logic_error ("not implemented").
  std::string GetFilePath(const std::string& packageName, const std::string& fileName) const;
};

class RemoteServices final : public Platform::IRemoteServices {
 public:
  RemoteServices(std::string default_url, std::string fallback_url)
      : DefalutUrl(std::move(default_url)), FallbackUrl(std::move(fallback_url)) {}
  std::string GetRemoteMainURL(const std::string& fileName) const override { return DefalutUrl + "/" + fileName; }
  std::string GetRemoteFallbackURL(const std::string& fileName) const override { return FallbackUrl + "/" + fileName; }

  std::string DefalutUrl;
  std::string FallbackUrl;
};

// data_update_url + "/DefaultPackage/" + data_version.
std::string HostDownloadBaseUrl(const std::string& data_update_url, const std::string& data_version);

}  // namespace Tarsk
