#pragma once
// One asset package: its manifest and files, in a built-in folder shipped with the application
// and (optionally) a cache folder that the remote update fills.
//
//   <buildin root>/<package name>/PackageManifest.json + the files it lists
//   <cache root>/<package name>/PackageManifest.json   (the installed manifest, written last)
//                              /<files>                (downloaded files, each verified on arrival)
//
// - InitializeOffline: the built-in manifest; files come from the built-in folder only.
// - InitializeInstalled: the manifest installed in the cache when it is readable and valid, else
//   the built-in one; a file comes from the cache when present there, else from the built-in
//   folder. The remote update (separate files) downloads into the cache, verifies, installs the
//   new manifest with InstallManifest and switches to it with SetActiveManifest.
// - Every load reads the file of the location and checks its size and MD5 against the active
//   manifest; nothing that does not match, and nothing outside the package folders (also through
//   symbolic links), is ever handed out.
// - LoadAssetAsync completes on the main thread when the queue is next drained (never inside the
//   call), with the asset's bytes, or fails with AssetLoadError whose text says why.
// - Destroy tears the package down: later loads fail, loads still queued fail.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/package_manifest.h"
#include "platform/task/task.h"

namespace Platform {

class AssetLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the package knows of a location; Error is empty when the location can be loaded.
struct AssetInfo {
  std::string Location;
  std::string File;
  AssetKind Kind = AssetKind::Bytes;
  std::string Error;
  bool IsValid() const { return Error.empty(); }
};

// A loaded asset: the whole content of its file.
struct AssetData {
  std::string Location;
  AssetKind Kind = AssetKind::Bytes;
  std::vector<std::uint8_t> Bytes;
  std::string_view Text() const {
    return {reinterpret_cast<const char*>(Bytes.data()), Bytes.size()};
  }
};

class AssetPackage {
 public:
  // cache_root may be empty: no cache folder (offline only).
  AssetPackage(std::string package_name, std::filesystem::path buildin_root, std::filesystem::path cache_root = {});
  ~AssetPackage();
  AssetPackage(const AssetPackage&) = delete;
  AssetPackage& operator=(const AssetPackage&) = delete;

  const std::string& PackageName() const;
  std::filesystem::path BuildinFolder() const;
  std::filesystem::path CacheFolder() const;  // empty without a cache root

  // Throw ManifestError / AssetLoadError (missing folder or manifest) and leave the package
  // uninitialised.
  void InitializeOffline();
  void InitializeInstalled();
  bool IsInitialized() const;
  bool UsesCache() const;  // initialised by InitializeInstalled

  // The active manifest's version; empty before initialisation.
  std::string GetPackageVersion() const;
  const PackageManifest* ActiveManifest() const;
  // Makes m the active manifest (same package name required; ManifestError otherwise); files are
  // then read from the cache first (when the package has one), however it was initialised.
  void SetActiveManifest(PackageManifest m);

  // The manifest in the built-in folder / installed in the cache; absent when missing.
  // A present but malformed manifest throws ManifestError.
  std::optional<PackageManifest> ReadBuildinManifest() const;
  std::optional<PackageManifest> ReadInstalledManifest() const;
  // Writes m as the cache's installed manifest: temporary file, flushed, then renamed over.
  void InstallManifest(const PackageManifest& m) const;

  // True when the built-in folder holds the file (a safe relative name; the content is not read).
  bool HasBuildinFile(std::string_view file_name) const;
  // Where a manifest file would be read from now (cache first when used), or absent when
  // neither folder has it. Checks containment, not content.
  std::optional<std::filesystem::path> LocateFile(const ManifestFile& file) const;
  // Empty when the file at path has the manifest's size and MD5, else why not.
  static std::string CheckFile(const std::filesystem::path& path, const ManifestFile& file);

  AssetInfo GetAssetInfo(std::string_view location) const;
  Task<std::shared_ptr<const AssetData>> LoadAssetAsync(std::string location);

  void Destroy();
  bool IsDestroyed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A path under root, or absent when `relative` is not a safe relative name or the resolved
// path (symbolic links followed) is not inside root.
std::optional<std::filesystem::path> ContainedPath(const std::filesystem::path& root, std::string_view relative);

}  // namespace Platform
