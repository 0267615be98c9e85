#pragma once
// Guest access.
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
#include "rpc/module/ucenter/ucenter_types.h"

namespace Tarsk::UCenter {

struct GuestAccessInfo {
  std::optional<std::string> AppId;
  std::shared_ptr<::Tarsk::UCenter::DeviceInfo> Device;
};
BOOST_DESCRIBE_STRUCT(GuestAccessInfo, (), (AppId, Device))

struct GuestAccessResponse {
  ::Tarsk::UCenter::UCenterErrorCode ErrorCode{};
  std::optional<std::string> AccountId;
  std::optional<std::string> AccountName;
  ::Tarsk::UCenter::AccountType AccountType{};
  std::optional<std::string> Token;
};
BOOST_DESCRIBE_STRUCT(GuestAccessResponse, (), (ErrorCode, AccountId, AccountName, AccountType, Token))

}  // namespace Tarsk::UCenter
