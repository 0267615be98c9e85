#pragma once
// Organisation login information.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"
#include "rpc/module/ucenter/b_device_info.h"

namespace Tarsk::UCenter {

struct OrgInfo {
  std::optional<std::string> AppId;
  std::optional<std::string> Code;
  std::shared_ptr<::Tarsk::UCenter::DeviceInfo> Device;
};
BOOST_DESCRIBE_STRUCT(OrgInfo, (), (AppId, Code, Device))

}  // namespace Tarsk::UCenter
