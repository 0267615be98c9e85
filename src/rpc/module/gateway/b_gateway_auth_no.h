#pragma once
// Gateway authentication without an account.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk::Gateway {

struct ClientAuthNoRequest {
  std::optional<std::string> device_id;
  Platform::OrderedMap<std::string, std::string> map_extra_data;
};
BOOST_DESCRIBE_STRUCT(ClientAuthNoRequest, (), (device_id, map_extra_data))

}  // namespace Tarsk::Gateway
