// tarsk_pack: builds an asset package folder from a source folder and signs the logic module.
//
//   tarsk_pack --in SRC --out ROOT --package NAME --version V [--key KEY.pem]
//              [--add LOCATION=FILE]... [--module LOCATION]
//
// Every regular file under SRC (and every --add) becomes one package file whose name and asset
// location are its path relative to SRC ("Assets/Arts/S/Script.dll.bytes"). Kinds follow the
// extension: .txt/.json -> Text, .wav/.ogg/.mp3 -> AudioClip, .tpl -> Template, else Bytes.
// The module location (default "Assets/Arts/S/Script.dll.bytes"), when present, is signed with
// the Ed25519 private key KEY.pem and its signature added as LOCATION + ".sig" (64 raw bytes);
// a module without --key is an error, and so is the host's module without its symbols
// (Assets/Arts/S/Script.pdb.bytes) or metadata list (Assets/Arts/Aot/AotDllList.txt). Writes ROOT/NAME/ with the files and PackageManifest.json
// (written last), replacing an earlier package there; a non-empty folder that is no package is
// left alone. Symbolic links and names that are not safe relative paths are refused.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/package_manifest.h"
#include "platform/module/module_signature.h"

namespace fs = std::filesystem;

namespace {

// Where the host looks for the logic module (and beside it, its symbols and metadata list).
constexpr const char* kHostModuleLocation = "Assets/Arts/S/Script.dll.bytes";

struct Options {
  fs::path in, out, key;
  std::string package, version;
  std::string module = kHostModuleLocation;
  std::vector<std::pair<std::string, fs::path>> adds;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

Platform::AssetKind KindOf(const std::string& name) {
  std::string ext = fs::path(name).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".txt" || ext == ".json") return Platform::AssetKind::Text;
  if (ext == ".wav" || ext == ".ogg" || ext == ".mp3") return Platform::AssetKind::AudioClip;
  if (ext == ".tpl") return Platform::AssetKind::Template;
  return Platform::AssetKind::Bytes;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--in") o.in = value();
    else if (a == "--out") o.out = value();
    else if (a == "--key") o.key = value();
    else if (a == "--package") o.package = value();
    else if (a == "--version") o.version = value();
    else if (a == "--module") o.module = value();
    else if (a == "--add") {
      std::string v = value();
      auto eq = v.find('=');
      if (eq == std::string::npos || eq == 0) throw std::runtime_error("--add needs LOCATION=FILE");
      o.adds.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else {
      throw std::runtime_error("unknown argument " + a);
    }
  }
  if (o.out.empty() || o.package.empty() || o.version.empty())
    throw std::runtime_error("usage: tarsk_pack --in SRC --out ROOT --package NAME --version V [--key KEY.pem] "
                             "[--add LOCATION=FILE]... [--module LOCATION]");
  return o;
}

int Run(const Options& o) {
  // location -> content, sorted by location so packages are reproducible.
  std::map<std::string, std::string> files;
  auto add = [&](const std::string& name, const fs::path& from) {
    if (!Platform::IsSafeRelativePath(name)) throw std::runtime_error("unsafe file name " + name);
    if (!files.emplace(name, ReadAll(from)).second) throw std::runtime_error("file " + name + " given twice");
  };
  if (!o.in.empty()) {
    if (!fs::is_directory(o.in)) throw std::runtime_error("input folder " + o.in.string() + " does not exist");
    const fs::path in_abs = fs::weakly_canonical(o.in), out_abs = fs::weakly_canonical(o.out / o.package);
    auto [end, _] = std::mismatch(in_abs.begin(), in_abs.end(), out_abs.begin(), out_abs.end());
    if (end == in_abs.end()) throw std::runtime_error("output folder is inside the input folder");
    for (auto it = fs::recursive_directory_iterator(o.in); it != fs::recursive_directory_iterator(); ++it) {
      const auto st = it->symlink_status();
      if (fs::is_symlink(st)) throw std::runtime_error("symbolic link " + it->path().string() + " refused");
      if (fs::is_directory(st)) continue;
      if (!fs::is_regular_file(st)) throw std::runtime_error("not a regular file: " + it->path().string());
      add(fs::relative(it->path(), o.in).generic_string(), it->path());
    }
  }
  for (const auto& [name, from] : o.adds) add(name, from);

  if (auto m = files.find(o.module); m != files.end()) {
    if (o.key.empty()) throw std::runtime_error("module " + o.module + " needs --key to be signed");
    // What the host loads beside its module; without them the load fails on the device.
    if (o.module == kHostModuleLocation) {
      if (!files.count("Assets/Arts/S/Script.pdb.bytes"))
        throw std::runtime_error("the host needs Assets/Arts/S/Script.pdb.bytes beside the module (its symbols; an "
                                 "empty file will do)");
      if (!files.count("Assets/Arts/Aot/AotDllList.txt"))
        throw std::runtime_error("the host needs Assets/Arts/Aot/AotDllList.txt beside the module (a JSON array of "
                                 "metadata image names, [] for none)");
    }
    auto sig = Platform::SignEd25519(
        {reinterpret_cast<const std::uint8_t*>(m->second.data()), m->second.size()}, ReadAll(o.key));
    const std::string sig_name = o.module + std::string(Platform::kModuleSignatureSuffix);
    if (files.count(sig_name)) throw std::runtime_error("file " + sig_name + " is made by signing; remove it");
    files.emplace(sig_name, std::string(sig.begin(), sig.end()));
  }

  std::vector<Platform::ManifestFile> mfiles;
  std::vector<Platform::ManifestAsset> massets;
  for (const auto& [name, content] : files) {
    mfiles.push_back({name, content.size(), Platform::Md5Hex(content)});
    massets.push_back({name, name, KindOf(name)});
  }
  Platform::PackageManifest manifest(o.package, o.version, mfiles, massets);

  const fs::path dir = o.out / o.package;
  if (fs::exists(dir) && !(fs::is_directory(dir) && fs::is_empty(dir))) {
    if (!fs::exists(dir / Platform::PackageManifest::FileName))
      throw std::runtime_error(dir.string() + " exists and is no package; not replacing it");
    fs::remove_all(dir);
  }
  for (const auto& [name, content] : files) WriteAll(dir / name, content);
  WriteAll(dir / Platform::PackageManifest::FileName, manifest.ToJson());
  std::cout << "packed " << files.size() << " files into " << dir.string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(Parse(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "tarsk_pack: " << e.what() << "\n";
    return 1;
  }
}
