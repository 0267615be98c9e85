#pragma once
// Customer-service enumerations.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk::CustomerSvc {

enum class CustomerSvcErrorCode : std::int32_t {
  Error = 0,
  NoError = 1,
  NoPermission = 2,
  IllegalRequest = 3,
};

enum class CustomerSvcMethodType : std::int16_t {
  CustomerSvcBegin = 90,
  RequestGetNewReplay = 100,
  LoginResponse = 101,
  RequestSendTextMsg = 110,
  RequestSendImageMsg = 111,
  GetPhoneVerificationCodeResponse = 112,
  CustomerSvcEnd = 300,
};

enum class MsgType : std::int32_t {
  Text = 0,
  Image = 1,
  CmdRateRequest = 2,
  CmdRateResponse = 3,
  CmdGetDeviceInfoRequest = 4,
  CmdGetDeviceInfoResponse = 5,
};

}  // namespace Tarsk::CustomerSvc
