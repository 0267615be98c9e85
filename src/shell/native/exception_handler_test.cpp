/*
 * The tests here drive an ExceptionHandler through Engine::Debug and then check what reached the
 * disk, standard error, a reporter process or the quit flag. The fixture sets the data path before
 * a handler is added, since the handler takes its log folder from it, and pins the handler's clock
 * to now_, so log file names are known in advance. Each test that reads QuitRequested() runs
 * Frame() first, so that a quit put off to the next frame is seen as well.
 */
#include "shell/native/exception_handler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/application.h"
#include "testing/engine_fixture.h"

namespace Tarsk {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR bytes that text mode would drop on Windows and that Lines() looks for.
// A file that can't be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// "a\r\nb\r\n" gives {"a", "b"} and leaves start at 6, the text's size. A tail without CRLF fails
// the expectation and is left out of the result; empty text gives no lines and passes.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t crlf; (crlf = text.find("\r\n", start)) != std::string::npos; start = crlf + 2)
    out.push_back(text.substr(start, crlf - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CRLF";
  return out;
}

std::vector<fs::path> LogFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".log") out.push_back(e.path());
  // Directory order is unspecified. The names are zero-padded from year to second, so sorting by
  // path also sorts by time, which files[0] and files[1] rely on.
  std::sort(out.begin(), out.end());
  return out;
}

class ExceptionHandlerTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    app_ = temp_dir_ / "app";
    fs::create_directories(app_);
    Engine::Application::SetDataPath((app_ / "Game_Data").string());
  }
  ExceptionHandler* Add(bool is_handler, bool quit) {
    auto* go = Engine::GameObject::Create("ExceptionHandler");
    auto* h = go->AddComponent<ExceptionHandler>(is_handler, quit);
    // The lambda reads now_ at each call, so a test can move the clock after the handler exists.
    // It is set only after AddComponent, so code that runs during the add doesn't see it.
    h->LocalNow = [this] { return now_; };
    return h;
  }
  fs::path app_;
  Platform::DateTime now_{2024, 3, 9, 7, 5, 1};
};

TEST_F(ExceptionHandlerTest, OneFilePerSecondFourLinesPerMessage) {
  ExceptionHandler* h = Add(true, false);
  EXPECT_EQ(h->LogPath, app_.string());
  EXPECT_EQ(h->BugExePath, app_.string() + "/Bug.exe");
  Engine::Debug::LogError("first");
  Engine::Debug::LogAssertion("second");
  Engine::Debug::LogWarning("ignored");
  Engine::Debug::Log("ignored too");
  auto files = LogFiles(app_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "2024_03_09 07_05_01.log");
  const auto lines = Lines(ReadAll(files[0]));
  // Two messages of four lines each. The warning and the plain log add nothing, and a stack trace
  // has to fit in one CRLF line for the count to hold.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "[time]:03/09/2024 07:05:01");
  EXPECT_EQ(lines[1], "[type]:Error");
  EXPECT_EQ(lines[2], "[exception message]:first");
  // rfind with position 0 is a prefix test; the trace itself varies between builds.
  EXPECT_EQ(lines[3].rfind("[stack trace]:", 0), 0u);
  EXPECT_EQ(lines[5], "[type]:Assert");
  EXPECT_EQ(lines[6], "[exception message]:second");
  // One second later the name changes, so the third message opens a second file instead of growing
  // the first.
  now_ = Platform::DateTime(2024, 3, 9, 7, 5, 2);
  Engine::Debug::LogException(std::runtime_error("third"));
  files = LogFiles(app_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].filename(), "2024_03_09 07_05_02.log");
  EXPECT_EQ(Lines(ReadAll(files[1]))[1], "[type]:Exception");
  Frame();
  EXPECT_FALSE(Engine::Application::QuitRequested());
}

TEST_F(ExceptionHandlerTest, WarningsDoNothingErrorsQuitByDefault) {
  // a reporter that writes down its arguments
  const fs::path bug = app_ / "Bug.exe";
  const fs::path args = app_ / "args.txt";
  // printf repeats its format for each argument, so the script writes the argument count and then
  // each argument, all ended by "|". The log path contains a space; if it were split there, the
  // count would be 2.
  std::ofstream(bug) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << args.string() << "'\n";
  // The owner needs the execute bit, or the script can't be started.
  fs::permissions(bug, fs::perms::owner_all);
  ExceptionHandler* h = Add(true, true);
  Engine::Debug::LogWarning("w");
  Frame();
  // Waiting first means that a missing args.txt shows that no reporter ran, not that one was still
  // busy.
  h->WaitReporters();
  EXPECT_TRUE(LogFiles(app_).empty());
  EXPECT_FALSE(fs::exists(args));
  EXPECT_FALSE(Engine::Application::QuitRequested());
  Engine::Debug::LogError("e");
  h->WaitReporters();
  Frame();
  EXPECT_TRUE(Engine::Application::QuitRequested());
  EXPECT_EQ(ReadAll(args), "1|" + app_.string() + "/2024_03_09 07_05_01.log|");  // one argument, no quotes
}

TEST_F(ExceptionHandlerTest, SwitchedOffOrWithoutFolder) {
  Add(false, true);
  // With is_handler false the quit flag has no effect: neither a file nor a quit follows.
  Engine::Debug::LogError("e");
  Frame();
  EXPECT_TRUE(LogFiles(app_).empty());
  EXPECT_FALSE(Engine::Application::QuitRequested());
  // backslashes count as "/"; no "/" at all means no log folder, but the quit still comes
  Engine::Application::SetDataPath(app_.string() + "\\Game_Data");
  ExceptionHandler* h = Add(true, false);
  EXPECT_EQ(h->LogPath, app_.string());
  Engine::Application::SetDataPath("Game_Data");
  ExceptionHandler* none = Add(true, true);
  EXPECT_EQ(none->LogPath, "");
  // Both later handlers hear this message. h still writes to the folder it took before the data
  // path changed, and the quit can only come from none, because h was added with quit off.
  Engine::Debug::LogError("e2");
  Frame();
  EXPECT_EQ(LogFiles(app_).size(), 1u);  // from h only
  EXPECT_TRUE(Engine::Application::QuitRequested());
}

TEST_F(ExceptionHandlerTest, FailedWriteIsReportedOnceOnStandardError) {
  // The name matches the fixture's default now_, so opening the file for append fails for both
  // messages.
  fs::create_directories(app_ / "2024_03_09 07_05_01.log");  // a folder where the file should go
  Add(true, false);
  Engine::LogCapture log;
  ::testing::internal::CaptureStderr();
  Engine::Debug::LogError("a");
  Engine::Debug::LogError("b");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ExceptionHandler: cannot append"), std::string::npos) << err;
  // Searching again from one past the first hit must find nothing: two failed writes, one report.
  EXPECT_EQ(err.find("ExceptionHandler", err.find("ExceptionHandler") + 1), std::string::npos) << err;
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"a", "b"}));  // nothing logged about it
}

TEST_F(ExceptionHandlerTest, DestroyedHandlerStopsListening) {
  ExceptionHandler* h = Add(true, false);
  Engine::Destroy(h->GetGameObject());
  // Engine::Destroy gets a frame to take effect before the next message is logged.
  Frame();
  Engine::Debug::LogError("after");
  EXPECT_TRUE(LogFiles(app_).empty());
}

using ExceptionHandlerThreadTest = ExceptionHandlerTest;

TEST_F(ExceptionHandlerThreadTest, MessagesFromManyThreadsKeepTheirLinesTogether) {
  // Without a time part the clock stands at midnight, so every message goes to the one file
  // 2024_01_01 00_00_00.log.
  now_ = Platform::DateTime(2024, 1, 1);
  ExceptionHandler* h = Add(true, false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) Engine::Debug::LogError("thread " + std::to_string(t) + " message " + std::to_string(i));
    });
  for (auto& t : threads) t.join();
  Engine::DestroyImmediate(h->GetGameObject());
  const auto lines = Lines(ReadAll(app_ / "2024_01_01 00_00_00.log"));
  // 4 threads × 50 messages × 4 lines.
  ASSERT_EQ(lines.size(), 800u);
  // Stepping by four finds torn records: a line from another message in between would put the
  // wrong prefix at i, i + 1 or i + 2. The order of the threads' messages is left open.
  for (std::size_t i = 0; i < lines.size(); i += 4) {
    EXPECT_EQ(lines[i], "[time]:01/01/2024 00:00:00");
    EXPECT_EQ(lines[i + 1], "[type]:Error");
    EXPECT_EQ(lines[i + 2].rfind("[exception message]:thread ", 0), 0u);
  }
}

}  // namespace
}  // namespace Tarsk
