/*
 * Checks the gzip helpers and the folder archiver against independent tools: python3 and the gzip
 * command read what the code writes and produce what it has to read. The first suite works on byte
 * arrays in memory. The second packs and unpacks real folders under a temporary root, where an
 * archive is one gzipped container: for each file a header line "index,path,date,length", then the
 * content and a newline. Hand-made containers with bad paths, lengths or cuts pin down what the
 * unpacker lists, restores and reports.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/gzip/gzip.h"
#include "common/gzip/gzip_utils.h"
#include "testing/run_tool.h"

namespace Tarsk {
namespace {

namespace fs = std::filesystem;
using Bytes = GZipUtils::Bytes;

const char* const kPyGunzip =
    "python3 -c \"import gzip,sys; sys.stdout.buffer.write(gzip.decompress(sys.stdin.buffer.read()))\"";
// Two members: the input's first half at level 1, the rest at level 9.
const char* const kPyGzip2 =
    "python3 -c \"import gzip,sys; d=sys.stdin.buffer.read(); h=len(d)//2; "
    "sys.stdout.buffer.write(gzip.compress(d[:h],1)+gzip.compress(d[h:],9))\"";

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A fixed seed makes the result repeatable, so two calls with the same n give equal text. Two
// bytes of three come from the letters a to g and the third can have any value, so the data
// shrinks only in part.
std::string Sample(std::size_t n) {
  std::string s;
  s.reserve(n);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    s.push_back(static_cast<char>(i % 3 ? 'a' + (x >> 16) % 7 : (x >> 8)));
  }
  return s;
}

// A missing file reads as "", just like an empty one. Tests that care about the difference also
// ask the file system.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The temporary stream closes at the end of the statement, so the data is on file before Put sets
// the modification time.
void WriteAll(const std::string& path, std::string_view data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

TEST(GZipUtilsTest, OutputReadsBackThroughPythonAndGzip) {
  // 70,000 bytes exceed deflate's 32 KiB window and 600,000 exceed the 256 KiB working buffer.
  for (std::size_t n : {1u, 100u, 70'000u, 600'000u}) {
    const std::string text = Sample(n);
    const Bytes z = GZipUtils::Compress(B(text));
    EXPECT_EQ(Testing::RunTool(kPyGunzip, z), text) << n;
    EXPECT_EQ(Testing::RunTool("gzip -dc", z), text) << n;
    Testing::RunTool("gzip -t", z);
    EXPECT_EQ(GZipUtils::DecompressToString(z), text);
  }
}

TEST(GZipUtilsTest, ReadsOneAndSeveralMembersFromPythonAndGzip) {
  const std::string text = Sample(300'000);
  const std::string tools[] = {
      "python3 -c \"import gzip,sys; sys.stdout.buffer.write(gzip.compress(sys.stdin.buffer.read()))\"",
      kPyGzip2,
      "gzip -c",
      // gzip writes the same input twice as two members
      "sh -c 'f=$(mktemp); cat > \"$f\"; gzip -c \"$f\"; gzip -1 -c \"$f\"; rm -f \"$f\"'",
  };
  for (const std::string& tool : tools) {
    const std::string z = Testing::RunTool(tool, text);
    // The shell command compresses the whole input twice, so its two members decode to the text
    // repeated. kPyGzip2 also makes two members, but of one half each, which join to the text
    // once.
    const std::string expected = tool.rfind("sh -c", 0) == 0 ? text + text : text;
    EXPECT_EQ(GZipUtils::DecompressToString(B(z)), expected) << tool;
  }
}

TEST(GZipUtilsTest, EmptyAndAbsentInputs) {
  EXPECT_EQ(GZipUtils::Compress(std::optional<std::string>()), std::nullopt);
  EXPECT_EQ(GZipUtils::Compress(std::optional<std::string>("")), std::nullopt);
  // The byte overloads map empty to empty, while the optional text overload above reports nullopt.
  EXPECT_TRUE(GZipUtils::Compress(Bytes{}).empty());
  EXPECT_TRUE(GZipUtils::Decompress(Bytes{}).empty());
  EXPECT_EQ(GZipUtils::DecompressToString(Bytes{}), "");
  const auto z = GZipUtils::Compress(std::optional<std::string>("héllo"));
  ASSERT_TRUE(z);
  EXPECT_EQ(GZipUtils::DecompressToString(*z), "héllo");
  EXPECT_EQ(GZipUtils::MD5(B("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(GZipUtils::MD5(Bytes{}), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(GZipUtilsTest, DamagedTruncatedTrailingAndOversizedStreamsFail) {
  const Bytes z = GZipUtils::Compress(B(Sample(50'000)));
  Bytes garbage = z;
  // These bytes lack the gzip magic, so they cannot start another member after the complete one.
  garbage.insert(garbage.end(), {'x', 'y', 'z', 'w'});
  Bytes damaged = z;
  damaged[damaged.size() / 2] ^= 0x55;
  // The first two cases stop inside a member: one lacks the trailer's last byte, the other ends
  // right after the 10-byte gzip header.
  const Bytes cases[] = {Bytes(z.begin(), z.end() - 1), Bytes(z.begin(), z.begin() + 10), garbage, damaged,
                         B("not gzip at all")};
  for (const Bytes& c : cases) EXPECT_THROW(GZipUtils::Decompress(c), GZipError) << c.size();
  // The limit is inclusive: 50,000 bytes of output fail at 49,999 and pass at 50,000.
  EXPECT_THROW(GZipUtils::Decompress(z, 49'999), GZipError);
  EXPECT_EQ(GZipUtils::Decompress(z, 50'000).size(), 50'000u);
}

TEST(GZipUtilsTest, RangeMustLieInsideTheArray) {
  Bytes z = GZipUtils::Compress(B("range"));
  const std::size_t n = z.size();
  z.insert(z.begin(), {1, 2, 3});
  EXPECT_EQ(GZipUtils::DecompressToString(z, 3, static_cast<std::int64_t>(n)), "range");
  const std::int64_t sz = static_cast<std::int64_t>(z.size());
  // In order: a negative start, one byte too many, a start past the end even with length 0, an end
  // one past the array (4 + sz - 3 = sz + 1), and a negative length.
  const std::pair<std::int64_t, std::int64_t> bad[] = {{-1, 2}, {0, sz + 1}, {sz + 1, 0}, {4, sz - 3}, {2, -1}};
  for (auto [i, l] : bad) EXPECT_THROW(GZipUtils::Decompress(z, i, l), std::out_of_range) << i << "+" << l;
}

// Gives each test its own folder and removes it afterwards. root_ ends in a slash, so tests append
// relative names directly.
class GZipFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = ::testing::TempDir() + "gzip_XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable t.data().
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    root_ = t + "/";
  }
  void TearDown() override { fs::remove_all(root_); }
  // The default time is 2020-01-02 03:04:05 UTC, which the expected headers show as 01/02/2020
  // 03:04:05.
  void Put(const std::string& rel, std::string_view data, std::time_t mtime = 1577934245) {
    WriteAll(root_ + rel, data);
    timeval tv[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimes((root_ + rel).c_str(), tv), 0);
  }
  // Gzips a hand-made container (python3 writes the archive).
  void PutArchive(const std::string& rel, const std::string& container) {
    // kPyGzip2 splits the container in the middle, so the unpacker also has to read entries across
    // a member boundary.
    WriteAll(root_ + rel, Testing::RunTool(kPyGzip2, container));
  }
  std::string root_;
};

TEST_F(GZipFolderTest, PacksInByteOrderAndRestoresEmptyFiles) {
  Put("A/x.txt", "abc");
  Put("A/sub/y.bin", "");
  Put("A/B", "1");
  Put("A/Zz/q", "22");
  const GZipResult r = GZip::Compress(root_ + "A", root_ + "out", "a.pak");
  EXPECT_FALSE(r.Errors);
  EXPECT_EQ(r.FileCount, 4);
  const std::string d = ",01/02/2020 03:04:05,";
  // A folder's own files come before its subfolders, and each group is in byte order: B before
  // x.txt, then Zz before sub, as capitals sort first. An empty file still gets the newline after
  // its content. The four entries take 28 + 34 + 32 + 35 = 129 bytes, the expected TempFileSize.
  const std::string container = "0,B" + d + "1\n1\n" + "1,x.txt" + d + "3\nabc\n" + "2,Zz/q" + d + "2\n22\n" +
                                "3,sub/y.bin" + d + "0\n\n";
  EXPECT_EQ(Testing::RunTool(kPyGunzip, std::string_view(ReadAll(r.ZipFile))), container);
  Testing::RunTool("gzip -t", std::string_view(ReadAll(r.ZipFile)));
  EXPECT_EQ(r.ZipFile, root_ + "out/a.pak");
  EXPECT_EQ(r.TempFileSize, static_cast<std::int64_t>(container.size()));
  EXPECT_EQ(r.ZipFileSize, static_cast<std::int64_t>(fs::file_size(r.ZipFile)));
  EXPECT_TRUE(r.TempFileDeleted);
  EXPECT_FALSE(fs::exists(r.TempFile));
  ASSERT_EQ(r.Files.size(), 4u);
  EXPECT_EQ(r.Files[3].LocalPath, root_ + "A/sub/y.bin");
  EXPECT_EQ(r.Files[3].ModifiedDate, Platform::DateTime(2020, 1, 2, 3, 4, 5));

  const GZipResult u = GZip::Decompress(root_ + "out", root_ + "C", "a.pak");
  EXPECT_FALSE(u.Errors);
  EXPECT_EQ(u.FileCount, 4);
  for (const auto& f : u.Files) EXPECT_TRUE(f.Restored) << f.RelativePath;
  EXPECT_EQ(ReadAll(root_ + "C/x.txt"), "abc");
  EXPECT_EQ(ReadAll(root_ + "C/Zz/q"), "22");
  EXPECT_TRUE(fs::is_regular_file(root_ + "C/sub/y.bin"));
  EXPECT_EQ(fs::file_size(root_ + "C/sub/y.bin"), 0u);
  EXPECT_TRUE(u.TempFileDeleted);
  EXPECT_FALSE(fs::exists(u.TempFile));
}

TEST_F(GZipFolderTest, ArchiveInTheSourceFolderIsNotPackedAgain) {
  Put("A/f.txt", Sample(5000));
  // The empty target puts the archive in the source folder itself, so the second round meets
  // self.gz from the first and must still count one file.
  for (int i = 0; i < 2; ++i) {
    const GZipResult r = GZip::Compress(root_ + "A", "", "self.gz");
    EXPECT_EQ(r.FileCount, 1);
    ASSERT_EQ(r.Files.size(), 1u);
    EXPECT_EQ(r.Files[0].RelativePath, "f.txt");
  }
  const GZipResult u = GZip::Decompress(root_ + "A", root_ + "B", "self.gz");
  EXPECT_EQ(u.FileCount, 1);
  EXPECT_EQ(ReadAll(root_ + "B/f.txt"), Sample(5000));
}

TEST_F(GZipFolderTest, RelativePathStripsTheSourceFolderOnce) {
  const std::string src = root_ + "A/";
  Put("A/q" + src + "f", "x");  // the folder's own text again, deeper down
  // With a root of /r/, the file is /r/A/q/r/A/f and its relative path is q/r/A/f. Removing each
  // occurrence of /r/A/ would give qf instead.
  const GZipResult r = GZip::Compress(src, root_ + "o", "z");
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].RelativePath, "q" + src + "f");
}

TEST_F(GZipFolderTest, CommasAndBackslashesInNames) {
  // Header fields are split by commas too, so this path is clear only as the text between the
  // first comma and the last two.
  Put("A/a,b,c.txt", "comma");
  Put("A/d\\e.txt", "slash");
  const GZipResult r = GZip::Compress(root_ + "A", root_ + "o", "z");
  EXPECT_EQ(r.FileCount, 2);
  const GZipResult u = GZip::Decompress(root_ + "o", root_ + "C", "z");
  EXPECT_FALSE(u.Errors);
  EXPECT_EQ(ReadAll(root_ + "C/a,b,c.txt"), "comma");
  EXPECT_EQ(ReadAll(root_ + "C/d/e.txt"), "slash");  // the unpacker reads "\" as "/"
}

TEST_F(GZipFolderTest, UnsafeEntriesAreListedSkippedAndNeverWritten) {
  fs::create_directories(root_ + "outside");
  fs::create_directories(root_ + "D");
  // Paths through this link look as if they stay in D but would land in outside.
  fs::create_directory_symlink(root_ + "outside", root_ + "D/link");
  const std::string d = ",01/02/2020 03:04:05,";
  // Covers absolute paths, climbing with either slash, a drive letter, the link, an embedded zero
  // byte and non-normal forms. The explicit length 4 keeps the zero byte, where a plain literal
  // would end at it.
  const std::string bad[] = {"/" + root_ + "outside/abs", "../outside/up", "a/../../outside/up2",
                             "a\\..\\..\\outside\\up3", "C:/x", "link/inside", "link", std::string("nu\0l", 4),
                             "./dot", "a//b"};
  for (const std::string& path : bad) {
    SCOPED_TRACE(path);
    // The good entry comes second, so restoring it shows that the refused entry's five content
    // bytes were still consumed.
    PutArchive("arc", "0," + path + d + "5\nEVIL!\n" + "1,good.txt" + d + "4\ngood\n");
    const GZipResult u = GZip::Decompress(root_, root_ + "D", "arc");
    EXPECT_TRUE(u.Errors);
    ASSERT_EQ(u.FileCount, 2);
    EXPECT_FALSE(u.Files[0].Restored);
    EXPECT_FALSE(u.Files[0].RestoreRequested);
    EXPECT_TRUE(u.Files[1].Restored);
    EXPECT_EQ(ReadAll(root_ + "D/good.txt"), "good");
    EXPECT_TRUE(fs::is_empty(root_ + "outside"));
    // Removed so that the next path has to restore it anew.
    fs::remove(root_ + "D/good.txt");
  }
  EXPECT_TRUE(fs::is_symlink(root_ + "D/link"));
}

TEST_F(GZipFolderTest, BrokenEntriesSetErrorsAndLeaveNoPartialFile) {
  const std::string d = ",01/02/2020 03:04:05,";
  fs::create_directories(root_ + "D/dir");
  // One container and what unpacking it must leave behind. An entry is listed once its header
  // parses, so a bad header line adds nothing to listed, while cut content adds a false.
  struct Case {
    std::string container;
    std::vector<std::string> restored;  // files expected afterwards
    std::vector<bool> listed;           // Restored of each listed entry
    bool errors = true;
  } cases[] = {
      // truncated content: no file
      {"0,a.txt" + d + "10\nabcd", {}, {false}},
      // a failed write (a folder is in the way) still consumes its bytes; only Restored tells
      {"0,dir" + d + "3\n1,2\n" + "1,b.txt" + d + "1\nb\n", {"b.txt"}, {false, true}, false},
      // a header that does not parse, then its bytes read as a line, then a good entry
      {std::string("0,c.txt,not a date,3\nxyz\n") + "1,b.txt" + d + "1\nb\n", {"b.txt"}, {true}},
      // negative length
      {"0,c.txt" + d + "-1\n1,b.txt" + d + "1\nb\n", {"b.txt"}, {true}},
      // a header line over 4095 bytes ends the reading
      {"0," + std::string(5000, 'n') + d + "1\nb\n", {}, {}},
      // cut inside a header line
      {"0,b.txt" + d + "1\nb\n1,c.t", {"b.txt"}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container.substr(0, 40));
    PutArchive("arc", c.container);
    const GZipResult u = GZip::Decompress(root_, root_ + "D", "arc");
    EXPECT_EQ(u.Errors, c.errors);
    ASSERT_EQ(u.Files.size(), c.listed.size());
    for (std::size_t i = 0; i < c.listed.size(); ++i) EXPECT_EQ(u.Files[i].Restored, c.listed[i]) << i;
    std::vector<std::string> present;
    // Looks at regular files only, so the folder dir does not count. No case leaves more than one
    // file, so directory order does not matter.
    for (const auto& e : fs::directory_iterator(root_ + "D"))
      if (e.is_regular_file()) present.push_back(e.path().filename().string());
    EXPECT_EQ(present, c.restored);
    for (const auto& p : present) fs::remove(root_ + "D/" + p);
  }
}

TEST_F(GZipFolderTest, DamagedArchiveKeepsWhatCameBeforeTheDamage) {
  const std::string d = ",01/02/2020 03:04:05,";
  const std::string container = "0,a.txt" + d + "1\na\n" + "1,b.txt" + d + "300000\n" + Sample(300'000) + "\n";
  const Bytes z = GZipUtils::Compress(B(container));
  // Half of the archive still holds all of a.txt, while the cut falls within b.txt's 300,000
  // bytes. The partly unpacked b.txt must not remain.
  WriteAll(root_ + "arc", std::string_view(reinterpret_cast<const char*>(z.data()), z.size() / 2));
  const GZipResult u = GZip::Decompress(root_, root_ + "D", "arc");
  EXPECT_TRUE(u.Errors);
  EXPECT_EQ(ReadAll(root_ + "D/a.txt"), "a");
  EXPECT_FALSE(fs::exists(root_ + "D/b.txt"));
  // a limit on the container
  WriteAll(root_ + "arc", S(z));
  // The container is over 300,000 bytes, so a limit of 1000 stops it. The same archive unpacks
  // without a limit, which ties the error to the limit alone.
  EXPECT_TRUE(GZip::Decompress(root_, root_ + "E", "arc", 1000).Errors);
  EXPECT_FALSE(GZip::Decompress(root_, root_ + "F", "arc").Errors);
}

TEST_F(GZipFolderTest, MissingFoldersAndArchives) {
  try {
    GZip::Compress(root_ + "none", "", "z");
    FAIL();
  } catch (const std::runtime_error& e) {
    // This message has no "=" before the path, unlike the two Decompress messages below.
    EXPECT_EQ(std::string(e.what()), "压缩文件目录不能为空！lpSourceFolder" + root_ + "none");
  }
  try {
    GZip::Decompress(root_ + "none", "", "z");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "解压文件目录不能为空！lpSourceFolder=" + root_ + "none");
  }
  try {
    GZip::Decompress(root_, "", "z");
    FAIL();
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(std::string(e.what()), "解压文件不存在！zip_file_path=" + root_ + "z");
  }
  // nothing packable: no archive, and the container is gone too
  Put("A/bad\nname", "x");
  // A newline in a name would end its header line early, so the file is left out and reported
  // through Errors.
  const GZipResult r = GZip::Compress(root_ + "A", root_ + "o", "z");
  EXPECT_TRUE(r.Errors);
  EXPECT_EQ(r.FileCount, 0);
  EXPECT_TRUE(r.TempFileDeleted);
  EXPECT_FALSE(fs::exists(r.TempFile));
  EXPECT_FALSE(fs::exists(r.ZipFile));
  // The folder o must exist by now, because a missing source folder throws.
  EXPECT_EQ(GZip::Compress(root_ + "o", "", "z").FileCount, 0);  // an empty folder
}

TEST_F(GZipFolderTest, TextFilesAndPercent) {
  EXPECT_EQ(GZipUtils::DecompressFromFile(root_ + "missing.gz"), "");
  GZipUtils::CompressToFile(std::string(10'000, 'q'), root_ + "t.gz");
  EXPECT_EQ(Testing::RunTool("gzip -dc " + root_ + "t.gz", ""), std::string(10'000, 'q'));
  EXPECT_EQ(GZipUtils::DecompressFromFile(root_ + "t.gz"), std::string(10'000, 'q'));
  GZipUtils::CompressToFile(std::string(), root_ + "none.gz");
  EXPECT_FALSE(fs::exists(root_ + "none.gz"));
  Put("A/big", std::string(100'000, 'q'));
  const GZipResult r = GZip::Compress(root_ + "A", root_ + "o", "z");
  // The share saved, cut toward zero. The container here is 33 header bytes, 100,000 of content
  // and a newline, 100,034 in all, so 99 percent needs an archive of at most 1,000 bytes.
  EXPECT_EQ(r.CompressionPercent,
            static_cast<int>(100.0 * static_cast<double>(r.TempFileSize - r.ZipFileSize) / static_cast<double>(r.TempFileSize)));
  EXPECT_GE(r.CompressionPercent, 99);
  Put("T/t", "1");
  // The container has 28 bytes, and gzip's header and trailer alone take 18.
  EXPECT_LT(GZip::Compress(root_ + "T", root_ + "o", "t").CompressionPercent, 0);  // tiny: the archive is larger
}

}  // namespace
}  // namespace Tarsk
