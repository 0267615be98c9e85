/*
 * Checks the application state, the delivery of unhandled exceptions and the loading of text
 * resources, each test on top of the shared engine fixture. The application tests change global
 * state through the static setters and read it back through the getters. The exception tests raise
 * ready-made exception pointers and watch what handlers or the log receive. The resource test
 * writes files first and then asks for them by name without extension.
 */
#include "engine/application.h"
#include "engine/exception_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "engine/log.h"
#include "engine/resources.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::Application;
using ::testing::ElementsAre;

class ApplicationTest : public Testing::EngineFixture {};

TEST_F(ApplicationTest, InfoIsSettableAndRequestsAreRecorded) {
  Application::SetVersion("1.0.3");
  Application::SetPlatform(Engine::RuntimePlatform::Android);
  Application::SetSystemLanguage(Engine::SystemLanguage::ChineseTraditional);
  EXPECT_EQ(Application::Version(), "1.0.3");
  EXPECT_EQ(Application::Platform(), Engine::RuntimePlatform::Android);
  EXPECT_FALSE(Application::IsEditor());
  Application::SetPlatform(Engine::RuntimePlatform::WindowsEditor);
  EXPECT_TRUE(Application::IsEditor());
  EXPECT_STREQ(Engine::SystemLanguageName(Application::GetSystemLanguage()), "ChineseTraditional");
  // The test does not set this path, so the fixture must have replaced the default "persistent"
  // with its own folder.
  EXPECT_EQ(Application::PersistentDataPath(), persistent_dir_.string());

  EXPECT_FALSE(Application::QuitRequested());
  Application::OpenURL("https://example.invalid/app");
  Application::Quit();
  EXPECT_TRUE(Application::QuitRequested());
  EXPECT_THAT(Application::OpenedUrls(), ElementsAre("https://example.invalid/app"));
}

TEST_F(ApplicationTest, UnhandledExceptionsGoToEveryHandlerInOrder) {
  std::vector<std::string> seen;
  // The throwing handler is added first, so the entries in seen prove that the later handlers
  // still run after it.
  Application::AddUnhandledExceptionHandler([&](std::exception_ptr) { throw std::logic_error("handler broke"); });
  // Only this handler's id is kept, because it is the one removed between the two raises.
  auto id = Application::AddUnhandledExceptionHandler(
      [&](std::exception_ptr e) { seen.push_back("1 " + Engine::DescribeException(e).Full()); });
  Application::AddUnhandledExceptionHandler(
      [&](std::exception_ptr e) { seen.push_back("2 " + Engine::DescribeException(e).Full()); });
  Application::RaiseUnhandledException(std::make_exception_ptr(std::runtime_error("lost")));
  Application::RemoveUnhandledExceptionHandler(id);
  Application::RaiseUnhandledException(std::make_exception_ptr(std::out_of_range("gone")));
  // The first raise reaches handlers 1 and 2 in the order added; after the removal the second
  // raise reaches 2 alone, which gives three entries.
  EXPECT_THAT(seen, ElementsAre("1 runtime_error: lost", "2 runtime_error: lost", "2 out_of_range: gone"));
}

TEST_F(ApplicationTest, WithoutHandlersAnUnhandledExceptionIsLogged) {
  Engine::LogCapture capture;
  Application::RaiseUnhandledException(std::make_exception_ptr(std::runtime_error("nobody caught me")));
  EXPECT_TRUE(capture.Contains("nobody caught me"));
}

TEST_F(ApplicationTest, BuiltInTextResourcesComeFromTheFolder) {
  WriteResource("ClientCfg4Runtime.json", R"({"Channel":"Default"})");
  WriteResource("LocalizationLanguages.txt", "Key\tzh-CN\n");
  WriteResource("Plain", "exact");
  // A name is given without its extension: the .json file, the .txt file and the file with no
  // extension are all found this way.
  EXPECT_EQ(Engine::Resources::LoadText("ClientCfg4Runtime"), R"({"Channel":"Default"})");
  EXPECT_EQ(Engine::Resources::LoadText("LocalizationLanguages"), "Key\tzh-CN\n");
  EXPECT_EQ(Engine::Resources::LoadText("Plain"), "exact");
  EXPECT_EQ(Engine::Resources::LoadText("Missing"), std::nullopt);
  WriteResource("Empty.txt", "");
  // An empty file yields an empty string, which callers can tell from the nullopt of a missing
  // one.
  EXPECT_EQ(Engine::Resources::LoadText("Empty"), "");
  // Names never leave the folder.
  std::ofstream(temp_dir_ / "Outside.txt") << "secret";
  // Outside.txt does exist in temp_dir_, and both names leave out the extension as the successful
  // loads do, so the relative and the absolute form are tested against a real file.
  EXPECT_EQ(Engine::Resources::LoadText("../Outside"), std::nullopt);
  EXPECT_EQ(Engine::Resources::LoadText((temp_dir_ / "Outside").string()), std::nullopt);
  EXPECT_EQ(Engine::Resources::LoadText(""), std::nullopt);
}

}  // namespace
