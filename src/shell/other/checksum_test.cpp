/*
 * Pins down the exact texts and numbers of the CRC and MD5 helpers, since they are compared with
 * checksums made elsewhere. Each test writes small files into a temporary folder and checks
 * digests, upper-case output, size limits and the behaviour on missing files. The two families
 * fail differently: the CRC file functions return an empty text, while the MD5 ones throw. Where
 * no known digest is at hand, the two MD5 classes are checked against each other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "shell/other/crc_comparer.h"
#include "shell/other/md5_comparer.h"
#include "shell/other/md5_new_comparer.h"
#include "testing/assets_package_builder.h"

namespace {

using Tarsk::CRCComparer;
using Tarsk::MD5Comparer;
using Tarsk::MD5NewComparer;

class ChecksumTest : public ::testing::Test {
 protected:
  // Tests call this again with the same name inside loops, so each write has to replace the former
  // content.
  std::string Make(const std::string& name, const std::string& content) {
    auto p = dir.Path() / name;
    Testing::WriteFile(p, content);
    return p.string();
  }
  Testing::TempDir dir;
};

TEST_F(ChecksumTest, FileCrcTexts) {
  // CBF43926 is the usual check value of standard CRC-32 for these nine digits.
  EXPECT_EQ(CRCComparer::GetFileCRC32(Make("digits", "123456789")), "CBF43926");
  // With no bytes the start value 0xFFFFFFFF is inverted to 0, which prints as one digit. That
  // keeps an empty file apart from a failure, whose text is empty.
  EXPECT_EQ(CRCComparer::GetFileCRC32(Make("empty", "")), "0");
  EXPECT_EQ(CRCComparer::GetFileCRC(Make("a", "a")), "E8B7BE43");
  EXPECT_EQ(CRCComparer::GetFileCRC32(Make("lead", "\x01")), "A505DF1B");
  EXPECT_EQ(CRCComparer::GetFileCRC32(""), "");
  EXPECT_EQ(CRCComparer::GetFileCRC32((dir.Path() / "missing").string()), "");
  EXPECT_EQ(CRCComparer::GetFileCRC32(dir.Path().string()), "");  // a folder
}

TEST_F(ChecksumTest, FileCrcDropsLeadingZeros) {
  // Search a short content whose CRC is below 0x10000000 and check the text has no padding.
  for (int i = 0; i < 1000; ++i) {
    const std::string content = "n" + std::to_string(i);
    auto path = Make("z", content);
    const std::string text = CRCComparer::GetFileCRC32(path);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text[0], '0');
    // A text under eight digits proves that zeros are dropped, and the test ends there. About one
    // content in sixteen has such a CRC, so 1000 tries are ample.
    if (text.size() < 8) return;
  }
  FAIL() << "no short CRC found";
}

TEST_F(ChecksumTest, FileCrcLimitIsFiftyMebibytes) {
  const auto path = dir.Path() / "big";
  // resize_file grows the file with zero bytes, so no large content has to be built. A size equal
  // to the limit is already refused; one byte less is accepted.
  std::filesystem::resize_file(Make("big", ""), CRCComparer::MaxFileBytes);
  EXPECT_EQ(CRCComparer::GetFileCRC32(path.string()), "");
  std::filesystem::resize_file(path, CRCComparer::MaxFileBytes - 1);
  EXPECT_NE(CRCComparer::GetFileCRC32(path.string()), "");
}

TEST_F(ChecksumTest, CrcIsSameFileNeverMatchesAMissingOrOverLimitFile) {
  const auto file = Make("f", "123456789");
  EXPECT_TRUE(CRCComparer::IsSameFile(file, "CBF43926"));
  // The comparison is by exact text, and the local text is upper-case.
  EXPECT_FALSE(CRCComparer::IsSameFile(file, "cbf43926"));
  // The local text of these is "", which must not equal an empty remote text.
  EXPECT_FALSE(CRCComparer::IsSameFile((dir.Path() / "missing").string(), ""));
  EXPECT_FALSE(CRCComparer::IsSameFile("", ""));
  const auto big = Make("big", "");
  std::filesystem::resize_file(big, CRCComparer::MaxFileBytes);
  EXPECT_FALSE(CRCComparer::IsSameFile(big, ""));
}

TEST_F(ChecksumTest, ByteCrcIsTheUnreflectedUninvertedVariant) {
  // Expected values from python3: the table as ~zlib.crc32(bytes([n]), 0xFFFFFFFF), then
  // c = T[((c >> 24) ^ b) & 0xFF] ^ (c << 8) from 0xFFFFFFFF, never inverted.
  EXPECT_EQ(CRCComparer::Crc32Table()[1], 0x77073096u);
  EXPECT_EQ(CRCComparer::Crc32Table()[255], 0x2D02EF8Du);
  // The ramp holds each byte value from 0 to 255 once.
  std::vector<std::uint8_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<std::uint8_t>(i);
  // Empty input returns the start value, as nothing inverts it. For the single byte 0 the index is
  // 0xFF ^ 0 = 255, and T[255] ^ (0xFFFFFFFF << 8) = 0x2D02EF8D ^ 0xFFFFFF00 = 0xD2FD108D.
  const std::pair<std::vector<std::uint8_t>, std::uint32_t> cases[] = {
      {{}, 0xFFFFFFFFu},
      {{0}, 0xD2FD108Du},
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x3BF12F4Fu},
      {ramp, 0xC4643B3Eu},
  };
  for (const auto& [bytes, crc] : cases) EXPECT_EQ(CRCComparer::GetCRC32(bytes), crc) << bytes.size();
}

TEST_F(ChecksumTest, BothMd5ClassesAgreeWithKnownDigests) {
  struct Case {
    std::string content, md5;
  };
  // Digests from md5sum; 55, 56 and 64 bytes sit on the padding boundaries.
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {std::string(55, 'x'), "04364420E25C512FD958A70738AA8F72"},
      {std::string(56, 'x'), "668A72D5BA17F08E62DABCAFAD6DB14B"},
      {std::string(64, 'x'), "C1BB4F81D892B2D57947682AEB252456"},
      {std::string(1000, '\xff'), "23CC517AE5734B068E21C92920A5EE02"},
  };
  for (const auto& c : cases) {
    const auto path = Make("m", c.content);
    const std::string& expected = c.md5;
    EXPECT_EQ(MD5Comparer::GetFileMD5(path), expected) << c.content.size();
    EXPECT_EQ(MD5NewComparer::GetFileMD5(path), expected) << c.content.size();
    EXPECT_EQ(MD5NewComparer::Encrypt(std::string_view(c.content)), expected);
    // Starting at -1 shows that the size is really written, even when it is 0 for the empty file.
    std::int64_t size = -1;
    MD5Comparer::GetFileMD5New(path, size);
    EXPECT_EQ(size, static_cast<std::int64_t>(c.content.size()));
    // Upper-case only: a lower-case remote text never matches.
    EXPECT_TRUE(MD5Comparer::IsSameFile(path, expected));
    EXPECT_TRUE(MD5NewComparer::IsSameFile(path, expected));
    std::string lower = expected;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(MD5Comparer::IsSameFile(path, lower));
    EXPECT_FALSE(MD5NewComparer::IsSameFile(path, lower));
  }
  EXPECT_EQ(Tarsk::MD5NewComparer::Encrypt("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Tarsk::MD5NewComparer::Encrypt(std::vector<std::uint8_t>{'a', 'b', 'c'}), "900150983CD24FB0D6963F7D28E17F72");
  // Lower-case MD5 of the platform helper agrees.
  EXPECT_EQ(Platform::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(ChecksumTest, PaddedMessageLayout) {
  // The result counts 32-bit words, so one 64-byte block is 16 words and two blocks are 32.
  EXPECT_EQ(MD5NewComparer::To16Array(std::string(55, 'a')).size(), 16u);
  EXPECT_EQ(MD5NewComparer::To16Array(std::string(56, 'a')).size(), 32u);
  auto w = MD5NewComparer::To16Array("abc");
  ASSERT_EQ(w.size(), 16u);
  // The bytes 61 62 63 and the marker 80 are packed with the lowest byte first. Word 14 then holds
  // the length in bits, 3 × 8 = 24, and word 15 its upper half.
  EXPECT_EQ(w[0], 0x80636261u);
  EXPECT_EQ(w[14], 24u);
  EXPECT_EQ(w[15], 0u);
}

TEST_F(ChecksumTest, LargeFileCrossesTheReadBuffer) {
  // Three bytes more than the buffer force a second, short read.
  std::string content(MD5NewComparer::ReadBufferBytes + 3, '\0');
  // i * 7 alone repeats every 256 bytes, so all 8192-byte stretches would be equal. Adding i >> 13
  // makes neighbouring stretches differ, so a skipped or repeated one changes the digest.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + (i >> 13));
  const auto path = Make("large", content);
  EXPECT_EQ(MD5NewComparer::GetFileMD5(path), MD5Comparer::GetFileMD5(path));
}

TEST_F(ChecksumTest, MissingFilesFail) {
  const auto missing = dir.Path() / "missing";
  // Starting at 7 shows that the size is set to 0 even though the call throws.
  std::int64_t size = 7;
  EXPECT_THROW(MD5Comparer::GetFileMD5New(missing.string(), size), std::filesystem::filesystem_error);
  EXPECT_EQ(size, 0);
  EXPECT_THROW(MD5Comparer::IsSameFile(missing.string(), ""), std::filesystem::filesystem_error);
  // The unary plus turns each lambda into a plain function pointer; without it the two would have
  // different types and couldn't share one list.
  for (auto call : {+[](const std::filesystem::path& p) { MD5NewComparer::GetFileMD5(p); },
                    +[](const std::filesystem::path& p) { MD5NewComparer::IsSameFile(p, ""); }}) {
    try {
      call(missing);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // Both entry points must give the same message prefix, so a failed read inside IsSameFile()
      // is reported like one in GetFileMD5().
      EXPECT_EQ(std::string(e.what()).rfind("GetFileNewMD5() fail,error:", 0), 0u) << e.what();
    }
  }
}

}  // namespace
