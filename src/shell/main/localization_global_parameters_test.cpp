/*
 * Walks one registered provider through the life of the logic (before loading, loaded, unloaded,
 * provider destroyed) and checks what the manager's global lookup yields at each stage.
 */
#include "shell/main/localization_global_parameters.h"

#include <gtest/gtest.h>

namespace {

struct Logic {
  static std::string Param(const std::string& k) { return "v-" + k; }
  static Platform::Task<> Create(const Tarsk::CreateParamMap&) { return Platform::Task<>::CompletedTask(); }
};

TEST(LocalizationGlobalParametersTest, AnswersThroughTheLogicOnlyWhileAWrapperExists) {
  // The manager's state is static, so it is reset here and again at the end to keep other tests'
  // providers out.
  Platform::LocalizationManager::Reset();
  std::shared_ptr<Tarsk::AssemblesWrapper> wrapper;
  {
    // Captures the local by reference, so assigning or resetting wrapper below changes what the
    // registered provider sees without touching it.
    Tarsk::LocalizationGlobalParameters params([&] { return wrapper; });
    params.Register();
    EXPECT_EQ(Platform::LocalizationManager::GetGlobalParameter("Name"), std::nullopt);  // before loading

    Platform::ModuleBuilder b("Script");
    b.Type<Logic>("Entry").Operation("GetLanguageParam", &Logic::Param).Operation("Create", &Logic::Create);
    wrapper = std::make_shared<Tarsk::AssemblesWrapper>();
    EXPECT_TRUE(wrapper->Create(false, Platform::Module(b.Build()), "Entry", {}).IsCompletedSuccessfully());
    EXPECT_EQ(Platform::LocalizationManager::GetGlobalParameter("Name"), "v-Name");
    EXPECT_EQ(Platform::LocalizationManager::ApplyParameters("hi {[Name]}"), "hi v-Name");

    wrapper.reset();  // unloaded
    EXPECT_EQ(Platform::LocalizationManager::GetGlobalParameter("Name"), std::nullopt);
  }
  // Destroyed providers are unregistered.
  EXPECT_EQ(Platform::LocalizationManager::GetGlobalParameter("Name"), std::nullopt);
  Platform::LocalizationManager::Reset();
}

}  // namespace
