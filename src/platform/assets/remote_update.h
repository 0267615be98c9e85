#pragma once
// Remote update of an asset package (host mode) into its cache folder.
//
//   UpdatePackageManifestAsync(v): fetches "PackageManifest.json" of version v from the main
//     address (the fallback address when that fails: no reply, a non-2xx status, or a manifest
//     that does not verify), verifies it (valid manifest, same package name, version v) and
//     works out which of its files are missing: a file counts as present when the cache or the
//     built-in folder holds it with the manifest's size and MD5.
//   CreateResourceDownloader(): downloads the missing files into a staging folder beside the
//     package folder, each to a temporary name, verified, then renamed.
//   Commit (when nothing is missing, or when the downloader has verified every file): a commit
//     mark is written, staged files are renamed into the package folder, the manifest is
//     installed (the installed version) and activated, the staging folder removed. A commit cut
//     short by a kill is finished by Recover() at the next start, before the package reads its
//     installed manifest.
// Until a commit, the installed manifest and its files are untouched, so an update stopped at
// any point leaves the installed version usable; staged verified files are kept, so the next
// start downloads only what is still missing. Names from a manifest never leave the package or
// staging folders. Main thread only; the package must outlive the updater.
//
//   <cache root>/<package>/                    installed manifest + files
//   <cache root>/<package>.download/<version>/ PackageManifest.json, COMMIT, files/, tmp/
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/asset_package.h"
#include "platform/assets/downloader.h"
#include "platform/http/http_client.h"
#include "platform/task/task.h"

namespace Platform {

// Where the files of the package version being updated are fetched from.
class IRemoteServices {
 public:
  virtual ~IRemoteServices() = default;
  virtual std::string GetRemoteMainURL(const std::string& file_name) const = 0;
  virtual std::string GetRemoteFallbackURL(const std::string& file_name) const = 0;
};

// Whether the application's built-in files hold a package file (content not looked at).
class IBuildinQueryServices {
 public:
  virtual ~IBuildinQueryServices() = default;
  virtual bool Query(const std::string& package_name, const std::string& file_name, const std::string& file_crc) const = 0;
};

class PackageUpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PackageUpdater {
 public:
  // buildin may be null: every built-in file is considered (and checked). http null: Shared().
  PackageUpdater(AssetPackage& package, std::shared_ptr<const IRemoteServices> remote,
                 std::shared_ptr<const IBuildinQueryServices> buildin = nullptr, HttpClient* http = nullptr);
  ~PackageUpdater();
  PackageUpdater(const PackageUpdater&) = delete;
  PackageUpdater& operator=(const PackageUpdater&) = delete;

  // Finishes a commit that a kill interrupted (no network). Safe to call at every start.
  static void Recover(const AssetPackage& package);

  // Fails with PackageUpdateError (or HttpError) when neither address gives a verified manifest.
  Task<> UpdatePackageManifestAsync(std::string package_version, int timeout_seconds = 60);

  // The verified manifest of the last update, absent before one succeeded.
  const PackageManifest* UpdatedManifest() const;
  // True when the last update still needs files (a downloader must fetch them).
  bool HasPendingCommit() const;
  // The version of the manifest installed in the cache ("" when none).
  std::string InstalledVersion() const;

  // The missing files of the last update; empty (count 0) when none are missing or no update ran.
  // On success it commits the update.
  std::unique_ptr<ResourceDownloader> CreateResourceDownloader(int downloading_max_number = 3, int failed_try_again = 3,
                                                               long timeout_seconds = 120);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace Platform
