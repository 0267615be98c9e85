/*
 * Builds asset package folders on disk for tests, next to small helpers for temporary folders and
 * whole-file reads and writes. Entries gather in memory through Add, and nothing touches the disk
 * until WriteTo. WriteTo puts each content under root/name and then adds the manifest, which
 * Manifest computes from the same entries.
 */
#include "testing/assets_package_builder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the template has to be a writable string,
  // and path_ is taken from it afterwards.
  std::string tmpl = (fs::temp_directory_path() / "tarsk-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open ends up here too, since writing to a failed stream leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

PackageBuilder::PackageBuilder(std::string package_name, std::string version)
    : name_(std::move(package_name)), version_(std::move(version)) {}

PackageBuilder& PackageBuilder::Add(std::string file_name, std::string content, std::string location,
                                    Platform::AssetKind kind) {
  entries_.push_back({std::move(file_name), std::move(content), std::move(location), kind});
  return *this;
}

Platform::PackageManifest PackageBuilder::Manifest() const {
  std::vector<Platform::ManifestFile> files;
  std::vector<Platform::ManifestAsset> assets;
  for (const auto& e : entries_) {
    bool known = false;
    for (const auto& f : files) known = known || f.Name == e.file;
    // One file can serve several assets: adding a.bin at locations A and B gives one file row and
    // two asset rows. An empty location gives a file row alone.
    if (!known) files.push_back({e.file, e.content.size(), Platform::Md5Hex(e.content)});
    if (!e.location.empty()) assets.push_back({e.location, e.file, e.kind});
  }
  return Platform::PackageManifest(name_, version_, std::move(files), std::move(assets));
}

fs::path PackageBuilder::WriteTo(const fs::path& root) const {
  fs::path folder = root / name_;
  for (const auto& e : entries_) WriteFile(folder / e.file, e.content);
  WriteFile(folder / std::string(Platform::PackageManifest::FileName), Manifest().ToJson());
  return folder;
}

}  // namespace Testing
