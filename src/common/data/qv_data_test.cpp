/*
 * Tests the table pipeline from both ends: buffers written and read field by field, records parsed
 * and looked up by id, and SQLite images turned into blobs. The images come from the sqlite3
 * command line tool, whose JSON output also serves as the reference for the cells read. The
 * registry is static and outlives each test, so table names and record types used in one test are
 * still there in the next.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cstring>

#include "common/data/qv_data_mgr.h"
#include "platform/sqlite/qv_sqlite.h"
#include "testing/assets_package_builder.h"
#include "testing/run_tool.h"

namespace Tarsk {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Load reads in the order ItemsBlob writes, after the id; changing one means changing the other.
struct Item : QvData {
  std::int32_t count = 0;
  std::string name;
  void Load(QvTableBuffer& b) override {
    count = b.ReadInt();
    name = b.ReadString();
  }
};

namespace other {
// Shares its simple name with the outer Item and so lands under the same registry key. Its Load
// reads nothing, so a blob of bare ids is enough for it.
struct Item : QvData {
  void Load(QvTableBuffer&) override {}
};
}  // namespace other

TEST(QvTableBufferTest, FieldsRoundTrip) {
  QvTableBuffer w("t");
  w.WriteInt(-2);
  w.WriteFloat(1.5f);
  w.WriteString("");
  w.WriteString("héllo");
  w.WriteString(std::string(2000, 'x'));
  w.WriteString("short");
  // A text takes a two-byte count plus its bytes, and "héllo" has 6 bytes because é takes two in
  // UTF-8. The sum is 2027.
  EXPECT_EQ(w.WriteLen(), 4 + 4 + 2 + (2 + 6) + (2 + 2000) + (2 + 5));
  const Bytes bytes = w.GetTableData();
  // Values are little-endian: -2 is FE FF FF FF, and 1.5f, whose bits are 3FC00000, is stored as
  // 00 00 C0 3F.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F}));
  // Two zero bytes are the count of the empty text, and 6, 0 is the count of "héllo".
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), (Bytes{0, 0, 6, 0}));
  w.WriteEnd();
  EXPECT_EQ(w.ReadInt(), -2);
  EXPECT_EQ(w.ReadFloat(), 1.5f);
  EXPECT_EQ(w.ReadString(), "");
  EXPECT_EQ(w.ReadString(), "héllo");
  EXPECT_EQ(w.ScratchSize(), 1024u);
  EXPECT_EQ(w.ReadString(), std::string(2000, 'x'));
  // The scratch space grows for the 2000-byte text and keeps that size when the shorter text
  // follows.
  EXPECT_EQ(w.ScratchSize(), 2128u);
  EXPECT_EQ(w.ReadString(), "short");
  EXPECT_EQ(w.ScratchSize(), 2128u);
  EXPECT_TRUE(w.IsReadEnd());
  // The count is a signed 16-bit value, so 32767 bytes is the longest text and this one is a byte
  // too long.
  EXPECT_THROW(w.WriteString(std::string(32768, 'y')), std::length_error);
}

TEST(QvTableBufferTest, ReadsPastTheEndThrow) {
  // A negative count is the empty text; a count beyond the bytes left and a partial int throw.
  QvTableBuffer neg(Bytes{0xFF, 0xFF, 0x05, 0x00, 'a', 'b'}, "t");
  // FF FF is a count of -1, which uses up only its own two bytes. The next count is 5, but just
  // "a" and "b" remain.
  EXPECT_EQ(neg.ReadString(), "");
  EXPECT_THROW(neg.ReadString(), std::out_of_range);
  EXPECT_EQ(neg.ReadLen(), 2);
  QvTableBuffer partial(Bytes{1, 0, 0}, "t");
  // Three bytes are one short of the four that an int or a float needs.
  EXPECT_THROW(partial.ReadInt(), std::out_of_range);
  EXPECT_THROW(partial.ReadFloat(), std::out_of_range);
}

// The count is ten times the id, so a lookup can be checked from the id alone: id 2 must give 20.
QvTableBuffer ItemsBlob(std::initializer_list<std::pair<int, const char*>> rows) {
  QvTableBuffer b("items");
  for (const auto& [id, name] : rows) {
    b.WriteInt(id);
    b.WriteInt(id * 10);
    b.WriteString(name);
  }
  b.WriteEnd();
  return b;
}

TEST(QvDataMgrTest, ParseLookUpAndReparse) {
  // This check and the next hold only while nothing in the process has parsed an Item, because the
  // record map is shared by all tests.
  EXPECT_EQ(QvDataMgr::GetMapData<Item>(), nullptr);
  EXPECT_THROW(QvDataMgr::GetData<Item>(1), std::logic_error);
  EXPECT_THROW(QvDataMgr::ParseTableAllData<Item>("missing"), std::out_of_range);
  // Id 3 appears twice: the later record "z" replaces "c" but keeps its first place, hence three
  // entries in the order 3, 1, 2.
  QvDataMgr::RegisterTable(std::make_shared<QvTableBuffer>(ItemsBlob({{3, "c"}, {1, "a"}, {3, "z"}, {2, "b"}})));
  // Twice on one buffer: the second parse reads the same records again.
  for (int pass = 0; pass < 2; ++pass) {
    QvDataMgr::ParseTableAllData<Item>("items");
    const auto map = QvDataMgr::GetMapData<Item>();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->size(), 3u);
    std::vector<int> ids;
    for (const auto& [id, rec] : *map) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(QvDataMgr::GetData<Item>(3)->name, "z");
    EXPECT_EQ(QvDataMgr::GetData<Item>(2)->count, 20);
    EXPECT_EQ(QvDataMgr::GetData<Item>(9), nullptr);
  }
  EXPECT_EQ(QvDataMgr::GetTableAsBytes("items"), QvDataMgr::GetTable("items")->GetTableData());
  EXPECT_THROW(QvDataMgr::GetTableAsBytes("missing"), std::out_of_range);
}

TEST(QvDataMgrTest, SameSimpleNameOtherTypeAndTruncatedBlob) {
  QvDataMgr::RegisterTable(std::make_shared<QvTableBuffer>(ItemsBlob({{1, "a"}})));
  QvDataMgr::ParseTableAllData<Item>("items");
  QvTableBuffer ids("ids");
  ids.WriteInt(1);
  ids.WriteEnd();
  QvDataMgr::RegisterTable(std::make_shared<QvTableBuffer>(std::move(ids)));
  // This parse replaces the map stored for the outer Item. Id 1 is then found but holds the other
  // type, so the lookup throws instead of returning null.
  QvDataMgr::ParseTableAllData<other::Item>("ids");
  EXPECT_THROW(QvDataMgr::GetData<Item>(1), std::bad_cast);
  // A trailing partial record fails and leaves the type's map empty.
  Bytes blob = ItemsBlob({{1, "a"}, {2, "b"}}).GetTableData();
  // The last text still claims one byte but has none left. The first record parses, yet it is
  // dropped as well, because the filled map is stored only after the whole blob has been read.
  blob.resize(blob.size() - 1);
  QvDataMgr::RegisterTable(std::make_shared<QvTableBuffer>(blob, "items"));
  EXPECT_THROW(QvDataMgr::ParseTableAllData<Item>("items"), std::out_of_range);
  ASSERT_NE(QvDataMgr::GetMapData<Item>(), nullptr);
  EXPECT_TRUE(QvDataMgr::GetMapData<Item>()->empty());
}

// A database image made by the sqlite3 tool.
struct Image {
  Testing::TempDir dir;
  std::string path;
  Bytes bytes;
  // The path is built from dir, so dir must stay declared before it; members are initialised in
  // order of declaration.
  explicit Image(const std::string& sql) : path((dir.Path() / "db.sqlite").string()) {
    Testing::RunTool("sqlite3 " + path, sql);
    const std::string s = Testing::ReadFile(path);
    bytes = ToBytes(s);
  }
  boost::json::array Json(const std::string& table) const {
    const std::string out = Testing::RunTool(
        "sqlite3 -json " + path, "SELECT * FROM " + Platform::QvSqlite::QuoteIdentifier(table) + ";");
    // The tool prints nothing at all for a table without rows, and parsing empty text as JSON
    // would throw.
    if (out.find_first_not_of(" \n") == std::string::npos) return {};
    return boost::json::parse(out).as_array();
  }
};

// The column u has no declared type, so its kind varies from row to row, while row 2 puts a NULL
// in every column but the id. The odd table names check that identifiers are quoted, and
// AUTOINCREMENT makes SQLite add its own sqlite_sequence table.
const char* kSchema = R"sql(
CREATE TABLE "plain" (id INTEGER, n INT, f REAL, s TEXT, u);
INSERT INTO plain VALUES (1, 7, 1.5, 'a', 'x'), (2, NULL, NULL, NULL, NULL), (3, -8, 2, 'héllo', 42),
                         (4, 2147483647, -0.25, '', 2.5);
CREATE TABLE "a""b" (id INTEGER PRIMARY KEY, v TEXT);
INSERT INTO "a""b" VALUES (5, 'quoted');
CREATE TABLE "x; DROP TABLE plain; --" (id INT, v VARCHAR(10));
INSERT INTO "x; DROP TABLE plain; --" VALUES (9, 'sneaky');
CREATE TABLE empty (id INTEGER, v TEXT);
CREATE TABLE auto (id INTEGER PRIMARY KEY AUTOINCREMENT, w DOUBLE);
INSERT INTO auto (w) VALUES (0.5), (1.25);
CREATE VIEW plain_view AS SELECT * FROM plain;
CREATE INDEX plain_n ON plain (n);
)sql";

// A NULL in a typed column arrives as that column's zero value, so JSON null is compared with 0,
// 0.0 or empty text. Kind 5 is expected only for a NULL itself.
void ExpectCellMatchesJson(const Platform::DataInfo& cell, const boost::json::value& j) {
  switch (cell.data_type) {
    case 1: EXPECT_EQ(cell.data_value_i, j.is_null() ? 0 : j.to_number<std::int64_t>()) << cell.data_name; break;
    // JSON numbers are doubles, so the expected value is narrowed to float before an exact
    // comparison.
    case 2: EXPECT_EQ(cell.data_value_f, j.is_null() ? 0.0f : static_cast<float>(j.to_number<double>())) << cell.data_name; break;
    case 3: EXPECT_EQ(cell.data_value_s, j.is_null() ? "" : std::string(j.as_string())) << cell.data_name; break;
    case 5: EXPECT_TRUE(j.is_null()) << cell.data_name; break;
    default: ADD_FAILURE() << "kind " << cell.data_type;
  }
}

TEST(QvSqliteTest, CellsMatchTheSqliteTool) {
  const Image img(kSchema);
  Platform::QvSqlite db;
  ASSERT_TRUE(db.OpenDb("cfg", img.bytes)) << db.LastError();
  std::vector<std::string> names;
  for (const auto& [n, unused] : db.GetAllTableName()) names.push_back(n);
  // Tables come in order of creation, and the empty one is listed here although loading into blobs
  // skips it.
  EXPECT_EQ(names, (std::vector<std::string>{"plain", "a\"b", "x; DROP TABLE plain; --", "empty", "auto"}));
  for (const std::string& t : names) {
    const auto rows = db.GetTableData("SELECT * FROM " + Platform::QvSqlite::QuoteIdentifier(t) + ";");
    const auto json = img.Json(t);
    ASSERT_EQ(rows.size(), json.size()) << t;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& obj = json[r].as_object();
      ASSERT_EQ(rows[r].size(), obj.size());
      std::size_t c = 0;
      // Boost.JSON keeps keys in the order parsed, so c runs along the columns in step with the
      // object.
      for (const auto& kv : obj) {
        EXPECT_EQ(rows[r][c].data_name, std::string(kv.key()));
        ExpectCellMatchesJson(rows[r][c], kv.value());
        ++c;
      }
    }
  }
  // Kinds by column: NULLs take their column's kind; the untyped column keeps each value's class.
  const auto rows = db.GetTableData("SELECT * FROM plain");
  auto kinds = [&](std::size_t r) {
    std::vector<int> k;
    for (const auto& cell : rows[r]) k.push_back(cell.data_type);
    return k;
  };
  // The last entry is column u, which holds 'x', NULL, 42 and 2.5 in the four rows and so gives
  // kinds 3, 5, 1 and 2.
  EXPECT_EQ(kinds(0), (std::vector<int>{1, 1, 2, 3, 3}));
  EXPECT_EQ(kinds(1), (std::vector<int>{1, 1, 2, 3, 5}));
  EXPECT_EQ(kinds(2), (std::vector<int>{1, 1, 2, 3, 1}));
  EXPECT_EQ(kinds(3), (std::vector<int>{1, 1, 2, 3, 2}));
  // One read-only statement only.
  EXPECT_THROW(db.GetTableData("SELECT 1; DROP TABLE plain;"), std::runtime_error);
  EXPECT_THROW(db.GetTableData("DELETE FROM plain"), std::runtime_error);
  // Extra semicolons and blanks after the statement do not count as a second one.
  EXPECT_NO_THROW(db.GetTableData("SELECT 1;;  \n"));
  EXPECT_THROW(db.GetTableData("SELECT load_extension('x')"), std::runtime_error);
}

TEST(QvDataMgrTest, ImageBecomesBlobs) {
  const Image img(kSchema);
  const auto blobs = QvDataMgr::LoadAllTableFromMemoryDb("cfg", img.bytes);
  std::vector<std::string> names;
  for (const auto& [n, unused] : blobs) names.push_back(n);
  // The empty table gets nothing; sqlite_sequence, the view and the index are no tables of ours.
  EXPECT_EQ(names, (std::vector<std::string>{"plain", "a\"b", "x; DROP TABLE plain; --", "auto"}));
  EXPECT_EQ(QvDataMgr::GetTable("empty"), nullptr);
  EXPECT_EQ(QvDataMgr::GetTableAsBytes("a\"b"), blobs.at("a\"b"));
  // Every record reads back its cells, a NULL as its column's zero value.
  QvTableBuffer& b = *QvDataMgr::GetTable("plain");
  struct Row {
    int id, n;
    float f;
    const char* s;
  };
  // These are the four typed columns. The u value follows them with a different kind in each row,
  // so it is read separately by id below.
  const Row want[] = {{1, 7, 1.5f, "a"}, {2, 0, 0.0f, ""}, {3, -8, 2.0f, "héllo"}, {4, 2147483647, -0.25f, ""}};
  for (const Row& r : want) {
    EXPECT_EQ(b.ReadInt(), r.id);
    EXPECT_EQ(b.ReadInt(), r.n);
    EXPECT_EQ(b.ReadFloat(), r.f);
    EXPECT_EQ(b.ReadString(), r.s);
    if (r.id == 1) { EXPECT_EQ(b.ReadString(), "x"); }
    if (r.id == 2) { EXPECT_EQ(b.ReadString(), ""); }
    if (r.id == 3) { EXPECT_EQ(b.ReadInt(), 42); }
    if (r.id == 4) { EXPECT_EQ(b.ReadFloat(), 2.5f); }
  }
  EXPECT_TRUE(b.IsReadEnd());
  struct Auto : QvData {
    float w = 0;
    void Load(QvTableBuffer& t) override { w = t.ReadFloat(); }
  };
  QvDataMgr::ParseTableAllData<Auto>("auto");
  // AUTOINCREMENT numbers the rows 1 and 2, so id 2 is the second value inserted.
  EXPECT_EQ(QvDataMgr::GetData<Auto>(2)->w, 1.25f);
}

TEST(QvDataMgrTest, BadImagesAndCellsFailAndRegisterNothing) {
  const Image good(kSchema);
  // Half the image keeps the file header but loses later pages, so the case asks only that the
  // message names the database.
  Bytes truncated(good.bytes.begin(), good.bytes.begin() + static_cast<std::ptrdiff_t>(good.bytes.size() / 2));
  Bytes garbage = ToBytes(std::string(8192, 'Q'));
  struct Case {
    const char* what;
    Bytes image;
    const char* needle;
  };
  // The numbers sit just past a limit: 2147483648 is one above the largest int32, and 32768 bytes
  // one above the longest text. Rows count from 0, so the bad value 1.5 in the second row is
  // reported as row 1.
  const Case cases[] = {
      {"empty", {}, "empty image"},
      {"not a database", garbage, "not a database"},
      {"truncated", truncated, "cfg"},
      {"integer outside int32", Image("CREATE TABLE t1 (id INTEGER, n INT); INSERT INTO t1 VALUES (1, 2147483648);").bytes,
       "table 't1', row 0, column 'n'"},
      {"real in an int column", Image("CREATE TABLE t2 (id INT, n INT); INSERT INTO t2 VALUES (1, 2), (2, 1.5);").bytes,
       "table 't2', row 1, column 'n'"},
      {"text in a real column", Image("CREATE TABLE t3 (id INT, f REAL); INSERT INTO t3 VALUES (1, 'abc');").bytes,
       "column 'f'"},
      {"text too long", Image("CREATE TABLE t4 (id INT, s TEXT); INSERT INTO t4 VALUES (1, printf('%.*c', 32768, 'x'));").bytes,
       "32768 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)QvDataMgr::LoadAllTableFromMemoryDb("cfg", c.image);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
    }
    // In the t2 case the first row converts without error, yet nothing may be registered, since
    // registration waits until every table is done.
    for (const char* t : {"t1", "t2", "t3", "t4"}) EXPECT_EQ(QvDataMgr::GetTable(t), nullptr) << t;
  }
  // A text of exactly 32,767 bytes is fine; a blob cell is kind 4 and writes nothing.
  const Image edge(
      "CREATE TABLE t5 (id INT, s TEXT, b BLOB); INSERT INTO t5 VALUES (1, printf('%.*c', 32767, 'x'), x'0102');");
  const auto blobs = QvDataMgr::LoadAllTableFromMemoryDb("edge", edge.bytes);
  // The id takes 4 bytes, the text count 2 and the text 32767, so the total of 32773 leaves
  // nothing for the blob column.
  EXPECT_EQ(blobs.at("t5").size(), 4u + 2u + 32767u);
}

}  // namespace
}  // namespace Tarsk
