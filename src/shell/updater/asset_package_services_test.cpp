/*
 * Runs AssetPackageWrapper::Init against a built-in package of version 1 and a local HTTP server,
 * and checks the chosen mode, the resulting package version and the stored error. Boot writes a
 * configuration with the wanted updater mode and builds the scene; Run then pumps frames until the
 * Init task ends. The query and address services are also checked directly, without a scene.
 */
#include "shell/updater/asset_package_services.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/log.h"
#include "platform/http/http_client.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"
#include "testing/assets_package_builder.h"
#include "testing/engine_fixture.h"
#include "testing/http_server.h"
#include "testing/shell_start_scene.h"

namespace {

using Engine::LogCapture;
using Tarsk::AssetPackageWrapper;
using Tarsk::Client;

// Points the built-in root at a temporary folder holding one small package, so the tests do not
// depend on the application's data folder.
class AssetPackageInitThreadTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Client::ResetProcessState();
    AssetPackageWrapper::BuildinRootSetting() = temp_dir_ / "buildin";
    Testing::PackageBuilder("DefaultPackage", "1").Add("a.bin", "old", "Assets/A").WriteTo(temp_dir_ / "buildin");
  }
  void TearDown() override {
    // The scene's references are released before the base fixture tears the engine down. The
    // main-thread queue is emptied after that, so work still queued cannot run in the next test.
    scene = {};
    AssetPackageWrapper::Destroy();
    AssetPackageWrapper::BuildinRootSetting().clear();
    EngineFixture::TearDown();
    Platform::MainThreadQueue::Drain();
    Platform::MainThreadQueue::Clear();
    Client::ResetProcessState();
  }
  // The mode is written as a plain number into the JSON, and the resource must exist before the
  // scene is built and its first frame runs.
  void Boot(int mode) {
    WriteResource("ClientCfg4Runtime.json", R"({"Channel":"Tap","CurrentEnv":"Dev","UpdaterMode":)" + std::to_string(mode) + "}");
    scene = Testing::BuildStartScene([](Tarsk::ClientEntry&) {});
    Frame();
  }
  // Alternates engine frames with waits on the HTTP client, because the task needs both to
  // advance. It gives up after 20 seconds and returns false, so a stuck task fails the test
  // instead of hanging it.
  bool Run(const Platform::Task<>& t) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!t.IsCompleted() && std::chrono::steady_clock::now() < deadline) {
      Frame();
      if (!t.IsCompleted()) Platform::HttpClient::Shared().Wait(5);
    }
    return t.IsCompleted();
  }
  Testing::HttpServer server;
  Testing::StartScene scene;
};

TEST_F(AssetPackageInitThreadTest, ModesAndVersions) {
  // Mode 3 is host and 2 is offline. Both log the switch to offline when the version is empty; 2
  // with "5" is offline by choice and logs no switch. Modes 0 and 1 never reach the version check,
  // so they run offline without that line.
  const struct {
    int mode;
    std::string version;
    bool offline_line;
    const char* kind;
  } cases[] = {
      {3, "", true, "OfflinePlayModeParameters"},  {2, "", true, "OfflinePlayModeParameters"},
      {2, "5", false, "OfflinePlayModeParameters"}, {0, "", false, "OfflinePlayModeParameters"},
      {1, "5", false, "OfflinePlayModeParameters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Boot(c.mode);
    LogCapture log;
    // The address is never contacted in these cases, since Init returns before it builds a
    // download address.
    auto t = AssetPackageWrapper::Init(c.version, "http://127.0.0.1:1");
    ASSERT_TRUE(Run(t));
    t.Result();
    EXPECT_EQ(log.Contains("DataVersion为空，自动转为OfflinePlayMode"), c.offline_line);
    EXPECT_TRUE(log.Contains(std::string("AssetPackage InitializeParameters Type=") + c.kind));
    EXPECT_TRUE(log.Contains("资源包初始化成功！"));
    ASSERT_TRUE(AssetPackageWrapper::AssetsPackage());
    // Version 1 is the built-in package's, so the offline package was read from that folder.
    EXPECT_EQ(AssetPackageWrapper::AssetsPackage()->GetPackageVersion(), "1");
    EXPECT_FALSE(AssetPackageWrapper::PackageUpdater());
    EXPECT_EQ(server.TotalHits(), 0);
    // Each round needs a fresh scene and Client state, or the next Boot could still see the
    // previous mode.
    scene = {};
    Engine::SceneManager::DestroyAllObjects();
    Client::ResetProcessState();
  }
}

TEST_F(AssetPackageInitThreadTest, HostModeUpdatesTheManifestFromTheDownloadAddress) {
  Testing::PackageBuilder v2("DefaultPackage", "2");
  // The same file name with new content makes the built-in copy outdated, which is why exactly one
  // download is expected below.
  v2.Add("a.bin", "new content", "Assets/A");
  server.Put("/res/DefaultPackage/2/PackageManifest.json", v2.Manifest().ToJson());
  server.Put("/res/DefaultPackage/2/a.bin", "new content");
  Boot(3);
  EXPECT_EQ(Tarsk::HostDownloadBaseUrl(server.BaseUrl() + "/res", "2"), server.BaseUrl() + "/res/DefaultPackage/2");
  LogCapture log;
  // The base passed in stops at "/res"; Init appends the package name and version, giving the
  // paths put on the server above.
  auto t = AssetPackageWrapper::Init("2", server.BaseUrl() + "/res");
  ASSERT_TRUE(Run(t));
  t.Result();
  EXPECT_TRUE(log.Contains("AssetPackage InitializeParameters Type=HostPlayModeParameters"));
  auto& up = AssetPackageWrapper::PackageUpdater();
  ASSERT_TRUE(up);
  ASSERT_TRUE(up->UpdatedManifest());
  auto d = up->CreateResourceDownloader(3, 3, 120);
  EXPECT_EQ(d->TotalDownloadCount(), 1);
  auto done = d->BeginDownload();
  // Has its own loop because Run takes a task without a result, while this one yields a bool.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done.IsCompleted() && std::chrono::steady_clock::now() < deadline) {
    Frame();
    Platform::HttpClient::Shared().Wait(5);
  }
  ASSERT_TRUE(done.IsCompleted());
  EXPECT_TRUE(done.Result());
  EXPECT_EQ(AssetPackageWrapper::AssetsPackage()->GetPackageVersion(), "2");
  // The manifest is now in the cache, so a later Init can start from version 2 instead of the
  // built-in 1.
  EXPECT_TRUE(std::filesystem::exists(AssetPackageWrapper::CacheRoot() / "DefaultPackage" / "PackageManifest.json"));

  // A failed manifest update leaves the package as it was and says why (for the step to offer a retry).
  EXPECT_EQ(AssetPackageWrapper::ManifestUpdateError(), "");
  AssetPackageWrapper::Destroy();
  // The server holds no manifest for version 9. Init still completes normally, because it catches
  // the failure and stores its message.
  auto t2 = AssetPackageWrapper::Init("9", server.BaseUrl() + "/res");
  ASSERT_TRUE(Run(t2));
  EXPECT_TRUE(AssetPackageWrapper::ManifestUpdateError().starts_with("manifest of version 9 unavailable: "))
      << AssetPackageWrapper::ManifestUpdateError();
  EXPECT_EQ(AssetPackageWrapper::AssetsPackage()->GetPackageVersion(), "2");
  // With no newer manifest loaded there is nothing to compare against, so the downloader has an
  // empty list.
  EXPECT_EQ(AssetPackageWrapper::PackageUpdater()->CreateResourceDownloader()->TotalDownloadCount(), 0);
}

TEST_F(AssetPackageInitThreadTest, Services) {
  Tarsk::RemoteServices r("http://a/b", "http://c/d");
  EXPECT_EQ(r.GetRemoteMainURL("x/y.bin"), "http://a/b/x/y.bin");
  EXPECT_EQ(r.GetRemoteFallbackURL("x/y.bin"), "http://c/d/x/y.bin");
  Tarsk::BuildinQueryServices q;
  EXPECT_TRUE(q.Query("DefaultPackage", "a.bin", "whatever"));
  EXPECT_FALSE(q.Query("DefaultPackage", "missing.bin", ""));
  // This path leads back to a file that does exist, so the false result comes from the containment
  // check and not from a missing file.
  EXPECT_FALSE(q.Query("DefaultPackage", "../DefaultPackage/a.bin", ""));
  // The joined path would reach the real file here as well; the package name ".." is refused
  // before any path is built.
  EXPECT_FALSE(q.Query("..", "buildin/DefaultPackage/a.bin", ""));
  Tarsk::DeliveryQueryServices d;
  EXPECT_FALSE(d.Query("DefaultPackage", "a.bin", ""));
  EXPECT_THROW(d.GetFilePath("DefaultPackage", "a.bin"), std::logic_error);
}

}  // namespace
