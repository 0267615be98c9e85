#pragma once
// QvData: the base of table record types. A record type has a parameterless constructor and
// reads its own fields (after the id, which the manager sets) in a fixed order in Load.
#include <cstdint>

#include "common/data/qv_table_buffer.h"

namespace Tarsk {

class QvData {
 public:
  virtual ~QvData() = default;
  virtual void Load(QvTableBuffer& table_buf) = 0;

  std::int32_t Id = 0;
};

}  // namespace Tarsk
