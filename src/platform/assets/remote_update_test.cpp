/*
 * Drives package updates end to end against a test HTTP server and a temporary folder holding a
 * built-in version 1. The fixture publishes a version, opens the package after recovery, and pumps
 * the HTTP client and the main-thread queue by hand until a task completes. Results are then read
 * from three sides: request counts on the server, files on disk, and assets loaded through the
 * package. Faults set per path make addresses fail, corrupt, cut or stall, and an update is also
 * killed half way. Published contents are kept by file name, so a version must be published before
 * a later one reuses its names.
 */
#include "platform/assets/remote_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/task/main_thread_queue.h"
#include "testing/assets_package_builder.h"
#include "testing/http_server.h"

namespace {

namespace fs = std::filesystem;
using Platform::AssetPackage;
using Platform::HttpClient;
using Platform::MainThreadQueue;
using Platform::PackageUpdater;
using Platform::ResourceDownloader;
using Testing::HttpFault;
using Testing::HttpServer;
using Testing::PackageBuilder;

// Joins base and file with one slash, so both bases are given without a trailing one. Many tests
// pass the same base twice; main and fallback tries then hit one path, and its hit count is the
// total number of tries.
struct Remote : Platform::IRemoteServices {
  std::string main, fallback;
  Remote(std::string m, std::string f) : main(std::move(m)), fallback(std::move(f)) {}
  std::string GetRemoteMainURL(const std::string& file) const override { return main + "/" + file; }
  std::string GetRemoteFallbackURL(const std::string& file) const override { return fallback + "/" + file; }
};

// Builds exactly n bytes from the tag and a running number, then cuts the overshoot:
// Content("old", 7) gives "old0,ol". The same arguments give the same bytes, so an expected file
// can be rebuilt anywhere, while another tag gives another MD5.
std::string Content(const std::string& tag, std::size_t n) {
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; s.size() < n; ++i) s += tag + std::to_string(i) + ",";
  s.resize(n);
  return s;
}

class RemoteUpdateThreadTest : public ::testing::Test {
 protected:
  // Nothing is written to the cache here, so a test starts with version 1 coming from the built-in
  // folder alone.
  void SetUp() override {
    buildin = dir.Path() / "buildin";
    cache = dir.Path() / "persistent" / "Bundles";
    // Installed in the application: version 1.
    PackageBuilder v1("DefaultPackage", "1");
    // Version 2 repeats "same.bin" byte for byte and replaces "changed.bin" with other content of
    // another size, which gives one file that need not be fetched and one that must be.
    v1.Add("same.bin", Content("same", 5000), "Assets/Same").Add("changed.bin", Content("old", 3000), "Assets/Changed");
    v1.WriteTo(buildin);
  }
  // The queue is reached through static calls and outlives the fixture, so work left in it would
  // otherwise run in the next test against destroyed objects.
  void TearDown() override { MainThreadQueue::Clear(); }

  // Serves version `version` under /<prefix>/DefaultPackage/<version>/.
  std::string Publish(const PackageBuilder& b, const std::string& version, const std::string& prefix = "main") {
    // The returned address and the served paths share this base, which has to agree with Path()
    // for fault settings and hit counts to reach the right file.
    const std::string base = "/" + prefix + "/DefaultPackage/" + version;
    server.Put(base + "/PackageManifest.json", b.Manifest().ToJson(), "application/json");
    // The manifest is copied into a local that lives through the loop; a temporary inside the
    // range expression could be gone before the body ran.
    auto m = b.Manifest();
    // Bytes come from files_, not from the builder. A file added directly on the builder would be
    // served empty here and fail its MD5 check, so published versions are filled through the
    // fixture's Add().
    for (const auto& f : m.Files()) server.Put(base + "/" + f.Name, files_[f.Name]);
    return server.BaseUrl() + base;
  }
  // Makes a version 2 with 1 + extra_files files that version 1 cannot supply. The builder lives
  // in the fixture, so the returned reference holds until the next call replaces it.
  PackageBuilder& V2(int extra_files = 1, std::size_t size = 4000) {
    v2 = std::make_unique<PackageBuilder>("DefaultPackage", "2");
    Add(*v2, "same.bin", Content("same", 5000), "Assets/Same");
    Add(*v2, "changed.bin", Content("new", 3500), "Assets/Changed");
    for (int i = 0; i < extra_files; ++i)
      Add(*v2, "dir/new" + std::to_string(i) + ".bin", Content("n" + std::to_string(i), size), "Assets/New" + std::to_string(i));
    return *v2;
  }
  // Records the content under its name as well as in the builder. A later version with the same
  // name overwrites the record, so a test that still needs the older bytes copies them first.
  void Add(PackageBuilder& b, const std::string& name, const std::string& content, const std::string& location) {
    files_[name] = content;
    b.Add(name, content, location);
  }
  // Stands for an application start. Recovery comes before InitializeInstalled() because it may
  // install a newer manifest, which the package would miss if it had already read the installed
  // one.
  std::unique_ptr<AssetPackage> OpenPackage() {
    auto p = std::make_unique<AssetPackage>("DefaultPackage", buildin, cache);
    PackageUpdater::Recover(*p);
    p->InitializeInstalled();
    return p;
  }
  // Pumps both sources of progress in turn: Poll() moves the transfers, Drain() runs what they
  // queued for the main thread. Gives false at the deadline so that a hang becomes a test failure;
  // the deadline is looked at once per round.
  bool Drive(HttpClient& http, const std::function<bool()>& done, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      http.Poll();
      MainThreadQueue::Drain();
      // Asked again because the round just made may have finished the work, and waiting for
      // network activity would then only cost time.
      if (!done()) http.Wait(5);
    }
    return true;
  }
  // Drains the queue once, without polling HTTP, so the asset has to come from disk. Failures come
  // back as marker strings, which lets one comparison tell a pending load, a failed load and wrong
  // content apart.
  std::string Load(AssetPackage& p, const std::string& location) {
    auto t = p.LoadAssetAsync(location);
    MainThreadQueue::Drain();
    if (!t.IsCompleted()) return "<pending>";
    if (t.IsFaulted()) return "<failed>";
    return std::string(t.Result()->Text());
  }
  std::string Path(const std::string& version, const std::string& file, const std::string& prefix = "main") {
    return "/" + prefix + "/DefaultPackage/" + version + "/" + file;
  }

  // Members are destroyed in reverse order: the client goes before the server it talks to, and the
  // temporary folder goes last, after everything that may hold files in it.
  Testing::TempDir dir;
  fs::path buildin, cache;
  HttpServer server;
  HttpClient http;
  std::unique_ptr<PackageBuilder> v2;
  std::map<std::string, std::string> files_;
};

TEST_F(RemoteUpdateThreadTest, DownloadsOnlyMissingFilesThenInstallsAndActivates) {
  const std::string base = Publish(V2(2), "2");
  auto pkg = OpenPackage();
  EXPECT_EQ(pkg->GetPackageVersion(), "1");
  auto remote = std::make_shared<Remote>(base, base);
  PackageUpdater up(*pkg, remote, nullptr, &http);
  auto t = up.UpdatePackageManifestAsync("2");
  ASSERT_TRUE(Drive(http, [&] { return t.IsCompleted(); }));
  t.Result();
  EXPECT_TRUE(up.HasPendingCommit());
  // The package reports version 1, yet this is empty, because version 1 is built in and the cache
  // holds no manifest.
  EXPECT_EQ(up.InstalledVersion(), "");  // nothing installed before the files are in

  auto d = up.CreateResourceDownloader(3, 3, 120);
  EXPECT_EQ(d->TotalDownloadCount(), 3);  // changed + two new; "same" is built in
  // 3500 for "changed.bin" and 4000 for each of the two new files, 11500 in all; the 5000 bytes of
  // "same.bin" are left out.
  EXPECT_EQ(d->TotalDownloadBytes(), 3500 + 4000 + 4000);
  std::vector<std::string> started, errors;
  int last_count = -1;
  // Starts below zero so that a first report of 0 bytes passes the check that progress never goes
  // back.
  std::int64_t last_bytes = -1;
  // Stays empty until the callback runs, so a callback that never came is told apart from one that
  // reported failure.
  std::optional<bool> over;
  d->OnStartDownloadFile = [&](const std::string& n, std::uint64_t) { started.push_back(n); };
  d->OnDownloadProgress = [&](int total, int count, std::int64_t total_bytes, std::int64_t bytes) {
    EXPECT_EQ(total, 3);
    EXPECT_EQ(total_bytes, 11500);
    EXPECT_GE(bytes, last_bytes);
    last_count = count;
    last_bytes = bytes;
  };
  d->OnDownloadError = [&](const std::string& n, const std::string& e) { errors.push_back(n + ": " + e); };
  d->OnDownloadOver = [&](bool ok) { over = ok; };
  auto done = d->BeginDownload();
  ASSERT_TRUE(Drive(http, [&] { return done.IsCompleted(); }));
  EXPECT_TRUE(done.Result());
  EXPECT_EQ(over, true);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(started.size(), 3u);
  EXPECT_EQ(last_count, 3);
  EXPECT_EQ(last_bytes, 11500);
  // The built-in copy matches the new manifest in size and MD5, so the file is not even requested.
  EXPECT_EQ(server.Hits(Path("2", "same.bin")), 0);
  EXPECT_EQ(server.Hits(Path("2", "changed.bin")), 1);

  EXPECT_EQ(up.InstalledVersion(), "2");
  EXPECT_FALSE(up.HasPendingCommit());
  EXPECT_EQ(pkg->GetPackageVersion(), "2");
  EXPECT_EQ(Load(*pkg, "Assets/Changed"), files_["changed.bin"]);
  EXPECT_EQ(Load(*pkg, "Assets/New1"), files_["dir/new1.bin"]);
  EXPECT_EQ(Load(*pkg, "Assets/Same"), files_["same.bin"]);
  EXPECT_FALSE(fs::exists(cache / "DefaultPackage.download" / "2"));

  // The next start finds everything in place: nothing to download, nothing fetched but the manifest.
  server.ResetStats();
  pkg = OpenPackage();
  EXPECT_EQ(pkg->GetPackageVersion(), "2");
  PackageUpdater again(*pkg, remote, nullptr, &http);
  auto t2 = again.UpdatePackageManifestAsync("2");
  ASSERT_TRUE(Drive(http, [&] { return t2.IsCompleted(); }));
  EXPECT_EQ(again.CreateResourceDownloader()->TotalDownloadCount(), 0);
  // The single request is the manifest; the installed files were checked on disk.
  EXPECT_EQ(server.TotalHits(), 1);
}

TEST_F(RemoteUpdateThreadTest, FallbackAddressServesWhenTheMainOneFails) {
  auto& b = V2(1);
  const std::string main = Publish(b, "2", "main");
  const std::string fallback = Publish(b, "2", "fb");
  // Path() defaults to the "main" prefix, so these faults leave the copies under "fb" intact.
  server.SetFault(Path("2", "PackageManifest.json"), HttpFault::HtmlPage);
  server.SetFault(Path("2", "changed.bin"), HttpFault::NotFound);
  auto pkg = OpenPackage();
  PackageUpdater up(*pkg, std::make_shared<Remote>(main, fallback), nullptr, &http);
  auto t = up.UpdatePackageManifestAsync("2");
  ASSERT_TRUE(Drive(http, [&] { return t.IsCompleted(); }));
  t.Result();
  auto d = up.CreateResourceDownloader();
  auto done = d->BeginDownload();
  ASSERT_TRUE(Drive(http, [&] { return done.IsCompleted(); }));
  EXPECT_TRUE(done.Result());
  // One try at each address: the retry after the main address fails goes to the fallback instead
  // of repeating the main one.
  EXPECT_EQ(server.Hits(Path("2", "changed.bin", "main")), 1);
  EXPECT_EQ(server.Hits(Path("2", "changed.bin", "fb")), 1);
  EXPECT_EQ(Load(*pkg, "Assets/Changed"), files_["changed.bin"]);
}

TEST_F(RemoteUpdateThreadTest, BadManifestsFailTheUpdateAndTouchNothing) {
  const std::string base = server.BaseUrl() + "/main/DefaultPackage/2";
  const std::string path = "/main/DefaultPackage/2/PackageManifest.json";
  // Well formed apart from the name, so that the name is the reason for refusal. Joined to the
  // package folder, it would land two levels up, beside the cache root.
  const std::string escaping = R"({"PackageName":"DefaultPackage","PackageVersion":"2","Files":[{"Name":"../../evil","Size":1,"MD5":"0cc175b9c0f1b6a831c399e269772661"}],"Assets":[]})";
  // Each size alone still fits a signed 64-bit integer; their sum does not, so the check has to
  // cover the total.
  const std::string huge = R"({"PackageName":"DefaultPackage","PackageVersion":"2","Files":[{"Name":"a","Size":9223372036854775807,"MD5":"0cc175b9c0f1b6a831c399e269772661"},{"Name":"b","Size":9223372036854775807,"MD5":"0cc175b9c0f1b6a831c399e269772661"}],"Assets":[]})";
  const std::string wrong_version = PackageBuilder("DefaultPackage", "3").Add("a", "a").Manifest().ToJson();
  const std::string wrong_name = PackageBuilder("Other", "2").Add("a", "a").Manifest().ToJson();
  // The body matters where the fault is None; in the other cases the reply itself is spoilt. Both
  // addresses are the same below, so the fallback cannot rescue any case.
  const struct {
    const char* name;
    std::string body;
    HttpFault fault;
  } cases[] = {
      {"escaping name", escaping, HttpFault::None},   {"wrong version", wrong_version, HttpFault::None},
      {"wrong package", wrong_name, HttpFault::None}, {"html page", "{}", HttpFault::HtmlPage},
      {"not found", "{}", HttpFault::NotFound},       {"server error", "{}", HttpFault::ServerError},
      {"cut", std::string(5000, ' '), HttpFault::CutMidBody}, {"sizes past a signed total", huge, HttpFault::None},
  };
  auto pkg = OpenPackage();
  for (const auto& c : cases) {
    server.Put(path, c.body);
    server.SetFault(path, c.fault);
    // A fresh updater for each case keeps a result of the previous case from influencing the next,
    // while the package is shared to show that it stays at version 1 throughout.
    PackageUpdater up(*pkg, std::make_shared<Remote>(base, base), nullptr, &http);
    auto t = up.UpdatePackageManifestAsync("2");
    ASSERT_TRUE(Drive(http, [&] { return t.IsCompleted(); })) << c.name;
    ASSERT_TRUE(t.IsFaulted()) << c.name;
    EXPECT_THROW(t.Result(), Platform::PackageUpdateError) << c.name;
    EXPECT_EQ(pkg->GetPackageVersion(), "1") << c.name;
    // A failed update leaves no list of missing files, so the downloader comes back empty rather
    // than null.
    EXPECT_EQ(up.CreateResourceDownloader()->TotalDownloadCount(), 0) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "evil"));
  // This is where "../../evil" points when resolved from the package folder inside the cache.
  EXPECT_FALSE(fs::exists(cache.parent_path() / "evil"));
  EXPECT_FALSE(fs::exists(cache / "DefaultPackage" / "PackageManifest.json"));

  PackageUpdater up(*pkg, std::make_shared<Remote>(base, base), nullptr, &http);
  // The version names a staging folder, so "../2" would lead out of it. Nothing polls the client
  // here: the refusal must come before any reply.
  EXPECT_THROW(up.UpdatePackageManifestAsync("../2").Result(), Platform::PackageUpdateError);
}

TEST(ResourceDownloaderTest, SizesPastASignedTotalAreRefused) {
  const auto file = [](std::string name, std::uint64_t size) {
    return Platform::DownloadFile{.Name = std::move(name), .Size = size, .MD5 = "", .Urls = {}, .Target = {}, .Temp = {}};
  };
  // The two sizes add up to 2^64 - 2, which still fits an unsigned 64-bit integer. Looking for
  // unsigned wrap-around would therefore miss it; the limit is the signed maximum.
  EXPECT_THROW(ResourceDownloader({file("a", INT64_MAX), file("b", INT64_MAX)}), std::length_error);
  EXPECT_THROW(ResourceDownloader({file("a", UINT64_MAX)}), std::length_error);
  // The boundary itself is accepted: INT64_MAX - 1 plus 1 is exactly INT64_MAX.
  EXPECT_EQ(ResourceDownloader({file("a", INT64_MAX - 1), file("b", 1)}).TotalDownloadBytes(), INT64_MAX);
}

TEST_F(RemoteUpdateThreadTest, CorruptedFileIsRetriedThreeTimesThenReported) {
  const std::string base = Publish(V2(3), "2");
  server.SetFault(Path("2", "dir/new1.bin"), HttpFault::WrongBody);
  server.SetFault(Path("2", "dir/new2.bin"), HttpFault::CutMidBody, 2);  // recovers on the third try
  auto pkg = OpenPackage();
  PackageUpdater up(*pkg, std::make_shared<Remote>(base, base), nullptr, &http);
  auto t = up.UpdatePackageManifestAsync("2");
  ASSERT_TRUE(Drive(http, [&] { return t.IsCompleted(); }));
  // The queue is "changed.bin", new0, new1, new2. With one slot the first two finish, new1 uses up
  // its tries, and new2 is never requested.
  auto d = up.CreateResourceDownloader(1, 3, 120);  // one at a time: the order is fixed
  std::vector<std::pair<std::string, std::string>> errors;
  std::optional<bool> over;
  d->OnDownloadError = [&](const std::string& n, const std::string& e) { errors.emplace_back(n, e); };
  d->OnDownloadOver = [&](bool ok) { over = ok; };
  auto done = d->BeginDownload();
  ASSERT_TRUE(Drive(http, [&] { return done.IsCompleted(); }));
  EXPECT_FALSE(done.Result());
  EXPECT_EQ(over, false);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, "dir/new1.bin");
  EXPECT_EQ(errors[0].second, "file dir/new1.bin does not match its MD5");
  EXPECT_EQ(server.Hits(Path("2", "dir/new1.bin")), 4);  // first try + 3 retries
  EXPECT_EQ(server.Hits(Path("2", "dir/new2.bin")), 0);  // stopped after the failure
  // "changed.bin" and new0 were verified and stay staged, although the run as a whole failed.
  EXPECT_EQ(d->CurrentDownloadCount(), 2);
  // The installed version is untouched; the bad file is nowhere.
  EXPECT_EQ(pkg->GetPackageVersion(), "1");
  EXPECT_EQ(up.InstalledVersion(), "");
  EXPECT_EQ(Load(*pkg, "Assets/Changed"), Content("old", 3000));
  // The three places a bad file could be left in: the package folder, the verified staged files
  // and the temporary names.
  EXPECT_FALSE(fs::exists(cache / "DefaultPackage" / "dir" / "new1.bin"));
  EXPECT_FALSE(fs::exists(cache / "DefaultPackage.download" / "2" / "files" / "dir" / "new1.bin"));
  EXPECT_FALSE(fs::exists(cache / "DefaultPackage.download" / "2" / "tmp" / "dir" / "new1.bin"));

  // Once the server is mended, the next run fetches what is missing, with a cut retried.
  server.SetFault(Path("2", "dir/new1.bin"), HttpFault::None);
  server.ResetStats();
  PackageUpdater up2(*pkg, std::make_shared<Remote>(base, base), nullptr, &http);
  auto t2 = up2.UpdatePackageManifestAsync("2");
  ASSERT_TRUE(Drive(http, [&] { return t2.IsCompleted(); }));
  auto d2 = up2.CreateResourceDownloader();
  EXPECT_EQ(d2->TotalDownloadCount(), 2);  // new1 and new2; changed and new0 stayed staged
  auto done2 = d2->BeginDownload();
  ASSERT_TRUE(Drive(http, [&] { return done2.IsCompleted(); }));
  EXPECT_TRUE(done2.Result());
  // The two cuts set at the beginning were not used up by the first run, which never reached this
  // file. They fail two tries now and the third succeeds.
  EXPECT_EQ(server.Hits(Path("2", "dir/new2.bin")), 3);
  EXPECT_EQ(server.Hits(Path("2", "changed.bin")), 0);
  EXPECT_EQ(pkg->GetPackageVersion(), "2");
}

TEST_F(RemoteUpdateThreadTest, StalledFileEndsInAFailureNotAHang) {
  const std::string base = Publish(V2(1), "2");
  server.SetFault(Path("2", "dir/new0.bin"), HttpFault::Stall);
  auto pkg = OpenPackage();
  PackageUpdater up(*pkg, std::make_shared<Remote>(base, base), nullptr, &http);
  auto t = up.UpdatePackageManifestAsync("2");
  ASSERT_TRUE(Drive(http, [&] { return t.IsCompleted(); }));
  // One retry and a one-second timeout keep the test short: two stalled tries, then failure.
  auto d = up.CreateResourceDownloader(3, 1, 1);
  std::string error;
  d->OnDownloadError = [&](const std::string&, const std::string& e) { error = e; };
  auto done = d->BeginDownload();
  ASSERT_TRUE(Drive(http, [&] { return done.IsCompleted(); }));
  EXPECT_FALSE(done.Result());
  EXPECT_EQ(server.Hits(Path("2", "dir/new0.bin")), 2);
  // The message must be the one for a transfer dropped as too slow, so that a failure of another
  // kind does not pass for a detected stall.
  EXPECT_NE(error.find("Operation too slow"), std::string::npos) << error;
}

TEST_F(RemoteUpdateThreadTest, PeakConcurrencyNeverAboveThree) {
  const std::string base = Publish(V2(12, 64 * 1024), "2");
  // Slows the replies so that transfers last long enough to overlap; otherwise the peak could stay
  // at one.
  server.SetThrottle(16 * 1024, 2);
  auto pkg = OpenPackage();
  PackageUpdater up(*pkg, std::make_shared<Remote>(base, base), nullptr, &http);
  auto t = up.UpdatePackageManifestAsync("2");
  ASSERT_TRUE(Drive(http, [&] { return t.IsCompleted(); }));
  // Drops the manifest request from the counts, which leaves 13 below: twelve new files and
  // "changed.bin".
  server.ResetStats();
  auto d = up.CreateResourceDownloader(3, 3, 120);  // every file is queued at once; 3 run
  auto done = d->BeginDownload();
  ASSERT_TRUE(Drive(http, [&] { return done.IsCompleted(); }, 60));
  EXPECT_TRUE(done.Result());
  EXPECT_EQ(server.TotalHits(), 13);
  EXPECT_LE(server.PeakConcurrency(), 3);
  // Without this lower bound, a downloader that fetched one file at a time would also pass the
  // limit of three.
  EXPECT_GE(server.PeakConcurrency(), 2);  // the downloads did overlap
}

TEST_F(RemoteUpdateThreadTest, UpdateKilledHalfWayLeavesTheInstalledVersionAndResumes) {
  // Version 2 is installed from an earlier update; version 3 gets killed half way.
  {
    const std::string base2 = Publish(V2(1), "2");
    auto pkg = OpenPackage();
    PackageUpdater up(*pkg, std::make_shared<Remote>(base2, base2), nullptr, &http);
    auto t = up.UpdatePackageManifestAsync("2");
    ASSERT_TRUE(Drive(http, [&] { return t.IsCompleted(); }));
    auto d = up.CreateResourceDownloader();
    auto done = d->BeginDownload();
    ASSERT_TRUE(Drive(http, [&] { return done.IsCompleted(); }));
    ASSERT_TRUE(done.Result());
  }
  // Copied now because adding version 3's "changed.bin" overwrites the entry in files_.
  const std::string v2_changed = files_["changed.bin"];
  PackageBuilder v3("DefaultPackage", "3");
  Add(v3, "same.bin", Content("same", 5000), "Assets/Same");
  Add(v3, "changed.bin", Content("newer", 3700), "Assets/Changed");  // same name, new content
  for (int i = 0; i < 10; ++i) Add(v3, "v3/f" + std::to_string(i) + ".bin", Content("f" + std::to_string(i), 40000), "Assets/F" + std::to_string(i));
  const std::string base3 = Publish(v3, "3");
  server.SetThrottle(8 * 1024, 2);
  server.ResetStats();

  std::vector<std::string> finished;
  {
    // A client of its own, so that the kill can destroy it with transfers in flight while the
    // fixture's client stays usable for the restart.
    auto http2 = std::make_unique<HttpClient>();
    auto pkg = OpenPackage();
    auto up = std::make_unique<PackageUpdater>(*pkg, std::make_shared<Remote>(base3, base3), nullptr, http2.get());
    auto t = up->UpdatePackageManifestAsync("3");
    ASSERT_TRUE(Drive(*http2, [&] { return t.IsCompleted(); }));
    auto d = up->CreateResourceDownloader();
    // "changed.bin" and the ten new files; "same.bin" is still served from the built-in folder.
    ASSERT_EQ(d->TotalDownloadCount(), 11);
    int count = 0;
    d->OnDownloadProgress = [&](int, int c, std::int64_t, std::int64_t) { count = c; };
    auto done = d->BeginDownload();
    // Stops in the middle on purpose: at least four files are done, and the throttle keeps the
    // rest from finishing first.
    ASSERT_TRUE(Drive(*http2, [&] { return count >= 4; }));
    // Kill: everything goes away mid-flight, nothing gets to finish.
    d.reset();
    up.reset();
    http2.reset();
    // Completions already queued must not run after their owners are gone, nor count as progress
    // the killed process made.
    MainThreadQueue::Clear();
    // Asks the disk, not the progress count, which files survived: others may have been completed
    // after the fourth was reported. Presence under files/ means verified, since the rename comes
    // after the check.
    const auto m3 = v3.Manifest();
    for (const auto& f : m3.Files())
      if (fs::exists(cache / "DefaultPackage.download" / "3" / "files" / f.Name)) finished.push_back(f.Name);
    EXPECT_GE(finished.size(), 4u);
    EXPECT_LT(finished.size(), 11u);
  }

  // The next start: version 2 is installed and whole, "changed.bin" still has its version-2 content.
  auto pkg = OpenPackage();
  EXPECT_EQ(pkg->GetPackageVersion(), "2");
  EXPECT_EQ(Load(*pkg, "Assets/Changed"), v2_changed);
  EXPECT_EQ(Load(*pkg, "Assets/New0"), files_["dir/new0.bin"]);

  server.ResetStats();
  server.SetThrottle(0, 0);
  PackageUpdater up(*pkg, std::make_shared<Remote>(base3, base3), nullptr, &http);
  auto t = up.UpdatePackageManifestAsync("3");
  ASSERT_TRUE(Drive(http, [&] { return t.IsCompleted(); }));
  auto d = up.CreateResourceDownloader();
  // With 4 files staged, for example, 7 remain to download, and the server sees 8 requests
  // including the manifest.
  EXPECT_EQ(d->TotalDownloadCount(), static_cast<int>(11 - finished.size()));
  auto done = d->BeginDownload();
  ASSERT_TRUE(Drive(http, [&] { return done.IsCompleted(); }));
  ASSERT_TRUE(done.Result());
  // Checked by name as well, since a total alone would not show that a staged file was fetched
  // again in place of a missing one.
  for (const auto& name : finished) EXPECT_EQ(server.Hits(Path("3", name)), 0) << name;
  EXPECT_EQ(server.TotalHits(), 1 + static_cast<int>(11 - finished.size()));
  EXPECT_EQ(pkg->GetPackageVersion(), "3");
  EXPECT_EQ(Load(*pkg, "Assets/Changed"), files_["changed.bin"]);
  EXPECT_EQ(Load(*pkg, "Assets/F9"), files_["v3/f9.bin"]);
}

TEST_F(RemoteUpdateThreadTest, CommitCutShortIsFinishedAtTheNextStart) {
  // A kill between the commit mark and the end: staged files partly moved.
  PackageBuilder v2b("DefaultPackage", "2");
  // Filled directly on the builder because nothing is published: recovery works from disk alone.
  v2b.Add("same.bin", Content("same", 5000), "Assets/Same").Add("changed.bin", Content("new", 3500), "Assets/Changed");
  v2b.Add("added.bin", "added", "Assets/Added");
  const fs::path stage = cache / "DefaultPackage.download" / "2";
  Testing::WriteFile(stage / "PackageManifest.json", v2b.Manifest().ToJson());
  Testing::WriteFile(stage / "COMMIT", "2");
  // Only "changed.bin" is still staged. "added.bin" is absent from staging but already in the
  // package folder, so recovery has to accept a file that was moved earlier instead of treating it
  // as lost.
  Testing::WriteFile(stage / "files" / "changed.bin", Content("new", 3500));
  Testing::WriteFile(cache / "DefaultPackage" / "added.bin", "added");  // moved before the kill
  auto pkg = OpenPackage();  // Recover runs first
  EXPECT_EQ(pkg->GetPackageVersion(), "2");
  EXPECT_EQ(Load(*pkg, "Assets/Changed"), Content("new", 3500));
  EXPECT_EQ(Load(*pkg, "Assets/Added"), "added");
  // The mark goes away with the staging folder, so the following start has no commit left to
  // finish.
  EXPECT_FALSE(fs::exists(stage));
}

}  // namespace
