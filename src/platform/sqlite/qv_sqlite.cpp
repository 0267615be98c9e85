/*
 * Opens a SQLite database from bytes in memory and turns query results into typed cells. OpenDb
 * must succeed first; it reports failure by returning false and setting last_error_, while the
 * query methods throw. Their SQL goes through Prepare, which accepts a single read-only statement.
 * GetTableData and VisitTable share Run, which steps the statement, converts each row into a
 * reused set of cells and hands it to a visitor. A cell's data_type is 1 integer, 2 real, 3 text,
 * 4 blob or 5 null in an untyped column.
 */
#include "platform/sqlite/qv_sqlite.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Platform {
namespace {

// Describes the column as declared, not the value stored. Untyped columns take their kind from
// each value in turn.
enum class Kind { Integer, Real, Text, Untyped };

// SQLite's affinity rules on the declared type; NUMERIC and BLOB keep the value's own class.
Kind KindOf(const char* decl) {
  // SQLite gives no declared type for expressions such as count(*).
  if (decl == nullptr) return Kind::Untyped;
  std::string t(decl);
  for (char& c : t) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
  // The order of these tests matters, as in SQLite: "FLOATING POINT" contains INT and so counts as
  // an integer column.
  if (has("INT")) return Kind::Integer;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Kind::Text;
  if (has("BLOB") || t.empty()) return Kind::Untyped;
  if (has("REAL") || has("FLOA") || has("DOUB")) return Kind::Real;
  return Kind::Untyped;
}

const char* ClassName(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_TEXT: return "a text";
    case SQLITE_BLOB: return "a blob";
    default: return "a null";
  }
}

}  // namespace

void QvSqlite::StmtDeleter::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

QvSqlite::QvSqlite() = default;
QvSqlite::~QvSqlite() { CloseDb(); }

std::string QvSqlite::QuoteIdentifier(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

bool QvSqlite::OpenDb(std::string_view db_name, std::span<const std::uint8_t> image) {
  CloseDb();
  name_ = std::string(db_name);
  // Takes the reason by value because sqlite3_errmsg points into the connection, which CloseDb
  // releases.
  auto fail = [&](std::string why) {
    last_error_ = "database image '" + name_ + "': " + why;
    CloseDb();
    return false;
  };
  if (image.empty()) return fail("empty image");
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle that holds the message; it is null when SQLite could
    // not allocate one. CloseDb in fail handles both.
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return fail(why);
  }
  // These are set before the image is attached, so they already hold when its schema is first
  // read.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // The buffer must come from SQLite's allocator because SQLite frees it on close. Copying also
  // means the caller's image need not outlive this call.
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
  if (copy == nullptr) return fail("out of memory");
  std::memcpy(copy, image.data(), image.size());
  const auto n = static_cast<sqlite3_int64>(image.size());
  // FREEONCLOSE hands the copy to SQLite even when deserialising fails.
  if (sqlite3_deserialize(db_, "main", copy, n, n, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
      SQLITE_OK) {
    return fail(sqlite3_errmsg(db_));
  }
  // Reading the schema checks the header: "file is not a database" for anything else.
  try {
    Stmt s = Prepare("SELECT count(*) FROM sqlite_master");
    // s is still alive when fail closes the database; sqlite3_close_v2 allows this and delays the
    // release until s is finalized.
    if (sqlite3_step(s.get()) != SQLITE_ROW) return fail(sqlite3_errmsg(db_));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  last_error_.clear();
  return true;
}

// Clearing db_ makes a second call harmless and makes Prepare refuse. name_ and last_error_ stay,
// so the message set by fail survives.
void QvSqlite::CloseDb() {
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

QvSqlite::Stmt QvSqlite::Prepare(std::string_view sql) {
  if (db_ == nullptr) throw std::logic_error("QvSqlite: no database is open");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // The length is passed because a string_view need not end in a null character.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  // Takes ownership before the checks, so each throw below finalizes the statement.
  Stmt s(raw);
  if (rc != SQLITE_OK) {
    throw std::runtime_error("database '" + name_ + "': cannot prepare \"" + std::string(sql) +
                             "\": " + sqlite3_errmsg(db_));
  }
  // Empty or comment-only SQL prepares without error but yields no statement.
  if (!s) throw std::runtime_error("database '" + name_ + "': no statement in \"" + std::string(sql) + "\"");
  // Only whitespace and ';' may follow the one statement.
  for (const char* p = tail; p != nullptr && p < sql.data() + sql.size(); ++p) {
    // For "SELECT 1; SELECT 2" the tail starts after the first semicolon and the S is refused. A
    // comment after the semicolon is refused as well.
    if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
      throw std::runtime_error("database '" + name_ + "': more than one statement in \"" + std::string(sql) + "\"");
  }
  if (!sqlite3_stmt_readonly(s.get()))
    throw std::runtime_error("database '" + name_ + "': \"" + std::string(sql) + "\" would write");
  return s;
}

OrderedMap<std::string, bool> QvSqlite::GetAllTableName() {
  // An underscore matches any character in LIKE, so it is escaped; only names starting with a
  // literal sqlite_ are dropped.
  Stmt s = Prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
      "ORDER BY rowid");
  OrderedMap<std::string, bool> names;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    // The byte count is asked for after the text, since fetching the text may convert the value
    // and change its size.
    const int len = sqlite3_column_bytes(s.get(), 0);
    names.InsertOrAssign(std::string(text ? text : "", static_cast<std::size_t>(len)), true);
  }
  // The loop ends on anything but a row; only SQLITE_DONE means the list is complete.
  if (rc != SQLITE_DONE)
    throw std::runtime_error("database '" + name_ + "': cannot list tables: " + sqlite3_errmsg(db_));
  return names;
}

void QvSqlite::Run(std::string_view sql, std::string_view label, const RowVisitor& visit) {
  Stmt s = Prepare(sql);
  sqlite3_stmt* st = s.get();
  const int cols = sqlite3_column_count(st);
  std::vector<Kind> kinds(static_cast<std::size_t>(cols));
  // One reused cell per column, its name set once.
  std::vector<DataInfo> cells(static_cast<std::size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    kinds[static_cast<std::size_t>(c)] = KindOf(sqlite3_column_decltype(st, c));
    const char* n = sqlite3_column_name(st, c);
    cells[static_cast<std::size_t>(c)].data_name = n ? n : "";
  }
  std::size_t row = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    for (int c = 0; c < cols; ++c) {
      const auto uc = static_cast<std::size_t>(c);
      // Builds the error without throwing it, so the throw stays visible where it is used. Row
      // numbers count from 0.
      auto bad = [&](const std::string& why) {
        return std::runtime_error("database '" + name_ + "', " + std::string(label) + ", row " +
                                  std::to_string(row) + ", column '" + cells[uc].data_name + "': " + why);
      };
      const int type = sqlite3_column_type(st, c);
      Kind kind = kinds[uc];
      DataInfo& cell = cells[uc];
      // Cells are reused, so without this reset a null would show the value from the previous row.
      cell.data_value_i = 0;
      cell.data_value_f = 0.0f;
      cell.data_value_s.clear();
      // Comes before the kind is considered, so a blob is accepted in any column; its contents are
      // not copied.
      if (type == SQLITE_BLOB) {
        cell.data_type = 4;
        continue;
      }
      if (kind == Kind::Untyped) {
        // Null gets its own type only here. In a declared column it keeps the column's type with a
        // zero or empty value.
        if (type == SQLITE_NULL) {
          cell.data_type = 5;
          continue;
        }
        kind = type == SQLITE_INTEGER ? Kind::Integer : type == SQLITE_FLOAT ? Kind::Real : Kind::Text;
      }
      switch (kind) {
        case Kind::Integer: {
          cell.data_type = 1;
          if (type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(st, c);
            // SQLite integers have 64 bits but the cell has 32, so 2147483648 is an error and is
            // not cut down.
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
              throw bad("integer " + std::to_string(v) + " is outside int32");
            cell.data_value_i = static_cast<std::int32_t>(v);
          } else if (type != SQLITE_NULL) {
            throw bad(std::string(ClassName(type)) + " in an integer column");
          }
          break;
        }
        case Kind::Real: {
          cell.data_type = 2;
          // Integers are accepted in a real column and converted.
          if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
            const double d = sqlite3_column_double(st, c);
            const auto f = static_cast<float>(d);
            // 1e39 is finite as a double but infinite as a float, so it is refused. A stored
            // infinity passes, and ordinary rounding to float is not reported.
            if (std::isfinite(d) && !std::isfinite(f)) throw bad("real " + std::to_string(d) + " is outside float32");
            cell.data_value_f = f;
          } else if (type != SQLITE_NULL) {
            throw bad(std::string(ClassName(type)) + " in a real column");
          }
          break;
        }
        case Kind::Text:
        case Kind::Untyped: {
          cell.data_type = 3;
          if (type != SQLITE_NULL) {
            // A number in a text column is converted to text by SQLite instead of being refused.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const auto len = static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            if (len > kMaxCellTextBytes)
              throw bad("text of " + std::to_string(len) + " bytes is longer than 32767");
            if (text != nullptr) cell.data_value_s.assign(text, len);
          }
          break;
        }
      }
    }
    // The visitor sees cells that the next row overwrites, so it must copy what it wants to keep.
    visit(row, cells);
    ++row;
  }
  // An error partway surfaces only here, after the visitor has already received the earlier rows.
  if (rc != SQLITE_DONE)
    throw std::runtime_error("database '" + name_ + "', " + std::string(label) + ": " + sqlite3_errmsg(db_));
}

std::vector<std::vector<DataInfo>> QvSqlite::GetTableData(std::string_view sqlite_query) {
  std::vector<std::vector<DataInfo>> rows;
  // Copies each row out of the reused cells, so the result stays valid but holds the whole table
  // in memory.
  Run(sqlite_query, "query \"" + std::string(sqlite_query) + "\"",
      [&](std::size_t, std::span<const DataInfo> cells) { rows.emplace_back(cells.begin(), cells.end()); });
  return rows;
}

void QvSqlite::VisitTable(std::string_view table_name, const RowVisitor& visit) {
  const std::string sql = "SELECT * FROM " + QuoteIdentifier(table_name) + ";";
  Run(sql, "table '" + std::string(table_name) + "'", visit);
}

}  // namespace Platform
