/*
 * Brings an asset package to a given version through a staging folder next to its cache. Update
 * fetches and checks the manifest, then lists the files not present locally; a ResourceDownloader
 * places these under the version's "files" folder. Once all are verified, or at once when none are
 * missing, Commit flushes the stage, writes the manifest and a commit mark, and RollForward moves
 * the files into the cache. Recover finishes a commit that was cut short after its mark. The
 * coroutine, the updater and the downloader's callback share one State, whose package pointer is
 * cleared when the updater goes away.
 */
#include "platform/assets/remote_update.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace Platform {

namespace fs = std::filesystem;

namespace {

// Its presence divides the two meanings of a stage: with it, Recover rolls the files forward;
// without it, the stage is an unfinished download.
constexpr const char* kCommitMark = "COMMIT";
// 64 << 20 is 67,108,864 bytes. Applies to the manifest read back from a stage.
constexpr std::size_t kMaxManifestBytes = 64u << 20;

// For package "Base" with cache /data/Base the result is /data/Base.download. Being a sibling of
// the cache, it normally shares its file system, which the renames in RollForward need.
fs::path StagingRoot(const AssetPackage& package) {
  const fs::path cache = package.CacheFolder();
  if (cache.empty()) throw PackageUpdateError("asset package " + package.PackageName() + " has no cache folder");
  return cache.parent_path() / (package.PackageName() + ".download");
}

// Writes text to path through a flushed temporary file and a rename.
void WriteFileDurably(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  const fs::path tmp = path.string() + ".tmp";
  std::error_code ec;
  // Clears what an interrupted write may have left. O_NOFOLLOW then makes the open fail if the
  // name is a symbolic link.
  fs::remove(tmp, ec);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw PackageUpdateError("cannot create " + tmp.string() + ": " + std::strerror(errno));
  std::string_view rest = text;
  // write may take fewer bytes than asked, so the loop drops what was written and goes on with the
  // rest. A signal before any byte was written just repeats the call.
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may change errno.
      const int err = errno;
      ::close(fd);
      throw PackageUpdateError("cannot write " + tmp.string() + ": " + std::strerror(err));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // The data must be on disk before the rename, or the final name could point at incomplete
  // content after a power loss.
  const bool flushed = ::fdatasync(fd) == 0;
  ::close(fd);
  if (!flushed) throw PackageUpdateError("cannot flush " + tmp.string());
  fs::rename(tmp, path);
}

// Gives nullopt when the file is absent, not a regular file or too large. A failing file_size
// returns the largest value of its type, so it also ends as too large. Malformed text throws
// ManifestError instead.
std::optional<PackageManifest> ReadManifestFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  if (fs::file_size(path, ec) > kMaxManifestBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return PackageManifest::Parse(ss.str());
}

// Renames the staged files into the package folder and installs the manifest. Idempotent, so a
// commit cut short can simply run again.
void RollForward(const AssetPackage& package, const fs::path& stage, const PackageManifest& m) {
  const fs::path cache = package.CacheFolder();
  fs::create_directories(cache);
  const fs::path staged_root = stage / "files";
  for (const auto& f : m.Files()) {
    std::error_code ec;
    // Without a "files" folder nothing was downloaded for this version, and only the manifest has
    // to be installed.
    if (!fs::is_directory(staged_root, ec)) break;
    auto staged = ContainedPath(staged_root, f.Name);
    // A file absent from the stage was either present locally when Update looked or moved by an
    // earlier, interrupted run. Skipping it is what lets the commit run again.
    if (!staged || !fs::is_regular_file(*staged, ec)) continue;
    auto target = ContainedPath(cache, f.Name);
    if (!target) throw PackageUpdateError("file name \"" + f.Name + "\" leaves the cache folder");
    fs::create_directories(target->parent_path());
    fs::rename(*staged, *target);
  }
  package.InstallManifest(m);
  std::error_code ec;
  // The mark goes before the rest, so a deletion cut short leaves a stage that Recover no longer
  // takes for a commit.
  fs::remove(stage / kCommitMark, ec);
  fs::remove_all(stage, ec);
}

// Flushes everything written under folder (its file system) to disk.
void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  if (!ok) throw PackageUpdateError("cannot flush " + folder.string() + ": " + std::strerror(errno));
}

// The order carries the guarantee: staged files, then manifest, then mark, then the moves. Up to
// the mark the cache is untouched; from the mark on, the stage holds what Recover needs to finish.
void Commit(const AssetPackage& package, const fs::path& stage, const PackageManifest& m) {
  fs::create_directories(stage);
  SyncFolder(stage);  // the staged files are on disk before the commit mark says so
  WriteFileDurably(stage / PackageManifest::FileName, m.ToJson());
  // The version is written as content, but Recover tests only that the file exists.
  WriteFileDurably(stage / kCommitMark, m.PackageVersion());
  RollForward(package, stage, m);
}

}  // namespace

struct PackageUpdater::State {
  AssetPackage* package = nullptr;  // null once the updater is gone
  std::shared_ptr<const IRemoteServices> remote;
  std::shared_ptr<const IBuildinQueryServices> buildin;
  HttpClient* http = nullptr;
  std::optional<PackageManifest> updated;
  std::vector<DownloadFile> missing;
  fs::path stage;
  // True from a successful Update until CommitNow has finished. While it is set, updated, missing
  // and stage describe the same version.
  bool pending = false;

  // Work that resumes after the updater is destroyed stops here with an exception instead of using
  // a dangling package.
  AssetPackage& Package() const {
    if (!package) throw PackageUpdateError("package updater destroyed");
    return *package;
  }

  // The cache is tried first, then the built-in folder. An empty text from CheckFile means the
  // file matches. The optional query service can only rule the built-in copy out; a yes from it is
  // still checked against the file itself.
  bool PresentLocally(const AssetPackage& p, const ManifestFile& f) const {
    if (auto c = ContainedPath(p.CacheFolder(), f.Name); c && AssetPackage::CheckFile(*c, f).empty()) return true;
    if (buildin && !buildin->Query(p.PackageName(), f.Name, f.MD5)) return false;
    if (!p.HasBuildinFile(f.Name)) return false;
    auto b = ContainedPath(p.BuildinFolder(), f.Name);
    return b && AssetPackage::CheckFile(*b, f).empty();
  }

  // Verifies a fetched manifest text; "" when it is the wanted one.
  std::string Verify(const std::string& text, const std::string& version, std::optional<PackageManifest>& out) const {
    try {
      auto m = PackageManifest::Parse(text);
      if (m.PackageName() != Package().PackageName())
        return "manifest names the package \"" + m.PackageName() + "\", not \"" + Package().PackageName() + "\"";
      if (m.PackageVersion() != version)
        return "manifest has version \"" + m.PackageVersion() + "\", not \"" + version + "\"";
      // Set only when both name and version match, so an empty manifest after the loop in Update
      // means that neither address delivered.
      out = std::move(m);
      return {};
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // Takes the shared_ptr and the version by value: the coroutine frame owns them across co_await,
  // even if the updater is destroyed meanwhile.
  static Task<> Update(std::shared_ptr<State> s, std::string version, int timeout_seconds) {
    // The version becomes a folder name below the staging root, so one such as "../x" must be
    // refused before a path is built from it.
    if (!IsSafePathSegment(version)) throw PackageUpdateError("bad package version \"" + version + "\"");
    // Has to come before the clean-up below, which would otherwise delete a marked stage of
    // another version whose files are partly moved.
    PackageUpdater::Recover(s->Package());
    const fs::path root = StagingRoot(s->Package());
    {
      // Staging of other versions is of no further use.
      std::error_code ec;
      if (fs::is_directory(root, ec))
        for (const auto& d : fs::directory_iterator(root, ec))
          if (d.path().filename() != version) fs::remove_all(d.path(), ec);
    }
    const std::string name(PackageManifest::FileName);
    const std::string urls[2] = {s->remote->GetRemoteMainURL(name), s->remote->GetRemoteFallbackURL(name)};
    std::optional<PackageManifest> m;
    std::string errors;
    for (const auto& url : urls) {
      HttpRequest req;
      req.Url = url;
      // Zero or a negative value selects 60 seconds.
      req.TotalTimeoutSeconds = timeout_seconds > 0 ? timeout_seconds : 60;
      std::string error;
      std::optional<HttpResponse> reply;
      try {
        reply = co_await s->http->Send(std::move(req));
      } catch (const std::exception& e) {
        // An exception is turned into text, so a failed main address still leads to the fallback.
        error = e.what();
      }
      if (reply && !reply->IsSuccess()) error = reply->Error();
      if (reply && error.empty()) error = s->Verify(reply->Text(), version, m);
      if (error.empty()) break;
      errors += (errors.empty() ? "" : "; ") + url + ": " + error;
    }
    if (!m) throw PackageUpdateError("manifest of version " + version + " unavailable: " + errors);

    // Fetched anew after the co_await, because the updater may have been destroyed during the
    // request.
    AssetPackage& p = s->Package();
    s->stage = root / version;
    s->missing.clear();
    for (const auto& f : m->Files()) {
      // Example: of ten files, seven match locally and one is already staged from an earlier run;
      // missing then holds two.
      if (s->PresentLocally(p, f)) continue;
      fs::create_directories(s->stage / "files");
      auto staged = ContainedPath(s->stage / "files", f.Name);
      if (!staged) throw PackageUpdateError("file name \"" + f.Name + "\" leaves the cache folder");
      if (AssetPackage::CheckFile(*staged, f).empty()) continue;  // verified by an earlier run
      fs::create_directories(s->stage / "tmp");
      auto temp = ContainedPath(s->stage / "tmp", f.Name);
      if (!temp) throw PackageUpdateError("file name \"" + f.Name + "\" leaves the cache folder");
      DownloadFile d;
      d.Name = f.Name;
      d.Size = f.Size;
      d.MD5 = f.MD5;
      d.Urls = {s->remote->GetRemoteMainURL(f.Name), s->remote->GetRemoteFallbackURL(f.Name)};
      d.Target = *staged;
      d.Temp = *temp;
      s->missing.push_back(std::move(d));
    }
    s->updated = std::move(m);
    s->pending = true;
    // With nothing to download no downloader is needed, so the new version becomes active before
    // the task completes.
    if (s->missing.empty()) s->CommitNow();
  }

  // The active manifest changes only after Commit has returned. If Commit throws, pending and
  // missing keep their values.
  void CommitNow() {
    AssetPackage& p = Package();
    Commit(p, stage, *updated);
    p.SetActiveManifest(*updated);
    pending = false;
    missing.clear();
  }
};

PackageUpdater::PackageUpdater(AssetPackage& package, std::shared_ptr<const IRemoteServices> remote,
                               std::shared_ptr<const IBuildinQueryServices> buildin, HttpClient* http)
    : state_(std::make_shared<State>()) {
  // Tested before the pointer is moved into the state. buildin may be null, and http then falls
  // back to the shared client. The package is held by plain pointer and must outlive the updater.
  if (!remote) throw std::invalid_argument("PackageUpdater needs remote services");
  state_->package = &package;
  state_->remote = std::move(remote);
  state_->buildin = std::move(buildin);
  state_->http = http ? http : &HttpClient::Shared();
}

// The state itself may live on in a running Update; the null pointer tells it to stop.
PackageUpdater::~PackageUpdater() { state_->package = nullptr; }

void PackageUpdater::Recover(const AssetPackage& package) {
  try {
    const fs::path root = StagingRoot(package);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    for (const auto& d : fs::directory_iterator(root, ec)) {
      // An unmarked stage is left alone, since Update can reuse its verified files for the same
      // version.
      if (!fs::exists(d.path() / kCommitMark, ec)) continue;
      auto m = ReadManifestFile(d.path() / PackageManifest::FileName);
      // Without a readable manifest for this package the commit cannot be completed, so the stage
      // is dropped.
      if (!m || m->PackageName() != package.PackageName()) {
        fs::remove_all(d.path(), ec);
        continue;
      }
      RollForward(package, d.path(), *m);
    }
  } catch (const std::exception& e) {
    // A failure is only logged, so the caller can go on. This includes a package without a cache
    // folder, for which StagingRoot throws.
    Engine::Debug::LogWarning(std::string("asset package update not finished: ") + e.what());
  }
}

Task<> PackageUpdater::UpdatePackageManifestAsync(std::string package_version, int timeout_seconds) {
  return State::Update(state_, std::move(package_version), timeout_seconds);
}

// The pointer refers into the shared state and is overwritten by the next successful update; null
// until the first one.
const PackageManifest* PackageUpdater::UpdatedManifest() const {
  return state_->updated ? &*state_->updated : nullptr;
}

bool PackageUpdater::HasPendingCommit() const { return state_->pending; }

// Gives "" both when no manifest is installed and when reading it fails.
std::string PackageUpdater::InstalledVersion() const {
  try {
    auto m = state_->Package().ReadInstalledManifest();
    return m ? m->PackageVersion() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::unique_ptr<ResourceDownloader> PackageUpdater::CreateResourceDownloader(int downloading_max_number,
                                                                             int failed_try_again,
                                                                             long timeout_seconds) {
  DownloaderOptions o;
  o.MaxParallel = downloading_max_number;
  o.Retries = failed_try_again;
  o.StallTimeoutSeconds = timeout_seconds;
  // The list is copied, so the state keeps its own. With nothing pending the downloader gets no
  // files and no commit step.
  auto files = state_->pending ? state_->missing : std::vector<DownloadFile>{};
  auto d = std::make_unique<ResourceDownloader>(std::move(files), o, state_->http);
  if (state_->pending) {
    // A weak pointer, so a downloader kept by the caller does not keep the state alive. The commit
    // hangs on this callback: replacing OnAllVerified would drop it.
    std::weak_ptr<State> weak = state_;
    d->OnAllVerified = [weak] {
      auto s = weak.lock();
      // The lock can succeed after the updater is gone, while an Update still holds the state, so
      // the package is tested as well. The exception makes the download end as failed.
      if (!s || !s->package) throw PackageUpdateError("package updater destroyed before the commit");
      // A second downloader made from the same pending update finds the commit already done and
      // does nothing.
      if (s->pending) s->CommitNow();
    };
  }
  return d;
}

}  // namespace Platform
