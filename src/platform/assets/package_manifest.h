#pragma once
// The manifest of an asset package: one JSON object naming the package, its version, the files
// it is made of (relative name, size, MD5) and the asset locations served from those files.
//
//   {
//     "PackageName": "DefaultPackage",
//     "PackageVersion": "7",
//     "Files":  [ { "Name": "s/script.dll", "Size": 1234, "MD5": "<32 hex digits>" } ],
//     "Assets": [ { "Location": "Assets/Arts/S/Script.dll.bytes", "File": "s/script.dll",
//                   "Kind": "Bytes" } ]
//   }
//
// Kinds: "Bytes", "Text", "AudioClip", "Template" (an object template). An asset is the whole
// content of its file; several locations may share one file. Keys other than these are ignored.
// Parse rejects, with ManifestError: text that is not such an object, missing or mistyped
// members, a package name or version that is not one plain path segment, file names that could
// leave the package folder (absolute, "..", ".", empty segments, backslashes, NUL), duplicate
// file names or locations, bad MD5 text, assets naming a file the manifest does not list, and file
// sizes that add up to more than MaxTotalSize.
// Order of files and assets is kept as written.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class AssetKind { Bytes = 0, Text = 1, AudioClip = 2, Template = 3 };

const char* AssetKindName(AssetKind kind);
std::optional<AssetKind> ParseAssetKind(std::string_view name);

struct ManifestFile {
  std::string Name;  // relative to the package folder, '/'-separated
  std::uint64_t Size = 0;
  std::string MD5;  // 32 lower-case hex digits
  bool operator==(const ManifestFile&) const = default;
};

struct ManifestAsset {
  std::string Location;
  std::string File;
  AssetKind Kind = AssetKind::Bytes;
  bool operator==(const ManifestAsset&) const = default;
};

class PackageManifest {
 public:
  // The file name a manifest has inside a package folder.
  static constexpr std::string_view FileName = "PackageManifest.json";
  // Bound on the sum of the file sizes (1 TiB): totals and progress stay far inside int64.
  static constexpr std::uint64_t MaxTotalSize = std::uint64_t{1} << 40;

  PackageManifest() = default;
  PackageManifest(std::string package_name, std::string package_version, std::vector<ManifestFile> files,
                  std::vector<ManifestAsset> assets);  // validated as Parse does

  static PackageManifest Parse(std::string_view json);
  std::string ToJson() const;  // keys in the order shown above; Parse(ToJson()) == *this

  const std::string& PackageName() const { return package_name_; }
  const std::string& PackageVersion() const { return package_version_; }
  const std::vector<ManifestFile>& Files() const { return files_; }
  const std::vector<ManifestAsset>& Assets() const { return assets_; }
  const ManifestFile* FindFile(std::string_view name) const;
  const ManifestAsset* FindAsset(std::string_view location) const;

  bool operator==(const PackageManifest&) const = default;

 private:
  void Validate() const;
  std::string package_name_;
  std::string package_version_;
  std::vector<ManifestFile> files_;
  std::vector<ManifestAsset> assets_;
};

// True for a non-empty '/'-separated relative name whose segments are all plain names.
bool IsSafeRelativePath(std::string_view name);
// True for one plain path segment (no '/', not "." or "..").
bool IsSafePathSegment(std::string_view name);

// MD5 of bytes as 32 lower-case hex digits.
std::string Md5Hex(std::string_view bytes);

}  // namespace Platform
