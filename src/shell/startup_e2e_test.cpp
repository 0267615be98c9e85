// The start-up end to end: the client boots from its start scene, the content states run against
// tools/devserver (or the fault-injecting test server) with packages made by tools/pack, a data
// archive made by the zip tool and the sample logic module, until the logic is created.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <map>

#include "engine/application.h"
#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/time.h"
#include "engine/ui_widgets.h"
#include "platform/http/http_client.h"
#include "platform/localization/localization.h"
#include "platform/module/module.h"
#include "platform/module/module_loader.h"
#include "platform/module/module_signature.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"
#include "shell/ui/ui_launch.h"
#include "shell/ui/ui_mgr.h"
#include "shell/updater/content_states_registration.h"
#include "shell/updater/updater.h"
#include "testing/assets_package_builder.h"
#include "testing/dev_server_process.h"
#include "testing/engine_fixture.h"
#include "testing/http_server.h"
#include "testing/shell_start_scene.h"

namespace fs = std::filesystem;

namespace {

using Engine::LogType;
using Tarsk::Client;

// The build passes both directories as string literals, which join with the text beside them, so
// the tests do not depend on the current directory.
const std::string kPack = TARSK_BINARY_DIR "/tools/tarsk_pack";
const std::string kSampleModule = TARSK_BINARY_DIR "/modules/libsample_logic.so";
const std::string kDemoKey = TARSK_SOURCE_DIR "/tools/pack/demo_key/demo_module_key.pem";
const std::string kSamplePackage = TARSK_SOURCE_DIR "/examples/sample_logic/package";

// Returns the command's exit code, or -1 when it did not exit normally, for example after a
// signal. The redirection is appended to the text, so in a chain such as "cd x && zip y" it
// silences only the last command.
int Shell(const std::string& cmd) {
  int status = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Base of the start-up tests. A test first lays out the built-in package, the server's files and
// the runtime record, then calls Boot, runs frames with Until and answers message boxes with
// Press. Results are read from the captured log, the message box, the data map and the parameters
// the logic publishes. The client, localization, linked modules and content states are
// process-wide, so SetUp and TearDown both handle them to keep one test's state out of the next.
class StartupE2ETest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Client::ResetProcessState();
    Platform::LocalizationManager::Reset();
    Platform::LinkedModules::Clear();
    Tarsk::RegisterContentStates();
    // The frame loop polls the shared HTTP client, so downloads advance as the test runs frames.
    // The returned id is kept because TearDown must remove this poller again.
    poller_ = Engine::FrameLoop::AddIoPoller([] { Platform::HttpClient::Shared().Poll(); });
    srv_ = temp_dir_ / "server";
    work_ = temp_dir_ / "work";
    WriteResource("LocalizationLanguages.json",
                  R"({"Languages":[{"Code":"en-US","Terms":{"Launch.ReadyUpdateData":"Updating data"}}]})");
  }
  // The order matters: the scene handles are dropped before the base class destroys the objects,
  // and the main-thread queue is drained after that so work queued during disposal still runs.
  // Only then are the poller and the process-wide state removed. The four content states are set
  // back to empty ones, undoing RegisterContentStates.
  void TearDown() override {
    scene_ = {};
    EngineFixture::TearDown();  // destroys the scene: the container and the client are disposed
    Platform::MainThreadQueue::Drain();
    Platform::MainThreadQueue::Clear();
    Engine::FrameLoop::RemoveIoPoller(poller_);
    Client::ResetProcessState();
    Tarsk::AssetPackageWrapper::Destroy();
    Platform::LocalizationManager::Reset();
    Platform::LinkedModules::Clear();
    for (const char* name : {"UpdateBundle", "UpdateData", "UpdateCfg", "LoadDll"}) Tarsk::Updater::SetContentState(name, {});
  }

  // The gateway is the local server, whose configuration centre answers at
  // http://<gateway>/api/ccenter/getcfg.
  // extra: more members of the record (",\"Key\":...").
  void WriteRuntime(int updater_mode, int runtime_mode, const std::string& gateway = "127.0.0.1:1",
                    const std::string& extra = "", bool demo_key = true) {
    // With demo_key false the member is left out of the record altogether, not written as an empty
    // value.
    const std::string key = demo_key ? R"(,"ModulePublicKey":")" + std::string(Platform::kDemoModulePublicKeyHex) + "\"" : "";
    // {0} and {1} go into the record literally. The text in extra is pasted before the closing
    // brace, so it must start with a comma. The default gateway address serves tests that do not
    // use the configuration centre, or that get their gateway from the route file.
    WriteResource("ClientCfg4Runtime.json", R"({"Channel":"Default","CurrentEnv":")" + current_env_ + R"(","EntryClassName":"SampleLogic.Entry",
      "CCenterUrl":"http://{0}/api/ccenter/getcfg?name_space=Client|Client.{1}",
      "ListGatewayUriInfo":[{"Name":"Dev","Value":")" + gateway + R"(","UseSsl":false}],
      "UpdaterMode":)" + std::to_string(updater_mode) + R"(,"RuntimeMode":)" + std::to_string(runtime_mode) + key + extra + "}");
  }

  // A package of the sample under root/DefaultPackage (version, optionally with a module signed
  // by key); returns that folder.
  fs::path Pack(const fs::path& root, const std::string& version, const std::string& module = "",
                const std::string& key = kDemoKey) {
    // The pack tool writes to a DefaultPackage folder under root. A failure is reported with
    // EXPECT because gtest's ASSERT macros need a function returning void.
    std::string cmd = kPack + " --in " + kSamplePackage + " --out " + root.string() + " --package DefaultPackage --version " + version;
    // --add takes name=path: the module is stored in the package under the fixed asset name,
    // whatever its file is called. Without a module the package holds only the sample's files and
    // the key is not used.
    if (!module.empty()) cmd += " --add Assets/Arts/S/Script.dll.bytes=" + module + " --key " + key;
    EXPECT_EQ(Shell(cmd), 0) << cmd;
    return root / "DefaultPackage";
  }
  // The server's package version 2 under srv/DefaultPackage/2.
  void ServePackage(const std::string& module = kSampleModule, const std::string& key = kDemoKey) {
    // Pack names its folder after the package, while the server needs one folder per version, so
    // the result is made elsewhere and moved. Call this once per test, since a rename onto a
    // folder that already has files fails.
    fs::path made = Pack(work_ / "pack2", "2", module, key);
    fs::create_directories(srv_ / "DefaultPackage");
    fs::rename(made, srv_ / "DefaultPackage" / "2");
  }
  // A data archive made by zip at srv/cfg/<version>.zip.
  void ServeCfg(const std::string& version, const std::vector<std::pair<std::string, std::string>>& files) {
    // The files are written to their own folder first and zip runs from inside it, so entries get
    // relative names such as Tables/Item.json and not the temporary path.
    fs::path src = work_ / ("cfg" + version);
    std::string names;
    for (const auto& [n, c] : files) {
      Testing::WriteFile(src / n, c);
      names += " '" + n + "'";
    }
    fs::create_directories(srv_ / "cfg");
    ASSERT_EQ(Shell("cd '" + src.string() + "' && zip -X '" + (srv_ / "cfg" / (version + ".zip")).string() + "'" + names), 0);
  }
  // The dev server fills in {{SERVER}} with its own base address when it answers, which lets this
  // be written before the server has a port. {0} is left for the client, which puts the
  // configuration version there: version 3 leads to /cfg/3.zip.
  void WriteCCenter(const std::string& json) { Testing::WriteFile(srv_ / "ccenter/Client.AndroidDefault.json", json); }

  // Registers the real Updater through the entry's hook. The runtime record must be written before
  // this call, because the start-up runs on it.
  void Boot() {
    scene_ = Testing::BuildStartScene([](Tarsk::ClientEntry& e) {
      e.RegisterUpdater = [](Platform::DI::ContainerBuilder& b) { b.Register<Tarsk::Updater>().As<Tarsk::IUpdater>(); };
    });
  }
  static fs::path Buildin() { return Tarsk::AssetPackageWrapper::BuildinRoot(); }

  // Frames until pred holds; network waits are bounded by a wall-clock deadline.
  bool Until(const std::function<bool()>& pred, int seconds = 60) {
    // The condition is tested before the first frame, so one that already holds costs no frame. It
    // is tested up to twice per round and should therefore have no side effects. The second test
    // skips the network wait once the goal is reached, and the wait itself keeps the loop from
    // spinning while a download is pending.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      ++frames_;
      if (!pred()) Platform::HttpClient::Shared().Wait(2);
    }
    return true;
  }
  // Started, then taken out of the tick list.
  bool UpdaterGone() const { return Client::Updater() && Client::ListTickable().empty(); }
  bool BoxShown() const { return scene_.msg_box && scene_.msg_box->GetGameObject()->ActiveSelf(); }
  // Reads through the box without a check, so call it only after BoxShown has been true.
  std::string BoxText() const { return scene_.msg_box->TextInfo->GetText(); }
  // Tests wait for BoxShown straight after a press, so they count on the click hiding the old box
  // at once. A box that stayed up would end that wait before the next one appeared.
  void Press(bool ok) { (ok ? scene_.msg_box->BtnOk : scene_.msg_box->BtnCancel)->OnClick.Invoke(); }

  // rfind with position 0 matches only at the start of a line, so other messages that mention a
  // state are left out. Log order is kept, which lets tests compare the whole path or just its
  // last step.
  std::vector<std::string> StateLines() const {
    std::vector<std::string> lines;
    for (const auto& t : log_.Texts()) {
      if (t.rfind("UpdateState", 0) == 0) lines.push_back(t);
    }
    return lines;
  }
  // Gives "" until the logic's wrapper exists, so a test can call it at any time.
  std::string Param(const std::string& key) const {
    auto w = Client::AssemblesWrapper();
    return w ? w->GetLanguageParam(key) : "";
  }

  Engine::LogCapture log_;
  std::uint64_t poller_ = 0;
  fs::path srv_, work_;
  Testing::StartScene scene_;
  int frames_ = 0;
  // WriteRuntime copies this into the record, so a test that wants another environment must set it
  // first. "Oss" makes the route step read its gateway from object storage.
  std::string current_env_ = "Dev";
};

// ---------------------------------------------------------------- host mode

TEST_F(StartupE2ETest, HostModeDownloadsThePackageAndTheDataThenCreatesTheLogic) {
  // Installed: version 1 without the module. Offered: version 2 with it, and data version 3.
  Pack(Buildin(), "1");
  ServePackage();
  // The table name is the file name without folder and extension. The first text is 23 bytes long,
  // the size the logic is later expected to report for Item.
  ServeCfg("3", {{"Tables/Item.json", R"({"Sword":{"Attack":12}})"}, {"Tables/Level.json", "[1]"}});
  WriteCCenter(R"({"DataVersion":"2","DataUpdateUrl":"{{SERVER}}","CfgVersion":"3","CfgUpdateUrl":"{{SERVER}}/cfg/{0}.zip"})");
  Testing::DevServerProcess server(srv_);
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
  WriteRuntime(3, 1, server.HostAndPort());
  // Put in before the start to show that the data update replaces the map and does not merge into
  // it: afterwards only Item and Level remain.
  Client::MapCfg().Set("Stale", {1});

  Boot();
  ASSERT_TRUE(Until([&] { return BoxShown(); })) << server.ErrorOutput();
  const std::string offer = BoxText();
  // Two files are offered, the module and its signature, because version 2 shares its other files
  // with the installed version 1. Only the start of the text is compared, since the download size
  // that follows depends on the built module.
  EXPECT_EQ(offer.rfind("游戏资源更新\n当前版本：1\n待更新版本：2\n总文件下载数量2\n待下载文件大小", 0), 0u) << offer;
  Press(true);

  // The logic's first frames run while its "Create" is pending; the Updater goes one tick later.
  ASSERT_TRUE(Until([&] { return log_.Contains("SampleLogic: created after 3 frames"); })) << server.ErrorOutput();
  EXPECT_FALSE(UpdaterGone());
  Frame();
  EXPECT_TRUE(UpdaterGone());

  EXPECT_EQ(StateLines(), (std::vector<std::string>{
                              "UpdateState1Idle.Enter()", "UpdateState1Idle.Exit()",
                              "UpdateState2RouteGatewayFromOss.Enter()", "UpdateState2RouteGatewayFromOss.Exit()",
                              "UpdateState3GetCfgFromCCenter.Enter()", "UpdateState3GetCfgFromCCenter.Exit()",
                              "UpdateState4UpdateBundle.Enter()", "UpdateState4UpdateBundle.Exit()",
                              "UpdateState5UpdateData.Enter()", "UpdateState5UpdateData.Exit()",
                              "UpdateState6UpdateCfg.Enter()", "UpdateState6UpdateCfg.Exit()",
                              "UpdateState7LoadDll.Enter()", "UpdateState7LoadDll.Exit()"}));
  EXPECT_TRUE(log_.Contains("UpdaterMode=HostPlayMode"));
  EXPECT_TRUE(log_.Contains("AssetPackage InitializeParameters Type=HostPlayModeParameters"));
  EXPECT_TRUE(log_.Contains(server.BaseUrl() + "/cfg/3.zip"));
  for (const char* line : {"SampleLogic: create param platform=Android", "SampleLogic: create param is_editor=False",
                           "SampleLogic: create param test_mode=None", "SampleLogic: create param use_ssl=False"}) {
    EXPECT_TRUE(log_.Contains(line)) << line;
  }
  EXPECT_TRUE(log_.Contains("SampleLogic: create param gatewayuri=" + server.HostAndPort()));
  EXPECT_TRUE(log_.Contains("SampleLogic: table Item: 23 bytes"));
  EXPECT_EQ(Client::MapCfg().Size(), 2u);  // the stale entry is gone with the old map
  EXPECT_EQ(Tarsk::AssetPackageWrapper::AssetsPackage()->GetPackageVersion(), "2");
  // gtest evaluates the streamed text only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_EQ(log_.Count(LogType::Error), 0u) << log_.Texts(LogType::Error).front();

  Frames(5);
  // Three frames up to the "created" line, one for the Updater to leave and five here make 9.
  EXPECT_EQ(Param("sample.frames"), "9");
  EXPECT_EQ(Param("sample.created"), "True");
}

// ---------------------------------------------------------------- offline mode, runtime mode None

TEST_F(StartupE2ETest, OfflineModeUsesTheBuiltInPackageAndStillUpdatesTheData) {
  // The module is packed into the built-in version, because this mode downloads no package that
  // could bring it.
  Pack(Buildin(), "1", kSampleModule);
  ServeCfg("3", {{"Item.json", "[7]"}});
  // There is no DataVersion, which is what makes the client switch to offline mode. The bundle and
  // package states are then missing from the expected path, while the CfgVersion still leads
  // through UpdateCfg.
  WriteCCenter(R"({"CfgVersion":"3","CfgUpdateUrl":"{{SERVER}}/cfg/{0}.zip"})");
  Testing::DevServerProcess server(srv_);
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
  WriteRuntime(2, 1, server.HostAndPort());

  Boot();
  ASSERT_TRUE(Until([&] { return UpdaterGone(); })) << server.ErrorOutput();
  EXPECT_EQ(StateLines(), (std::vector<std::string>{
                              "UpdateState1Idle.Enter()", "UpdateState1Idle.Exit()",
                              "UpdateState2RouteGatewayFromOss.Enter()", "UpdateState2RouteGatewayFromOss.Exit()",
                              "UpdateState3GetCfgFromCCenter.Enter()", "UpdateState3GetCfgFromCCenter.Exit()",
                              "UpdateState6UpdateCfg.Enter()", "UpdateState6UpdateCfg.Exit()",
                              "UpdateState7LoadDll.Enter()", "UpdateState7LoadDll.Exit()"}));
  EXPECT_TRUE(log_.Contains("DataVersion为空，自动转为OfflinePlayMode"));
  EXPECT_TRUE(log_.Contains("AssetPackage InitializeParameters Type=OfflinePlayModeParameters"));
  EXPECT_TRUE(log_.Contains("SampleLogic: table Item: 3 bytes"));
  EXPECT_TRUE(log_.Contains("SampleLogic: created after 3 frames"));
  EXPECT_EQ(log_.Count(LogType::Error), 0u);
}

TEST_F(StartupE2ETest, RuntimeModeNoneCreatesTheLinkedScript) {
  // The host links its logic: here the sample, loaded once and listed as linked.
  std::string image = Testing::ReadFile(kSampleModule);
  // The span only points into image, so image has to stay alive while the module is signed and
  // loaded.
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
  Platform::LinkedModules::Add(Platform::LoadModuleFromMemory(
      bytes, Platform::SignEd25519(bytes, Testing::ReadFile(kDemoKey)), std::string(Platform::kDemoModulePublicKeyHex)));
  // With updater mode 0 the path goes from the route step straight to LoadDll, so no server is
  // needed.
  WriteRuntime(0, 0);
  // No data update runs here, so this entry survives the start and the logic reports its 3 bytes.
  Client::MapCfg().Set("Item", {'o', 'l', 'd'});

  Boot();
  ASSERT_TRUE(Until([&] { return UpdaterGone(); }));
  EXPECT_EQ(StateLines(), (std::vector<std::string>{
                              "UpdateState1Idle.Enter()", "UpdateState1Idle.Exit()",
                              "UpdateState2RouteGatewayFromOss.Enter()", "UpdateState2RouteGatewayFromOss.Exit()",
                              "UpdateState7LoadDll.Enter()", "UpdateState7LoadDll.Exit()"}));
  EXPECT_TRUE(log_.Contains("ass_entry=Script, Version=1.0.0"));
  EXPECT_TRUE(log_.Contains("SampleLogic: table Item: 3 bytes"));
  EXPECT_EQ(Param("sample.created"), "True");
}

// ---------------------------------------------------------------- first start, failed manifests, the route step

TEST_F(StartupE2ETest, FirstStartWithoutBuiltInPackageInstallsAndLoadsFromTheCache) {
  // The application ships an empty packages/ folder: everything comes from the server.
  fs::create_directories(Buildin());
  ServePackage();
  WriteCCenter(R"({"DataVersion":"2","DataUpdateUrl":"{{SERVER}}"})");
  Testing::DevServerProcess server(srv_);
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
  WriteRuntime(3, 1, server.HostAndPort());

  Boot();
  ASSERT_TRUE(Until([&] { return BoxShown(); })) << server.ErrorOutput();
  Press(true);
  // Also stops at the loader's failure marker, so a refused module fails the test at once and not
  // after the full time limit. The next check tells the two outcomes apart.
  ASSERT_TRUE(Until([&] { return UpdaterGone() || log_.Contains("Assembly==null"); })) << server.ErrorOutput();
  EXPECT_TRUE(UpdaterGone());
  EXPECT_TRUE(log_.Contains("SampleLogic: created after 3 frames"));
  EXPECT_EQ(Tarsk::AssetPackageWrapper::AssetsPackage()->GetPackageVersion(), "2");
}

TEST_F(StartupE2ETest, ManifestThatCannotBeFetchedOrVerifiedOffersRetry) {
  // Both versions contain the same module, so once a valid manifest arrives there is nothing left
  // to download and the test stays on the manifest alone.
  Pack(Buildin(), "1", kSampleModule);
  ServePackage();
  const fs::path manifest = srv_ / "DefaultPackage/2/PackageManifest.json";
  const std::string good = Testing::ReadFile(manifest);
  std::string escaping = good;
  const std::string name = "\"Name\":\"Assets/Arts/Aot/AotDllList.txt\"";
  // Without this check a changed manifest format would make replace throw on a position that was
  // not found.
  ASSERT_NE(escaping.find(name), std::string::npos);
  escaping.replace(escaping.find(name), name.size(), "\"Name\":\"../../AotDllList.txt\"");
  WriteCCenter(R"({"DataVersion":"2","DataUpdateUrl":"{{SERVER}}"})");
  Testing::DevServerProcess server(srv_);
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
  WriteRuntime(3, 1, server.HostAndPort());

  // The cases run in this order against a single client: the first removes the manifest, the
  // second writes one back whose file name climbs out of the package folder. Both must end in the
  // same retry box.
  const struct {
    const char* name;
    std::function<void()> serve;
  } cases[] = {
      {"404", [&] { fs::remove(manifest); }},
      {"names leaving the folder", [&] { Testing::WriteFile(manifest, escaping); }},
  };
  for (const auto& c : cases) {
    c.serve();
    // The first case starts the client; the later one uses the retry button of the box the
    // previous case left open.
    if (!scene_.entry) {
      Boot();
    } else {
      Press(true);  // retry, still failing
    }
    ASSERT_TRUE(Until([&] { return BoxShown(); })) << c.name;
    EXPECT_EQ(BoxText(), "游戏资源清单获取失败，是否重试？") << c.name;
    // A few more frames show that the start-up really waits in UpdateData and does not move on by
    // itself.
    Frames(3);
    EXPECT_EQ(StateLines().back(), "UpdateState5UpdateData.Enter()") << c.name;
    EXPECT_TRUE(log_.ContainsSubstring("UpdateData: manifest of version 2 unavailable: ")) << c.name;
  }
  // Version 2 holds the same files as the installed 1: nothing to download once it verifies.
  Testing::WriteFile(manifest, good);
  // The retry now gets a valid manifest. Version 2 must become the active one even though no file
  // is downloaded.
  Press(true);
  ASSERT_TRUE(Until([&] { return UpdaterGone(); }));
  EXPECT_TRUE(log_.Contains("没有需要下载的资源"));
  EXPECT_EQ(Tarsk::AssetPackageWrapper::AssetsPackage()->GetPackageVersion(), "2");
}

TEST_F(StartupE2ETest, RouteStepFromObjectStorageLeadsToTheGatewayAndTheConfigurationCentre) {
  // The whole chain: route file -> gateway -> configuration centre -> package -> logic.
  Pack(Buildin(), "1");
  ServePackage();
  WriteCCenter(R"({"DataVersion":"2","DataUpdateUrl":"{{SERVER}}"})");
  // The version is part of the route file's name, AndroidDefault_1.0.0.txt, so it has to be set
  // before the start.
  Engine::Application::SetVersion("1.0.0");
  Testing::WriteFile(srv_ / "Bramblo/AndroidDefault_1.0.0.txt", "GatewayUrl|{{HOST}}\nMaintenanceEnable|0\n");
  Testing::DevServerProcess server(srv_);
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
  current_env_ = "Oss";
  // The gateway in the record differs from the test server's address, so reaching the
  // configuration centre proves that the address came from the route file's GatewayUrl line.
  WriteRuntime(3, 1, "127.0.0.1:1", R"(,"OssBaseUrl":")" + server.BaseUrl() + R"(/")");
  Boot();
  ASSERT_TRUE(Until([&] { return BoxShown(); })) << server.ErrorOutput();
  EXPECT_TRUE(log_.Contains("Oss，Key=GatewayUrl Value=" + server.HostAndPort()));
  EXPECT_EQ(Client::GatewayUrl(), server.HostAndPort());
  Press(true);
  ASSERT_TRUE(Until([&] { return UpdaterGone(); })) << server.ErrorOutput();
  EXPECT_TRUE(log_.Contains("SampleLogic: create param gatewayuri=" + server.HostAndPort()));
}

// The environment asks for object storage but the record has no OssBaseUrl. The box has to name
// that setting, so that whoever reads it knows what to add.
TEST_F(StartupE2ETest, RouteStepWithoutAnAddressSaysHowToSetOne) {
  current_env_ = "Oss";
  WriteRuntime(0, 1);
  Boot();
  ASSERT_TRUE(Until([&] { return BoxShown(); }));
  EXPECT_NE(BoxText().find("\"OssBaseUrl\""), std::string::npos) << BoxText();
}

// Records the launch view's progress bar as each frame ends (what a player sees).
class ProgressRecorder : public Engine::Behaviour {
 public:
  Engine::Handle<Tarsk::UiLaunch> View;
  std::vector<std::pair<std::string, float>> Seen;  // (state, value) when the value changed
  std::function<std::string()> State;

 protected:
  // Samples in LateUpdate, after the frame's Update calls have moved the bar. A missing view or
  // bar is skipped. A new state that leaves the value unchanged adds no entry.
  void LateUpdate() override {
    auto* v = View.Get();
    if (!v || !v->Progress) return;
    const float now = v->Progress->NormalizedValue();
    if (Seen.empty() || Seen.back().second != now) Seen.emplace_back(State(), now);
  }
};

TEST_F(StartupE2ETest, EachDownloadShowsItsFinalProgress) {
  Pack(Buildin(), "1");
  ServePackage();
  ServeCfg("3", {{"Item.json", "[1]"}});
  WriteCCenter(R"({"DataVersion":"2","DataUpdateUrl":"{{SERVER}}","CfgVersion":"3","CfgUpdateUrl":"{{SERVER}}/cfg/{0}.zip"})");
  Testing::DevServerProcess server(srv_);
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
  WriteRuntime(3, 1, server.HostAndPort());
  Boot();
  auto* rec = Engine::GameObject::Create("ProgressRecorder")->AddComponent<ProgressRecorder>();
  // Set after Boot, which creates the launch view.
  rec->View = scene_.launch;
  // Gives "" while there is no Updater or it has no state machine yet, so samples taken early are
  // still recorded.
  rec->State = [] {
    auto* u = dynamic_cast<Tarsk::Updater*>(Client::Updater().get());
    return u && u->Fsm ? u->Fsm->GetCurrentState() : std::string();
  };
  ASSERT_TRUE(Until([&] { return BoxShown(); }));
  Press(true);
  ASSERT_TRUE(Until([&] { return UpdaterGone(); }));
  // Looks for exactly 1.0 in the given state. As only changes are recorded, UpdateCfg passes only
  // if the bar dropped below full after UpdateData and then filled again.
  auto full_in = [&](const std::string& state) {
    return std::find(rec->Seen.begin(), rec->Seen.end(), std::make_pair(state, 1.0f)) != rec->Seen.end();
  };
  EXPECT_TRUE(full_in("UpdateData"));
  EXPECT_TRUE(full_in("UpdateCfg"));
}

// ---------------------------------------------------------------- module key

TEST_F(StartupE2ETest, WithoutAModuleKeyNothingLoadsAndTheReasonSaysHowToSetOne) {
  // The module is present and signed with the demo key, so the absent key in the record is the one
  // thing that can stop it.
  Pack(Buildin(), "1", kSampleModule);
  WriteRuntime(0, 1, "127.0.0.1:1", "", false);
  Boot();
  ASSERT_TRUE(Until([&] { return log_.Contains("Assembly==null"); }));
  Frames(3);
  EXPECT_FALSE(log_.ContainsSubstring("SampleLogic:"));
  // The demo key must not step in for the absent one, and its warning would show up here if it
  // did.
  EXPECT_FALSE(log_.ContainsSubstring("demo key"));
  const auto errors = log_.Texts(LogType::Error);
  // Exactly two errors: the loader's marker, then one reason that names the setting to add.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Assembly==null");
  EXPECT_NE(errors[1].find("Set \"ModulePublicKey\" in ClientCfg4Runtime"), std::string::npos) << errors[1];
}

TEST_F(StartupE2ETest, TheDemoKeyIsWarnedAbout) {
  Pack(Buildin(), "1", kSampleModule);
  WriteRuntime(0, 1);
  Boot();
  ASSERT_TRUE(Until([&] { return UpdaterGone(); }));
  const auto warnings = log_.Texts(LogType::Warning);
  EXPECT_NE(std::find_if(warnings.begin(), warnings.end(),
                         [](const std::string& w) { return w.starts_with("ModulePublicKey is the published demo key"); }),
            warnings.end());
}

// ---------------------------------------------------------------- refused modules

class RefusedModuleTest : public StartupE2ETest {
 protected:
  // Serves the given module as version 2 and runs the start-up until the load has failed.
  void RunWith(const std::string& module, const std::string& key) {
    // The installed version has no module, so the one under test must come by download. It is
    // therefore refused at loading, after the update itself has succeeded.
    Pack(Buildin(), "1");
    ServePackage(module, key);
    WriteCCenter(R"({"DataVersion":"2","DataUpdateUrl":"{{SERVER}}"})");
    Testing::DevServerProcess server(srv_);
    ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
      WriteRuntime(3, 1, server.HostAndPort());
    Boot();
    ASSERT_TRUE(Until([&] { return BoxShown(); }));
    Press(true);
    ASSERT_TRUE(Until([&] { return log_.Contains("Assembly==null"); })) << server.ErrorOutput();
    // Extra frames give a module that was wrongly accepted time to run and leave its lines in the
    // log.
    Frames(10);
    // Nothing of the module ran, the Updater stays, the launch view too.
    EXPECT_FALSE(log_.ContainsSubstring("SampleLogic:"));
    EXPECT_FALSE(Client::AssemblesWrapper());
    EXPECT_FALSE(UpdaterGone());
    EXPECT_TRUE(scene_.launch->GetGameObject()->ActiveSelf());
    // LoadDll was entered but has no Exit line: a refused module leaves the start-up in that
    // state.
    EXPECT_EQ(StateLines().back(), "UpdateState7LoadDll.Enter()");
    // The reason once, after the loader's marker.
    const auto errors = log_.Texts(LogType::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Assembly==null");
    EXPECT_TRUE(errors[1].starts_with("logic module refused: ")) << errors[1];
  }
};

TEST_F(RefusedModuleTest, BadSignature) {
  // A newly made key signs the module correctly, but the record holds the demo public key, so the
  // signature cannot match.
  const fs::path other_key = temp_dir_ / "other.pem";
  ASSERT_EQ(Shell("openssl genpkey -algorithm ed25519 -out " + other_key.string()), 0);
  RunWith(kSampleModule, other_key.string());
}

TEST_F(RefusedModuleTest, ModuleForAnotherMachine) {
  std::string image = Testing::ReadFile(kSampleModule);
  ASSERT_GT(image.size(), 20u);
  // The ELF header keeps the machine type in bytes 18 and 19, low byte first, so these two lines
  // store 0x00B7. The change is made before packing, so the signature covers the altered image and
  // the refusal has to come from the machine check.
  image[18] = static_cast<char>(0xB7);  // e_machine: AArch64
  image[19] = 0;
  const fs::path foreign = temp_dir_ / "libforeign.so";
  Testing::WriteFile(foreign, image);
  RunWith(foreign.string(), kDemoKey);  // properly signed, still refused
}

// ---------------------------------------------------------------- broken data archive

TEST_F(StartupE2ETest, BrokenArchiveKeepsTheOldDataAndOffersRetry) {
  Pack(Buildin(), "1", kSampleModule);
  ServeCfg("3", {{"Item.json", std::string(5000, 'n')}});
  const std::string good = Testing::ReadFile(srv_ / "cfg/3.zip");
  WriteCCenter(R"({"CfgVersion":"3","CfgUpdateUrl":"{{SERVER}}/cfg/{0}.zip"})");
  Testing::DevServerProcess server(srv_);
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
  WriteRuntime(2, 1, server.HostAndPort());
  // Stands for data from an earlier start. It must survive each failed update unchanged.
  Client::MapCfg().Set("Item", {'o', 'l', 'd'});

  // First a text that is no archive at all, then a real one cut in half. A zip file keeps its
  // directory at the end, so the half has lost it.
  for (const std::string& broken : {std::string("<html>502</html>"), good.substr(0, good.size() / 2)}) {
    Testing::WriteFile(srv_ / "cfg/3.zip", broken);
    if (!scene_.entry) {
      Boot();
    } else {
      Press(true);  // retry, still broken
    }
    ASSERT_TRUE(Until([&] { return BoxShown(); }));
    EXPECT_EQ(BoxText(), "游戏配置更新失败，是否重试？");
    Frames(3);
    EXPECT_EQ(StateLines().back(), "UpdateState6UpdateCfg.Enter()");
    // Stops here if the entry is gone, because the next line dereferences the result.
    ASSERT_NE(Client::MapCfg().Find("Item"), nullptr);
    EXPECT_EQ(*Client::MapCfg().Find("Item"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }
  // At least one error for each of the two failed attempts.
  EXPECT_GE(log_.Count(LogType::Error), 2u);

  Testing::WriteFile(srv_ / "cfg/3.zip", good);
  Press(true);
  ASSERT_TRUE(Until([&] { return UpdaterGone(); }));
  EXPECT_FALSE(BoxShown());
  // The 5000 bytes replace the old 3, and the logic then reads the new table.
  EXPECT_EQ(Client::MapCfg().Find("Item")->size(), 5000u);
  EXPECT_TRUE(log_.Contains("SampleLogic: table Item: 5000 bytes"));
}

// ---------------------------------------------------------------- download cut

class CutDownloadTest : public StartupE2ETest {
 protected:
  // The package of version 2 on the fault-injecting server.
  void ServeOnTestServer() {
    Pack(Buildin(), "1");
    ServePackage();
    const fs::path pkg = srv_ / "DefaultPackage" / "2";
    // Every file goes in under its path relative to the version folder, with forward slashes, so
    // the URLs match the names in the manifest.
    for (const auto& e : fs::recursive_directory_iterator(pkg)) {
      if (!e.is_regular_file()) continue;
      server_.Put("/DefaultPackage/2/" + fs::relative(e.path(), pkg).generic_string(), Testing::ReadFile(e.path()));
    }
    // This server gets its address written out in the answer, since the text is put together after
    // the server has started.
    server_.Put("/api/ccenter/getcfg", R"({"DataVersion":"2","DataUpdateUrl":")" + server_.BaseUrl() + R"("})",
                "application/json");
    WriteRuntime(3, 1, "127.0.0.1:" + std::to_string(server_.Port()));
  }
  // Every attempt at the module is cut (the first and the downloader's three retries).
  const std::string module_path_ = "/DefaultPackage/2/Assets/Arts/S/Script.dll.bytes";
  const std::string sig_path_ = "/DefaultPackage/2/Assets/Arts/S/Script.dll.bytes.sig";
  // A fixture member, so the server outlives a client restart within a test and its hit counts run
  // across both starts.
  Testing::HttpServer server_;
};

TEST_F(CutDownloadTest, RetryFetchesOnlyWhatIsMissing) {
  ServeOnTestServer();
  // Four cuts use up the first attempt and the three retries, so the fifth request for the module
  // is the first to succeed.
  server_.SetFault(module_path_, Testing::HttpFault::CutMidBody, 4);
  Boot();
  ASSERT_TRUE(Until([&] { return BoxShown(); }));
  Press(true);
  ASSERT_TRUE(Until([&] { return BoxShown(); }));
  EXPECT_EQ(BoxText(), "游戏资源下载失败，是否重试？");
  EXPECT_EQ(server_.Hits(module_path_), 4);
  EXPECT_TRUE(log_.ContainsSubstring("下载资源失败！FileName=Assets/Arts/S/Script.dll.bytes Error="));
  // Taken once the failure box is up, as the baseline for showing later that the signature is not
  // fetched again.
  const int sig_hits = server_.Hits(sig_path_);
  Frames(3);
  EXPECT_EQ(StateLines().back(), "UpdateState5UpdateData.Enter()");

  Press(true);  // retry: the offer again, for what is still missing
  ASSERT_TRUE(Until([&] { return BoxShown(); }));
  // The first offer covered the module and its signature. The signature arrived, so only the
  // module is left.
  EXPECT_NE(BoxText().find("总文件下载数量1\n"), std::string::npos) << BoxText();
  Press(true);
  ASSERT_TRUE(Until([&] { return UpdaterGone(); }));
  // Four cut requests and one complete one.
  EXPECT_EQ(server_.Hits(module_path_), 5);
  EXPECT_EQ(server_.Hits(sig_path_), sig_hits);
  EXPECT_TRUE(log_.Contains("SampleLogic: created after 3 frames"));
}

TEST_F(CutDownloadTest, QuitThenNextStartResumes) {
  ServeOnTestServer();
  server_.SetFault(module_path_, Testing::HttpFault::CutMidBody, 4);
  Boot();
  ASSERT_TRUE(Until([&] { return BoxShown(); }));
  Press(true);
  ASSERT_TRUE(Until([&] { return BoxShown(); }));
  // Declining the retry must ask the application to quit. The test then plays the next start
  // itself.
  Press(false);  // quit
  EXPECT_TRUE(Engine::Application::QuitRequested());
  const int sig_hits = server_.Hits(sig_path_);

  // The next start of the application: a new scene and client over the same folders.
  scene_ = {};
  Engine::SceneManager::DestroyAllObjects();
  Platform::MainThreadQueue::Drain();
  Client::ResetProcessState();
  Tarsk::AssetPackageWrapper::Destroy();
  // Both starts write the same lines, so the log is emptied to make the last check speak for the
  // second start alone.
  log_.Clear();
  Boot();
  ASSERT_TRUE(Until([&] { return BoxShown(); }));
  EXPECT_NE(BoxText().find("总文件下载数量1\n"), std::string::npos) << BoxText();
  Press(true);
  ASSERT_TRUE(Until([&] { return UpdaterGone(); }));
  // The signature stored by the first start is reused after the restart, so its hit count must not
  // grow.
  EXPECT_EQ(server_.Hits(sig_path_), sig_hits);
  EXPECT_EQ(Tarsk::AssetPackageWrapper::AssetsPackage()->GetPackageVersion(), "2");
  EXPECT_TRUE(log_.Contains("SampleLogic: created after 3 frames"));
}

}  // namespace
