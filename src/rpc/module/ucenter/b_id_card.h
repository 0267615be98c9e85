/*
 * Carries an identity-card check: a request with account, token, card number and name, and a reply
 * whose findings are nested as IdCardResponse, IdCardResult, IdCardDetails. The two inner levels
 * are shared pointers, so a reply can hold an error without any findings.
 */
#pragma once
// Identity-card check.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"
#include "rpc/module/ucenter/ucenter_types.h"

namespace Tarsk::UCenter {

struct CheckCardAndNameRequest {
  std::optional<std::string> AccountId;
  std::optional<std::string> Token;
  std::optional<std::string> CardNo;
  std::optional<std::string> RealName;
};
BOOST_DESCRIBE_STRUCT(CheckCardAndNameRequest, (), (AccountId, Token, CardNo, RealName))

struct IdCardDetails {
  std::optional<std::string> addrCode;
  std::optional<std::string> birth;
  // Like length below, a plain integer starting at 0, so a missing value cannot be told from zero,
  // while the optional strings around them can be absent.
  std::int32_t sex = 0;
  std::int32_t length = 0;
  std::optional<std::string> checkBit;
  std::optional<std::string> addr;
};
BOOST_DESCRIBE_STRUCT(IdCardDetails, (), (addrCode, birth, sex, length, checkBit, addr))

struct IdCardResult {
  std::optional<std::string> realName;
  std::optional<std::string> cardNo;
  std::shared_ptr<::Tarsk::UCenter::IdCardDetails> details;
};
BOOST_DESCRIBE_STRUCT(IdCardResult, (), (realName, cardNo, details))

struct IdCardResponse {
  ::Tarsk::UCenter::UCenterErrorCode ErrorCode{};
  // A separate member from ErrorCode above, despite the similar name. It is a bare integer, not a
  // UCenterErrorCode, so the two must not be compared or assigned to each other.
  std::int32_t error_code = 0;
  std::optional<std::string> reason;
  // Null when there is no result; its own details pointer needs a second test.
  std::shared_ptr<::Tarsk::UCenter::IdCardResult> result;
  std::optional<std::string> ordersign;
};
BOOST_DESCRIBE_STRUCT(IdCardResponse, (), (ErrorCode, error_code, reason, result, ordersign))

}  // namespace Tarsk::UCenter
