#pragma once
// Client information of an account.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk::UCenter {

struct ClientInfo {
  Platform::DateTime LastLoginDateTime;
  std::optional<std::string> LastLoginClientIp;
  std::optional<std::string> LastLoginDeviceId;
  std::optional<std::string> Identity;
};
BOOST_DESCRIBE_STRUCT(ClientInfo, (), (LastLoginDateTime, LastLoginClientIp, LastLoginDeviceId, Identity))

}  // namespace Tarsk::UCenter
