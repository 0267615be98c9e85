/*
 * Checks CsvParser against python3's csv module where the two agree, and against fixed text where
 * they differ. Read and Write run the parser in memory, while ToJson and FromJson carry tables to
 * and from the python process, which must be available on the machine. The fixture gives each test
 * its own temporary folder and puts the static writing settings back afterwards.
 */
#include "common/csv/csv_parser.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <sstream>

#include "testing/run_tool.h"

namespace Tarsk {
namespace {

namespace fs = std::filesystem;
using Fields = std::vector<std::string>;
using Table = std::vector<Fields>;

Table Read(const std::string& text, char sep = ',') {
  CsvParser p(std::make_unique<std::istringstream>(text), CsvParser::Encoding::Utf8, sep);
  return p.GetListCsvData();
}

std::string Write(const CsvParser::Rows& rows) {
  std::ostringstream out;
  CsvParser::WriteCsvVeiw(rows, out);
  return out.str();
}

std::string ToJson(const Table& t) {
  boost::json::array a;
  for (const auto& r : t) {
    boost::json::array row;
    for (const auto& f : r) row.emplace_back(f);
    a.push_back(std::move(row));
  }
  return boost::json::serialize(a);
}

Table FromJson(const std::string& s) {
  Table t;
  const boost::json::value v = boost::json::parse(s);
  for (const auto& r : v.as_array()) {
    Fields row;
    for (const auto& f : r.as_array()) row.emplace_back(f.as_string());
    t.push_back(std::move(row));
  }
  return t;
}

// Each string becomes a present optional, even an empty one, so an absent field can only be tested
// with rows written out by hand.
CsvParser::Rows Opt(const Table& t) {
  CsvParser::Rows rows;
  for (const auto& r : t) rows.emplace_back(r.begin(), r.end());
  return rows;
}

// Restores the process-wide writing settings after each test.
class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = ::testing::TempDir() + "csv_XXXXXX";
    // mkdtemp replaces the X characters inside t itself, so the slash is added only afterwards.
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir_ = t + "/";
  }
  // The settings outlive a test, and this runs even after a fatal assertion, so a test may change
  // them without restoring them.
  void TearDown() override {
    CsvParser::DefaultCsvSeparator = ',';
    CsvParser::IsSaveAsExcel = true;
    CsvParser::DefaultEncoding = CsvParser::Encoding::Utf8;
    fs::remove_all(dir_);
  }
  std::string dir_;
};

// The text mixes CRLF, LF and a lone CR with quotes, multi-byte characters and a byte-order mark
// away from the start. It must not contain an empty line, because the two readers differ there.
TEST_F(CsvTest, ReadingSplitsLikePythonCsvWithoutQuoting) {
  const std::string text = "a,,b\r\n\"x,y\"\rq\"u\"o,te\nlast,\xE4\xB8\xAD,\n,\n\xEF\xBB\xBFnot a mark\r\nend";
  // The newline='' argument keeps python from translating line ends before csv sees them, and
  // QUOTE_NONE makes it treat quotes as ordinary characters.
  const std::string py = Testing::RunTool(
      "python3 -c \"import csv,sys,json,io; "
      "print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.buffer.read().decode(), newline=''), "
      "quoting=csv.QUOTE_NONE))))\"",
      text);
  const Table ours = Read(text);
  EXPECT_EQ(ours, FromJson(py));
  EXPECT_EQ(ours[0], (Fields{"a", "", "b"}));
  // The quoted "x,y" is still split at its comma, and each half keeps its quote.
  EXPECT_EQ(ours[1], (Fields{"\"x", "y\""}));
}

TEST_F(CsvTest, ReadingEdges) {
  const std::pair<std::string, Table> cases[] = {
      {"", {}},
      {"\n", {{""}}},
      {"a\n\nb\n", {{"a"}, {""}, {"b"}}},  // an empty line is one empty field
      {"\xEF\xBB\xBF" "a,b", {{"a", "b"}}},
      {"a\r\r\nb", {{"a"}, {""}, {"b"}}},
      {"a;b,c;d", {{"a", "b,c", "d"}}},
  };
  // A case containing a semicolon is read with that as separator, which is why the comma in "b,c"
  // stays inside its field.
  for (const auto& [text, rows] : cases) EXPECT_EQ(Read(text, text.find(';') != std::string::npos ? ';' : ','), rows) << text;
  CsvParser p(std::make_unique<std::istringstream>("x,y"));
  EXPECT_EQ(p.GetListCsvData(), p.GetListCsvData());  // reads from the start each time
  EXPECT_EQ(p.DataSouceType(), CsvParser::Type::Stream);
  p.Dispose();
  EXPECT_THROW(p.GetListCsvData(), std::logic_error);
}

TEST_F(CsvTest, ConstructionFailures) {
  try {
    CsvParser p(dir_ + "missing.csv");
    FAIL();
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(std::string(e.what()), "The file '" + dir_ + "missing.csv' does not exist.");
  }
  try {
    CsvParser p(std::unique_ptr<std::istream>{});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "The supplied stream is null.");
  }
  // a stream whose buffer cannot seek
  struct NoSeek : std::streambuf {};
  // The base class is built before buf exists, so it starts with a null buffer and rdbuf installs
  // the real one, which also clears the bad bit. The default streambuf refuses every seek, so the
  // parser's rewind fails.
  struct Owner : std::istream {
    NoSeek buf;
    Owner() : std::istream(nullptr) { rdbuf(&buf); }
  };
  EXPECT_THROW(CsvParser(std::make_unique<Owner>()), std::invalid_argument);
}

// The rows leave out a lone CR and a row of one empty field, which the two writers treat
// differently.
TEST_F(CsvTest, WritingMatchesPythonCsvWhereTheyAgree) {
  const Table rows = {{"plain", "with,comma", "with \"quote\" inside", "\"lead"},
                      {"crlf\r\nin", "lf\nonly", "", "x"},
                      {"\xE4\xB8\xAD\xE6\x96\x87", "a\"\"b", " spaced "}};
  // The line terminator is set because python's csv writer ends lines with CRLF by default.
  const std::string py = Testing::RunTool(
      "python3 -c \"import csv,sys,json; w=csv.writer(sys.stdout, lineterminator='\\n'); "
      "[w.writerow(r) for r in json.load(sys.stdin)]\"",
      ToJson(rows));
  EXPECT_EQ(Write(Opt(rows)), py);
  // and python reads ours back field for field, lone CRs included
  Table back = rows;
  // The lone CR is added only after the byte comparison: the written forms differ, but the
  // parser's quoted form reads back correctly in python.
  back.push_back({"lone\rcr", "z"});
  const std::string py_back = Testing::RunTool(
      "python3 -c \"import csv,sys,json,io; "
      "print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.buffer.read().decode(), newline='')))))\"",
      Write(Opt(back)));
  EXPECT_EQ(FromJson(py_back), back);
}

TEST_F(CsvTest, WritingDiffersFromPythonCsvHere) {
  const std::pair<CsvParser::Row, std::string> excel[] = {
      {{""}, "\n"},                               // csv writes ""
      {{"a", std::nullopt, "b"}, "a,,b\n"},       // absent field
      {{"lone\rcr"}, "\"lone\rcr\"\n"},           // csv leaves it bare
      {{"lone\nlf"}, "\"lone\nlf\"\n"},
  };
  for (const auto& [row, text] : excel) EXPECT_EQ(Write({row}), text);
  CsvParser::IsSaveAsExcel = false;
  // A quote in the middle leaves the field bare in this mode. The leading quote causes quoting,
  // and then every quote in that field is doubled, the inner one too.
  EXPECT_EQ(Write({{"mid\"dle", "\"lead\"s", "c,d"}}), "mid\"dle,\"\"\"lead\"\"s\",\"c,d\"\n");
  CsvParser::DefaultCsvSeparator = ';';
  // With a semicolon as separator the comma is ordinary text, so only "c;d" needs quotes.
  EXPECT_EQ(Write({{"a,b", "c;d"}}), "a,b;\"c;d\"\n");
}

TEST_F(CsvTest, SaveCsvFileChecksAndWrites) {
  const CsvParser::Rows rows = {{"a", "b"}, {"c,d"}};
  // Each call gets past the checks before the one it names, so the messages also pin the order of
  // the checks.
  const std::pair<std::function<void()>, std::string> failures[] = {
      {[&] { CsvParser::SaveCsvFile(dir_ + "no.csv", &rows, true, CsvParser::Encoding::Utf8); },
       "in Append mode the FilePath must exist"},
      {[&] { CsvParser::SaveCsvFile("bare.csv", &rows); }, "find error in your FilePath"},
      {[&] { CsvParser::SaveCsvFile(dir_ + "nodir/x.csv", &rows); }, "the FilePath or the Directory it not exist"},
      {[&] { CsvParser::SaveCsvFile(dir_ + "x.csv", nullptr); }, "your DataSouse is null"},
  };
  for (const auto& [call, message] : failures) {
    try {
      call();
      ADD_FAILURE() << message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // The checks run before the output is opened, so a refused save leaves no file behind.
  EXPECT_FALSE(fs::exists(dir_ + "no.csv"));
  EXPECT_FALSE(fs::exists("bare.csv"));
  // a plain "/" path makes a new file; the mark is written once, at the start
  CsvParser::SaveCsvFile(dir_ + "x.csv", &rows, false, CsvParser::Encoding::Utf8Bom);
  // The file already has content, so this append adds rows but no second mark.
  CsvParser::SaveCsvFile(dir_ + "x.csv", &rows, true, CsvParser::Encoding::Utf8Bom);
  std::ifstream f(dir_ + "x.csv", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "\xEF\xBB\xBF" "a,b\n\"c,d\"\na,b\n\"c,d\"\n");
  CsvParser p(dir_ + "x.csv");
  EXPECT_EQ(p.DataSouceType(), CsvParser::Type::File);
  // Reading does not undo quoting: the single field "c,d" was written in quotes and comes back as
  // two fields, while the mark at the start is gone.
  EXPECT_EQ(p.GetListCsvData(), (Table{{"a", "b"}, {"\"c", "d\""}, {"a", "b"}, {"\"c", "d\""}}));
  // OpenFile creates, and fails softly
  auto s = CsvParser::OpenFile(dir_ + "new.csv");
  ASSERT_TRUE(s);
  EXPECT_TRUE(fs::exists(dir_ + "new.csv"));
  // The folder is missing, so neither open succeeds, and the failure arrives as null rather than
  // as an exception.
  EXPECT_EQ(CsvParser::OpenFile(dir_ + "nodir/new.csv"), nullptr);
}

}  // namespace
}  // namespace Tarsk
