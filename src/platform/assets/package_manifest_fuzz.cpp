// libFuzzer target: the package manifest. A manifest that parses writes JSON that parses to the
// same manifest, names only safe relative paths, and has a total size within MaxTotalSize.

#include "platform/assets/package_manifest.h"
#include "testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Platform::PackageManifest;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PackageManifest m;
  try {
    m = PackageManifest::Parse(text);
  } catch (const Platform::ManifestError&) {
    return 0;
  }
  if (!(PackageManifest::Parse(m.ToJson()) == m)) Testing::FuzzFail("Parse(ToJson()) differs from the manifest");
  std::uint64_t total = 0;
  for (const auto& f : m.Files()) {
    if (!Platform::IsSafeRelativePath(f.Name)) Testing::FuzzFail("an unsafe file name was accepted");
    if (m.FindFile(f.Name) != &f) Testing::FuzzFail("FindFile does not find the file");
    total += f.Size;
    if (f.Size > PackageManifest::MaxTotalSize || total > PackageManifest::MaxTotalSize) Testing::FuzzFail("sizes past the bound");
  }
  for (const auto& a : m.Assets()) {
    if (!m.FindFile(a.File)) Testing::FuzzFail("an asset names an unlisted file");
  }
  return 0;
}
