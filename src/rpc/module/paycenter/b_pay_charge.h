/*
 * Holds the states and records of a purchase, from creating a charge through verifying it to
 * giving the item. ChargeId ties the steps together: the create request has none, while the verify
 * request and the give-item record both carry it. Enum members start at their zero value and
 * strings start absent, so a record that was only partly filled in still has a readable meaning,
 * described at the enums below.
 */
#pragma once
// Charge records of the payment service; amounts are int64 here.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk::PayCenter {

// Zero is Error, so a response whose ErrorCode was never set reads as a failure.
enum class PayErrorCode : std::int32_t {
  Error = 0,
  NoError = 1,
  NoPermission = 2,
  UnSupported = 3,
  // IllegalRequest is 4 here but 3 in GatewayErrorCode, so codes must not be cast between
  // services.
  IllegalRequest = 4,
  PayOrderRepeat = 5,
  PayFeeMismatch = 6,
  PayInvalidOrder = 7,
  PayInvalidReceipt = 8,
  PayTestOrder = 9,
  PayNetError = 10,
  PayUnauthorized = 11,
};

// The numbers do not follow progress: Cancel (4) and VerifyFailed (5) lie between
// FinishAndNotGiveItem (3) and GiveItemSuccess (6). A test such as "at least 3" would take in both
// failures; compare with named values.
enum class PayChargeStatus : std::int32_t {
  CreateAndNotPay = 0,
  PayAndNotVerify = 1,
  VerifyAndNotFinish = 2,
  FinishAndNotGiveItem = 3,
  Cancel = 4,
  VerifyFailed = 5,
  GiveItemSuccess = 6,
};

// An unset platform is 0 and cannot be told from GooglePlay.
enum class PayPlatform : std::int32_t {
  GooglePlay = 0,
  AppStore = 1,
  BeeCloud = 2,
  KilatPay = 3,
  WindowsStore = 4,
};

// Numbered apart from PayChargeStatus: 2 is AdCancel here but VerifyAndNotFinish there.
enum class AdStatus : std::int32_t {
  AdCreate = 0,
  AdClientShowFinished = 1,
  AdCancel = 2,
  AdVerifyFailed = 3,
  AdVerifySuccess = 4,
  AdGiveItemSuccess = 5,
};

enum class AdType : std::int32_t {
  Admob = 0,
  GroMore = 1,
};

// The records below carry the currency as a string, not as this enum.
enum class MoneyType : std::int32_t {
  CNY = 0,
  USD = 1,
  EUR = 2,
  NGN = 3,
  GHC = 4,
};

struct PayChargeInfo {
  ::Tarsk::PayCenter::PayErrorCode ErrorCode{};
  std::optional<std::string> ChargeId;
  ::Tarsk::PayCenter::PayPlatform Platform{};
  ::Tarsk::PayCenter::PayChargeStatus Status{};
  std::int64_t Amount = 0;
  std::optional<std::string> IAPProductId;
};
BOOST_DESCRIBE_STRUCT(PayChargeInfo, (), (ErrorCode, ChargeId, Platform, Status, Amount, IAPProductId))

struct GetUnFinishChargeListResponse {
  ::Tarsk::PayCenter::PayErrorCode ErrorCode{};
  // The entries are held by value, and each has an ErrorCode of its own besides the one for the
  // whole list. An empty list is no failure in itself; read ErrorCode for that.
  std::vector<::Tarsk::PayCenter::PayChargeInfo> UnFinishChargeList;
};
BOOST_DESCRIBE_STRUCT(GetUnFinishChargeListResponse, (), (ErrorCode, UnFinishChargeList))

struct PayChargeDetail {
  ::Tarsk::PayCenter::PayErrorCode ErrorCode{};
  // A superset of PayChargeInfo with other field numbers: Amount is field 5 there and field 9
  // here, so Protobuf bytes of one cannot be read as the other.
  std::optional<std::string> ChargeId;
  ::Tarsk::PayCenter::PayChargeStatus Status{};
  std::optional<std::string> AppId;
  std::optional<std::string> AccountId;
  std::int32_t ItemTbId = 0;
  std::optional<std::string> ItemName;
  ::Tarsk::PayCenter::PayPlatform Platform{};
  std::int64_t Amount = 0;
  std::optional<std::string> Currency;
  std::optional<std::string> IAPProductId;
  std::optional<std::string> Receipt;
  std::optional<std::string> Transaction;
  std::optional<std::string> PurchaseToken;
  std::optional<std::string> ReqWebPayUrlString;
};
BOOST_DESCRIBE_STRUCT(PayChargeDetail, (), (ErrorCode, ChargeId, Status, AppId, AccountId, ItemTbId, ItemName, Platform, Amount, Currency, IAPProductId, Receipt, Transaction, PurchaseToken, ReqWebPayUrlString))

struct PayCreateChargeRequest {
  // Item, account and amount are all supplied by the caller; the record has no place for a status
  // or ChargeId.
  std::optional<std::string> IAPProductId;
  ::Tarsk::PayCenter::PayPlatform Platform{};
  std::int32_t ItemTbId = 0;
  std::optional<std::string> ItemName;
  std::optional<std::string> Token;
  std::optional<std::string> AccountId;
  std::optional<std::string> AppId;
  std::optional<std::string> PlayerGuid;
  std::int64_t Amount = 0;
  std::optional<std::string> Currency;
};
BOOST_DESCRIBE_STRUCT(PayCreateChargeRequest, (), (IAPProductId, Platform, ItemTbId, ItemName, Token, AccountId, AppId, PlayerGuid, Amount, Currency))

struct PayVerifyChargeRequest {
  // Receipt, Transaction, OrderId and PurchaseToken are separate optional strings, so absent and
  // empty stay distinct.
  std::optional<std::string> ChargeId;
  std::optional<std::string> IAPProductId;
  std::optional<std::string> OrderId;
  std::optional<std::string> PackageName;
  std::optional<std::string> PurchaseToken;
  std::optional<std::string> Token;
  std::optional<std::string> AccountId;
  std::optional<std::string> Receipt;
  std::optional<std::string> Transaction;
};
BOOST_DESCRIBE_STRUCT(PayVerifyChargeRequest, (), (ChargeId, IAPProductId, OrderId, PackageName, PurchaseToken, Token, AccountId, Receipt, Transaction))

struct PayCharge4GiveItem {
  std::optional<std::string> ChargeId;
  std::optional<std::string> AccountId;
  std::optional<std::string> PlayerGuid;
  std::int32_t ItemTbId = 0;
  std::int64_t Amount = 0;
  // False unless set, so an unmarked record counts as a real purchase.
  bool IsSandbox = false;
};
BOOST_DESCRIBE_STRUCT(PayCharge4GiveItem, (), (ChargeId, AccountId, PlayerGuid, ItemTbId, Amount, IsSandbox))

}  // namespace Tarsk::PayCenter
