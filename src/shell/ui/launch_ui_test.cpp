/*
 * Drives the launch view, the message box and the UI registry against a start scene built afresh
 * for each test. The fixture writes the JSON resources, registers a recording updater in the
 * container and keeps hold of the views; the tests then call the views directly or through UiMgr's
 * static methods. The view's Start has to run in a frame before the spinner exists and the
 * information line is hidden. Client state and the asset package are process-wide, so teardown
 * clears them for the next test.
 */
#include <gtest/gtest.h>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/player_prefs.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"
#include "shell/main/client_config.h"
#include "shell/ui/ui_launch.h"
#include "shell/ui/ui_mgr.h"
#include "shell/ui/ui_msg_box.h"
#include "testing/assets_package_builder.h"
#include "testing/engine_fixture.h"
#include "testing/shell_start_scene.h"

namespace {

using Tarsk::Client;
using Tarsk::UiLaunch;
using Tarsk::UiMgr;
using Tarsk::UiMsgBox;

class LaunchUiTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Old process-wide state goes first and the resources are written next, so that the scene
    // built below starts from these files.
    Client::ResetProcessState();
    WriteResource("ClientCfg4Runtime.json", R"({"Channel":"Default"})");
    WriteResource("LocalizationLanguages.json", R"({"Languages":[]})");
    scene = Testing::BuildStartScene([this](Tarsk::ClientEntry& e) {
      e.RegisterUpdater = [this](Platform::DI::ContainerBuilder& b) { b.RegisterInstance(updater).As<Tarsk::IUpdater>(); };
    });
  }
  void TearDown() override {
    EngineFixture::TearDown();
    Client::ResetProcessState();
    Tarsk::AssetPackageWrapper::Destroy();
  }
  Testing::Trace trace = std::make_shared<std::vector<std::string>>();
  // Declared after trace because members are initialised in declaration order and the updater is
  // constructed with it.
  std::shared_ptr<Testing::RecordingUpdater> updater = std::make_shared<Testing::RecordingUpdater>(trace);
  Testing::StartScene scene;
};

TEST_F(LaunchUiTest, UiMgrActivatesAndDeactivatesTheRegisteredViews) {
  EXPECT_EQ(UiMgr::GetUi<UiMsgBox>(), nullptr);  // registered but inactive
  EXPECT_EQ(UiMgr::CreateUi<UiMsgBox>(), scene.msg_box);
  EXPECT_TRUE(scene.msg_box->GetGameObject()->ActiveSelf());
  EXPECT_EQ(UiMgr::GetUi<UiMsgBox>(), scene.msg_box);
  UiMgr::DestroyUi<UiMsgBox>();
  EXPECT_EQ(UiMgr::GetUi<UiMsgBox>(), nullptr);
  EXPECT_FALSE(scene.msg_box->GetGameObject()->IsDestroyed());
  EXPECT_EQ(UiMgr::GetOrCreateUi<UiMsgBox>(), scene.msg_box);
  // The launch view's object is already active in the start scene, so GetUi finds it without a
  // CreateUi call.
  EXPECT_EQ(UiMgr::GetUi<UiLaunch>(), scene.launch);

  struct Unregistered : Engine::Behaviour {};
  // Nothing is registered under this type's simple name, so Find returns null and both calls end
  // there.
  EXPECT_EQ(UiMgr::CreateUi<Unregistered>(), nullptr);
  UiMgr::DestroyUi<Unregistered>();  // nothing
}

TEST_F(LaunchUiTest, UiMgrWithoutViewsRegistersAbsentOnes) {
  Client::Config()->UiLaunch.Reset();
  // The scene's names are already in the registry, so this constructor replaces their entries: the
  // count below stays 2 instead of growing to 4, and the launch entry now holds null.
  UiMgr mgr;  // registers again, now absent
  EXPECT_EQ(UiMgr::CreateUi<UiLaunch>(), nullptr);
  EXPECT_EQ(UiMgr::Count(), 2u);
  Engine::LogCapture log;
  mgr.Dispose();
  EXPECT_EQ(UiMgr::Count(), 0u);
  EXPECT_TRUE(log.Contains("UiMgr.Dispose()"));
}

TEST_F(LaunchUiTest, VersionLineWithAndWithoutTheAssetPackage) {
  Engine::Application::SetVersion("1.0.3");
  Frame();
  scene.launch->RefreshVersionInfo();
  // With no package the middle part is left out, and an empty CfgVersion leaves the line ending in
  // the space after its label.
  EXPECT_EQ(scene.launch->TextVersion->GetText(), "版本号 1.0.3, 配置 ");

  Testing::TempDir dir;
  Testing::PackageBuilder("DefaultPackage", "7").Add("a", "x", "A").WriteTo(dir.Path());
  auto package = std::make_shared<Platform::AssetPackage>("DefaultPackage", dir.Path());
  package->InitializeOffline();
  // AssetsPackage() returns a reference to the slot, so the assignment installs the package that
  // RefreshVersionInfo reads next.
  Tarsk::AssetPackageWrapper::AssetsPackage() = package;
  scene.launch->RefreshVersionInfo();
  EXPECT_EQ(scene.launch->TextVersion->GetText(), "版本号 1.0.3, 资源版本 7, 配置 ");

  Engine::PlayerPrefs::SetString("CfgVersion", "12");
  scene.launch->RefreshVersionInfo();
  EXPECT_EQ(scene.launch->TextVersion->GetText(), "版本号 1.0.3, 资源版本 7, 配置 12");
}

TEST_F(LaunchUiTest, StartHidesTheInfoLineAndSpinsOnceEndlessly) {
  Frame();  // the view's first start
  EXPECT_FALSE(scene.launch->TextInfo->GetGameObject()->ActiveSelf());
  ASSERT_TRUE(scene.launch->Tweener());
  auto spinner = scene.launch->Tweener();
  int kills = 0;
  // Counting kills shows both that hiding ends the rotation and that a repeated hide does not kill
  // again.
  spinner->OnKill([&] { ++kills; });
  scene.launch->SetWaiting(true);
  EXPECT_EQ(scene.launch->Tweener(), spinner);  // one rotation only
  // 90 frames of 1/30 s end about halfway through the second turn, so a rotation without endless
  // loops would have stopped by now.
  Frames(90, 1.0f / 30);                        // 3 s: beyond one 2 s turn
  EXPECT_TRUE(spinner->IsPlaying());
  float z = scene.launch->ImgWaiting->GetTransform()->LocalEulerAngles().z;
  EXPECT_LT(z, 0.0f);
  EXPECT_GT(z, -360.0f);

  scene.launch->SetWaiting(false);
  // The first call emptied the tween pointer, so this one finds nothing to kill and the count
  // stays 1.
  scene.launch->SetWaiting(false);
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(spinner->IsComplete());
  EXPECT_EQ(scene.launch->Tweener(), nullptr);
  EXPECT_FALSE(scene.launch->ImgWaiting->GetGameObject()->ActiveSelf());

  scene.launch->SetWaiting(true);
  auto second = scene.launch->Tweener();
  ASSERT_TRUE(second);
  int second_kills = 0;
  second->OnKill([&] { ++second_kills; });
  // Destroying the object while the spinner runs must reach OnDestroy, which kills the tween
  // before its target is gone.
  Engine::DestroyImmediate(scene.launch->GetGameObject());
  EXPECT_EQ(second_kills, 1);
}

TEST_F(LaunchUiTest, ProgressDescriptionAndVisibility) {
  Frame();
  auto* v = scene.launch;
  // 1 / 4 gives 0.25 only because both operands are converted to float; integer division would
  // give 0.
  v->UpdateLoadingProgress(1, 4);
  EXPECT_FLOAT_EQ(v->Progress->Value(), 0.25f);
  v->UpdateDesc("下载中");
  EXPECT_EQ(v->TextDesc->GetText(), "下载中");
  v->SetProgressVisable(false);
  EXPECT_FALSE(v->Progress->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(v->TextDesc->GetGameObject()->ActiveSelf());
  v->SetTexInfoVisible(true);
  EXPECT_TRUE(v->TextInfo->GetGameObject()->ActiveSelf());
  v->SetVisible(false);
  EXPECT_FALSE(v->GetGameObject()->ActiveSelf());
  EXPECT_EQ(v->GetLanguageString("Key"), "Key");
  Engine::LogCapture log;
  v->OnMessage("hello");
  EXPECT_TRUE(log.Contains("hello"));
}

TEST_F(LaunchUiTest, MessageBoxShowReplacesBothCallbacks) {
  auto* box = UiMgr::GetOrCreateUi<UiMsgBox>();
  std::vector<std::string> calls;
  box->Show("first?", [&] { calls.push_back("ok1"); }, [&] { calls.push_back("cancel1"); });
  EXPECT_EQ(box->TextInfo->GetText(), "first?");
  box->Show("second?", [&] { calls.push_back("ok2"); }, [&] { calls.push_back("cancel2"); });
  EXPECT_EQ(box->TextInfo->GetText(), "second?");
  box->BtnOk->Click();
  box->BtnCancel->Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"ok2", "cancel2"}));
  // Two Show calls with unchanged buttons share one listener, which reads the stored callback when
  // pressed. A listener added per Show would have run ok1 as well.
  EXPECT_EQ(box->BtnOk->OnClick.ListenerCount(), 1u);

  calls.clear();
  box->Show("no cancel", [&] { calls.push_back("ok3"); }, nullptr);
  // The button's listener stays attached after a null callback; it tests the stored function and
  // does nothing.
  box->BtnCancel->Click();  // absent: nothing
  box->BtnOk->Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"ok3"}));
}

TEST_F(LaunchUiTest, MessageBoxCallbackMayHideAndShowAgain) {
  auto* box = UiMgr::GetOrCreateUi<UiMsgBox>();
  std::vector<std::string> calls;
  // Runs from inside the OK press and replaces the stored OK callback while it is itself
  // executing. This works because the listener calls a copy, so the running function outlives the
  // replacement.
  std::function<void()> retry = [&] {
    calls.push_back("retry");
    // This only deactivates the object, so the next line gets the same box back and box stays
    // valid for the checks below.
    UiMgr::DestroyUi<UiMsgBox>();
    UiMgr::GetOrCreateUi<UiMsgBox>()->Show("again?", [&] { calls.push_back("ok-again"); }, nullptr);
  };
  box->Show("failed, retry?", retry, nullptr);
  box->BtnOk->Click();
  EXPECT_EQ(box->TextInfo->GetText(), "again?");
  // The second press runs the callback set during the first one, which gives the order retry,
  // ok-again.
  box->BtnOk->Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"retry", "ok-again"}));
}

}  // namespace
