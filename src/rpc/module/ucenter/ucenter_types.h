/*
 * Gives the account service's states and results fixed 32-bit numbers. The numbers are what
 * travels, so an existing value must not be renumbered or reused; new ones go into the gaps or at
 * the end. Records start their enum members at zero, which makes each zero entry the default.
 */
#pragma once
// Enumerations of the account service; UCenterErrorCode is the result of every account reply (zero is Error).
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

enum class AccountType : std::int32_t {
  NormalAccount = 0,
  Guest = 1,
};

enum class AccountStatus : std::int32_t {
  Active = 0,
  Disabled = 1,
};

// Values are spaced out and not contiguous, so they cannot index an array.
enum class LoginFrom : std::int32_t {
  Default = 0,
  Email = 5,
  Phone = 10,
  Plurim = 20,
  QQ = 30,
  Facebook = 40,
};

// Not interchangeable with PayChargeStatus, which numbers its states differently.
enum class PayOrderStatus : std::int32_t {
  ChargeCreated = 0,
  PaySuccess = 50,
  PayFailed = 51,
  PayExpired = 52,
};

// From 400001 to 503001, dividing by 1000 gives an HTTP status: AppNotExists is 404002, hence 404.
// The values 0 to 2 and the payment codes from 600001 do not follow this.
enum class UCenterErrorCode : std::int32_t {
  Error = 0,
  // Success is 1, so a "non-zero means failure" test gets it backwards; compare with NoError.
  NoError = 1,
  ClientError = 2,
  InvalidAccountName = 400001,
  InvalidAccountPassword = 400002,
  InvalidAccountEmail = 400003,
  InvalidAccountPhone = 400004,
  InvalidIp = 400005,
  InvalidParam = 400006,
  DeviceInfoNull = 400010,
  DeviceIdNull = 400011,
  AppIdNull = 400012,
  AccountPasswordUnauthorized = 401001,
  AccountTokenUnauthorized = 401002,
  AppTokenUnauthorized = 401003,
  AccountDisabled = 401004,
  AccountOAuthTokenUnauthorized = 401005,
  PhoneVerificationCodeError = 401006,
  PayUnauthorized = 401007,
  AccountNotExist = 404001,
  AppNotExists = 404002,
  OrderNotExists = 404003,
  AccountNameAlreadyExist = 409001,
  AppNameAlreadyExist = 409002,
  PlurimAccountCanntAttachPlurim = 409003,
  AttachPlurimExists = 409004,
  AttachPlurimAttachCountMax = 409005,
  InternalDatabaseError = 500001,
  InternalHttpServerError = 500002,
  ServiceUnavailable = 503001,
  PayOrderRepeat = 600001,
  PayFeeMismatch = 600002,
  PayInvalidOrder = 600003,
  PayInvalidReceipt = 600004,
  PayTestOrder = 600005,
  PayNetError = 600006,
  // Each PayIAP code is its Pay counterpart plus 100: PayFeeMismatch 600002 becomes
  // PayIAPFeeMismatch 600102.
  PayIAPOrderRepeat = 600101,
  PayIAPFeeMismatch = 600102,
  PayIAPInvalidOrder = 600103,
  PayIAPInvalidReceipt = 600104,
  PayIAPTestOrder = 600105,
  PayIAPNetError = 600106,
};

}  // namespace Tarsk::UCenter
