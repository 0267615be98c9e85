// A logic module built the way a game team builds one: Tarsk installed into a prefix
// (cmake --install), the sample's own CMakeLists.txt configured outside this tree against it
// (find_package(Tarsk), Tarsk::tarsk), packed and signed with a key of its own by the installed
// tarsk_pack, and run by the installed host.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/assets_package_builder.h"

namespace {

namespace fs = std::filesystem;

// Runs a shell command; its output goes to log. The exit status, -1 when it did not exit.
int Shell(const std::string& cmd, const fs::path& log) {
  const int status = std::system(("(" + cmd + ") >>'" + log.string() + "' 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutOfTreeModuleTest, SampleBuiltAgainstAnInstalledPrefixRunsInTheHost) {
  Testing::TempDir dir;
  const fs::path prefix = dir.Path() / "prefix", build = dir.Path() / "build", log = dir.Path() / "log";
  auto show = [&] { return Testing::ReadFile(log); };
  ASSERT_EQ(Shell("cmake --install '" TARSK_BINARY_DIR "' --prefix '" + prefix.string() + "'", log), 0) << show();
  for (const char* f : {"lib/libtarsk.so", "lib/cmake/Tarsk/TarskConfig.cmake", "include/tarsk/shell/main/entry_contract.h",
                        "bin/tarsk_pack", "bin/tarsk_host"})
    EXPECT_TRUE(fs::exists(prefix / f)) << f;

  ASSERT_EQ(Shell("cmake -S '" TARSK_SOURCE_DIR "/examples/sample_logic' -B '" + build.string() +
                    "' -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH='" + prefix.string() + "'",
                log),
            0)
      << show();
  ASSERT_EQ(Shell("cmake --build '" + build.string() + "'", log), 0) << show();
  ASSERT_TRUE(fs::exists(build / "libsample_logic.so")) << show();

  // A key of the game's own, the package as the host ships it, the host configured for that key.
  const fs::path key = dir.Path() / "game_key.pem", res = dir.Path() / "resources";
  ASSERT_EQ(Shell("'" + (prefix / "bin/tarsk_make_key.sh").string() + "' '" + key.string() + "' >'" +
                    (dir.Path() / "pub").string() + "'",
                log),
            0)
      << show();
  std::string pub = Testing::ReadFile(dir.Path() / "pub");
  while (!pub.empty() && (pub.back() == '\n' || pub.back() == '\r')) pub.pop_back();
  ASSERT_EQ(pub.size(), 64u) << pub;
  ASSERT_EQ(Shell("'" + (prefix / "bin/tarsk_pack").string() + "' --in '" TARSK_SOURCE_DIR
                "/examples/sample_logic/package' --out '" + (res / "packages").string() +
                    "' --package DefaultPackage --version 1 --add Assets/Arts/S/Script.dll.bytes='" +
                    (build / "libsample_logic.so").string() + "' --key '" + key.string() + "'",
                log),
            0)
      << show();
  fs::copy(TARSK_SOURCE_DIR "/examples/host/resources/LocalizationLanguages.json", res / "LocalizationLanguages.json");
  Testing::WriteFile(res / "ClientCfg4Runtime.json",
                     R"({"CurrentEnv":"Dev","ListGatewayUriInfo":[{"Name":"Dev","Value":"127.0.0.1:1"}],)"
                     R"("EntryClassName":"SampleLogic.Entry","UpdaterMode":0,"RuntimeMode":1,"ModulePublicKey":")" +
                         pub + "\"}");
  const fs::path host_log = dir.Path() / "host.log";
  EXPECT_EQ(Shell("'" + (prefix / "bin/tarsk_host").string() + "' --resources '" + res.string() + "' --persistent '" +
                    (dir.Path() / "p").string() + "' --fps 1000 --frames 600 --logic-frames 5 --report sample.frames",
                host_log),
            0)
      << Testing::ReadFile(host_log);
  const std::string out = Testing::ReadFile(host_log);
  EXPECT_NE(out.find("SampleLogic: created after 3 frames"), std::string::npos) << out;
  EXPECT_NE(out.find("[logic] sample.frames=5"), std::string::npos) << out;
  EXPECT_EQ(out.find("demo key"), std::string::npos) << out;  // its own key: no warning
}

}  // namespace
