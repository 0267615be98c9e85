#pragma once
// Phone verification code request; the reply is a bare UCenterErrorCode.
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

struct GetPhoneVerificationCodeRequest {
  std::optional<std::string> PhoneCode;
  std::optional<std::string> PhoneNumber;
};
BOOST_DESCRIBE_STRUCT(GetPhoneVerificationCodeRequest, (), (PhoneCode, PhoneNumber))

}  // namespace Tarsk::UCenter
