#pragma once
// Device description nested in every login, registration and guest request.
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

struct DeviceInfo {
  std::optional<std::string> Id;
  std::optional<std::string> Name;
  std::optional<std::string> Type;
  std::optional<std::string> Model;
  std::optional<std::string> OperationSystem;
};
BOOST_DESCRIBE_STRUCT(DeviceInfo, (), (Id, Name, Type, Model, OperationSystem))

}  // namespace Tarsk::UCenter
