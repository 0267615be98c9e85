/*
 * Runs the loader on a real probe library, on damaged copies of it and on a shared object without
 * the entry. The fixture reads the built probe and makes a new key pair for each test, so a test
 * can sign whatever bytes it wants to present. What happened is seen from two pieces of
 * process-wide state: an environment variable that shows the probe's code has run, and the dynamic
 * linker's list of loaded objects. Because both outlive a single call, the fixture clears the
 * variable around each test, and the load counts are compared with a baseline taken first.
 */
#include "platform/module/module_loader.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/module/module_signature.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so callers assert on the size
// before using the bytes.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

int LoadedFromMemfd() {
  int n = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* count) {
        if (std::string_view(info->dlpi_name).starts_with("/proc/self/fd/")) ++*static_cast<int*>(count);
        // A nonzero return would stop the walk at this object and leave later ones uncounted.
        return 0;
      },
      &n);
  return n;
}

bool ProbeRan() { return std::getenv("TARSK_PROBE_MODULE_RAN") != nullptr; }

class ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TARSK_PROBE_MODULE_RAN");
    image_ = ReadFile(TARSK_BINARY_DIR "/modules/probe_module.so");
    // 64 bytes is the size of an Elf64_Ehdr, so the header offsets patched below stay inside the
    // image. A fatal failure here also keeps the test body from running.
    ASSERT_GT(image_.size(), 64u);
    keys_ = Platform::GenerateEd25519KeyPair();
  }
  void TearDown() override { ::unsetenv("TARSK_PROBE_MODULE_RAN"); }
  Bytes Sign(const Bytes& b) const { return Platform::SignEd25519(b, keys_.PrivateKeyPem); }

  Bytes image_;
  Platform::Ed25519KeyPair keys_;
};

TEST_F(ModuleLoaderTest, LoadsSignedModuleAndUnloadsWithLastUser) {
  const int before = LoadedFromMemfd();
  std::function<int(int, int)> add;
  {
    // The inner block ends m's life before the checks that follow, which leaves add as the one
    // remaining user of the library.
    Platform::Module m = Platform::LoadModuleFromMemory(image_, Sign(image_), keys_.PublicKeyHex);
    EXPECT_TRUE(ProbeRan());
    EXPECT_EQ(m.FullName(), "Probe, Version=0.1.0");
    const auto* entry = m.FindType("Probe.Entry");
    ASSERT_NE(entry, nullptr);
    add = m.Bind<int(int, int)>(*entry, "Add");
    EXPECT_EQ(LoadedFromMemfd(), before + 1);
  }
  // The bound callable alone keeps the library loaded.
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(LoadedFromMemfd(), before + 1);
  // Dropping the callable releases the last owner, so the count must fall back to the baseline.
  add = nullptr;
  EXPECT_EQ(LoadedFromMemfd(), before);
}

TEST_F(ModuleLoaderTest, RefusesBadImagesBeforeAnyOfTheirCodeRuns) {
  // Overwrites header bytes in a fresh copy. The two-byte ELF fields are little-endian, so
  // {ET_EXEC, 0} stores low byte 2, then high byte 0, and reads back as type 2.
  auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes b = image_;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  const Bytes text = {'h', 'e', 'l', 'l', 'o'};
  Bytes tampered = image_;
  // XOR with a nonzero mask is sure to change the byte, so the signature of image_ cannot fit this
  // copy.
  tampered[tampered.size() / 2] ^= 0x5a;
  const auto other = Platform::GenerateEd25519KeyPair();

  struct Case {
    const char* name;
    Bytes image;
    Bytes signature;
    std::string key;
    std::string error;
  };
  // An empty signature here is filled in by the loop below, which signs the case's own image;
  // "unsigned" alone stays empty. Machine 62 in the expected text is x86-64, so that case holds
  // for an x86-64 build.
  std::vector<Case> cases = {
      {"empty", {}, Sign({}), keys_.PublicKeyHex, "module image is not an ELF file"},
      {"text", text, Sign(text), keys_.PublicKeyHex, "module image is not an ELF file"},
      {"32-bit", patched(EI_CLASS, {ELFCLASS32}), {}, keys_.PublicKeyHex, "module image is not a 64-bit ELF object"},
      {"big-endian", patched(EI_DATA, {ELFDATA2MSB}), {}, keys_.PublicKeyHex,
       "module image is not a little-endian ELF object"},
      {"executable", patched(offsetof(Elf64_Ehdr, e_type), {ET_EXEC, 0}), {}, keys_.PublicKeyHex,
       "module image is not an ELF shared object (ELF type 2)"},
      {"relocatable", patched(offsetof(Elf64_Ehdr, e_type), {ET_REL, 0}), {}, keys_.PublicKeyHex,
       "module image is not an ELF shared object (ELF type 1)"},
      {"aarch64", patched(offsetof(Elf64_Ehdr, e_machine), {EM_AARCH64, 0}), {}, keys_.PublicKeyHex,
       "module image is for another machine (ELF machine 183, this host is 62)"},
      {"unsigned", image_, {}, keys_.PublicKeyHex, "module is unsigned (no signature)"},
      {"short signature", image_, Bytes(10, 1), keys_.PublicKeyHex, "module signature has 10 bytes, not 64"},
      {"other key", image_, Platform::SignEd25519(image_, other.PrivateKeyPem), keys_.PublicKeyHex,
       "module signature does not verify against the configured public key"},
      {"tampered", tampered, Sign(image_), keys_.PublicKeyHex,
       "module signature does not verify against the configured public key"},
      {"bad key setting", image_, Sign(image_), "abc", "module public key setting is not 64 hex digits"},
      {"non-hex key", image_, Sign(image_), std::string(64, 'z'), "module public key setting is not 64 hex digits"},
  };
  // Header faults are refused even when the bytes carry a valid signature.
  for (auto& c : cases)
    if (c.signature.empty() && std::string(c.name) != "unsigned") c.signature = Sign(c.image);

  const int before = LoadedFromMemfd();
  for (const auto& c : cases) {
    try {
      Platform::LoadModuleFromMemory(c.image, c.signature, c.key);
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const Platform::ModuleLoadError& e) {
      // The whole message is compared, so a case refused by a different check than the intended
      // one fails.
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
    EXPECT_FALSE(ProbeRan()) << c.name;
  }
  EXPECT_EQ(LoadedFromMemfd(), before);
}

TEST_F(ModuleLoaderTest, SignedSharedObjectWithoutEntryIsRefusedAfterLoading) {
  // libtarsk itself: a valid shared object that is no logic module.
  Bytes lib = ReadFile(TARSK_BINARY_DIR "/libtarsk.so");
  // Without this, a missing library would be refused as a non-ELF image and the test would fail
  // for a misleading reason.
  ASSERT_FALSE(lib.empty());
  try {
    Platform::LoadModuleFromMemory(lib, Sign(lib), keys_.PublicKeyHex);
    ADD_FAILURE() << "loaded";
  } catch (const Platform::ModuleLoadError& e) {
    EXPECT_STREQ(e.what(), "module exports no tarsk_module_v1");
  }
}

TEST(ModuleSignatureTest, SignVerifyAndKeyTexts) {
  auto keys = Platform::GenerateEd25519KeyPair();
  EXPECT_EQ(Platform::Ed25519PublicKeyHex(keys.PrivateKeyPem), keys.PublicKeyHex);
  const Bytes data = {1, 2, 3};
  auto sig = Platform::SignEd25519(data, keys.PrivateKeyPem);
  EXPECT_EQ(sig.size(), 64u);
  EXPECT_TRUE(Platform::VerifyEd25519(data, sig, keys.PublicKeyHex));
  // One changed byte in the data is enough to fail verification, which returns false here, while
  // an unusable private key throws.
  EXPECT_FALSE(Platform::VerifyEd25519(Bytes{1, 2, 4}, sig, keys.PublicKeyHex));
  EXPECT_THROW(Platform::SignEd25519(data, "not a key"), Platform::SignatureError);
  // The committed demo key is the default public key setting.
  const Bytes pem = ReadFile(TARSK_SOURCE_DIR "/tools/pack/demo_key/demo_module_key.pem");
  // Derives the public half from the key file, so replacing that file without updating the
  // constant fails here.
  EXPECT_EQ(Platform::Ed25519PublicKeyHex(std::string(pem.begin(), pem.end())),
            Platform::kDemoModulePublicKeyHex);
}

}  // namespace
