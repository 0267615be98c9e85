#pragma once
// TapTap login; the profile records travel only as JSON.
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

struct AccountTaptapLoginRequest {
  std::optional<std::string> AppId;
  std::shared_ptr<::Tarsk::UCenter::DeviceInfo> Device;
  std::optional<std::string> Token;
  std::optional<std::string> MacKey;
};
BOOST_DESCRIBE_STRUCT(AccountTaptapLoginRequest, (), (AppId, Device, Token, MacKey))

struct TaptapProfileData {
  static constexpr bool JsonOnly = true;
  std::optional<std::string> Avatar;
  std::optional<std::string> Gender;
  std::optional<std::string> Name;
  std::optional<std::string> Openid;
  std::optional<std::string> Unionid;
};
BOOST_DESCRIBE_STRUCT(TaptapProfileData, (), (Avatar, Gender, Name, Openid, Unionid))

struct TaptapProfileResponse {
  static constexpr bool JsonOnly = true;
  std::shared_ptr<::Tarsk::UCenter::TaptapProfileData> Data;
  std::int32_t Now = 0;
  bool Success = false;
};
BOOST_DESCRIBE_STRUCT(TaptapProfileResponse, (), (Data, Now, Success))

}  // namespace Tarsk::UCenter
