#pragma once
// QvDataMgr: the process-wide registry of table blobs (by table name) and of parsed records (by
// record type's simple name, then id). Both keep insertion order. Main thread only.
//
// LoadAllTableFromMemoryDb converts every table of an SQLite image into a blob (cells written by
// kind: 1 int, 2 float, 3 text, 5 empty text; others nothing), in the database's table order. An
// image that cannot be opened or read, or a cell that cannot be written, fails with an error and
// registers nothing. ParseTableAllData rewinds the buffer first, so a table parses again to the
// same records; it fails with std::out_of_range for an unregistered table or a blob that ends
// inside a record (the type's map is then left empty). GetData before a parse of its type throws
// std::logic_error; a record stored under the same simple name with another type throws
// std::bad_cast.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "common/data/qv_data.h"
#include "common/data/qv_table_buffer.h"
#include "engine/simple_name.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk {

class QvDataMgr {
 public:
  using Blob = std::vector<std::uint8_t>;
  using IdMap = Platform::OrderedMap<std::int32_t, std::shared_ptr<QvData>>;

  static Platform::OrderedMap<std::string, Blob> LoadAllTableFromMemoryDb(std::string_view db_name,
                                                                          std::span<const std::uint8_t> db_data);
  // The registered buffer, or nullptr.
  static std::shared_ptr<QvTableBuffer> GetTable(const std::string& table_name);
  // A copy of a registered blob (std::out_of_range when the table is not registered).
  static Blob GetTableAsBytes(const std::string& table_name);
  // Registers (or replaces) a blob under its table name.
  static void RegisterTable(std::shared_ptr<QvTableBuffer> table);

  template <class T>
  static void ParseTableAllData(const std::string& table_name) {
    static_assert(std::is_base_of_v<QvData, T>, "records derive from QvData");
    MapData().InsertOrAssign(Engine::SimpleName<T>(), std::make_shared<IdMap>());
    QvTableBuffer& buf = RequireTable(table_name);
    buf.WriteEnd();
    auto parsed = std::make_shared<IdMap>();
    while (!buf.IsReadEnd()) {
      auto record = std::make_shared<T>();
      record->Id = buf.ReadInt();
      record->Load(buf);
      const std::int32_t id = record->Id;
      parsed->InsertOrAssign(id, std::shared_ptr<QvData>(std::move(record)));
    }
    MapData().InsertOrAssign(Engine::SimpleName<T>(), std::move(parsed));
  }

  // The record with that id, or nullptr.
  template <class T>
  static std::shared_ptr<T> GetData(std::int32_t id) {
    const auto it = MapData().find(Engine::SimpleName<T>());
    if (it == MapData().end()) throw std::logic_error("QvDataMgr: no table parsed for " + Engine::SimpleName<T>());
    const auto rec = it->second->find(id);
    if (rec == it->second->end()) return nullptr;
    auto typed = std::dynamic_pointer_cast<T>(rec->second);
    if (!typed) throw std::bad_cast();
    return typed;
  }

  // The map parsed for T, or nullptr.
  template <class T>
  static std::shared_ptr<const IdMap> GetMapData() {
    const auto it = MapData().find(Engine::SimpleName<T>());
    return it == MapData().end() ? nullptr : it->second;
  }

 private:
  static Platform::OrderedMap<std::string, std::shared_ptr<QvTableBuffer>>& MapTable();
  static Platform::OrderedMap<std::string, std::shared_ptr<IdMap>>& MapData();
  static QvTableBuffer& RequireTable(const std::string& table_name);
};

}  // namespace Tarsk
