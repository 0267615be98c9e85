#include "shell/main/client.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/timer/timer_shaft.h"
#include "engine/application.h"
#include "engine/frame_loop.h"
#include "engine/log.h"
#include "engine/player_prefs.h"
#include "engine/time.h"
#include "platform/localization/localization.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client_config.h"
#include "shell/ui/ui_mgr.h"
#include "testing/assets_package_builder.h"
#include "testing/engine_fixture.h"
#include "testing/shell_start_scene.h"

namespace {

using Engine::LogCapture;
using Engine::LogType;
using Tarsk::Client;
using Testing::RecordingSoundMgr;
using Testing::RecordingUpdater;

// CurrentEnv names the one gateway listed, so a lookup by environment finds an address.
constexpr const char* kCfg = R"({"Channel":"Default","CurrentEnv":"Dev","UpdaterMode":0,"RuntimeMode":0,
  "ListGatewayUriInfo":[{"Name":"Dev","Value":"127.0.0.1:1","UseSsl":false}]})";
// zh-CN comes first, so an en-US result cannot come from simply taking the first language.
constexpr const char* kLanguages =
    R"({"Languages":[{"Code":"zh-CN","Terms":{"Hi":"你好"}},{"Code":"en-US","Terms":{"Hi":"Hello"}}]})";

class ClientTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Client::ResetProcessState();
    Platform::LocalizationManager::Reset();
    WriteResource("LocalizationLanguages.json", kLanguages);
  }
  void TearDown() override {
    scene = {};
    EngineFixture::TearDown();  // destroys the scene: the container is disposed
    // Continuations left by the disposal run here, while Client's state still exists; Clear then
    // drops what remains, so nothing reaches the next test.
    Platform::MainThreadQueue::Drain();
    Platform::MainThreadQueue::Clear();
    Client::ResetProcessState();
    Tarsk::AssetPackageWrapper::Destroy();
    Platform::LocalizationManager::Reset();
  }

  // Builds the start scene with recording stand-ins; frame 1 starts the client.
  void Boot(bool with_updater = true) {
    scene = Testing::BuildStartScene([&](Tarsk::ClientEntry& e) {
      e.RegisterSoundMgr = [this](Platform::DI::ContainerBuilder& b) { b.RegisterInstance(sound).As<Tarsk::ISoundMgr>(); };
      // Leaving the hook empty registers no IUpdater at all, which is the case the test of a
      // missing updater needs.
      if (with_updater) {
        e.RegisterUpdater = [this](Platform::DI::ContainerBuilder& b) { b.RegisterInstance(updater).As<Tarsk::IUpdater>(); };
      }
    });
  }

  // Must precede the two recorders, which are initialised from it and so append to the same list.
  Testing::Trace trace = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<RecordingUpdater> updater = std::make_shared<RecordingUpdater>(trace);
  std::shared_ptr<RecordingSoundMgr> sound = std::make_shared<RecordingSoundMgr>(trace);
  Testing::StartScene scene;
};

TEST_F(ClientTest, StartLoadsTheConfigurationPicksTheLanguageAndFiresTheUpdater) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  LogCapture log;
  Boot();
  // No frame has run yet: building the scene already created the container and the client, but the
  // updater must not fire before the start.
  ASSERT_NE(Client::Instance(), nullptr);
  EXPECT_EQ(Client::Container(), scene.entry->GetContainer());
  EXPECT_EQ(Client::Config()->UiLaunch.Get(), scene.launch);
  EXPECT_EQ(Tarsk::UiMgr::Count(), 2u);  // built by the injection, after Client's constructor
  EXPECT_EQ(updater->fires, 0);

  Frame();
  EXPECT_EQ(updater->fires, 1);
  EXPECT_EQ(Client::Updater(), updater);
  ASSERT_EQ(Client::ListTickable().size(), 1u);
  EXPECT_EQ(Client::ClientCfg4Runtime()->GetGatewayUriValue("Dev"), "127.0.0.1:1");
  EXPECT_EQ(Platform::LocalizationManager::GetCurrentLanguageCode(), "en-US");
  EXPECT_EQ(Platform::LocalizationManager::GetTranslation("Hi"), "Hello");
  EXPECT_EQ((*trace)[0], "Updater.Fire");
  EXPECT_EQ((*trace)[1], "Updater.Tick");  // the same frame's tick
  EXPECT_EQ(log.Count(LogType::Error) + log.Count(LogType::Exception), 0u) << log.Texts()[0];

  Frame();
  EXPECT_EQ(updater->fires, 1);  // one start only
  EXPECT_EQ(updater->ticks, 2);
}

TEST_F(ClientTest, MissingOrEmptyConfigurationLogsAndStartsNothingElse) {
  // The missing case has to come first, because the empty file stays in place once it is written.
  for (bool write_empty : {false, true}) {
    SCOPED_TRACE(write_empty ? "empty" : "missing");
    if (write_empty) WriteResource("ClientCfg4Runtime.json", "");
    LogCapture log;
    Boot();
    Frames(2);
    EXPECT_TRUE(log.Contains("ClientCfg4Runtime加载失败 !!!"));
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_EQ(updater->fires, 0);
    EXPECT_FALSE(Client::ClientCfg4Runtime());
    EXPECT_FALSE(Platform::LocalizationManager::IsSourceInitialized());
    // The start stops before the language choice, which would otherwise have stored a preference.
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey("Language"));
    EXPECT_EQ(sound->updates, 2);  // the tick still runs its timer and sound steps
    Engine::DestroyImmediate(scene.entry_object);
    Client::ResetProcessState();
    *trace = {};
    sound->updates = 0;
  }
}

TEST_F(ClientTest, BadConfigurationFailsTheStartWithoutCrashingOrStartingAnything) {
  const char* bad[] = {"not json", "[]", R"({"UpdaterMode":"Host"})", R"({"Channel":5})"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    WriteResource("ClientCfg4Runtime.json", text);
    LogCapture log;
    Boot();
    Frames(2);
    // Just the common prefix is matched, as the inputs fail for differing reasons.
    EXPECT_TRUE(log.ContainsSubstring("ClientCfg4Runtime: ")) << text;  // the reader's failure, logged by the frame
    EXPECT_EQ(updater->fires, 0);
    EXPECT_FALSE(Client::ClientCfg4Runtime());
    EXPECT_FALSE(Platform::LocalizationManager::IsSourceInitialized());
    // Two updates in two frames: a failed start does not keep the tick from running.
    EXPECT_EQ(sound->updates, 2);
    Engine::DestroyImmediate(scene.entry_object);
    Client::ResetProcessState();
    sound->updates = 0;
  }
}

TEST_F(ClientTest, LanguageChoice) {
  // A stored preference beats the system language, as in Chinese with "en-US" stored, which gives
  // en-US. Without one, the three Chinese settings give zh-CN and Japanese gives en-US.
  struct Case {
    Engine::SystemLanguage system;
    const char* stored;  // null: no preference
    const char* expected;
  } cases[] = {
      {Engine::SystemLanguage::ChineseTraditional, nullptr, "zh-CN"},
      {Engine::SystemLanguage::ChineseSimplified, nullptr, "zh-CN"},
      {Engine::SystemLanguage::Chinese, nullptr, "zh-CN"},
      {Engine::SystemLanguage::Japanese, nullptr, "en-US"},
      {Engine::SystemLanguage::Chinese, "en-US", "en-US"},
      {Engine::SystemLanguage::English, "zh-CN", "zh-CN"},
  };
  WriteResource("ClientCfg4Runtime.json", kCfg);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each pass stores its choice under "Language". Left there, it would count as a preference in
    // the next pass and hide the system language under test.
    Engine::PlayerPrefs::DeleteAll();
    if (c.stored) Engine::PlayerPrefs::SetString("Language", c.stored);
    Engine::Application::SetSystemLanguage(c.system);
    Boot();
    Frame();
    EXPECT_EQ(Platform::LocalizationManager::GetCurrentLanguageCode(), c.expected);
    EXPECT_EQ(Engine::PlayerPrefs::GetString("Language"), c.expected);
    Engine::DestroyImmediate(scene.entry_object);
    Client::ResetProcessState();
  }
}

TEST_F(ClientTest, TickRunsItsStepsInOrderAndAnExceptionEndsThatFramesTick) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  Boot();
  auto wrapper = std::make_shared<Tarsk::AssemblesWrapper>();
  // Starts at a value no frame passes, so an update that was never called cannot look like a
  // match.
  float seen_dt = -1;
  wrapper->FuncOnUpdate = [&](float dt) {
    seen_dt = dt;
    trace->push_back("Logic.Update");
  };
  Client::SetAssemblesWrapper(wrapper);
  bool timer_throws = false;
  // The callback records itself before it throws, so the trace tells a timer step that failed from
  // one that was never reached.
  Tarsk::TimerShaft::RegisterTimer(0, [&](float) {
    trace->push_back("Timer");
    if (timer_throws) throw std::runtime_error("timer failed");
  });

  Frame();  // not created yet: no logic call
  EXPECT_EQ(*trace, (std::vector<std::string>{"Updater.Fire", "Updater.Tick", "Timer", "SoundMgr.Update"}));

  wrapper->Created = true;
  trace->clear();
  Frame(0.05f);
  EXPECT_EQ(*trace, (std::vector<std::string>{"Updater.Tick", "Logic.Update", "Timer", "SoundMgr.Update"}));
  EXPECT_FLOAT_EQ(seen_dt, 0.05f);

  timer_throws = true;
  trace->clear();
  LogCapture log;
  Frame();
  // SoundMgr.Update is missing because the timer's exception ended the tick one step early.
  EXPECT_EQ(*trace, (std::vector<std::string>{"Updater.Tick", "Logic.Update", "Timer"}));
  EXPECT_TRUE(log.ContainsSubstring("timer failed"));

  timer_throws = false;
  updater->on_tick = [] { throw std::runtime_error("updater failed"); };
  trace->clear();
  Frame();
  // The updater is ticked first, so its failure costs this frame the logic, timer and sound steps.
  EXPECT_EQ(*trace, (std::vector<std::string>{"Updater.Tick"}));

  // Neither the updater nor the timer is unregistered for having thrown; both show up again in the
  // next trace.
  updater->on_tick = nullptr;
  trace->clear();
  Frame();  // the next frame starts over at step 1
  EXPECT_EQ(*trace, (std::vector<std::string>{"Updater.Tick", "Logic.Update", "Timer", "SoundMgr.Update"}));
}

TEST_F(ClientTest, TimerGetsTheUnscaledMillisecondsSinceStart) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  Boot();
  Frames(3, 0.25f);
  auto timer = Client::Container()->Resolve<Tarsk::TimerShaft>();
  // The product is cut to whole milliseconds and the timer stands one above it: at 0.75 seconds
  // the expected value is 751.
  EXPECT_EQ(timer->TimeJeffies(), static_cast<std::uint64_t>(Engine::Time::UnscaledTime() * 1000) + 1);
}

TEST_F(ClientTest, QueuedRemovalsAreDisposedByTheNextTickAndTwiceWhenQueuedTwice) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  Boot();
  Frame();
  // Removal is only queued by the call. Both requests are made during this frame's tick, so the
  // disposal count is still 0 after it and reaches 2 in the following frame. This is why an
  // updater's Dispose has to bear repeated calls.
  updater->on_tick = [this] {
    Client::RemoveTickableAndDispose(updater);
    Client::RemoveTickableAndDispose(updater);
  };
  Frame();
  EXPECT_EQ(updater->disposals, 0);
  // Cleared so that the next frame queues no further removals and the count stays at two.
  updater->on_tick = nullptr;
  Frame();
  EXPECT_EQ(updater->disposals, 2);
  EXPECT_TRUE(Client::ListTickable().empty());
  int ticks = updater->ticks;
  Frame();
  EXPECT_EQ(updater->ticks, ticks);

  // An object that can tick but not be disposed is refused at the call itself, not later when the
  // queue is worked off.
  struct NotDisposable : Platform::ITickable {
    void Tick() override {}
  };
  EXPECT_THROW(Client::RemoveTickableAndDispose(std::make_shared<NotDisposable>()), std::bad_cast);
}

TEST_F(ClientTest, RestartFromInsideATickIsWalkedSafely) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  Boot();
  Frame();
  // The updater restarts the client from inside its tick: the lists are emptied and the start
  // runs again at once (nothing to await), adding the updater back.
  updater->on_tick = [this] {
    updater->on_tick = nullptr;
    Client::Restart();
  };
  Frame();
  // One fire from the first frame and one from the restart; the list must hold the updater once,
  // not twice.
  EXPECT_EQ(updater->fires, 2);
  ASSERT_EQ(Client::ListTickable().size(), 1u);
  EXPECT_EQ(Client::ListTickable()[0], updater);
}

TEST_F(ClientTest, RestartAwaitsTheLogicsDestroyThenStartsAgain) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  Boot();
  Frame();
  Testing::TempDir dir;
  Testing::PackageBuilder("DefaultPackage", "3").Add("a", "x", "A").WriteTo(dir.Path());
  auto package = std::make_shared<Platform::AssetPackage>("DefaultPackage", dir.Path());
  package->InitializeOffline();
  Tarsk::AssetPackageWrapper::AssetsPackage() = package;

  // Keeps the logic's destroy pending, so that the restart can be observed halfway.
  Platform::TaskCompletionSource<> destroyed;
  auto wrapper = std::make_shared<Tarsk::AssemblesWrapper>();
  wrapper->Created = true;
  wrapper->FuncOnDestroy = [&] { return destroyed.GetTask(); };
  wrapper->FuncOnUpdate = [](float) {};
  Client::SetAssemblesWrapper(wrapper);

  Client::Restart();
  // The list is emptied at once, before the wait for the logic, so the updater is no longer ticked
  // meanwhile.
  EXPECT_TRUE(Client::ListTickable().empty());
  Frame();
  EXPECT_EQ(updater->fires, 1);  // still waiting for "Destroy"
  destroyed.SetResult();
  Frame();  // the frame drains the queue: the restart goes on
  EXPECT_EQ(updater->fires, 2);
  EXPECT_EQ(Client::AssemblesWrapper(), nullptr);
  EXPECT_FALSE(wrapper->FuncOnUpdate);  // bindings dropped
  // The flag is left as it was, so Created alone does not tell that a wrapper still has its
  // functions.
  EXPECT_TRUE(wrapper->Created);
  EXPECT_EQ(Tarsk::AssetPackageWrapper::AssetsPackage(), nullptr);
  // The test's own pointer keeps the object alive, which lets it see that the package was
  // destroyed and not merely released from the slot.
  EXPECT_TRUE(package->IsDestroyed());
  EXPECT_EQ(Client::ListTickable().size(), 1u);
}

TEST_F(ClientTest, DisposalLogsInTheOrderOfTheServices) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  Boot();
  Frame();
  // Opened after the first frame, so the exact comparison below sees nothing but disposal lines.
  LogCapture log;
  Engine::DestroyImmediate(scene.entry_object);
  // SoundMgr is registered before TimerShaft but disposed after it: the order is that of the
  // client's injection, not of registration.
  EXPECT_EQ(log.Texts(LogType::Log),
            (std::vector<std::string>{"Client.Dispose()", "TimerShaft.Dispose()", "SoundMgr.Dispose()", "UiMgr.Dispose()"}));
  EXPECT_EQ(updater->disposals, 1);
  EXPECT_EQ(Client::Updater(), nullptr);
  EXPECT_EQ(Client::Instance(), nullptr);
  EXPECT_EQ(Tarsk::UiMgr::Count(), 0u);
}

TEST_F(ClientTest, DisposalWaitsForTheLogicsDestroyBeforeItsLine) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  Boot();
  Frame();
  Platform::TaskCompletionSource<> destroyed;
  auto wrapper = std::make_shared<Tarsk::AssemblesWrapper>();
  // Created stays false in this case, and the disposal waits for the destroy function all the
  // same.
  wrapper->FuncOnDestroy = [&] { return destroyed.GetTask(); };
  Client::SetAssemblesWrapper(wrapper);
  LogCapture log;
  Engine::DestroyImmediate(scene.entry_object);
  EXPECT_FALSE(log.Contains("Client.Dispose()"));
  // The wait does not hold up the other services, which are disposed while the client's own line
  // is outstanding.
  EXPECT_TRUE(log.Contains("UiMgr.Dispose()"));
  destroyed.SetResult();
  // No frame follows, so the queue is drained by hand to let the waiting disposal finish.
  Platform::MainThreadQueue::Drain();
  EXPECT_TRUE(log.Contains("Client.Dispose()"));
}

TEST_F(ClientTest, WithoutAnUpdaterTheStartFailsClearly) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  // Opened before Boot, so the message is caught whether the lookup fails during building or in
  // the first frame.
  LogCapture log;
  Boot(false);
  Frame();
  EXPECT_TRUE(log.ContainsSubstring("nothing registered for Tarsk::IUpdater"));
}

TEST_F(ClientTest, PlatformChannelBundleVersionAndPaths) {
  // The channel is appended to the platform name, so Android and WX give AndroidWX, and no channel
  // leaves Android. Douyin takes its bundle version from its own member, and has none when that is
  // absent instead of falling back to 2.3.4.
  struct Case {
    const char* cfg;
    const char* platform;
    std::optional<std::string> bundle;
  } cases[] = {
      {R"({"Channel":"WX"})", "AndroidWX", "2.3.4"},
      {R"({"Channel":"Douyin","DouyinBundleVersion":"9.0.1"})", "AndroidDouyin", "9.0.1"},
      {R"({"Channel":"Douyin"})", "AndroidDouyin", std::nullopt},
      {R"({})", "Android", "2.3.4"},
  };
  Engine::Application::SetVersion("2.3.4");
  // No configuration is loaded before the first Boot, so there is no channel to read and the call
  // throws.
  EXPECT_THROW(Client::GetPlatformAndChannel(), std::logic_error);
  for (const auto& c : cases) {
    WriteResource("ClientCfg4Runtime.json", c.cfg);
    Boot();
    Frame();
    EXPECT_EQ(Client::GetPlatformAndChannel(), c.platform);
    EXPECT_EQ(Client::GetBundleVersion(), c.bundle);
    Engine::DestroyImmediate(scene.entry_object);
    Client::ResetProcessState();
  }
  // Client's state has just been reset, so this path does not depend on a loaded configuration.
  EXPECT_EQ(Client::GetPersistentPath(), persistent_dir_.string() + "/ANDROID");
}

TEST_F(ClientTest, UnhandledExceptionsAreLoggedAsErrors) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  Boot();
  LogCapture log;
  // No frame has run since Boot, so the handler must already be in place once the scene is built.
  Engine::Application::RaiseUnhandledException(std::make_exception_ptr(std::runtime_error("lost")));
  EXPECT_TRUE(log.ContainsSubstring("lost"));
  EXPECT_GE(log.Count(LogType::Error), 1u);
}

TEST_F(ClientTest, PauseAndFocusReachTheLogicOnlyOnceCreated) {
  WriteResource("ClientCfg4Runtime.json", kCfg);
  Boot();
  auto wrapper = std::make_shared<Tarsk::AssemblesWrapper>();
  std::vector<std::string> calls;
  wrapper->FuncOnAppPause = [&](bool p) { calls.push_back(p ? "pause" : "resume"); };
  wrapper->FuncOnAppFocus = [&](bool f) { calls.push_back(f ? "focus" : "blur"); };
  Client::SetAssemblesWrapper(wrapper);
  Frame();
  // Sent while Created is false, this pause is dropped and not kept for later, so the list ends up
  // with a single "pause".
  Engine::FrameLoop::BroadcastApplicationPause(true);
  wrapper->Created = true;
  Engine::FrameLoop::BroadcastApplicationPause(true);
  Engine::FrameLoop::BroadcastApplicationFocus(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"pause", "blur"}));
}

}  // namespace
