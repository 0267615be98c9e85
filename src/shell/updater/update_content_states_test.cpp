// The content states alone: driven through SimpleFsm2 with a recording host, real downloads and
// real ZIP archives from a local HTTP server.
#include "shell/updater/update_content_states.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>

#include "engine/log.h"
#include "platform/task/main_thread_queue.h"
#include "platform/assets/package_manifest.h"
#include "testing/assets_package_builder.h"
#include "testing/http_server.h"

namespace fs = std::filesystem;

namespace Tarsk {
namespace {

using Platform::HttpClient;
using Testing::HttpFault;

// A message box as the states asked for it: the text plus the two callbacks that a press of either
// button runs.
struct Box {
  std::string text;
  std::function<void()> ok, cancel;
};

// Records what the states ask for; what they get is set by the test.
class FakeHost : public IUpdateContentHost {
 public:
  explicit FakeHost(HttpClient& http) : http_(http) {}

  // The public fields are the test's controls. Build makes a new host, so a test sets them after
  // Build and before Start, and again in mid-test to change what a retry will find.
  UpdaterMode Mode = UpdaterMode::HostPlayMode;
  std::map<std::string, std::string> CCenter;
  // Passed by UpdateBundle as the current version, so an offer of 1.0.0 is no update and 1.2.0 is
  // one.
  std::optional<std::string> BundleVersion = "1.0.0";
  std::string Remote;  // what GetRemoteBundleVersion offers
  ContentPlatform Platform = ContentPlatform::Desktop;
  CfgFiles MapCfg;
  std::string ManifestError;  // what GetManifestUpdateError reports
  // Completes at once by default; the LoadDll tests put in a task that they hold open or one that
  // has already failed.
  std::function<Platform::Task<>()> OnLoadDll = [] { return Platform::Task<>::CompletedTask(); };
  // A null downloader means there is nothing to fetch, and UpdateData then goes on without a box.
  std::function<std::unique_ptr<Platform::ResourceDownloader>()> OnCreateDownloader = [] { return nullptr; };

  // Trace of the recorded calls in the order they came. Tests compare its front, back, index 1 or
  // whole content, so recording one more host method here shifts those expectations.
  std::vector<std::string> Calls;
  std::optional<Box> Shown;  // the box on screen
  std::vector<std::string> Opened;
  int Quits = 0, Removed = 0;
  std::map<std::string, std::string> Prefs;

  UpdaterMode GetUpdaterMode() override { return Mode; }
  // Plain lookup of the exact key. Updater::TryGetCfgCenter also tries a key with the bundle
  // version appended; this fake does not, so a test must store the key just as the state asks for
  // it.
  std::optional<std::string> TryGetCfgCenter(const std::string& key) override {
    auto it = CCenter.find(key);
    if (it == CCenter.end()) return std::nullopt;
    return it->second;
  }
  std::string GetRemoteBundleVersion(const std::string& content, const std::string& current) override {
    Calls.push_back("GetRemoteBundleVersion(" + content + "," + current + ")");
    return Remote;
  }
  // Leaves the size in bytes, so box texts show the plain sum and do not depend on the rounding in
  // Updater::DownloadSizeToStr.
  std::string DownloadSizeToStr(std::int64_t size) override { return std::to_string(size) + "B"; }
  void RemoveUpdater() override { ++Removed; }
  // Stays the same whatever Platform is set to; it is the prefix of keys such as
  // AndroidDefault_BundleUrl, even in the tests that run as Desktop or Other.
  std::string GetPlatformAndChannel() override { return "AndroidDefault"; }
  std::optional<std::string> GetBundleVersion() override { return BundleVersion; }
  void SetMapCfg(CfgFiles files) override { MapCfg = std::move(files); }
  Platform::Task<> LoadDll() override {
    Calls.push_back("LoadDll");
    return OnLoadDll();
  }
  Platform::Task<> InitAssetPackage(const std::string& v, const std::string& url) override {
    Calls.push_back("InitAssetPackage(" + v + "," + url + ")");
    return Platform::Task<>::CompletedTask();
  }
  // Shown as the current version in the data offer box.
  std::string GetPackageVersion() override { return "1"; }
  std::unique_ptr<Platform::ResourceDownloader> CreateResourceDownloader() override { return OnCreateDownloader(); }
  std::string GetManifestUpdateError() override { return ManifestError; }
  Platform::Task<Platform::HttpResponse> HttpGet(const std::string& url) override {
    // The cfg test looks for this line in the log to check the address after its placeholder was
    // filled in.
    Engine::Debug::Log(url);
    return http_.Get(url);
  }
  std::string Translate(const std::string& term) override { return "T(" + term + ")"; }
  void LaunchUpdateDesc(const std::string& d) override { Calls.push_back("Desc:" + d); }
  void LaunchUpdateProgress(int v, int m) override { Calls.push_back("Progress:" + std::to_string(v) + "/" + std::to_string(m)); }
  void LaunchRefreshVersionInfo() override { Calls.push_back("RefreshVersion"); }
  // Holds one box at a time: a second call replaces the first together with its callbacks.
  void ShowMsgBox(const std::string& text, std::function<void()> ok, std::function<void()> cancel) override {
    Shown = Box{text, std::move(ok), std::move(cancel)};
  }
  void HideMsgBox() override { Shown.reset(); }
  ContentPlatform GetPlatform() override { return Platform; }
  std::string GetPlatformName() override { return "IPhonePlayer"; }
  void OpenURL(const std::string& url) override { Opened.push_back(url); }
  void Quit() override { ++Quits; }
  void SetPreference(const std::string& k, const std::string& v) override { Prefs[k] = v; }

  // Presses a button of the box on screen (its callbacks are kept: they may show another box).
  void Press(bool ok) {
    // A failed ASSERT returns from Press alone and the calling test runs on, so tests that need
    // the box for later steps assert Shown themselves.
    ASSERT_TRUE(Shown.has_value());
    Box box = *Shown;
    (ok ? box.ok : box.cancel)();
  }

 private:
  // Belongs to the fixture, which must outlive the host.
  HttpClient& http_;
};

// A machine holding the four content states after a start state that leaves on the first update.
class StartState : public SimpleState2 {
 public:
  explicit StartState(std::string next) : next_(std::move(next)) {}
  std::string GetName() override { return "Start"; }
  void Enter() override {}
  void Exit() override {}
  // Gives the same answer on each call, so the machine leaves this state on its first update.
  std::string Update(float) override { return next_; }

 private:
  std::string next_;
};

class ContentStatesTest : public ::testing::Test {
 protected:
  // The queue is shared by the whole process; without this, a continuation left over from one test
  // could run during the next.
  void TearDown() override { Platform::MainThreadQueue::Clear(); }

  // Replaces host and machine, so a test may call it many times, once per case. The log, the
  // server and the HTTP client are kept, which means log entries and server contents carry over
  // from one case to the next.
  void Build(const std::string& first) {
    host_ = std::make_shared<FakeHost>(http_);
    fsm_ = std::make_unique<SimpleFsm2>();
    fsm_->AddState(std::make_shared<StartState>(first), true);
    fsm_->AddState(std::make_shared<UpdateState4UpdateBundle>(host_), false);
    fsm_->AddState(std::make_shared<UpdateState5UpdateData>(host_), false);
    fsm_->AddState(std::make_shared<UpdateState6UpdateCfg>(host_), false);
    fsm_->AddState(std::make_shared<UpdateState7LoadDll>(host_), false);
  }
  // The single frame is what moves the machine from the start state into the state under test.
  // Tests expect the entry work, such as showing the first box, to be done when this returns.
  void Start() {
    fsm_->Enter();
    Frame();
  }
  // One frame: HTTP, queued continuations, then the machine.
  void Frame() {
    // The order lets a result pass through in one frame: a transfer that ends in Poll can queue a
    // continuation, Drain runs it, and the machine then sees the state it left. With the machine
    // first, each result would show up a frame later.
    http_.Poll();
    Platform::MainThreadQueue::Drain();
    fsm_->Update(0.016f);
  }
  // Frames until pred holds or a bounded deadline passes (network waits only).
  bool FramesUntil(const std::function<bool()>& pred, int seconds = 20) {
    // Tests pred before the first frame, so a condition that already holds costs no frame. A false
    // result means the deadline passed, and callers assert on it. The steady clock keeps the limit
    // unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      // Waits on the network between frames instead of spinning; the second test of pred skips
      // that wait when the frame has just met the condition.
      if (!pred()) http_.Wait(10);
    }
    return true;
  }
  std::string Current() const { return fsm_->GetCurrentState(); }

  // Builds a real archive with the system's zip tool. Each call uses its own numbered source
  // folder and output name, so no file from an earlier call gets in. Names go on the command line
  // in the order given, which sets the entry order that the duplicate-name check in the cfg test
  // relies on.
  std::vector<std::uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& files) {
    fs::path src = dir_.Path() / ("zsrc" + std::to_string(++zips_));
    std::string names;
    for (const auto& [name, content] : files) {
      Testing::WriteFile(src / name, content);
      names += " '" + name + "'";
    }
    fs::path out = dir_.Path() / ("z" + std::to_string(zips_) + ".zip");
    // Changing into the source folder first makes entry names relative, such as cfg/Item.json.
    // Names stand in single quotes, so they must not contain one themselves.
    int status = std::system(("cd '" + src.string() + "' && zip -qX '" + out.string() + "'" + names).c_str());
    // std::system hands back a POSIX wait status, so the exit code has to be unpacked. EXPECT is
    // used because ASSERT works only in functions that return void.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string bytes = Testing::ReadFile(out);
    return {bytes.begin(), bytes.end()};
  }
  static std::string Str(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }
  // Keeps the order of the files, so comparing the result checks order as well as names.
  static std::vector<std::string> Keys(const CfgFiles& files) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : files) keys.push_back(k);
    return keys;
  }

  // Members are destroyed in reverse order: the machine and the host go before the HTTP client
  // that the host refers to, and the log capture goes last. Keep that order when adding members.
  Engine::LogCapture log_;
  Testing::TempDir dir_;
  Testing::HttpServer server_;
  HttpClient http_;
  std::shared_ptr<FakeHost> host_;
  std::unique_ptr<SimpleFsm2> fsm_;
  int zips_ = 0;
};

// ---------------------------------------------------------------- UpdateBundle

TEST_F(ContentStatesTest, BundleWithoutOfferFinishesAtOnceAndStoresTheBundleVersion) {
  // No offer at all and an offer equal to the current version must both count as no update.
  for (std::string offer : {"", "1.0.0"}) {
    Build("UpdateBundle");
    host_->Remote = offer;
    host_->Mode = UpdaterMode::HostPlayMode;
    Start();
    EXPECT_EQ(host_->Calls.front(), "GetRemoteBundleVersion(Bundle,1.0.0)") << "AppVersion comes from the bundle version";
    EXPECT_FALSE(host_->Shown);
    // The state has finished already; the machine needs one more update to leave it.
    Frame();
    EXPECT_EQ(host_->Prefs["VersionBundlePersistent"], "1.0.0");
    EXPECT_NE(Current(), "UpdateBundle") << offer;
  }
}

TEST_F(ContentStatesTest, BundleOfferOnDesktopAsksAndGoesOnEitherWay) {
  // On desktop neither answer quits; accepting differs only in the progress texts it sends.
  for (bool ok : {true, false}) {
    Build("UpdateBundle");
    host_->Remote = "1.2.0";
    Start();
    ASSERT_TRUE(host_->Shown);
    EXPECT_EQ(host_->Shown->text, "安装包更新\n当前版本：1.0.0\n待更新版本：1.2.0");
    // Index 0 holds the GetRemoteBundleVersion call, so the description must come right after it.
    EXPECT_EQ(host_->Calls[1], "Desc:T(Launch.ReadyUpdateBundle)");
    // An unanswered box has to hold the machine in this state however many frames pass.
    Frame();
    EXPECT_EQ(Current(), "UpdateBundle");
    host_->Press(ok);
    EXPECT_FALSE(host_->Shown);
    // Compares the answer with the whole condition: after OK both the progress reset as the last
    // call and the updating text must be there, and after cancel they must not both be.
    EXPECT_EQ(ok, host_->Calls.back() == "Progress:0/1" &&
                      std::find(host_->Calls.begin(), host_->Calls.end(), "Desc:正在更新安装包...") != host_->Calls.end());
    Frame();
    EXPECT_EQ(Current(), "UpdateData");
    EXPECT_EQ(host_->Quits, 0);
  }
}

TEST_F(ContentStatesTest, BundleOfferOnAndroidOpensTheStoreOrQuits) {
  Build("UpdateBundle");
  host_->Platform = ContentPlatform::Android;
  host_->Remote = "1.2.0";
  // The placeholder stands twice to check that each occurrence is replaced by the offered version,
  // not just the first.
  host_->CCenter["AndroidDefault_BundleUrl"] = "https://store.example/app?v={0}&again={0}";
  Start();
  host_->Press(true);
  EXPECT_EQ(host_->Opened, (std::vector<std::string>{"https://store.example/app?v=1.2.0&again=1.2.0"}));
  // Accepting opens the store and quits as well, because the running app cannot go on to the later
  // states with the old bundle.
  EXPECT_EQ(host_->Quits, 1);

  Build("UpdateBundle");
  host_->Platform = ContentPlatform::Android;
  host_->Remote = "1.2.0";
  Start();
  // Declining also quits, this time without opening an address.
  host_->Press(false);
  EXPECT_TRUE(host_->Opened.empty());
  EXPECT_EQ(host_->Quits, 1);
}

TEST_F(ContentStatesTest, BundleDeadEndsOfferRetryOrQuit) {
  // Android without a store address, and a platform without an update path.
  struct Case {
    ContentPlatform platform;
    // On Android the offer comes first and the missing address shows up only once it is accepted,
    // so one press is needed. The other platform is turned down before any offer, so none is.
    int presses_before_box;
    std::string box;
  };
  for (const Case& c : {Case{ContentPlatform::Android, 1, "缺少安装包下载地址AndroidDefault_BundleUrl，是否重试？"},
                        Case{ContentPlatform::Other, 0, "当前平台IPhonePlayer不支持安装包更新，是否重试？"}}) {
    Build("UpdateBundle");
    host_->Platform = c.platform;
    host_->Remote = "1.2.0";
    Start();
    if (c.presses_before_box) host_->Press(true);
    ASSERT_TRUE(host_->Shown);
    EXPECT_EQ(host_->Shown->text, c.box);
    EXPECT_GE(log_.Count(Engine::LogType::Error), 1u);
    // Retry: the offer comes again (now with the address, the store opens).
    host_->CCenter["AndroidDefault_BundleUrl"] = "https://store.example/app";
    // For the second case this also swaps the unsupported platform for one with a store, so both
    // cases end the same way.
    host_->Platform = ContentPlatform::Android;
    // This press answers the retry box; the next one accepts the offer that comes back.
    host_->Press(true);
    ASSERT_TRUE(host_->Shown);
    EXPECT_EQ(host_->Shown->text, "安装包更新\n当前版本：1.0.0\n待更新版本：1.2.0");
    host_->Press(true);
    EXPECT_EQ(host_->Opened.size(), 1u);
    EXPECT_EQ(host_->Quits, 1);
    host_->CCenter.clear();
  }
  // Cancel on the retry box quits.
  Build("UpdateBundle");
  host_->Platform = ContentPlatform::Other;
  host_->Remote = "1.2.0";
  Start();
  host_->Press(false);
  EXPECT_EQ(host_->Quits, 1);
  // Quitting must not leave the box up or bring the offer back.
  EXPECT_FALSE(host_->Shown);
}

// ---------------------------------------------------------------- UpdateData

TEST_F(ContentStatesTest, DataWithNothingToDownloadGoesOnWithoutAsking) {
  Build("UpdateData");
  // Both the plain and the prefixed version are set; the 7 in the expected InitAssetPackage call
  // shows that the prefixed key wins.
  host_->CCenter = {{"DataVersion", "5"}, {"AndroidDefault_DataVersion", "7"}, {"DataUpdateUrl", "http://dl"}};
  Start();
  EXPECT_EQ(host_->Calls.front(), "InitAssetPackage(7,http://dl)");
  EXPECT_TRUE(log_.Contains("UpdaterMode=HostPlayMode"));
  EXPECT_TRUE(log_.Contains("没有需要下载的资源"));
  EXPECT_FALSE(host_->Shown);
  Frame();
  EXPECT_EQ(Current(), "UpdateCfg");

  Build("UpdateData");
  host_->Platform = ContentPlatform::Web;
  // On Web the state must reach UpdateCfg although creating a downloader would throw.
  host_->OnCreateDownloader = []() -> std::unique_ptr<Platform::ResourceDownloader> { throw std::logic_error("no"); };
  Start();
  Frame();
  EXPECT_EQ(Current(), "UpdateCfg");
}

TEST_F(ContentStatesTest, DataDownloadsAfterAskingAndOffersRetryWhenCut) {
  // The sizes add up to the 70000B in the offer text: 40000 + 30000.
  const std::string a(40000, 'a'), b(30000, 'b');
  server_.Put("/pkg/a.bin", a);
  server_.Put("/pkg/b.bin", b);
  // Every attempt at b is cut until the retry.
  server_.SetFault("/pkg/b.bin", HttpFault::CutMidBody);
  // Lists what is missing at the time of the call. The first call finds two files; the one made on
  // retry finds a.bin in the cache and lists b.bin alone. It captures locals by reference, so it
  // is usable only inside this test.
  auto make = [&] {
    std::vector<Platform::DownloadFile> files;
    for (const auto& [name, content] : {std::pair{"a.bin", a}, std::pair{"b.bin", b}}) {
      fs::path target = dir_.Path() / "cache" / name;
      if (fs::exists(target)) continue;  // verified earlier: not asked again
      // Each entry carries name, size, MD5, source addresses, final path and temporary path. A cut
      // b.bin must leave nothing at its final path, or the check above would take it for complete.
      files.push_back({name, content.size(), Platform::Md5Hex(content), {server_.BaseUrl() + "/pkg/" + name}, target,
                       dir_.Path() / "cache" / (std::string(name) + ".tmp")});
    }
    fs::create_directories(dir_.Path() / "cache");
    return std::make_unique<Platform::ResourceDownloader>(std::move(files), Platform::DownloaderOptions{}, &http_);
  };
  Build("UpdateData");
  host_->CCenter = {{"DataVersion", "2"}};
  host_->OnCreateDownloader = make;
  Start();
  ASSERT_TRUE(host_->Shown);
  EXPECT_EQ(host_->Shown->text, "游戏资源更新\n当前版本：1\n待更新版本：2\n总文件下载数量2\n待下载文件大小70000B");
  host_->Press(true);
  // Accepting took the offer box down. If it stayed up, this condition would hold at once and the
  // text check below would see the old box.
  ASSERT_TRUE(FramesUntil([&] { return host_->Shown.has_value(); }));
  EXPECT_EQ(host_->Shown->text, "游戏资源下载失败，是否重试？");
  EXPECT_TRUE(log_.ContainsSubstring("下载资源失败！FileName=b.bin Error="));
  EXPECT_EQ(Current(), "UpdateData");

  server_.SetFault("/pkg/b.bin", HttpFault::None);
  // Clears the hit counts of the first attempt, so the zero for a.bin further down means that the
  // retry did not fetch it again.
  server_.ResetStats();
  host_->Press(true);  // retry: a new downloader for what is missing
  ASSERT_TRUE(host_->Shown);
  // Both searches must land on the same position, so the number after the label is exactly 1; the
  // line break in the pattern keeps 10 or 12 from matching.
  EXPECT_EQ(host_->Shown->text.find("总文件下载数量1\n"), host_->Shown->text.find("总文件下载数量"));
  host_->Press(true);
  ASSERT_TRUE(FramesUntil([&] { return Current() != "UpdateData"; }));
  EXPECT_EQ(Current(), "UpdateCfg");
  EXPECT_EQ(server_.Hits("/pkg/a.bin"), 0);
  EXPECT_EQ(Testing::ReadFile(dir_.Path() / "cache/b.bin"), b);
  EXPECT_NE(std::find(host_->Calls.begin(), host_->Calls.end(), "Progress:1/1"), host_->Calls.end());
}

TEST_F(ContentStatesTest, DataOfferCancelQuits) {
  server_.Put("/pkg/a.bin", "aaaa");
  Build("UpdateData");
  host_->OnCreateDownloader = [&] {
    std::vector<Platform::DownloadFile> files{{"a.bin", 4, Platform::Md5Hex("aaaa"), {server_.BaseUrl() + "/pkg/a.bin"},
                                              dir_.Path() / "a.bin", dir_.Path() / "a.tmp"}};
    return std::make_unique<Platform::ResourceDownloader>(std::move(files), Platform::DownloaderOptions{}, &http_);
  };
  Start();
  host_->Press(false);
  EXPECT_EQ(host_->Quits, 1);
  // One more frame shows that the state neither moves on nor starts a download after the refusal.
  Frame();
  EXPECT_EQ(Current(), "UpdateData");
  // Covers the time before the answer too: nothing is fetched until the player agrees.
  EXPECT_EQ(server_.TotalHits(), 0);
}

// ---------------------------------------------------------------- UpdateCfg

TEST_F(ContentStatesTest, CfgReplacesTheMapWithTheArchiveFiles) {
  // Keys are file names without folder and extension, so cfg/Item.json becomes Item. Empty.txt has
  // no content and gets no key. Both Hero files give the key Hero, and the later entry replaces
  // the earlier one, leaving Item and Hero with the value h2.
  server_.Put("/cfg/9.zip", Str(Zip({{"cfg/Item.json", "{\"Sword\":3}"}, {"Empty.txt", ""}, {"a/Hero.bytes", "h1"},
                                     {"b/Hero.txt", "h2"}})));
  Build("UpdateCfg");
  host_->CCenter = {{"CfgVersion", "9"}, {"CfgUpdateUrl", server_.BaseUrl() + "/cfg/{0}.zip"}};
  // Must be gone at the end: a successful update replaces the map and does not merge into it.
  host_->MapCfg = {{"Old", {1}}};
  Start();
  // The whole trace is compared, so these three calls must be all that the state has made so far.
  EXPECT_EQ(host_->Calls, (std::vector<std::string>{"Desc:T(Launch.ReadyUpdateData)", "Progress:0/1", "RefreshVersion"}));
  ASSERT_TRUE(FramesUntil([&] { return Current() != "UpdateCfg"; }));
  EXPECT_EQ(Current(), "LoadDll");
  EXPECT_TRUE(log_.Contains(server_.BaseUrl() + "/cfg/9.zip"));
  EXPECT_EQ(Keys(host_->MapCfg), (std::vector<std::string>{"Item", "Hero"}));
  EXPECT_EQ(Str(host_->MapCfg[1].second), "h2");
}

TEST_F(ContentStatesTest, CfgWithoutVersionKeepsTheMap) {
  Build("UpdateCfg");
  // With no CfgVersion in the config center there is nothing to request, and the files already
  // loaded stay in use.
  host_->MapCfg = {{"Old", {1}}};
  Start();
  Frame();
  EXPECT_EQ(Current(), "LoadDll");
  EXPECT_EQ(Keys(host_->MapCfg), (std::vector<std::string>{"Old"}));
}

TEST_F(ContentStatesTest, CfgFailuresKeepTheOldMapAndOfferRetry) {
  auto good = Zip({{"Item.json", std::string(20000, 'i')}});
  struct Case {
    const char* what;
    // Run after Build and before Start, to spoil one thing in a setup that would otherwise work.
    std::function<void()> arrange;
    const char* box;
  };
  const std::string url = server_.BaseUrl() + "/cfg/{0}.zip";
  // The lambdas reach host_ through the fixture, so each acts on the host that exists when it
  // runs. That matters because the table is filled before the first Build, when there is no host
  // yet.
  const Case cases[] = {
      {"no address", [&] { host_->CCenter.erase("CfgUpdateUrl"); }, "缺少配置更新地址CfgUpdateUrl，是否重试？"},
      {"empty address", [&] { host_->CCenter["CfgUpdateUrl"] = ""; }, "缺少配置更新地址CfgUpdateUrl，是否重试？"},
      {"not found", [&] { server_.SetFault("/cfg/4.zip", HttpFault::NotFound); }, "游戏配置更新失败，是否重试？"},
      {"server error", [&] { server_.SetFault("/cfg/4.zip", HttpFault::ServerError); }, "游戏配置更新失败，是否重试？"},
      {"html page", [&] { server_.SetFault("/cfg/4.zip", HttpFault::HtmlPage); }, "游戏配置更新失败，是否重试？"},
      {"cut", [&] { server_.SetFault("/cfg/4.zip", HttpFault::CutMidBody); }, "游戏配置更新失败，是否重试？"},
      {"damaged", [&] { server_.SetFault("/cfg/4.zip", HttpFault::WrongBody); }, "游戏配置更新失败，是否重试？"},
      {"no server", [&] { host_->CCenter["CfgUpdateUrl"] = "http://127.0.0.1:1/cfg/{0}.zip"; }, "游戏配置更新失败，是否重试？"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins with a good archive and no fault, so only its own arrange step can make it
    // fail.
    server_.Put("/cfg/4.zip", Str(good));
    server_.SetFault("/cfg/4.zip", HttpFault::None);
    Build("UpdateCfg");
    host_->CCenter = {{"CfgVersion", "4"}, {"CfgUpdateUrl", url}};
    host_->MapCfg = {{"Old", {1}}};
    c.arrange();
    Start();
    // A missing address shows its box without any network wait; the other cases need frames until
    // the request has failed.
    ASSERT_TRUE(FramesUntil([&] { return host_->Shown.has_value(); }));
    EXPECT_EQ(host_->Shown->text, c.box);
    // The failed state has to wait for the answer, with the old map untouched.
    Frame();
    EXPECT_EQ(Current(), "UpdateCfg");
    EXPECT_EQ(Keys(host_->MapCfg), (std::vector<std::string>{"Old"}));
    // Retry once the server is right again.
    server_.SetFault("/cfg/4.zip", HttpFault::None);
    // Needed by the cases that spoiled the address. They pass only if the retry reads the address
    // anew instead of keeping the one from the first attempt.
    host_->CCenter["CfgUpdateUrl"] = url;
    host_->Press(true);
    ASSERT_TRUE(FramesUntil([&] { return Current() != "UpdateCfg"; }));
    EXPECT_EQ(Keys(host_->MapCfg), (std::vector<std::string>{"Item"}));
  }
  // Cancel quits, the map stays.
  Build("UpdateCfg");
  // Leaving out the address is the quickest way to the retry box, with no request to wait for.
  host_->CCenter = {{"CfgVersion", "4"}};
  host_->MapCfg = {{"Old", {1}}};
  Start();
  host_->Press(false);
  EXPECT_EQ(host_->Quits, 1);
  EXPECT_EQ(Keys(host_->MapCfg), (std::vector<std::string>{"Old"}));
}

TEST_F(ContentStatesTest, UnZipKeepsWhatItAddedBeforeAFailure) {
  CfgFiles files;
  // UnZip adds to the map it is given, so the same map is passed to all three calls.
  EXPECT_TRUE(UpdateState6UpdateCfg::UnZip(Zip({{"A.json", "a"}}), files));
  // Zero bytes count as a failure, not as an archive without files.
  EXPECT_FALSE(UpdateState6UpdateCfg::UnZip({}, files));
  const std::string junk = "not a zip";
  EXPECT_FALSE(UpdateState6UpdateCfg::UnZip(std::vector<std::uint8_t>(junk.begin(), junk.end()), files));
  EXPECT_EQ(Keys(files), (std::vector<std::string>{"A"}));
  // One error for each of the two failed calls and none for the good one.
  EXPECT_EQ(log_.Count(Engine::LogType::Error), 2u);
}

// ---------------------------------------------------------------- LoadDll

TEST_F(ContentStatesTest, LoadDllRemovesTheUpdaterOnlyAfterCreate) {
  for (UpdaterMode mode : {UpdaterMode::HostPlayMode, UpdaterMode::OfflinePlayMode, UpdaterMode::None}) {
    Build("LoadDll");
    host_->Mode = mode;
    // Held open by the test, so that the time between the start and the end of loading can be
    // looked at.
    Platform::TaskCompletionSource<> create;
    host_->OnLoadDll = [&] { return create.GetTask(); };
    Start();
    // In HostPlayMode the UpdateData state has already set up the asset package. The other modes
    // have no such state, so LoadDll does it with an empty version and address, which gives the
    // "(,)" below.
    const bool init = mode != UpdaterMode::HostPlayMode;
    const std::vector<std::string> with_init{"RefreshVersion", "InitAssetPackage(,)", "LoadDll"};
    const std::vector<std::string> without_init{"RefreshVersion", "LoadDll"};
    EXPECT_EQ(host_->Calls, init ? with_init : without_init);
    // However many frames pass, the updater must stay until loading has completed.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(host_->Removed, 0);
    create.SetResult();
    // The continuation of the finished task may be queued, and this frame drains the queue.
    Frame();
    EXPECT_EQ(host_->Removed, 1);
    EXPECT_EQ(Current(), "LoadDll");
  }
}

TEST_F(ContentStatesTest, FailedLoadLeavesTheUpdater) {
  Build("LoadDll");
  // A task that has already failed: the error has to reach the log, and the updater stays in
  // place.
  host_->OnLoadDll = [] { return Platform::Task<>::FromException(std::make_exception_ptr(std::runtime_error("Assembly==null"))); };
  Start();
  Frame();
  EXPECT_EQ(host_->Removed, 0);
  EXPECT_TRUE(log_.ContainsSubstring("Assembly==null"));
  EXPECT_GE(log_.Count(Engine::LogType::Error), 1u);
}

TEST_F(ContentStatesTest, StatesLogTheirEnterAndExitLines) {
  Build("UpdateBundle");
  host_->CCenter = {};
  Start();
  // With nothing configured each state takes one frame: Start reached UpdateBundle, three frames
  // lead to LoadDll, and the fourth checks that it stays there.
  for (int i = 0; i < 4; ++i) Frame();
  // LoadDll has no next state, so only leaving the machine makes it write its exit line.
  fsm_->Exit();
  std::vector<std::string> lines;
  for (const auto& t : log_.Texts()) {
    // Keeps lines that begin with the prefix; the states log other texts in between.
    if (t.rfind("UpdateState", 0) == 0) lines.push_back(t);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "UpdateState4UpdateBundle.Enter()", "UpdateState4UpdateBundle.Exit()",
                       "UpdateState5UpdateData.Enter()", "UpdateState5UpdateData.Exit()",
                       "UpdateState6UpdateCfg.Enter()", "UpdateState6UpdateCfg.Exit()",
                       "UpdateState7LoadDll.Enter()", "UpdateState7LoadDll.Exit()"}));
}

}  // namespace
}  // namespace Tarsk
