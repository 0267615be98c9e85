#pragma once
// QvSqlite: a read-only reader of an in-memory SQLite database image.
//
// OpenDb deserialises a private copy of the image, read-only, with SQLITE_DBCONFIG_DEFENSIVE on,
// extension loading and untrusted schema code off, and checks that it is a database. Queries run
// one statement only (a text that prepares to more than one is refused) and only statements that
// do not write. Table names are quoted as identifiers by QuoteIdentifier, never pasted raw.
//
// Cells come back typed by their column's declared affinity: INTEGER columns as kind 1 (a NULL as
// 0), REAL as kind 2 (a NULL as 0), TEXT as kind 3 (a NULL as ""); untyped (and NUMERIC) columns
// keep the value's own class (NULL kind 5); BLOB cells are kind 4. A value that does not fit its
// kind, an integer outside int32 or a text over 32,767 UTF-8 bytes fails with std::runtime_error
// naming the table (or query), row and column. Every statement and the connection are released on
// every path. Not thread-safe; one reader per thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serializer/ordered_map.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Platform {

// One cell of a row. data_type: 1 integer, 2 float, 3 text, 5 empty (NULL), 4 a cell that is not
// written to table blobs (BLOB).
struct DataInfo {
  std::string data_name;
  std::int32_t data_type = 0;
  std::int32_t data_value_i = 0;
  float data_value_f = 0.0f;
  std::string data_value_s;
};

// The longest text a table blob can count (a signed 16-bit length).
inline constexpr std::size_t kMaxCellTextBytes = 32767;

class QvSqlite {
 public:
  QvSqlite();
  ~QvSqlite();
  QvSqlite(const QvSqlite&) = delete;
  QvSqlite& operator=(const QvSqlite&) = delete;

  // Opens a private read-only copy of `image`. False (with LastError) when it is empty, is no
  // database or cannot be read; an earlier database is closed first.
  bool OpenDb(std::string_view db_name, std::span<const std::uint8_t> image);
  // Names of the database's own tables (type 'table', no "sqlite_" internal ones), in
  // sqlite_master order.
  OrderedMap<std::string, bool> GetAllTableName();
  // Rows of a one-statement read-only query, in result order, cells in column order.
  std::vector<std::vector<DataInfo>> GetTableData(std::string_view sqlite_query);
  // Streams the rows of a table (row index, its cells in column order); the cells are reused for
  // the next row.
  using RowVisitor = std::function<void(std::size_t row, std::span<const DataInfo> cells)>;
  void VisitTable(std::string_view table_name, const RowVisitor& visit);
  void CloseDb();

  bool IsOpen() const { return db_ != nullptr; }
  const std::string& LastError() const { return last_error_; }

  // "name" with every '"' doubled: a safe identifier for any table name.
  static std::string QuoteIdentifier(std::string_view name);

 private:
  struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const;
  };
  using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;
  Stmt Prepare(std::string_view sql);
  void Run(std::string_view sql, std::string_view label, const RowVisitor& visit);

  sqlite3* db_ = nullptr;
  std::string name_;
  std::string last_error_;
};

}  // namespace Platform
