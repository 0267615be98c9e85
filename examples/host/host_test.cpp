// The host executable as a user runs it: its exit status says whether the start-up reached a
// created logic, and standard error says why not.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/module/module_signature.h"
#include "testing/assets_package_builder.h"
#include "testing/dev_server_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kHost = TARSK_BINARY_DIR "/examples/host/tarsk_host";

struct HostRun {
  int status = -1;
  std::string out, err;
};

const std::string kDemoKeyMember =
    R"(,"ModulePublicKey":")" + std::string(Platform::kDemoModulePublicKeyHex) + "\"";

// The runtime record: the sample loaded from its built-in package, the gateway given, more members
// after; in updater mode None (route, then LoadDll) unless they say otherwise.
std::string Runtime(const std::string& more, const std::string& gateway = "127.0.0.1:1",
                    const std::string& updater_mode = "0") {
  return R"({"CurrentEnv":"Dev","ListGatewayUriInfo":[{"Name":"Dev","Value":")" + gateway +
         R"("}],"EntryClassName":"SampleLogic.Entry","UpdaterMode":)" + updater_mode + R"(,"RuntimeMode":1)" + more + "}";
}

// Runs the host on resources with the packed sample and the given runtime record.
HostRun RunHost(const fs::path& dir, const std::string& runtime, const std::string& args) {
  const fs::path res = dir / "resources";
  fs::create_directories(res);
  fs::copy(TARSK_SOURCE_DIR "/examples/host/resources/LocalizationLanguages.json", res / "LocalizationLanguages.json",
           fs::copy_options::overwrite_existing);
  fs::copy(TARSK_BINARY_DIR "/packages", res / "packages",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  Testing::WriteFile(res / "ClientCfg4Runtime.json", runtime);
  const std::string cmd = kHost + " --resources '" + res.string() + "' --persistent '" + (dir / "p").string() +
                          "' --fps 1000 " + args + " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  HostRun r;
  const int status = std::system(cmd.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Testing::ReadFile(dir / "out");
  r.err = Testing::ReadFile(dir / "err");
  return r;
}

TEST(HostTest, ExitStatusSaysWhetherTheLogicWasCreated) {
  const std::string& demo = kDemoKeyMember;
  const struct {
    const char* name;
    std::string key;
    std::string args;
    int status;
    std::string err;  // part of standard error
  } cases[] = {
      {"created", demo, "--frames 600 --logic-frames 5", 0, ""},
      {"no key", "", "--frames 600 --logic-frames 5", 1, "Set \"ModulePublicKey\" in ClientCfg4Runtime"},
      {"frame limit first", demo, "--frames 2 --logic-frames 5", 1, "(the frame limit 2 came first)"},
      {"logic frames not reached", demo, "--frames 30 --logic-frames 500", 1, "the logic ran "},
      {"report never given", demo, "--frames 300 --logic-frames 5 --wait-report sample.rpc", 1,
       "the logic left sample.rpc empty (the frame limit came first)"},
  };
  for (const auto& c : cases) {
    Testing::TempDir dir;
    const HostRun r = RunHost(dir.Path(), Runtime(c.key), c.args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err.find("tarsk_host: "), std::string::npos) << c.name;
      EXPECT_NE(r.out.find("SampleLogic: created after 3 frames"), std::string::npos) << c.name;
    } else {
      EXPECT_NE(r.err.find("tarsk_host: "), std::string::npos) << c.name;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
    }
    // The demo key is named explicitly here, and the host says what that means.
    EXPECT_EQ(r.err.find("[Warning] ModulePublicKey is the published demo key") != std::string::npos, c.key == demo)
        << c.name;
  }
}

// The sample's remote round against the devserver's gateway: the configuration centre names the
// carrier and its port, the logic calls GuestAccessRequest through ClientEngine and its observer
// receives the account push (none over HTTP); a carrier it cannot reach or does not know ends the
// round with the reason.
TEST(HostTest, SampleLogicCallsTheGatewayOverTheCarrierTheConfigurationCentreNames) {
  Testing::TempDir root;
  Testing::DevServerProcess server(root.Path(), {"--rpc", "--quiet"});
  ASSERT_GT(server.Port(), 0) << server.ErrorOutput();
  // Offline mode: route, configuration centre, data (none named), LoadDll.
  const std::string runtime =
      Runtime(kDemoKeyMember + R"(,"Channel":"Default","CCenterUrl":"http://{0}/api/ccenter/getcfg?name_space=Client|Client.{1}")",
              server.HostAndPort(), "2");
  const std::string answer = "answer GuestAccessRequest ErrorCode=NoError AccountId=guest-sample Token=dev-token-sample";
  const std::string push = "push UCenter.OnGuestAccess ErrorCode=NoError AccountId=guest-sample Token=dev-token-sample";
  const struct {
    const char* carrier;
    const char* port;  // the centre's members besides the carrier
    std::string rpc;   // what the logic reports (a prefix for failures)
  } cases[] = {
      {"TcpClient", R"("RpcTcpPort":"{{TCP_PORT}}")", answer + "; " + push},
      {"KcpClient", R"("RpcKcpPort":"{{KCP_PORT}}")", answer + "; " + push},
      {"WebSocketClient", R"("RpcWsUrl":"{{WS_URL}}")", answer + "; " + push},
      {"HttpClient", R"("RpcHttpUrl":"{{SERVER}}")", answer + "; no push (HTTP carries none)"},
      {"TcpClient", R"("RpcTcpPort":"1")", "failed: TcpClient "},
      {"Pigeon", R"("RpcTcpPort":"1")", "failed: the configuration centre names the unknown carrier \"Pigeon\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.carrier) + " " + c.port);
    Testing::WriteFile(root.Path() / "ccenter/Client.AndroidDefault.json",
                       std::string(R"({"RpcCarrier":")") + c.carrier + "\"," + c.port + "}");
    Testing::TempDir dir;
    const HostRun r = RunHost(dir.Path(), runtime, "--frames 30000 --logic-frames 1 --wait-report sample.rpc --report sample.rpc");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line = "[logic] sample.rpc=" + c.rpc;
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // The gateway ends with its connections (a WebSocket peer among them) when told to stop.
  EXPECT_EQ(server.Stop(), 0) << server.ErrorOutput();
}

}  // namespace
