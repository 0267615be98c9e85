// The sample module as the host sees it: loaded from signed bytes, its fourteen entry operations
// bound with the host's signatures.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/log.h"
#include "platform/module/module_loader.h"
#include "platform/module/module_signature.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/entry_contract.h"

namespace {

namespace E = Tarsk::Entry;

// Returns the file's raw bytes. A path that cannot be opened gives an empty vector instead of an
// error, since the iterators of a failed stream are at their end from the start.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SampleLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The signature covers exactly these bytes, so the same image object is both signed and
    // loaded.
    auto image = ReadFile(TARSK_BINARY_DIR "/modules/libsample_logic.so");
    // A new key pair for each test: the test signs the module itself and needs no stored key.
    auto keys = Platform::GenerateEd25519KeyPair();
    module_ = Platform::LoadModuleFromMemory(image, Platform::SignEd25519(image, keys.PrivateKeyPem),
                                             keys.PublicKeyHex);
    entry_ = module_.FindType("SampleLogic.Entry");
    // Each test dereferences entry_. A fatal failure in SetUp makes the framework skip the test
    // body, so a null pointer is not reached there.
    ASSERT_NE(entry_, nullptr);
  }
  // The queue is shared by the whole process; clearing it keeps leftover work from running in a
  // later test.
  void TearDown() override { Platform::MainThreadQueue::Clear(); }

  Platform::Module module_;
  const Platform::TypeRecord* entry_ = nullptr;
};

TEST_F(SampleLogicTest, AllFourteenEntryOperationsBindWithTheHostSignatures) {
  EXPECT_EQ(module_.FullName(), "Script, Version=1.0.0");
  // The bound callables are dropped, because only the match between name and signature matters
  // here.
  module_.Bind<E::Create>(*entry_, "Create");
  module_.Bind<E::Destroy>(*entry_, "Destroy");
  module_.Bind<E::Update>(*entry_, "Update");
  module_.Bind<E::OnConfirmQuit>(*entry_, "OnConfirmQuit");
  module_.Bind<E::OnAppPause>(*entry_, "OnAppPause");
  module_.Bind<E::OnAppFocus>(*entry_, "OnAppFocus");
  module_.Bind<E::OnTest>(*entry_, "OnTest");
  module_.Bind<E::OnGuiCreateCom>(*entry_, "OnGuiCreateCom");
  module_.Bind<E::OnGuiButtonClick>(*entry_, "OnGuiButtonClick");
  module_.Bind<E::OnGuiSliderValueChange>(*entry_, "OnGuiSliderValueChange");
  module_.Bind<E::OnGuiMsg>(*entry_, "OnGuiMsg");
  module_.Bind<E::OnEngineMsg0>(*entry_, "OnEngineMsg0");
  module_.Bind<E::OnEngineMsg1>(*entry_, "OnEngineMsg1");
  module_.Bind<E::GetLanguageParam>(*entry_, "GetLanguageParam");
  // Catches an operation added to the entry without a matching Bind above.
  EXPECT_EQ(entry_->Operations().size(), 14u);
}

TEST_F(SampleLogicTest, CreateLogsParamsAndCompletesAfterAFewFrames) {
  Engine::LogCapture log;
  auto create = module_.Bind<E::Create>(*entry_, "Create");
  auto update = module_.Bind<E::Update>(*entry_, "Update");
  auto param = module_.Bind<E::GetLanguageParam>(*entry_, "GetLanguageParam");
  auto destroy = module_.Bind<E::Destroy>(*entry_, "Destroy");

  Platform::Task<> task = create({{"platform", "Android"}, {"is_editor", "False"}, {"gatewayuri", std::nullopt}});
  // Comparing the whole list checks the order too, and that these lines are logged inside create,
  // before the first update.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"SampleLogic: create param platform=Android",
                                                   "SampleLogic: create param is_editor=False",
                                                   "SampleLogic: create param gatewayuri=(absent)",
                                                   "SampleLogic: table Item: (none)"}));
  // Updates 1 and 2 must leave the task pending; the third reaches kCreateFrames.
  for (int i = 1; i < 3; ++i) {
    update(0.016f);
    EXPECT_FALSE(task.IsCompleted()) << i;
  }
  update(0.016f);
  EXPECT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_TRUE(log.Contains("SampleLogic: created after 3 frames"));
  // Frames are still counted once creation is done, hence 4 below.
  update(0.016f);
  EXPECT_EQ(param("sample.frames"), "4");
  EXPECT_EQ(param("sample.created"), "True");
  EXPECT_EQ(param("unknown"), "");
  EXPECT_TRUE(destroy().IsCompleted());
  EXPECT_TRUE(log.Contains("SampleLogic: destroyed after 4 frames"));
  // Destroy logs the old count first and then resets it.
  EXPECT_EQ(param("sample.frames"), "0");
}

}  // namespace
