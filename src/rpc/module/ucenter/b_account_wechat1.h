/*
 * Holds two login requests, one carrying a Code and one an OpenId, each with a shared device
 * record, and a reply with session fields and an error pair. All are passive data reached through
 * their described member lists.
 */
#pragma once
// WeChat logins.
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

struct AccountWechatOAuthInfo {
  std::optional<std::string> AppId;
  std::optional<std::string> Code;
  std::shared_ptr<::Tarsk::UCenter::DeviceInfo> Device;
};
BOOST_DESCRIBE_STRUCT(AccountWechatOAuthInfo, (), (AppId, Code, Device))

struct AccountWechatAutoLoginRequest {
  std::optional<std::string> AppId;
  std::optional<std::string> OpenId;
  std::shared_ptr<::Tarsk::UCenter::DeviceInfo> Device;
};
BOOST_DESCRIBE_STRUCT(AccountWechatAutoLoginRequest, (), (AppId, OpenId, Device))

struct AccountWechatAutoLoginResponse {
  // The lower-case spelling is part of the format: the describe macro records member names as
  // text, so renaming one changes its JSON key.
  std::optional<std::string> openid;
  std::optional<std::string> session_key;
  std::optional<std::string> unionid;
  // Starts at 0, so an absent code cannot be told from an explicit 0.
  std::int32_t errcode = 0;
  std::optional<std::string> errmsg;
};
BOOST_DESCRIBE_STRUCT(AccountWechatAutoLoginResponse, (), (openid, session_key, unionid, errcode, errmsg))

}  // namespace Tarsk::UCenter
