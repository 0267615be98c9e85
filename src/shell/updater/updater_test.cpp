/*
 * Drives the real Updater inside a start scene against a local HTTP server, and checks the states,
 * log lines, boxes and requests that result. The fixture points the route address at that server
 * and shortens the stall limit. Boot writes a configuration and starts the client, and RunUntil
 * then steps frames until a condition holds, since request results reach the states through later
 * updates. Tests that boot more than once dismantle the scene and reset the client between runs,
 * because much of that state is process-wide. The version and size checks at the end need no
 * scene.
 */
#include "shell/updater/updater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "platform/http/http_client.h"
#include "platform/localization/localization.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"
#include "shell/ui/ui_launch.h"
#include "shell/ui/ui_msg_box.h"
#include "testing/engine_fixture.h"
#include "testing/http_server.h"
#include "testing/shell_start_scene.h"

namespace {

using Engine::LogCapture;
using Engine::LogType;
using Tarsk::Client;
using Tarsk::GetVersionInfoState;
using Tarsk::Updater;
using Testing::HttpFault;

constexpr const char* kLanguages =
    R"({"Languages":[{"Code":"en-US","Terms":{"Launch.InitRes":"Initialising"}},{"Code":"zh-CN","Terms":{}}]})";

class UpdaterThreadTest : public Testing::EngineFixture {
 protected:
  // Clears process-wide state before setting its own. Version 1.2.0 matters to the tests: it is
  // part of the route file's name and of versioned keys such as CfgVersion_1.2.0.
  void SetUp() override {
    EngineFixture::SetUp();
    Client::ResetProcessState();
    Platform::LocalizationManager::Reset();
    WriteResource("LocalizationLanguages.json", kLanguages);
    Engine::Application::SetVersion("1.2.0");
    saved_oss_ = Updater::OssBaseUrl();
    Updater::OssBaseUrl() = server.BaseUrl();
    saved_http_ = Platform::HttpClient::Shared().Options();
    auto quick = saved_http_;
    // Stalled requests then fail after about a second, well inside RunUntil's default of 20
    // seconds.
    quick.StallTimeoutSeconds = 1;
    Platform::HttpClient::Shared().SetOptions(quick);
  }
  // The scene handles go first, then the engine objects. Draining runs the continuations still
  // queued before the client is reset, and Clear drops whatever they may have queued in turn. The
  // saved address and HTTP options are put back because later tests in the process share them.
  void TearDown() override {
    scene = {};
    EngineFixture::TearDown();
    Platform::MainThreadQueue::Drain();
    Platform::MainThreadQueue::Clear();
    Client::ResetProcessState();
    Tarsk::AssetPackageWrapper::Destroy();
    Platform::LocalizationManager::Reset();
    Updater::OssBaseUrl() = saved_oss_;
    Platform::HttpClient::Shared().SetOptions(saved_http_);
  }

  // Route-file environment "Oss", the configuration centre on the test server.
  std::string Cfg(int mode, const std::string& env = "Oss") const {
    // Environment "Oss" leads to the route file, while "Dev" matches the gateway list and needs no
    // request. {0} takes the gateway and {1} the platform and channel; the template names no port
    // because Gateway() already carries the server's. Modes used here: 0 skips the configuration
    // centre, 2 goes through it without the bundle step, 3 is host mode.
    return R"({"Channel":"Tap","CurrentEnv":")" + env + R"(","UpdaterMode":)" + std::to_string(mode) +
           R"(,"CCenterUrl":"http://{0}/api/ccenter/getcfg?name_space=Client|Client.{1}",)"
           R"("ListGatewayUriInfo":[{"Name":"Dev","Value":"127.0.0.1:1","UseSsl":false}]})";
  }
  // The configuration has to be written before the first frame, in which the client starts. The
  // updater registered is the real one; the sound manager is a recording double.
  void Boot(const std::string& cfg) {
    WriteResource("ClientCfg4Runtime.json", cfg);
    scene = Testing::BuildStartScene([&](Tarsk::ClientEntry& e) {
      e.RegisterSoundMgr = [this](Platform::DI::ContainerBuilder& b) { b.RegisterInstance(sound).As<Tarsk::ISoundMgr>(); };
      e.RegisterUpdater = [](Platform::DI::ContainerBuilder& b) { b.Register<Updater>().As<Tarsk::IUpdater>(); };
    });
    Frame();  // the client starts: fire, then the first tick
  }
  // Null when the client has no updater or one of another type, which Current() turns into an
  // empty state name.
  Updater* U() const { return dynamic_cast<Updater*>(Client::Updater().get()); }
  std::string Current() const { return U() && U()->Fsm ? U()->Fsm->GetCurrentState() : std::string(); }
  bool BoxShown() const { return scene.msg_box && scene.msg_box->GetGameObject()->ActiveSelf(); }
  // Needs a live message box, so call it after BoxShown() has returned true.
  std::string BoxText() const { return scene.msg_box->TextInfo->GetText(); }
  // Tests the condition before the first frame, so one that already holds costs no frame. Waiting
  // on the HTTP client between frames gives transfers time to progress instead of spinning.
  // Returns false at the deadline, which callers assert on.
  bool RunUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      if (!done()) Platform::HttpClient::Shared().Wait(5);
    }
    return true;
  }
  // Built from channel "Tap" and version 1.2.0 as set by Cfg and SetUp; changing either one moves
  // the file the updater asks for.
  const std::string route_path = "/Bramblo/AndroidTap_1.2.0.txt";
  const std::string ccenter_path = "/api/ccenter/getcfg";
  std::string Gateway() const { return "127.0.0.1:" + std::to_string(server.Port()); }

  Testing::HttpServer server;
  Testing::Trace trace = std::make_shared<std::vector<std::string>>();
  // Must stay declared after trace, since members are initialised in declaration order and this
  // one copies the pointer.
  std::shared_ptr<Testing::RecordingSoundMgr> sound = std::make_shared<Testing::RecordingSoundMgr>(trace);
  Testing::StartScene scene;
  std::string saved_oss_;
  Platform::HttpOptions saved_http_;
};

TEST_F(UpdaterThreadTest, ModeNoneWithANamedGatewayGoesStraightToLoadDll) {
  // Capturing starts before Boot because the states already run during Boot's own frame.
  LogCapture log;
  Boot(Cfg(0, "Dev"));
  const std::vector<std::string> expected = {
      "UpdateState1Idle.Enter()", "UpdateState1Idle.Exit()", "UpdateState2RouteGatewayFromOss.Enter()",
      "Editor中手动指定GatewayUri", "GatewayUrlFromEditor=127.0.0.1:1", "UpdateState2RouteGatewayFromOss.Exit()"};
  std::vector<std::string> lines;
  // Keeps just the expected lines, in log order. The comparison then catches a missing, repeated
  // or misplaced line while ignoring unrelated logging.
  for (const auto& t : log.Texts(LogType::Log))
    if (std::find(expected.begin(), expected.end(), t) != expected.end()) lines.push_back(t);
  EXPECT_EQ(lines, expected);
  // No RunUntil is needed: with no request to wait for, the driver gets from Idle to LoadDll
  // within Boot.
  EXPECT_EQ(Current(), "LoadDll");
  EXPECT_EQ(Client::GatewayUrl(), "127.0.0.1:1");
  // Neither the route file nor the configuration centre was asked.
  EXPECT_EQ(server.TotalHits(), 0);
}

TEST_F(UpdaterThreadTest, RouteFileVariants) {
  const std::string gw = Gateway();
  const struct {
    const char* name;
    std::string body;
    // Absent when no line yields a gateway. A line counts with exactly two parts around the bar
    // and an exact key, so "GatewayUrl |..." is ignored, yet the step is still left without a
    // gateway.
    std::optional<std::string> gateway;
    bool maintenance;
  } cases[] = {
      {"lf", "GatewayUrl|" + gw + "\nMaintenanceEnable|0\n", gw, false},
      {"crlf", "GatewayUrl|" + gw + "\r\nMaintenanceEnable|0\r\n", gw, false},
      {"blank lines", "\n\nGatewayUrl|" + gw + "\n\n", gw, false},
      {"bom", "\xEF\xBB\xBFGatewayUrl|" + gw + "\n", gw, false},
      {"duplicate keys, later wins", "GatewayUrl|10.9.9.9\nGatewayUrl|" + gw, gw, false},
      {"three parts", "GatewayUrl|" + gw + "|x\n", std::nullopt, false},
      {"blank before the bar", "GatewayUrl |" + gw + "\n", std::nullopt, false},
      {"maintenance", "GatewayUrl|" + gw + "\nMaintenanceEnable|1", gw, true},
      {"maintenance with a leading zero", "GatewayUrl|" + gw + "\nMaintenanceEnable|01", gw, true},
      {"maintenance with a sign and blanks", "GatewayUrl|" + gw + "\nMaintenanceEnable| +1\t", gw, true},
      {"only 1 means maintenance", "GatewayUrl|" + gw + "\nMaintenanceEnable|2", gw, false},
      {"a negative value is no maintenance", "GatewayUrl|" + gw + "\nMaintenanceEnable|-1", gw, false},
  };
  server.Put(ccenter_path, R"({"DataVersion":"1"})", "application/json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Put(route_path, c.body, "text/plain");
    LogCapture log;
    Boot(Cfg(2));
    // Two ways out are needed: a normal file leaves the state, whereas maintenance stays in it and
    // opens the box.
    ASSERT_TRUE(RunUntil([&] { return Current() != "RouteGatewayFromOss" || BoxShown(); }));
    EXPECT_TRUE(log.Contains("url:" + server.BaseUrl() + route_path));
    EXPECT_EQ(Client::GatewayUrl(), c.gateway);
    if (c.maintenance) {
      EXPECT_EQ(BoxText(), "游戏正在维护中，请稍后再试！");
      EXPECT_EQ(Current(), "RouteGatewayFromOss");
    } else {
      EXPECT_FALSE(BoxShown());
      // RunUntil stops at the first frame that shows another state, so the next step is seen
      // before its own reply can move the driver on.
      EXPECT_EQ(Current(), "GetCfgFromCCenter");
      if (c.gateway) {
        EXPECT_TRUE(log.Contains("Oss，Key=GatewayUrl Value=" + gw));
      }
    }
    // Same order as in TearDown: handles, objects, queued work, then the client, so that the next
    // case boots a fresh one.
    scene = {};
    Engine::SceneManager::DestroyAllObjects();
    Platform::MainThreadQueue::Drain();
    Client::ResetProcessState();
  }
}

TEST_F(UpdaterThreadTest, RouteFailureShowsTheBoxOkRetriesCancelQuits) {
  LogCapture log;
  Boot(Cfg(2));
  ASSERT_TRUE(RunUntil([&] { return BoxShown(); }));  // 404: no bytes to decode
  EXPECT_EQ(Current(), "RouteGatewayFromOss");
  EXPECT_FALSE(BoxText().empty());
  EXPECT_TRUE(log.Contains("HTTP/1.1 404 Not Found"));
  Frames(3);
  EXPECT_EQ(server.Hits(route_path), 1);  // waits for the player

  server.Put(route_path, "GatewayUrl|" + Gateway());
  server.Put(ccenter_path, R"({"DataVersion":"1"})");
  scene.msg_box->BtnOk->Click();
  EXPECT_FALSE(BoxShown());
  // Either name will do, because the driver may pass through UpdateCfg between two samples.
  ASSERT_TRUE(RunUntil([&] { return Current() == "UpdateCfg" || Current() == "LoadDll"; }));
  EXPECT_EQ(server.Hits(route_path), 2);

  // Cancel quits.
  scene = {};
  Engine::SceneManager::DestroyAllObjects();
  Platform::MainThreadQueue::Drain();
  Client::ResetProcessState();
  server.SetFault(route_path, HttpFault::Stall);  // a stalled route server ends in the box too
  Boot(Cfg(2));
  ASSERT_TRUE(RunUntil([&] { return BoxShown(); }));
  EXPECT_FALSE(BoxText().empty());
  // The client library's text for a transfer that fell under the low-speed limit, which shows that
  // the stall limit ended the request.
  EXPECT_TRUE(log.ContainsSubstring("Operation too slow"));
  scene.msg_box->BtnCancel->Click();
  EXPECT_TRUE(Engine::Application::QuitRequested());
}

TEST_F(UpdaterThreadTest, ConfigurationCentreRepliesAndTheirBoxes) {
  server.Put(route_path, "GatewayUrl|" + Gateway());
  const std::string retry = "连接游戏服务器失败，可能是网络原因，是否重试？";
  // An absent result, from an empty text or a request that got no reply, gives the retry text, and
  // so does an empty map. A reply that fails to decode as a map of texts throws, and the box shows
  // that failure's message. The status alone does not decide.
  const struct {
    const char* name;
    std::string body;
    HttpFault fault;
    std::string box;  // "" when the reply is usable; "*" for the failure's own text
  } cases[] = {
      {"usable", R"({"DataVersion":"7","DebugConsoleEnable_1.2.0":"TRUE"})", HttpFault::None, ""},
      {"empty", "", HttpFault::None, retry},
      {"empty object", "{}", HttpFault::None, retry},
      {"not json", "nope", HttpFault::None, "*"},
      {"non-text value", R"({"DataVersion":7})", HttpFault::None, "*"},
      {"html page", "{}", HttpFault::HtmlPage, "*"},
      {"stalled", "{}", HttpFault::Stall, retry},
      {"server error", "{}", HttpFault::ServerError, "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Put(ccenter_path, c.body, "application/json");
    server.SetFault(ccenter_path, c.fault);
    // Starts inactive, so finding it active later proves that the key DebugConsoleEnable_1.2.0
    // with value "TRUE" switched it on.
    auto* console = Engine::GameObject::Create("DebugConsole");
    console->SetActive(false);
    LogCapture log;
    Boot(Cfg(2));
    ASSERT_TRUE(RunUntil([&] { return (Current() != "RouteGatewayFromOss" && Current() != "GetCfgFromCCenter") || BoxShown(); }));
    const std::string url = "http://" + Gateway() + ccenter_path + "?name_space=Client|Client.AndroidTap";
    EXPECT_TRUE(log.Contains(url));
    // Relies on the configuration request being the last to reach the server at this point.
    auto req = server.Requests().back();
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Query, "name_space=Client|Client.AndroidTap");
    if (c.box.empty()) {
      EXPECT_FALSE(BoxShown());
      EXPECT_NE(Current(), "GetCfgFromCCenter");
      EXPECT_TRUE(console->ActiveSelf());
      std::optional<std::string> v;
      EXPECT_TRUE(U()->TryGetCfgCenter("DataVersion", v));
      EXPECT_EQ(v, "7");
    } else {
      ASSERT_TRUE(BoxShown());
      EXPECT_EQ(Current(), "GetCfgFromCCenter");
      if (c.box != "*") {
        EXPECT_EQ(BoxText(), c.box);
      } else {
        EXPECT_NE(BoxText(), retry);
      }
      // A failed reply must leave the console as it was.
      EXPECT_FALSE(console->ActiveSelf());
      // OK asks again; with a usable reply the step is left.
      server.SetFault(ccenter_path, HttpFault::None);
      server.Put(ccenter_path, R"({"DataVersion":"7"})");
      scene.msg_box->BtnOk->Click();
      ASSERT_TRUE(RunUntil([&] { return Current() != "GetCfgFromCCenter"; }));
      EXPECT_FALSE(BoxShown());
    }
    scene = {};
    Engine::SceneManager::DestroyAllObjects();
    Platform::MainThreadQueue::Drain();
    Client::ResetProcessState();
  }
}

TEST_F(UpdaterThreadTest, DisposedWhileARequestIsInFlight) {
  server.Put(route_path, "GatewayUrl|" + Gateway());
  server.Put(ccenter_path, "{}");
  server.SetFault(ccenter_path, HttpFault::Stall);
  LogCapture log;
  Boot(Cfg(3));
  // Waiting for the hit as well as the state makes sure the request is really under way when the
  // driver is disposed.
  ASSERT_TRUE(RunUntil([&] { return Current() == "GetCfgFromCCenter" && server.Hits(ccenter_path) == 1; }));
  auto* u = U();
  u->Dispose();
  u->Dispose();  // safe twice
  EXPECT_FALSE(u->Fsm);
  EXPECT_TRUE(log.Contains("UpdateState3GetCfgFromCCenter.Exit()"));
  // The stalled request ends later; nothing reacts to it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The stall limit of one second normally ends this loop; the deadline keeps a stuck request from
  // hanging the test.
  while (Platform::HttpClient::Shared().Running() > 0 && std::chrono::steady_clock::now() < deadline) {
    Frame();
    Platform::HttpClient::Shared().Wait(5);
  }
  // Gives the ended request's continuation a chance to run on the main thread before the box is
  // checked.
  Frames(2);
  EXPECT_FALSE(BoxShown());
}

TEST_F(UpdaterThreadTest, HostModeLeavesTheConfigurationStepForUpdateBundle) {
  server.Put(route_path, "GatewayUrl|" + Gateway());
  server.Put(ccenter_path, R"({"DataVersion":"7"})");
  std::vector<std::string> seen;
  Boot(Cfg(3));
  ASSERT_TRUE(RunUntil([&] {
    // Records each change of state as a side effect of the condition. A state entered and left
    // between two samples does not appear.
    if (seen.empty() || seen.back() != Current()) seen.push_back(Current());
    return Current() == "LoadDll";
  }));
  const std::vector<std::string> order = {"RouteGatewayFromOss", "GetCfgFromCCenter", "UpdateBundle", "UpdateData",
                                          "UpdateCfg", "LoadDll"};
  // Searches onward from the last match, so the states seen must follow the listed order but may
  // skip names. Route, configuration, LoadDll moves through positions 0, 1 and 5 and passes;
  // UpdateCfg followed by UpdateData runs to the end and stays there.
  auto it = order.begin();
  for (const auto& s : seen) it = std::find(it, order.end(), s);
  EXPECT_NE(it, order.end());
}

TEST_F(UpdaterThreadTest, ConfigurationLookupsAndTheRequestAddress) {
  Boot(R"({"Channel":"Tap","CurrentEnv":"Dev","UpdaterMode":0,"CCenterUrl":"https://{0}:5001/api/ccenter/getcfg?name_space=Client|Client.{1}",)"
       R"("ListGatewayUriInfo":[{"Name":"Dev","Value":"gw.example","UseSsl":false},{"Name":"Prod","Value":"p","UseSsl":true}]})");
  Updater& u = *U();
  std::optional<std::string> v = "x";
  // Without a map the lookup fails with an empty text, whereas a key missing from an existing map
  // gives an absent value.
  u.MapCfgFromCCenter.reset();
  EXPECT_FALSE(u.TryGetCfgCenter("CfgVersion", v));
  EXPECT_EQ(v, "");
  // Neither an absent nor an empty map counts as a usable configuration.
  EXPECT_FALSE(u.SetCfgCenter(std::nullopt));
  EXPECT_FALSE(u.SetCfgCenter(Tarsk::MapStr{}));
  EXPECT_TRUE(u.SetCfgCenter(Tarsk::MapStr{{"CfgVersion", "1"}, {"CfgVersion_1.2.0", "2"}, {"DataVersion", "5"}}));
  EXPECT_TRUE(u.TryGetCfgCenter("CfgVersion", v));
  // The key with the client's version appended wins over the plain one; DataVersion has no such
  // variant and falls back to the plain key.
  EXPECT_EQ(v, "2");
  EXPECT_TRUE(u.TryGetCfgCenter("DataVersion", v));
  EXPECT_EQ(v, "5");
  EXPECT_FALSE(u.TryGetCfgCenter("Missing", v));
  EXPECT_EQ(v, std::nullopt);

  // Order of choice: the platform's rollback for this version, the general rollback, the
  // platform's version, then the general one. Rollbacks apply even when older, as 1.0.0 does for
  // 1.2.0. The other two must be newer: 1.1.9 is passed over for 1.5.0. An empty rollback counts
  // as not set.
  const struct {
    Tarsk::MapStr map;
    std::string expected;
  } bundle[] = {
      {{{"AndroidTap_RollbackBundle_1.2.0", "1.0.0"}, {"BundleVersion", "1.3.0"}}, "1.0.0"},
      {{{"RollbackBundle_1.2.0", "1.1.0"}}, "1.1.0"},
      {{{"AndroidTap_BundleVersion", "1.2.1"}, {"BundleVersion", "1.5.0"}}, "1.2.1"},
      {{{"AndroidTap_BundleVersion", "1.1.9"}, {"BundleVersion", "1.5.0"}}, "1.5.0"},
      {{{"BundleVersion", "1.1.0"}}, ""},  // older: no offer
      {{{"AndroidTap_RollbackBundle_1.2.0", ""}, {"BundleVersion", "2.0"}}, "2.0"},
  };
  for (const auto& b : bundle) {
    u.SetCfgCenter(b.map);
    EXPECT_EQ(u.GetRemoteBundleVersion("Bundle", "1.2.0"), b.expected);
  }

  Client::GatewayUrl() = "gw.example";
  // "Dev" does not use SSL, so the template's https and port 5001 become http and port 5000.
  EXPECT_EQ(Tarsk::UpdateState3GetCfgFromCCenter::RequestUrl(),
            "http://gw.example:5000/api/ccenter/getcfg?name_space=Client|Client.AndroidTap");
  auto user = std::make_shared<Tarsk::ClientCfg4User>();
  user->CurrentEnv = "Prod";  // the user record's environment wins; it uses SSL
  Client::SetClientCfg4User(user);
  EXPECT_EQ(Tarsk::UpdateState3GetCfgFromCCenter::RequestUrl(),
            "https://gw.example:5001/api/ccenter/getcfg?name_space=Client|Client.AndroidTap");
}

TEST(UpdaterUtilsTest, VersionsAndSizes) {
  using V = std::array<std::int32_t, 4>;
  // Dashes separate the parts here, but in "-1.2" the dash is a sign.
  EXPECT_EQ(Updater::Version2Int("1-2-3"), (V{1, 2, 3, 0}));
  EXPECT_EQ(Updater::Version2Int("-1.2"), (V{-1, 2, 0, 0}));
  // A part that is no number becomes 0, and parts after the fourth are dropped.
  EXPECT_EQ(Updater::Version2Int("1.x.3.4.5"), (V{1, 0, 3, 4}));
  EXPECT_EQ(Updater::Version2Int(""), (V{0, 0, 0, 0}));
  // 99999999999 does not fit in 32 bits, so that part becomes 0 while the next one is still read.
  EXPECT_EQ(Updater::Version2Int("99999999999.1"), (V{0, 1, 0, 0}));
  EXPECT_EQ(Updater::Version2Int(" 2 .+3"), (V{2, 3, 0, 0}));
  const struct {
    const char* a;
    const char* b;
    bool newer;
  } cmp[] = {
      {"1.5", "2.0", true},  {"2.0", "1.5", false}, {"1.2.3", "1.2.3", false}, {"1.2.3", "1.2.4", true},
      {"1.9", "1.10", true}, {"1.2", "1.2.0.1", true}, {"", "0.0.0.1", true},  {"3.0.0", "2.9.9.9", false},
  };
  for (const auto& c : cmp) EXPECT_EQ(Updater::CompareVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
  EXPECT_EQ(Updater::DownloadSizeToStr(0), "0B");
  EXPECT_EQ(Updater::DownloadSizeToStr(1023), "1023B");
  EXPECT_EQ(Updater::DownloadSizeToStr(1024), "1KB");
  // Units are whole and rounded down: 1048575 / 1024 is just under 1024 and gives 1023KB.
  EXPECT_EQ(Updater::DownloadSizeToStr(1048575), "1023KB");
  EXPECT_EQ(Updater::DownloadSizeToStr(1048576), "1MB");
  EXPECT_EQ(Updater::DownloadSizeToStr(1073741823), "1023MB");
  // From 1024 MB upward the size is given in plain bytes again.
  EXPECT_EQ(Updater::DownloadSizeToStr(1073741824), "1073741824B");
}

}  // namespace

namespace {

// The launch view destroyed while the start-up runs: the states find it absent (no stale pointer).
TEST_F(UpdaterThreadTest, LaunchViewDestroyedMidwayIsSkipped) {
  server.Put(route_path, "GatewayUrl|" + Gateway(), "text/plain");
  server.Put(ccenter_path, R"({"DataVersion":"1"})", "application/json");
  Boot(Cfg(3));
  // Stops the test here if there is no updater, since the next lines dereference it.
  ASSERT_TRUE(U());
  EXPECT_TRUE(U()->UiLaunch);
  Engine::DestroyImmediate(scene.launch->GetGameObject());
  // The updater's handle notices the destruction by itself; nothing has told the updater about it.
  EXPECT_FALSE(U()->UiLaunch);
  ASSERT_TRUE(RunUntil([&] { return Current() == "GetCfgFromCCenter"; }));  // its Enter updates the view
  Frames(2);
}

}  // namespace
