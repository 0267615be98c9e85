// The sample as the build packs it (tools/pack, demo key): loaded from the real package folder
// with the demo public key, then created and run.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "platform/assets/asset_package.h"
#include "platform/module/module_signature.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/logic_loader.h"

namespace {

TEST(SamplePackageTest, PackedSampleLoadsWithTheDemoKeyAndCreates) {
  Engine::LogCapture log;
  Platform::AssetPackage package("DefaultPackage", TARSK_BINARY_DIR "/packages");
  package.InitializeOffline();
  // Declared before ctx because the callbacks below capture wrapper and package by reference; both
  // must live as long as the load can call them.
  std::shared_ptr<Tarsk::AssemblesWrapper> wrapper;
  Tarsk::LoadDllContext ctx;
  ctx.Mode = Tarsk::RuntimeMode::HotUpdate;
  ctx.Load = [&](std::string location) { return package.LoadAssetAsync(std::move(location)); };
  ctx.PublicKeyHex = std::string(Platform::kDemoModulePublicKeyHex);
  ctx.EntryClassName = "SampleLogic.Entry";
  ctx.CreateParams = {{"platform", "Android"}};
  ctx.SetAssemblesWrapper = [&](std::shared_ptr<Tarsk::AssemblesWrapper> w) { wrapper = std::move(w); };
  auto task = Tarsk::LogicLoader::LoadDll(std::move(ctx));
  // The load advances through queued main-thread work. The loop stops once the wrapper arrives,
  // and the limit of 50 drains turns a stuck load into a failed assertion instead of a hang.
  for (int i = 0; i < 50 && !wrapper; ++i) Platform::MainThreadQueue::Drain();
  // The last log line is shown as the likely reason.
  ASSERT_TRUE(wrapper) << (log.Texts().empty() ? "" : log.Texts().back());
  for (int i = 0; i < 3; ++i) wrapper->OnUpdate(0.02f);
  // Creation ends in the third update; this drain lets the load task waiting on it finish.
  Platform::MainThreadQueue::Drain();
  EXPECT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_TRUE(log.Contains("SampleLogic: created after 3 frames"));
  auto destroyed = wrapper->Destroy();
  Platform::MainThreadQueue::Drain();
  EXPECT_TRUE(destroyed.IsCompletedSuccessfully());
  // Released before the clear, so work queued by its destruction would be dropped as well.
  wrapper.reset();
  Platform::MainThreadQueue::Clear();
}

}  // namespace
