#pragma once
// Test support: a temporary folder removed at destruction, and a builder that writes an asset
// package folder (files + PackageManifest.json with their real sizes and MD5s).
#include <filesystem>
#include <string>
#include <vector>

#include "platform/assets/package_manifest.h"

namespace Testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to root/relative, creating folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

class PackageBuilder {
 public:
  PackageBuilder(std::string package_name, std::string version);
  // A file with content, and (when location is given) an asset served from it.
  PackageBuilder& Add(std::string file_name, std::string content, std::string location = {},
                      Platform::AssetKind kind = Platform::AssetKind::Bytes);
  Platform::PackageManifest Manifest() const;
  // Writes root/<package name>/ with the files and the manifest; returns that folder.
  std::filesystem::path WriteTo(const std::filesystem::path& root) const;

 private:
  struct Entry {
    std::string file, content, location;
    Platform::AssetKind kind;
  };
  std::string name_, version_;
  std::vector<Entry> entries_;
};

}  // namespace Testing
