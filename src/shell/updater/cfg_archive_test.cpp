// The data-configuration archive reader against archives made by the real zip tool (and by
// python's zipfile for names zip would not store), plus hand-damaged copies of them.
#include "shell/updater/cfg_archive.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testing/assets_package_builder.h"

namespace fs = std::filesystem;

namespace Tarsk {
namespace {

// Gives the command's exit code, or -1 when it did not exit normally. Its output is thrown away,
// so a failing tool shows only as a non-zero result.
int RunShell(const std::string& cmd) {
  int status = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

using Entries = std::vector<std::pair<std::string, std::string>>;

// Keeps archive order and repeated keys, so a test can see exactly what was handed out. A refusal
// is not caught here and fails the test that called it.
Entries ReadAll(const std::vector<std::uint8_t>& data, const CfgArchiveLimits& limits = {}) {
  Entries out;
  ReadCfgArchive(data, [&](std::string k, std::vector<std::uint8_t> v) { out.emplace_back(k, std::string(v.begin(), v.end())); },
                 limits);
  return out;
}

// An empty result means the archive was accepted. The count of entries handed out before the
// failure is written to added only on a refusal, so a caller that presets -1 can tell 0 entries
// from no refusal.
std::string Refusal(const std::vector<std::uint8_t>& data, const CfgArchiveLimits& limits = {}, int* added = nullptr) {
  int n = 0;
  try {
    ReadCfgArchive(data, [&](std::string, std::vector<std::uint8_t>) { ++n; }, limits);
  } catch (const CfgArchiveError& e) {
    if (added) *added = n;
    return e.what();
  }
  return "";
}

// Little-endian 32-bit write at every header of the given signature, at the given offset.
void PatchHeaders(std::vector<std::uint8_t>& z, std::uint32_t signature, std::size_t offset, std::uint32_t value) {
  // Tries every byte position, as headers have no fixed alignment; memcpy makes the unaligned
  // access valid. The bound covers the patched field, and with it the signature at i. Values are
  // copied in the host's byte order, so this relies on a little-endian host.
  for (std::size_t i = 0; i + offset + 4 <= z.size(); ++i) {
    std::uint32_t sig;
    std::memcpy(&sig, z.data() + i, 4);
    if (sig == signature) std::memcpy(z.data() + i + offset, &value, 4);
  }
}

// Builds archives with outside tools in a temporary folder, so the reader is tested against
// writers other than libzip. Both builders draw on one counter, which keeps a test's archives and
// source folders apart: a first Zip call uses src1 and a1.zip, a PythonZip call after it p2.zip.
class CfgArchiveTest : public ::testing::Test {
 protected:
  // Zips the given files (relative names, in order) with the real zip tool.
  std::vector<std::uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& files,
                                const std::string& flags = "") {
    fs::path src = dir_.Path() / ("src" + std::to_string(++n_));
    std::string names;
    for (const auto& [name, content] : files) {
      // A trailing "/" asks for a folder entry. Names must not be empty, because of back(), nor
      // hold a single quote, because they are quoted for the shell below.
      if (name.back() == '/') {
        fs::create_directories(src / name);
      } else {
        Testing::WriteFile(src / name, content);
      }
      names += " '" + name + "'";
    }
    fs::path out = dir_.Path() / ("a" + std::to_string(n_) + ".zip");
    // The tool runs inside the source folder so that the stored names stay relative, and -X leaves
    // out extra file attributes. EXPECT is used because ASSERT cannot return from a function that
    // has a result.
    EXPECT_EQ(RunShell("cd '" + src.string() + "' && zip -X " + flags + " '" + out.string() + "'" + names), 0);
    return Bytes(Testing::ReadFile(out));
  }

  std::vector<std::uint8_t> PythonZip(const std::string& name, const std::string& content) {
    return PythonZip(Entries{{name, content}});
  }
  // Names and contents travel as hex, so any byte reaches zipfile (ASCII names get no UTF-8 flag).
  std::vector<std::uint8_t> PythonZip(const Entries& entries) {
    fs::path out = dir_.Path() / ("p" + std::to_string(++n_) + ".zip");
    // The script uses only single quotes inside, as the shell command wraps it in double quotes.
    // After the output path the arguments are taken in pairs, name then content; latin-1 turns
    // each byte into the character of the same number.
    std::string script =
        "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); a=[bytes.fromhex(x).decode('latin-1') for x in sys.argv[2:]]; "
        "[z.writestr(a[i], a[i+1].encode('latin-1')) for i in range(0, len(a), 2)]; z.close()";
    std::string args;
    // The quotes keep an empty content as an argument of its own; without them the pairs would
    // shift.
    for (const auto& [name, content] : entries) args += " '" + Hex(name) + "' '" + Hex(content) + "'";
    EXPECT_EQ(RunShell("/usr/bin/python3 -c \"" + script + "\" '" + out.string() + "'" + args), 0);
    return Bytes(Testing::ReadFile(out));
  }
  static std::string Hex(const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // The unsigned char matters: a negative char would index outside kHex. Byte 0x3a gives "3a".
    for (unsigned char c : s) out += {kHex[c >> 4], kHex[c & 15]};
    return out;
  }

  Testing::TempDir dir_;
  int n_ = 0;
};

// Six entries go in and four come out: the folder and Empty.txt have size 0. Both Hero entries
// arrive, since the reader does not merge equal keys.
TEST_F(CfgArchiveTest, KeysAreFileNamesWithoutFolderOrExtension) {
  auto z = Zip({{"cfg/", ""}, {"cfg/Item.json", "{\"id\":1}"}, {"Empty.txt", ""}, {"a/Hero.bytes", "first"},
                {"b/Hero.txt", "second"}, {"Level.v2.json", "[2]"}});
  EXPECT_EQ(ReadAll(z), (Entries{{"Item", "{\"id\":1}"}, {"Hero", "first"}, {"Hero", "second"}, {"Level.v2", "[2]"}}));
}

// The first entry has 11 bytes of content, so only the rule on its name can drop it; its key would
// otherwise be empty.
TEST_F(CfgArchiveTest, NamesEndingInABackslashAreSkippedWhateverTheirSize) {
  EXPECT_EQ(ReadAll(PythonZip(Entries{{"cfg\\", "folder data"}, {"Item.json", "i"}})), (Entries{{"Item", "i"}}));
}

TEST_F(CfgArchiveTest, KeysAreTheNamesAsStored) {
  // No UTF-8 flag: libzip's guess would read the name as CP437 and key it "Item\u2665".
  EXPECT_EQ(ReadAll(PythonZip("cfg/Item\x03.json", "i")), (Entries{{"Item\x03", "i"}}));
}

TEST_F(CfgArchiveTest, KeyRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"cfg/Item.json", "Item"}, {"Item", "Item"}, {"a\\b\\Hero.txt", "Hero"}, {"x.tar.gz", "x.tar"}, {".json", ""},
      {"dir.d/file", "file"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(CfgArchiveKey(name), key) << name;
}

TEST_F(CfgArchiveTest, DeflatedAndStoredEntriesReadBack) {
  std::string big(3u << 20, 'x');
  // Puts a changing letter at the start of each 4096-byte block, so the content is not one uniform
  // run but still deflates well. The size check below proves that zip did deflate it; "-0" makes
  // it store instead.
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
  auto deflated = Zip({{"Big.bin", big}});
  ASSERT_LT(deflated.size(), big.size() / 10);
  EXPECT_EQ(ReadAll(deflated), (Entries{{"Big", big}}));
  EXPECT_EQ(ReadAll(Zip({{"Big.bin", big}}, "-0")), (Entries{{"Big", big}}));
}

TEST_F(CfgArchiveTest, BrokenArchivesAreRefused) {
  auto good = Zip({{"Item.json", std::string(5000, 'i')}, {"Hero.json", std::string(5000, 'h')}});
  auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2);
  // The end record is 22 bytes when there is no archive comment, so cutting 30 removes it and the
  // tail of the directory.
  auto no_directory = std::vector<std::uint8_t>(good.begin(), good.end() - 30);
  auto corrupt = good;
  corrupt[60] ^= 0xff;  // inside the first entry's data: checksum mismatch
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"empty", {}},
      {"text", Bytes("this is not an archive")},
      {"html", Bytes("<html><body>502 Bad Gateway</body></html>")},
      {"truncated", truncated},
      {"no end record", no_directory},
      {"corrupt data", corrupt},
  };
  for (const auto& [what, data] : cases) {
    // Only the fact of a refusal is checked, as most of the reasons are libzip's own texts.
    EXPECT_NE(Refusal(data), "") << what;
  }
}

TEST_F(CfgArchiveTest, ParentSegmentsRefuseTheWholeArchiveBeforeAnyEntry) {
  // The segment stands first, in the middle, before a backslash and last in the name.
  for (const char* name : {"../evil.json", "cfg/../../evil.json", "..\\evil.json", "a/.."}) {
    auto z = PythonZip(name, "payload");
    int added = -1;
    std::string why = Refusal(z, {}, &added);
    EXPECT_NE(why.find("leaves its folder"), std::string::npos) << name << ": " << why;
    EXPECT_EQ(added, 0) << name;
  }
  // Dots inside a name are fine.
  EXPECT_EQ(ReadAll(PythonZip("cfg/..hidden/a..b.json", "x")), (Entries{{"a..b", "x"}}));
}

TEST_F(CfgArchiveTest, DeclaredSizesAreCappedBeforeInflating) {
  auto z = Zip({{"One.json", std::string(100, '1')}, {"Two.json", std::string(100, '2')}});
  int added = -1;
  // Each entry is 100 bytes, so a cap of 99 stops at the first one. With a total of 150 the first
  // passes and the second brings the sum to 200.
  EXPECT_NE(Refusal(z, {.MaxEntryBytes = 99}, &added).find("declares 100 bytes"), std::string::npos);
  EXPECT_EQ(added, 0);
  EXPECT_NE(Refusal(z, {.MaxTotalBytes = 150}, &added).find("more than 150 bytes"), std::string::npos);
  EXPECT_EQ(added, 0);
  EXPECT_NE(Refusal(z, {.MaxEntries = 1}, &added).find("entries"), std::string::npos);
  // Limits that are met exactly are accepted.
  EXPECT_EQ(ReadAll(z, {.MaxEntries = 2, .MaxEntryBytes = 100, .MaxTotalBytes = 200}).size(), 2u);

  // A forged size of 2 GiB in both headers: refused without allocating it.
  auto huge = z;
  // Both headers get the same value because the archive is opened with consistency checks, which
  // compare the two.
  PatchHeaders(huge, 0x02014b50, 24, 0x7ffffff0);  // central directory: uncompressed size
  PatchHeaders(huge, 0x04034b50, 22, 0x7ffffff0);  // local header: uncompressed size
  EXPECT_NE(Refusal(huge), "");
  // A size that understates the data: the entry does not match its declaration.
  auto small = z;
  // 50 of the real 100 bytes are declared, which is within all limits, so the size caps are not
  // what refuses this archive.
  PatchHeaders(small, 0x02014b50, 24, 50);
  PatchHeaders(small, 0x04034b50, 22, 50);
  EXPECT_NE(Refusal(small), "");
}

}  // namespace
}  // namespace Tarsk
