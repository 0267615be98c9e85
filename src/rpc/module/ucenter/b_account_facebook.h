/*
 * Carries a Facebook login in two directions: the access token and user id with the device going
 * in, and the token's details with the user's profile coming back. The two login records have the
 * same members in the same order, so they encode alike and only the method called tells them
 * apart.
 */
#pragma once
// Facebook login.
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

struct AccountFacebookOAuthInfo {
  std::optional<std::string> AccessToken;
  std::optional<std::string> UserId;
  // A handle that may be null, so test it before reading the device.
  std::shared_ptr<::Tarsk::UCenter::DeviceInfo> Device;
};
BOOST_DESCRIBE_STRUCT(AccountFacebookOAuthInfo, (), (AccessToken, UserId, Device))

struct AccountFacebookAutoLoginRequest {
  std::optional<std::string> AccessToken;
  std::optional<std::string> UserId;
  std::shared_ptr<::Tarsk::UCenter::DeviceInfo> Device;
};
BOOST_DESCRIBE_STRUCT(AccountFacebookAutoLoginRequest, (), (AccessToken, UserId, Device))

struct FacebookAuthInfo {
  std::optional<std::string> AppId;
  std::optional<std::string> AppName;
  std::optional<std::string> UserId;
  std::optional<std::string> NickName;
  // False until set, so an unfilled record does not pass as a valid login.
  bool IsValid = false;
  Platform::DateTime AccessTokenExpires;
  Platform::DateTime UserTokenExpires;
  // A plain integer, not a service enum; ErrorInfo holds the text beside it.
  std::int32_t ErrorCode = 0;
  std::optional<std::string> ErrorInfo;
  std::optional<std::string> HeadImgUrl;
};
BOOST_DESCRIBE_STRUCT(FacebookAuthInfo, (), (AppId, AppName, UserId, NickName, IsValid, AccessTokenExpires, UserTokenExpires, ErrorCode, ErrorInfo, HeadImgUrl))

}  // namespace Tarsk::UCenter
