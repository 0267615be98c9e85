/*
 * Holds a login request and a separate reply nested three deep: QuenzaResponse points to
 * QuenzaLoginResponse, which points to QuenzaUserDetails. The records only store data, and their
 * described member lists let generic code read and fill them.
 */
#pragma once
// Quenza platform login.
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

struct QuenzaLoginRequest {
  std::optional<std::string> ClientId;
  std::optional<std::string> ClientSecret;
  std::optional<std::string> Token;
  std::shared_ptr<::Tarsk::UCenter::DeviceInfo> Device;
};
// Position matters: Device is fourth and so field 4. A member inserted before it would move it to
// 5 and break peers that use the present order.
BOOST_DESCRIBE_STRUCT(QuenzaLoginRequest, (), (ClientId, ClientSecret, Token, Device))

struct QuenzaUserDetails {
  std::optional<std::string> Unid;
  std::optional<std::string> LoginType;
  std::optional<std::string> LoginId;
  std::optional<std::string> NickName;
  std::optional<std::string> Email;
  std::optional<std::string> CountryCode;
  Platform::DateTime CreateTime;
  // A plain bool has no absent state: a missing value and an explicit false look the same here.
  bool Paid = false;
  std::optional<std::string> DeviceId;
};
BOOST_DESCRIBE_STRUCT(QuenzaUserDetails, (), (Unid, LoginType, LoginId, NickName, Email, CountryCode, CreateTime, Paid, DeviceId))

struct QuenzaLoginResponse {
  std::optional<std::string> Market;
  std::optional<std::string> AppId;
  std::shared_ptr<::Tarsk::UCenter::QuenzaUserDetails> Details;
};
BOOST_DESCRIBE_STRUCT(QuenzaLoginResponse, (), (Market, AppId, Details))

struct QuenzaResponse {
  std::optional<std::string> Code;
  // Both links of the chain can be null, so test Data before Data->Details, and Details before its
  // members.
  std::shared_ptr<::Tarsk::UCenter::QuenzaLoginResponse> Data;
  std::optional<std::string> Message;
};
BOOST_DESCRIBE_STRUCT(QuenzaResponse, (), (Code, Data, Message))

}  // namespace Tarsk::UCenter
