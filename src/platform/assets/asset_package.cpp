/*
 * Turns an asset location into verified bytes: the manifest maps the location to a file, the file
 * is looked up in one or two folders, and it is handed out only when its size and MD5 agree with
 * the manifest. The working data sits in a State object owned through a shared_ptr, so a queued
 * load can hold a weak reference and notice that the package has gone. LoadAssetAsync posts to the
 * main thread queue; when that runs, State::Load calls Check and then tries what Candidates
 * returns, in order. A manifest has to be set first, by an initialise call or by
 * SetActiveManifest, and after Destroy loads fail whatever manifest is set.
 */
#include "platform/assets/asset_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "platform/task/main_thread_queue.h"

namespace Platform {

namespace fs = std::filesystem;

namespace {

// 64 * 1,048,576 = 67,108,864 bytes. ReadFile refuses only larger sizes, so a manifest of exactly
// this size still passes.
constexpr std::uintmax_t kMaxManifestBytes = 64u << 20;

// Reads a whole file of at most max_bytes; absent when it does not exist.
std::optional<std::string> ReadFile(const fs::path& path, std::uintmax_t max_bytes, const char* what) {
  std::error_code ec;
  // A directory, or a path whose status cannot be read, also counts as absent here rather than as
  // an error.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec) throw AssetLoadError(std::string("cannot read ") + what + " " + path.string() + ": " + ec.message());
  // The limit is tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > max_bytes) throw AssetLoadError(std::string(what) + " " + path.string() + " is too large");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AssetLoadError(std::string("cannot open ") + what + " " + path.string());
  std::string out(static_cast<std::size_t>(size), '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  // A file that shrank after its size was taken ends up here. An empty file passes with 0 == 0 and
  // yields an empty string, which callers must keep apart from nullopt.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    throw AssetLoadError(std::string("short read of ") + what + " " + path.string());
  }
  return out;
}

void WriteAll(int fd, std::string_view data, const fs::path& path) {
  // write may accept only part of the data: if 4096 of 10000 bytes go out, the view shrinks to the
  // remaining 5904 and the loop goes round again.
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are offered
      // again.
      if (errno == EINTR) continue;
      throw AssetLoadError("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<fs::path> ContainedPath(const fs::path& root, std::string_view relative) {
  if (!IsSafeRelativePath(relative)) return std::nullopt;
  std::error_code ec;
  // canonical needs an existing folder, so a root that has not been created yet gives absent, not
  // an exception.
  fs::path croot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  // The weak form lets the tail of the path be missing while links in the existing part are still
  // resolved. A result therefore does not prove that the file exists; callers test that
  // themselves.
  fs::path p = fs::weakly_canonical(croot / fs::path(std::string(relative)), ec);
  if (ec) return std::nullopt;
  // The comparison goes by path component, not by text: with root /x/pkg, the path /x/pkg2/f
  // differs at the second name and is refused, although its text starts with the root's.
  auto [ri, pi] = std::mismatch(croot.begin(), croot.end(), p.begin(), p.end());
  // Reaching the end of p as well means that it is the root itself, which is not a file inside it.
  if (ri != croot.end() || pi == p.end()) return std::nullopt;
  return p;
}

struct AssetPackage::State {
  std::string name;
  fs::path buildin_root;
  fs::path cache_root;
  // Stays absent until an initialise call or SetActiveManifest succeeds; Destroy does not clear
  // it.
  std::optional<PackageManifest> manifest;
  // Decides whether Candidates looks in the cache at all. Offline mode clears it even when a cache
  // root was given.
  bool uses_cache = false;
  bool destroyed = false;

  fs::path BuildinFolder() const { return buildin_root / name; }
  // Without this test an empty root joined with the name would give a relative path below the
  // working directory.
  fs::path CacheFolder() const { return cache_root.empty() ? fs::path() : cache_root / name; }

  // Absent means there is no manifest to read in the folder; a manifest that is there but
  // malformed or belongs to another package throws, so callers can tell the two apart.
  std::optional<PackageManifest> ReadManifest(const fs::path& folder) const {
    if (folder.empty()) return std::nullopt;
    auto path = ContainedPath(folder, PackageManifest::FileName);
    if (!path) return std::nullopt;
    auto text = ReadFile(*path, kMaxManifestBytes, "manifest");
    if (!text) return std::nullopt;
    try {
      auto m = PackageManifest::Parse(*text);
      if (m.PackageName() != name) {
        throw ManifestError("manifest: package name \"" + m.PackageName() + "\" is not \"" + name + "\"");
      }
      return m;
    } catch (const ManifestError& e) {
      // Parse knows only the text, so the path is added here to show which of the two folders held
      // the bad manifest.
      throw ManifestError(std::string(e.what()) + " (" + path->string() + ")");
    }
  }

  std::vector<fs::path> Candidates(const ManifestFile& file) const {
    std::vector<fs::path> out;
    std::error_code ec;
    auto consider = [&](const fs::path& folder) {
      if (folder.empty()) return;
      if (auto p = ContainedPath(folder, file.Name); p && fs::is_regular_file(*p, ec)) out.push_back(*p);
    };
    // The cache goes first because Load takes the first match and LocateFile the first entry.
    if (uses_cache) consider(CacheFolder());
    consider(BuildinFolder());
    return out;
  }

  // Returns an empty string on success, with both pointers set. After an error the pointers must
  // not be used, since they may still be null.
  std::string Check(std::string_view location, const ManifestAsset** asset, const ManifestFile** file) const {
    if (destroyed) return "asset package " + name + " destroyed";
    if (!manifest) return "asset package " + name + " not initialised";
    *asset = manifest->FindAsset(location);
    if (!*asset) return "no asset at location \"" + std::string(location) + "\" in package " + name;
    *file = manifest->FindFile((*asset)->File);  // the manifest guarantees it exists
    return {};
  }

  std::shared_ptr<const AssetData> Load(const std::string& location) const {
    const ManifestAsset* asset = nullptr;
    const ManifestFile* file = nullptr;
    if (auto err = Check(location, &asset, &file); !err.empty()) throw AssetLoadError(err);
    // This reason stands when no folder has the file. Each rejected candidate replaces it, so the
    // error that is finally thrown describes the last one tried.
    std::string why = "file \"" + file->Name + "\" of \"" + location + "\" is not in package " + name;
    for (const auto& path : Candidates(*file)) {
      std::error_code ec;
      auto size = fs::file_size(path, ec);
      // Comparing sizes first rejects a wrong file without reading or hashing it.
      if (ec || size != file->Size) {
        why = "file " + path.string() + " does not match the manifest (size)";
        continue;
      }
      auto bytes = ReadFile(path, file->Size, "asset file");
      if (!bytes || Md5Hex(*bytes) != file->MD5) {
        why = "file " + path.string() + " does not match the manifest (MD5)";
        // A bad cached copy does not end the load; the built-in copy gets its turn.
        continue;
      }
      auto data = std::make_shared<AssetData>();
      data->Location = location;
      data->Kind = asset->Kind;
      data->Bytes.assign(bytes->begin(), bytes->end());
      return data;
    }
    throw AssetLoadError(why);
  }
};

AssetPackage::AssetPackage(std::string package_name, fs::path buildin_root, fs::path cache_root)
    : state_(std::make_shared<State>()) {
  // The name becomes a folder under both roots, so it is checked before it is stored.
  if (!IsSafePathSegment(package_name)) throw std::invalid_argument("bad package name \"" + package_name + "\"");
  state_->name = std::move(package_name);
  state_->buildin_root = std::move(buildin_root);
  state_->cache_root = std::move(cache_root);
}

AssetPackage::~AssetPackage() { Destroy(); }

const std::string& AssetPackage::PackageName() const { return state_->name; }
fs::path AssetPackage::BuildinFolder() const { return state_->BuildinFolder(); }
fs::path AssetPackage::CacheFolder() const { return state_->CacheFolder(); }

void AssetPackage::InitializeOffline() {
  if (state_->destroyed) throw AssetLoadError("asset package " + state_->name + " destroyed");
  auto m = state_->ReadManifest(state_->BuildinFolder());
  if (!m) throw AssetLoadError("no manifest in " + state_->BuildinFolder().string());
  // Reached only after a successful read, so a failed call changes neither the manifest nor the
  // cache choice.
  state_->manifest = std::move(m);
  state_->uses_cache = false;
}

void AssetPackage::InitializeInstalled() {
  if (state_->destroyed) throw AssetLoadError("asset package " + state_->name + " destroyed");
  std::optional<PackageManifest> m;
  try {
    // Only the installed manifest may fail quietly. The built-in one is read outside the try, so
    // its errors reach the caller.
    m = state_->ReadManifest(state_->CacheFolder());
  } catch (const std::exception& e) {
    Engine::Debug::LogWarning(std::string("installed manifest ignored: ") + e.what());
  }
  if (!m) m = state_->ReadManifest(state_->BuildinFolder());
  if (!m) throw AssetLoadError("no manifest in " + state_->BuildinFolder().string() + " nor in the cache");
  state_->manifest = std::move(m);
  // Holds even when the built-in manifest was chosen: cached files are still tried first and must
  // match that manifest.
  state_->uses_cache = !state_->cache_root.empty();
}

bool AssetPackage::IsInitialized() const { return state_->manifest.has_value() && !state_->destroyed; }
bool AssetPackage::UsesCache() const { return state_->uses_cache; }

std::string AssetPackage::GetPackageVersion() const {
  return state_->manifest ? state_->manifest->PackageVersion() : std::string();
}

// The pointer leads into the shared state: a later manifest switch changes what it shows, and it
// must not outlive the package.
const PackageManifest* AssetPackage::ActiveManifest() const {
  return state_->manifest ? &*state_->manifest : nullptr;
}

void AssetPackage::SetActiveManifest(PackageManifest m) {
  if (m.PackageName() != state_->name) {
    throw ManifestError("manifest: package name \"" + m.PackageName() + "\" is not \"" + state_->name + "\"");
  }
  state_->manifest = std::move(m);
  // An activated manifest is an installed one: its files may be in the cache, however the
  // package was initialised (a first start has no manifest to initialise from).
  state_->uses_cache = !state_->cache_root.empty();
}

std::optional<PackageManifest> AssetPackage::ReadBuildinManifest() const {
  return state_->ReadManifest(state_->BuildinFolder());
}

std::optional<PackageManifest> AssetPackage::ReadInstalledManifest() const {
  return state_->ReadManifest(state_->CacheFolder());
}

// Changes only the disk; the active manifest stays as it is until SetActiveManifest or a new
// initialisation.
void AssetPackage::InstallManifest(const PackageManifest& m) const {
  if (m.PackageName() != state_->name) {
    throw ManifestError("manifest: package name \"" + m.PackageName() + "\" is not \"" + state_->name + "\"");
  }
  fs::path folder = state_->CacheFolder();
  if (folder.empty()) throw AssetLoadError("asset package " + state_->name + " has no cache folder");
  fs::create_directories(folder);
  fs::path final_path = folder / PackageManifest::FileName;
  // The temporary file sits in the same folder, so the final rename stays within one file system.
  fs::path tmp = folder / (std::string(PackageManifest::FileName) + ".tmp");
  // O_TRUNC discards what an interrupted run left behind, and O_NOFOLLOW makes the open fail if
  // the temporary name is a symbolic link.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw AssetLoadError("cannot create " + tmp.string() + ": " + std::strerror(errno));
  try {
    WriteAll(fd, m.ToJson(), tmp);
    // Flushing has to come before the rename, or a power cut could leave the final name pointing
    // at incomplete content.
    if (::fsync(fd) != 0) throw AssetLoadError("cannot flush " + tmp.string() + ": " + std::strerror(errno));
  } catch (...) {
    ::close(fd);
    std::error_code ec;
    // The error code form does not throw, so the original exception is the one passed on.
    fs::remove(tmp, ec);
    throw;
  }
  ::close(fd);
  // The rename replaces an older manifest in one step, so a reader finds either the old one or the
  // new one.
  fs::rename(tmp, final_path);
}

bool AssetPackage::HasBuildinFile(std::string_view file_name) const {
  std::error_code ec;
  auto p = ContainedPath(state_->BuildinFolder(), file_name);
  return p && fs::is_regular_file(*p, ec);
}

std::optional<fs::path> AssetPackage::LocateFile(const ManifestFile& file) const {
  auto c = state_->Candidates(file);
  if (c.empty()) return std::nullopt;
  // With copies in both folders this is the cached one, though Load may still pass over it if its
  // content does not match.
  return c.front();
}

std::string AssetPackage::CheckFile(const fs::path& path, const ManifestFile& file) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return "file " + path.string() + " is missing";
  auto size = fs::file_size(path, ec);
  if (ec || size != file.Size) return "file " + path.string() + " does not match the manifest (size)";
  try {
    auto bytes = ReadFile(path, file.Size, "file");
    if (!bytes || Md5Hex(*bytes) != file.MD5) return "file " + path.string() + " does not match the manifest (MD5)";
  } catch (const std::exception& e) {
    // Read failures become the returned text, so callers have one way of learning about a bad
    // file.
    return e.what();
  }
  return {};
}

AssetInfo AssetPackage::GetAssetInfo(std::string_view location) const {
  AssetInfo info;
  info.Location = std::string(location);
  const ManifestAsset* asset = nullptr;
  const ManifestFile* file = nullptr;
  info.Error = state_->Check(location, &asset, &file);
  // On an error File stays empty and Kind keeps its default, so Error has to be looked at first.
  if (info.Error.empty()) {
    info.File = asset->File;
    info.Kind = asset->Kind;
  }
  return info;
}

Task<std::shared_ptr<const AssetData>> AssetPackage::LoadAssetAsync(std::string location) {
  TaskCompletionSource<std::shared_ptr<const AssetData>> tcs;
  // A weak reference keeps a waiting load from prolonging the life of the package's state.
  std::weak_ptr<State> weak = state_;
  // Copied because the error text needs the name when the state is already gone.
  std::string name = state_->name;
  MainThreadQueue::Post([weak, tcs, location = std::move(location), name]() mutable {
    try {
      auto s = weak.lock();
      if (!s) throw AssetLoadError("asset package " + name + " destroyed");
      // Reading and hashing happen right here during the drain, and each call reads the file
      // again.
      tcs.SetResult(s->Load(location));
    } catch (...) {
      // Every failure goes into the task, so none escapes into the queue's drain.
      tcs.SetException(std::current_exception());
    }
  });
  return tcs.GetTask();
}

// Only sets the flag. Queued loads stay in the queue and fail in Check when they run.
void AssetPackage::Destroy() { state_->destroyed = true; }
bool AssetPackage::IsDestroyed() const { return state_->destroyed; }

}  // namespace Platform
