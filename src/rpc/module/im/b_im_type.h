#pragma once
// Private messages.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk::IM {

enum class IMErrorCode : std::int32_t {
  Error = 0,
  NoError = 1,
  NoPermission = 2,
  IllegalRequest = 3,
};

struct PrivateMsg {
  std::optional<std::string> TargetGuid;
  std::optional<std::string> Msg;
};
BOOST_DESCRIBE_STRUCT(PrivateMsg, (), (TargetGuid, Msg))

}  // namespace Tarsk::IM
