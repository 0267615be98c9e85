#pragma once
// Configuration-centre enumerations.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk::CCenter {

enum class CCenterErrorCode : std::int32_t {
  Error = 0,
  NoError = 1,
  NoPermission = 2,
  IllegalRequest = 3,
  NoFoundEnvironment = 4,
};

}  // namespace Tarsk::CCenter
