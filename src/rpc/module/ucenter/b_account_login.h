/*
 * Carries one login exchange: a request with the credentials and a device record, and a reply with
 * an error code and the account's fields. The records hold no logic. BOOST_DESCRIBE_STRUCT
 * publishes each record's members to generic code, which can then walk them by reflection. A
 * member missing from that list still compiles but stays invisible to such code, so struct and
 * list must change together.
 */
#pragma once
// Login by account, phone or e-mail, and the account reply.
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
#include "rpc/module/ucenter/gender_type.h"
#include "rpc/module/ucenter/ucenter_types.h"

namespace Tarsk::UCenter {

struct AccountLoginInfo {
  std::optional<std::string> AccountName;
  std::optional<std::string> PhoneCode;
  std::optional<std::string> PhoneNumber;
  std::optional<std::string> Email;
  std::optional<std::string> Password;
  std::optional<std::string> PhoneVerificationCode;
  // May be null when no device is given. Copying the request copies only the pointer, so both
  // copies share one DeviceInfo.
  std::shared_ptr<::Tarsk::UCenter::DeviceInfo> Device;
};
BOOST_DESCRIBE_STRUCT(AccountLoginInfo, (), (AccountName, PhoneCode, PhoneNumber, Email, Password, PhoneVerificationCode, Device))

struct AccountLoginResponse {
  ::Tarsk::UCenter::UCenterErrorCode ErrorCode{};
  std::optional<std::string> AccountId;
  std::optional<std::string> AccountName;
  ::Tarsk::UCenter::AccountType AccountType{};
  ::Tarsk::UCenter::AccountStatus AccountStatus{};
  std::optional<std::string> Name;
  std::optional<std::string> ProfileImage;
  std::optional<std::string> ProfileThumbnail;
  ::Tarsk::GenderType Gender{};
  std::optional<std::string> Identity;
  std::optional<std::string> PhoneCode;
  std::optional<std::string> PhoneNumber;
  std::optional<std::string> Email;
  std::optional<std::string> Token;
  Platform::DateTime LastLoginDateTime;
};
// ErrorCode{} is zero, so an unfilled reply reads as a failure. AccountType{} and AccountStatus{}
// are also zero, which reads as NormalAccount and Active, so those two mean nothing until
// ErrorCode has been tested.
BOOST_DESCRIBE_STRUCT(AccountLoginResponse, (), (ErrorCode, AccountId, AccountName, AccountType, AccountStatus, Name, ProfileImage, ProfileThumbnail, Gender, Identity, PhoneCode, PhoneNumber, Email, Token, LastLoginDateTime))

}  // namespace Tarsk::UCenter
