// tarsk_devserver run as a real process and asked by the host's own HTTP client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>

#include "platform/http/http_client.h"
#include "platform/task/main_thread_queue.h"
#include "testing/assets_package_builder.h"
#include "testing/dev_server_process.h"

namespace fs = std::filesystem;

namespace {

using Platform::HttpClient;
using Platform::HttpResponse;

// Each test gets a fresh fixture, so it has its own folder, HTTP client and server process. SetUp
// fills the folder with one example of each kind of content the server treats differently.
class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path& r = dir_.Path();
    Testing::WriteFile(r / "ccenter/Client.json", R"({"CfgVersion":"1","DataUpdateUrl":"{{SERVER}}"})");
    Testing::WriteFile(r / "ccenter/Client.AndroidDefault.json",
                       R"({"CfgVersion":"3","CfgUpdateUrl":"{{SERVER}}/cfg/{0}.zip"})");
    // Valid JSON, but the member is a number where the server accepts only texts.
    Testing::WriteFile(r / "ccenter/Client.Broken.json", R"({"CfgVersion":3})");
    Testing::WriteFile(r / "Bramblo/AndroidDefault_1.0.0.txt", "GatewayUrl|{{HOST}}\r\nMaintenanceEnable|0\n");
    // The explicit length keeps the leading NUL, which would otherwise end the literal: 1 + 8 + 1
    // = 10 bytes.
    Testing::WriteFile(r / "DefaultPackage/2/Assets/a.bin", std::string("\0{{HOST}}\xff", 10));
    Testing::WriteFile(r / "cfg/3.zip", "PK-not-really");
    // This file lies beside the served folder, not in it, so TearDown has to remove it itself. The
    // process id keeps test processes running at the same time from sharing it.
    Testing::WriteFile(dir_.Path().parent_path() / ("outside-" + std::to_string(::getpid())), "secret");
    // The link's own path is inside the folder while its target is not, which only resolving the
    // link can reveal.
    fs::create_symlink(dir_.Path().parent_path() / ("outside-" + std::to_string(::getpid())), r / "DefaultPackage/link");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(dir_.Path().parent_path() / ("outside-" + std::to_string(::getpid())), ec);
    // The queue is shared by the whole process; what one test leaves in it must not run in the
    // next.
    Platform::MainThreadQueue::Clear();
  }

  // Runs the request to its end on this thread: Poll moves the transfer on and Drain runs the work
  // queued for the main thread. Neither happens by itself, so a plain wait for the task would not
  // finish.
  HttpResponse Send(Platform::HttpRequest req) {
    auto task = http_.Send(std::move(req));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!task.IsCompleted() && std::chrono::steady_clock::now() < deadline) {
      http_.Poll();
      Platform::MainThreadQueue::Drain();
      // Asked again because the two calls above may have just completed the task; waiting then
      // would only lose time.
      if (!task.IsCompleted()) http_.Wait(20);
    }
    return task.Result();
  }
  HttpResponse Get(const std::string& url) {
    Platform::HttpRequest req;
    req.Url = url;
    return Send(std::move(req));
  }
  HttpResponse Post(const std::string& url) {
    Platform::HttpRequest req;
    req.Method = "POST";
    req.Url = url;
    return Send(std::move(req));
  }

  Testing::TempDir dir_;
  HttpClient http_;
};

TEST_F(DevServerTest, ServesCCenterRouteFilesPackageFilesAndArchives) {
  Testing::DevServerProcess server(dir_.Path());
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();

  HttpResponse cfg = Post(server.BaseUrl() + "/api/ccenter/getcfg?name_space=Client|Client.AndroidDefault");
  ASSERT_EQ(cfg.Status, 200) << cfg.Body;
  // Later name spaces win; members keep their first place; marks are filled in.
  EXPECT_EQ(cfg.Body, "{\"CfgVersion\":\"3\",\"DataUpdateUrl\":\"" + server.BaseUrl() + "\",\"CfgUpdateUrl\":\"" +
                          server.BaseUrl() + "/cfg/{0}.zip\"}");
  EXPECT_EQ(Get(server.BaseUrl() + "/api/ccenter/getcfg?name_space=Client").Status, 200);
  // A name space without a file is skipped, and the reply is 404 only because no other one was
  // found.
  EXPECT_EQ(Post(server.BaseUrl() + "/api/ccenter/getcfg?name_space=Client.Missing").Status, 404);
  // One unusable file fails the whole request, although Client alone would be served.
  EXPECT_EQ(Post(server.BaseUrl() + "/api/ccenter/getcfg?name_space=Client|Client.Broken").Status, 404);
  // The path would lead back to the existing Client.json, but any ".." part is refused before the
  // file is looked for.
  EXPECT_EQ(Post(server.BaseUrl() + "/api/ccenter/getcfg?name_space=../ccenter/Client").Status, 404);

  HttpResponse route = Get(server.BaseUrl() + "/Bramblo/AndroidDefault_1.0.0.txt");
  EXPECT_EQ(route.Body, "GatewayUrl|" + server.HostAndPort() + "\r\nMaintenanceEnable|0\n");

  // Package files travel byte for byte, marks included.
  EXPECT_EQ(Get(server.BaseUrl() + "/DefaultPackage/2/Assets/a.bin").Body, std::string("\0{{HOST}}\xff", 10));
  // POST reaches plain files as well, and the type comes from the extension: the content is no
  // real archive.
  HttpResponse zip = Post(server.BaseUrl() + "/cfg/3.zip");
  EXPECT_EQ(zip.Status, 200);
  EXPECT_EQ(zip.Header("Content-Type").value_or(""), "application/zip");
  server.Stop();
  // The logged size is that of the body, the 13 characters of "PK-not-really".
  EXPECT_NE(server.ErrorOutput().find("devserver: POST /cfg/3.zip -> 200 (13 bytes)"), std::string::npos)
      << server.ErrorOutput();
}

TEST_F(DevServerTest, NothingOutsideTheFolderIsServed) {
  Testing::DevServerProcess server(dir_.Path());
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
  // The reasons differ: the link resolves to a place outside, "%2e%2e" is ".." in encoded form, a
  // folder is no regular file, "/" leaves an empty name, and a backslash is refused outright.
  for (const char* path : {"/DefaultPackage/link", "/DefaultPackage/../../etc/passwd", "/DefaultPackage/%2e%2e/x",
                           "/DefaultPackage", "/", "/missing.bin", "/DefaultPackage/2/Assets\\a.bin"}) {
    EXPECT_EQ(Get(server.BaseUrl() + path).Status, 404) << path;
  }
}

TEST_F(DevServerTest, StopsOnSignalAndWhenIdle) {
  Testing::DevServerProcess by_signal(dir_.Path());
  ASSERT_GT(by_signal.Port(), 0);
  // The server blocks SIGTERM and its watcher thread collects it, so the process ends normally
  // with 0 instead of being killed by the signal.
  EXPECT_EQ(by_signal.Stop(), 0);
  EXPECT_NE(by_signal.ErrorOutput().find("stopped (SIGTERM)"), std::string::npos) << by_signal.ErrorOutput();

  // No request is needed to start the idle time, which counts from the server's construction. The
  // watcher checks about every 200 ms, so the exit follows soon after one second; 15 s leaves room
  // for a slow machine.
  Testing::DevServerProcess idle(dir_.Path(), {}, /*idle_timeout_seconds=*/1);
  ASSERT_GT(idle.Port(), 0);
  EXPECT_EQ(idle.WaitForExit(15), 0);
  EXPECT_NE(idle.ErrorOutput().find("stopped (idle time-out)"), std::string::npos) << idle.ErrorOutput();
}

TEST_F(DevServerTest, RefusesBadArguments) {
  Testing::DevServerProcess no_folder(dir_.Path() / "missing");
  // Port 0 means that no server came up: the root folder is checked before anything is bound.
  EXPECT_EQ(no_folder.Port(), 0);
  // 70000 is above the limit of 65535, so parsing the arguments already ends the program with the
  // usage text.
  Testing::DevServerProcess bad_port(dir_.Path(), {"--port", "70000"});
  EXPECT_EQ(bad_port.Port(), 0);
}

}  // namespace
