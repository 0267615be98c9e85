/*
 * Keeps two process-wide maps, table blobs by name and parsed records by type, and fills the first
 * from an SQLite image. Loading turns each table's cells into one buffer, row after row without
 * column names, and registers the buffers only once all tables have converted. The parsing
 * templates then read those buffers, so a record's Load must follow the column order.
 */
#include "common/data/qv_data_mgr.h"

#include <algorithm>

#include "platform/sqlite/qv_sqlite.h"

namespace Tarsk {

// The map is created on first use, so it is ready even when called during static initialisation.
Platform::OrderedMap<std::string, std::shared_ptr<QvTableBuffer>>& QvDataMgr::MapTable() {
  static Platform::OrderedMap<std::string, std::shared_ptr<QvTableBuffer>> map;
  return map;
}

Platform::OrderedMap<std::string, std::shared_ptr<QvDataMgr::IdMap>>& QvDataMgr::MapData() {
  static Platform::OrderedMap<std::string, std::shared_ptr<IdMap>> map;
  return map;
}

// The reference is backed by the registry's shared pointer, so registering another buffer under
// that name can end its life.
QvTableBuffer& QvDataMgr::RequireTable(const std::string& table_name) {
  const auto it = MapTable().find(table_name);
  if (it == MapTable().end()) throw std::out_of_range("QvDataMgr: table '" + table_name + "' is not registered");
  return *it->second;
}

std::shared_ptr<QvTableBuffer> QvDataMgr::GetTable(const std::string& table_name) {
  const auto it = MapTable().find(table_name);
  return it == MapTable().end() ? nullptr : it->second;
}

QvDataMgr::Blob QvDataMgr::GetTableAsBytes(const std::string& table_name) {
  return RequireTable(table_name).GetTableData();
}

void QvDataMgr::RegisterTable(std::shared_ptr<QvTableBuffer> table) {
  // The name is copied out before the pointer is moved away.
  const std::string name = table->TableName();
  MapTable().InsertOrAssign(name, std::move(table));
}

Platform::OrderedMap<std::string, QvDataMgr::Blob> QvDataMgr::LoadAllTableFromMemoryDb(
    std::string_view db_name, std::span<const std::uint8_t> db_data) {
  Platform::QvSqlite sqlite;
  if (!sqlite.OpenDb(db_name, db_data)) throw std::runtime_error("QvDataMgr: " + sqlite.LastError());
  // Everything is converted before anything is registered.
  std::vector<std::shared_ptr<QvTableBuffer>> tables;
  const auto names = sqlite.GetAllTableName();
  for (const auto& [name, unused] : names) {
    auto buf = std::make_shared<QvTableBuffer>(name);
    // The blobs together are about as large as the image.
    buf->Reserve(db_data.size() / std::max<std::size_t>(1, names.size()));
    bool any = false;
    sqlite.VisitTable(name, [&](std::size_t, std::span<const Platform::DataInfo> cells) {
      any = true;
      for (const Platform::DataInfo& cell : cells) {
        switch (cell.data_type) {
          case 1: buf->WriteInt(cell.data_value_i); break;
          case 2: buf->WriteFloat(cell.data_value_f); break;
          case 3: buf->WriteString(cell.data_value_s); break;
          case 5: buf->WriteString({}); break;
          default: break;
        }
      }
    });
    // A table without rows is neither returned nor registered, and a buffer registered earlier
    // under its name stays in place.
    if (!any) continue;
    buf->WriteEnd();
    tables.push_back(std::move(buf));
  }
  sqlite.CloseDb();
  Platform::OrderedMap<std::string, Blob> result;
  for (auto& t : tables) {
    // The name and bytes must be taken before the next line moves the buffer away.
    result.InsertOrAssign(t->TableName(), t->GetTableData());
    RegisterTable(std::move(t));
  }
  return result;
}

}  // namespace Tarsk
