// Client.LoadDll with the sample package the build makes (tools/pack, demo key): created, driven
// by the client tick and the pause forwarder, unloaded; a module that fails its signature check
// stops at "Assembly==null".
#include <gtest/gtest.h>

#include "engine/frame_loop.h"
#include "engine/exception_text.h"
#include "engine/log.h"
#include "platform/localization/localization.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"
#include "testing/engine_fixture.h"
#include "testing/shell_start_scene.h"

namespace {

using Tarsk::Client;

// A language without terms will do: the client's start picks a language, but no test here
// translates anything.
constexpr const char* kLanguages = R"({"Languages":[{"Code":"en-US","Terms":{}}]})";

class ClientLogicTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Client::ResetProcessState();
    Platform::LocalizationManager::Reset();
    WriteResource("LocalizationLanguages.json", kLanguages);
  }
  // The scene is destroyed by the base TearDown, which can leave continuations in the main-thread
  // queue. They are drained while Client's process-wide state still stands, and that state is
  // reset only afterwards.
  void TearDown() override {
    scene_ = {};
    EngineFixture::TearDown();
    Platform::MainThreadQueue::Drain();
    Platform::MainThreadQueue::Clear();
    Client::ResetProcessState();
    Tarsk::AssetPackageWrapper::Destroy();
    Platform::LocalizationManager::Reset();
  }
  void Boot(const std::string& cfg) {
    WriteResource("ClientCfg4Runtime.json", cfg);
    scene_ = Testing::BuildStartScene([&](Tarsk::ClientEntry& e) {
      e.RegisterSoundMgr = [this](Platform::DI::ContainerBuilder& b) { b.RegisterInstance(sound_).As<Tarsk::ISoundMgr>(); };
      e.RegisterUpdater = [this](Platform::DI::ContainerBuilder& b) { b.RegisterInstance(updater_).As<Tarsk::IUpdater>(); };
    });
    // The first frame runs the client's start, which loads the configuration. LoadDll throws a
    // logic_error without it.
    Frame();
    auto package = std::make_shared<Platform::AssetPackage>("DefaultPackage", TARSK_BINARY_DIR "/packages");
    package->InitializeOffline();
    // AssetsPackage gives access to the slot itself, so this assignment sets what LoadFromPackage
    // later reads.
    Tarsk::AssetPackageWrapper::AssetsPackage() = package;
  }

  // Declared ahead of the two recorders, because members are initialised in declaration order and
  // both take the trace.
  Testing::Trace trace_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<Testing::RecordingUpdater> updater_ = std::make_shared<Testing::RecordingUpdater>(trace_);
  std::shared_ptr<Testing::RecordingSoundMgr> sound_ = std::make_shared<Testing::RecordingSoundMgr>(trace_);
  Testing::StartScene scene_;
  Engine::LogCapture log_;
};

TEST_F(ClientLogicTest, LoadDllCreatesTheSampleWhichTheTickDrives) {
  Boot(R"({"CurrentEnv":"Dev","RuntimeMode":1,"EntryClassName":"SampleLogic.Entry",
           "ModulePublicKey":"1337e22b3d0914051295d63f29f9e422042038047d20386974c069ab9f90d972",
           "ListGatewayUriInfo":[{"Name":"Dev","Value":"127.0.0.1:1","UseSsl":true}]})");
  // Five bytes under Item, which the module reports as "table Item: 5 bytes" below.
  Client::MapCfg().Set("Item", {1, 2, 3, 4, 5});
  Platform::Task<> task = Client::LoadDll();
  // The wait is bounded, so a load that never gets there fails at the assertion instead of
  // hanging. The wrapper is visible before the task ends, hence a second wait further down for the
  // task itself.
  for (int i = 0; i < 5 && !Client::AssemblesWrapper(); ++i) Frame();
  ASSERT_TRUE(Client::AssemblesWrapper());
  EXPECT_TRUE(Client::AssemblesWrapper()->Created);
  for (const char* line : {"SampleLogic: create param platform=Android", "SampleLogic: create param is_editor=False",
                           "SampleLogic: create param gatewayuri=(absent)", "SampleLogic: create param test_mode=None",
                           "SampleLogic: create param use_ssl=True", "SampleLogic: table Item: 5 bytes"})
    EXPECT_TRUE(log_.Contains(line)) << line;
  for (int i = 0; i < 5 && !task.IsCompleted(); ++i) Frame();
  ASSERT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_TRUE(log_.Contains("SampleLogic: created after 3 frames"));

  Engine::FrameLoop::BroadcastApplicationPause(true);
  EXPECT_TRUE(log_.Contains("SampleLogic: OnAppPause True"));
  Client::ScriptTest();
  EXPECT_TRUE(log_.Contains("SampleLogic: OnTest"));

  // One frame is enough for the unload to complete and for the wrapper to be gone.
  Platform::Task<> unloaded = Client::UnloadDll();
  Frame();
  EXPECT_TRUE(unloaded.IsCompletedSuccessfully());
  EXPECT_FALSE(Client::AssemblesWrapper());
  EXPECT_TRUE(log_.ContainsSubstring("SampleLogic: destroyed after "));
}

TEST_F(ClientLogicTest, ModuleSignedWithAnotherKeyStopsAtAssemblyNull) {
  Boot(R"({"RuntimeMode":1,"EntryClassName":"SampleLogic.Entry",
           "ModulePublicKey":"0000000000000000000000000000000000000000000000000000000000000001"})");
  Platform::Task<> task = Client::LoadDll();
  for (int i = 0; i < 5 && !task.IsCompleted(); ++i) Frame();
  ASSERT_TRUE(task.IsFaulted());
  // The log holds just this one error line; the reason for the refusal travels in the task's
  // exception, checked next.
  EXPECT_EQ(log_.Texts(Engine::LogType::Error), std::vector<std::string>{"Assembly==null"});
  EXPECT_EQ(Engine::DescribeException(task.Exception()).Message,
            "logic module refused: module signature does not verify against the configured public key");
  EXPECT_FALSE(Client::AssemblesWrapper());
  // Not a single line from the module may appear, since a refused module must not get to run its
  // entry code.
  EXPECT_FALSE(log_.ContainsSubstring("SampleLogic"));
}

}  // namespace
