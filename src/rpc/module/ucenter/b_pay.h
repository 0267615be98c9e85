/*
 * Describes a charge through its life: a create request, a verify request, and a short and a
 * detailed view of the stored charge. ChargeId links the verify request and both views, while the
 * two enums give the charge's state and its store. Nothing here enforces the state order.
 */
#pragma once
// The account service's own charge records (not the payment service's, which share the names).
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

// The numbers do not rank progress: Cancel (4) and VerifyFailed (5) lie between
// FinishAndNotGiveItem (3) and GiveItemSuccess (6). A test such as "at least 3" would therefore
// accept a cancelled charge; compare with named values.
enum class PayChargeStatus : std::int32_t {
  CreateAndNotPay = 0,
  PayAndNotVerify = 1,
  VerifyAndNotFinish = 2,
  FinishAndNotGiveItem = 3,
  Cancel = 4,
  VerifyFailed = 5,
  GiveItemSuccess = 6,
};

// Zero is a real platform, so a record whose Platform was never set reads as GooglePlay.
enum class PayPlatform : std::int32_t {
  GooglePlay = 0,
  AppStore = 1,
  Quenza = 2,
  KilatPay = 3,
};

struct PayChargeInfo {
  std::optional<std::string> ChargeId;
  ::Tarsk::UCenter::PayPlatform Platform{};
  ::Tarsk::UCenter::PayChargeStatus Status{};
  std::int32_t Amount = 0;
};
BOOST_DESCRIBE_STRUCT(PayChargeInfo, (), (ChargeId, Platform, Status, Amount))

struct PayChargeDetail {
  // The order differs from PayChargeInfo: there Platform is member 2 and Status member 3, here
  // Status is 2 and Platform 7. Bytes of one record must not be read as the other, since a
  // Platform of 3 (KilatPay) would pass for FinishAndNotGiveItem.
  std::optional<std::string> ChargeId;
  ::Tarsk::UCenter::PayChargeStatus Status{};
  std::optional<std::string> AppId;
  std::optional<std::string> AccountId;
  std::int32_t ItemTbId = 0;
  std::optional<std::string> ItemName;
  ::Tarsk::UCenter::PayPlatform Platform{};
  std::int32_t Amount = 0;
  std::optional<std::string> Currency;
  std::optional<std::string> IAPProductId;
  std::optional<std::string> Receipt;
  std::optional<std::string> Transaction;
  std::optional<std::string> PurchaseToken;
  std::optional<std::string> ReqWebPayUrlString;
};
BOOST_DESCRIBE_STRUCT(PayChargeDetail, (), (ChargeId, Status, AppId, AccountId, ItemTbId, ItemName, Platform, Amount, Currency, IAPProductId, Receipt, Transaction, PurchaseToken, ReqWebPayUrlString))

struct PayCreateChargeRequest {
  std::optional<std::string> IAPProductId;
  ::Tarsk::UCenter::PayPlatform Platform{};
  std::int32_t ItemTbId = 0;
  std::optional<std::string> ItemName;
  std::optional<std::string> Token;
  std::optional<std::string> AccountId;
  std::optional<std::string> AppId;
  std::optional<std::string> PlayerGuid;
  std::int32_t Amount = 0;
  std::optional<std::string> Currency;
};
BOOST_DESCRIBE_STRUCT(PayCreateChargeRequest, (), (IAPProductId, Platform, ItemTbId, ItemName, Token, AccountId, AppId, PlayerGuid, Amount, Currency))

struct PayVerifyChargeRequest {
  // The request has no platform, item or amount, so whoever handles it must get those by other
  // means, such as this id.
  std::optional<std::string> ChargeId;
  std::optional<std::string> Receipt;
  std::optional<std::string> Transaction;
  std::optional<std::string> PurchaseToken;
  std::optional<std::string> Token;
  std::optional<std::string> AccountId;
};
BOOST_DESCRIBE_STRUCT(PayVerifyChargeRequest, (), (ChargeId, Receipt, Transaction, PurchaseToken, Token, AccountId))

}  // namespace Tarsk::UCenter
