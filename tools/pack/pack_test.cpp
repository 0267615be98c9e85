// tarsk_pack run as a real process; its output checked with md5sum and openssl.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/assets/package_manifest.h"
#include "platform/module/module_signature.h"

namespace fs = std::filesystem;

namespace {

// Both directories come from the build as string literals and are joined to the paths by the
// compiler.
const std::string kPack = TARSK_BINARY_DIR "/tools/tarsk_pack";
const std::string kDemoKey = TARSK_SOURCE_DIR "/tools/pack/demo_key/demo_module_key.pem";

struct RunResult {
  int code;
  std::string output;
};
// Runs a command line and collects its standard error along with its output, since the tool prints
// its refusals there. The code is -1 when the command could not be started or did not exit
// normally. The text goes to the shell unquoted, so paths in it must not contain spaces.
RunResult Shell(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  char buf[4096];
  // p is tested before each read, so a failed popen skips the loop and leaves the output empty.
  for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = p ? ::pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const fs::path& p, std::string_view b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << b;
}

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs this modifiable string,
    // which then holds the real path.
    std::string tmpl = (fs::temp_directory_path() / "tarsk-pack-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    src_ = root_ / "src";
    out_ = root_ / "out";
    // The literal is split because the E of "ELF" would otherwise be read as another hex digit of
    // the escape. 17 is the one escaped byte plus the 16 characters after it.
    WriteAll(src_ / "Assets/Arts/S/Script.dll.bytes", std::string("\x7f" "ELF module bytes", 17));
    WriteAll(src_ / "Assets/Arts/Aot/AotDllList.txt", "[]");
    // The packer only asks that the symbols exist, so an empty file is enough.
    WriteAll(src_ / "Assets/Arts/S/Script.pdb.bytes", "");
    WriteAll(src_ / "Assets/Arts/Sound/SfxUiOpen.wav", std::string(1000, 'w'));
    WriteAll(root_ / "extra.bin", "extra");
  }
  void TearDown() override { fs::remove_all(root_); }
  // Leaves --key to the caller, because some cases need a wrong key or none.
  RunResult Pack(const std::string& extra) {
    return Shell(kPack + " --in " + src_.string() + " --out " + out_.string() + " --package DefaultPackage --version 7 " +
                 extra);
  }

  fs::path root_, src_, out_;
};

TEST_F(PackTest, PacksFolderWithManifestAndSignedModule) {
  RunResult r = Pack("--key " + kDemoKey + " --add Data/extra.bin=" + (root_ / "extra.bin").string());
  ASSERT_EQ(r.code, 0) << r.output;
  const fs::path pkg = out_ / "DefaultPackage";
  auto m = Platform::PackageManifest::Parse(ReadAll(pkg / "PackageManifest.json"));
  EXPECT_EQ(m.PackageName(), "DefaultPackage");
  EXPECT_EQ(m.PackageVersion(), "7");
  std::vector<std::string> names;
  for (const auto& f : m.Files()) {
    names.push_back(f.Name);
    EXPECT_EQ(f.Size, fs::file_size(pkg / f.Name)) << f.Name;
    RunResult md5 = Shell("md5sum " + (pkg / f.Name).string());
    // md5sum prints 32 hex digits followed by the file name, so only the front is compared.
    EXPECT_EQ(md5.output.substr(0, 32), f.MD5) << f.Name;
    ASSERT_NE(m.FindAsset(f.Name), nullptr);
  }
  // The order is part of the check: the packer keeps its files sorted by location, which puts the
  // module before its own name with ".sig" added, and "Assets" before "Data".
  EXPECT_EQ(names, (std::vector<std::string>{"Assets/Arts/Aot/AotDllList.txt", "Assets/Arts/S/Script.dll.bytes",
                                             "Assets/Arts/S/Script.dll.bytes.sig", "Assets/Arts/S/Script.pdb.bytes",
                                             "Assets/Arts/Sound/SfxUiOpen.wav",
                                             "Data/extra.bin"}));
  EXPECT_EQ(m.FindAsset("Assets/Arts/Aot/AotDllList.txt")->Kind, Platform::AssetKind::Text);
  EXPECT_EQ(m.FindAsset("Assets/Arts/Sound/SfxUiOpen.wav")->Kind, Platform::AssetKind::AudioClip);
  // Only the last extension counts, so ".dll.bytes" is judged by ".bytes".
  EXPECT_EQ(m.FindAsset("Assets/Arts/S/Script.dll.bytes")->Kind, Platform::AssetKind::Bytes);

  // The signature verifies with openssl and against the demo public key.
  const fs::path module = pkg / "Assets/Arts/S/Script.dll.bytes", sig = pkg / "Assets/Arts/S/Script.dll.bytes.sig";
  EXPECT_EQ(fs::file_size(sig), 64u);
  RunResult pub = Shell("openssl pkey -in " + kDemoKey + " -pubout -out " + (root_ / "pub.pem").string());
  ASSERT_EQ(pub.code, 0) << pub.output;
  // Ed25519 takes the message itself and not a digest of it, hence -rawin with the whole module as
  // input.
  RunResult verify = Shell("openssl pkeyutl -verify -pubin -inkey " + (root_ / "pub.pem").string() + " -rawin -in " +
                     module.string() + " -sigfile " + sig.string());
  EXPECT_EQ(verify.code, 0) << verify.output;
  const std::string mb = ReadAll(module), sb = ReadAll(sig);
  // Beyond the openssl check, this ties the demo key file to the public key compiled into the
  // platform code: the two have to be a pair.
  EXPECT_TRUE(Platform::VerifyEd25519({reinterpret_cast<const std::uint8_t*>(mb.data()), mb.size()},
                                      {reinterpret_cast<const std::uint8_t*>(sb.data()), sb.size()},
                                      Platform::kDemoModulePublicKeyHex));

  // Packing again replaces the previous package.
  fs::remove(src_ / "Assets/Arts/Sound/SfxUiOpen.wav");
  // The existing folder may be replaced because it holds a PackageManifest.json. This run has no
  // --add, so Data/extra.bin disappears along with the removed sound.
  ASSERT_EQ(Pack("--key " + kDemoKey).code, 0);
  EXPECT_FALSE(fs::exists(pkg / "Assets/Arts/Sound/SfxUiOpen.wav"));
  EXPECT_EQ(Platform::PackageManifest::Parse(ReadAll(pkg / "PackageManifest.json")).Files().size(), 4u);  // list, module, signature, symbols
}

// The cases share one source folder and run in the order listed, so a case that removes a file
// leaves it missing for the next one. Inserting or moving a case means checking which files are
// there at that point.
TEST_F(PackTest, RefusesWhatWouldMakeABadPackage) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string args;
    // The complete output expected, without its final line break; anything else printed fails the
    // case.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"module without key", [] {}, "", "tarsk_pack: module Assets/Arts/S/Script.dll.bytes needs --key to be signed"},
      {"bad key", [&] { WriteAll(root_ / "bad.pem", "nope"); }, "--key " + (root_ / "bad.pem").string(),
       "tarsk_pack: private key is not a PEM private key"},
      {"escaping add", [] {}, "--key " + kDemoKey + " --add ../x=" + (root_ / "extra.bin").string(),
       "tarsk_pack: unsafe file name ../x"},
      {"symlink", [&] { fs::create_symlink("/etc/passwd", src_ / "link"); }, "--key " + kDemoKey,
       "tarsk_pack: symbolic link " + (src_ / "link").string() + " refused"},
      // What the host needs beside its module, named exactly.
      {"no symbols", [&] { fs::remove(src_ / "Assets/Arts/S/Script.pdb.bytes"); }, "--key " + kDemoKey,
       "tarsk_pack: the host needs Assets/Arts/S/Script.pdb.bytes beside the module (its symbols; an empty file will do)"},
      {"no metadata list",
       [&] {
         // Puts back what the previous case removed. The packer looks for the symbols before the
         // metadata list, so without this line the earlier message would appear again.
         WriteAll(src_ / "Assets/Arts/S/Script.pdb.bytes", "");
         fs::remove(src_ / "Assets/Arts/Aot/AotDllList.txt");
       },
       "--key " + kDemoKey,
       "tarsk_pack: the host needs Assets/Arts/Aot/AotDllList.txt beside the module (a JSON array of metadata image "
       "names, [] for none)"},
      {"foreign output folder",
       [&] {
         // Restores the list for the same reason, so that the run gets as far as the output
         // folder.
         WriteAll(src_ / "Assets/Arts/Aot/AotDllList.txt", "[]");
         // Makes the folder non-empty without a manifest, which is what the packer takes as a sign
         // that it is not a package.
         WriteAll(out_ / "DefaultPackage/keep.txt", "mine");
       },
       "--key " + kDemoKey,
       "tarsk_pack: " + (out_ / "DefaultPackage").string() + " exists and is no package; not replacing it"},
  };
  for (const auto& c : cases) {
    c.prepare();
    RunResult r = Pack(c.args);
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.output, c.error + "\n") << c.name;
    // Removes the link of the symlink case, which would otherwise stop each later case; where
    // there is no link this does nothing.
    fs::remove(src_ / "link");
  }
  // The refusal has to come before anything is deleted, so the file must still have its content.
  EXPECT_EQ(ReadAll(out_ / "DefaultPackage/keep.txt"), "mine");
  // The target would be src/o/P, whose path begins with all the components of src. The packer
  // compares the paths before it walks the source.
  RunResult inside = Shell(kPack + " --in " + src_.string() + " --out " + (src_ / "o").string() +
                     " --package P --version 1 --key " + kDemoKey);
  EXPECT_EQ(inside.output, "tarsk_pack: output folder is inside the input folder\n");
}

}  // namespace
