// The host executable as a user runs it: its exit status says whether the start-up reached a
// created logic, and standard error says why not.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/module/module_signature.h"
#include "testing/assets_package_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string kHost = TARSK_BINARY_DIR "/examples/host/tarsk_host";

struct HostRun {
  int status = -1;
  std::string out, err;
};

// Runs the host on resources with the packed sample (runtime mode None: route, then LoadDll).
HostRun RunHost(const fs::path& dir, const std::string& key_member, const std::string& args) {
  const fs::path res = dir / "resources";
  fs::create_directories(res);
  fs::copy(TARSK_SOURCE_DIR "/examples/host/resources/LocalizationLanguages.json", res / "LocalizationLanguages.json",
           fs::copy_options::overwrite_existing);
  fs::copy(TARSK_BINARY_DIR "/packages", res / "packages",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  Testing::WriteFile(res / "ClientCfg4Runtime.json",
                     R"({"CurrentEnv":"Dev","ListGatewayUriInfo":[{"Name":"Dev","Value":"127.0.0.1:1"}],)"
                     R"("EntryClassName":"SampleLogic.Entry","UpdaterMode":0,"RuntimeMode":1)" + key_member + "}");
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
  const std::string demo = R"(,"ModulePublicKey":")" + std::string(Platform::kDemoModulePublicKeyHex) + "\"";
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
  };
  for (const auto& c : cases) {
    Testing::TempDir dir;
    const HostRun r = RunHost(dir.Path(), c.key, c.args);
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

}  // namespace
