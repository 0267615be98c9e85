/*
 * Describes an exchange from its creation through debit to giving the item, with ExchangeId
 * linking the steps after creation. It reuses PayPlatform from the charge records but has a status
 * enum of its own. Unlike the charge responses, none of these records has an ErrorCode, so a
 * failure cannot be read from them directly.
 */
#pragma once
// Exchange records: JSON only, so PayExchangeCreate works only under the JSON serializer.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"
#include "rpc/module/paycenter/b_pay_charge.h"

namespace Tarsk::PayCenter {

// Zero is Create, so an unset status reads as a new exchange. Cancel (3) and Refund (4) come after
// GiveItem (2), so a larger number does not mean further progress. The numbers also differ from
// PayChargeStatus, where 3 is FinishAndNotGiveItem.
enum class PayExchangeStatus : std::int32_t {
  Create = 0,
  Debit = 1,
  GiveItem = 2,
  Cancel = 3,
  Refund = 4,
  End = 5,
};

struct PayExchangeInfo {
  // A compile-time mark on the type. It is static and absent from the describe list, so it never
  // appears in the JSON.
  static constexpr bool JsonOnly = true;
  std::optional<std::string> ExchangeId;
  ::Tarsk::PayCenter::PayPlatform Platform{};
  ::Tarsk::PayCenter::PayExchangeStatus Status{};
  // 32 bits here, in the detail and in the create request, but 64 bits in the debit and give-item
  // records. An amount above 2147483647 fits only the latter two, so check the range before
  // copying back.
  std::int32_t Amount = 0;
};
BOOST_DESCRIBE_STRUCT(PayExchangeInfo, (), (ExchangeId, Platform, Status, Amount))

struct PayExchangeDetail {
  static constexpr bool JsonOnly = true;
  // Holds the members of PayExchangeInfo plus the account, item and proof of payment. JSON goes by
  // key, so the different member order does not matter between the two.
  std::optional<std::string> AppId;
  std::optional<std::string> AccountId;
  std::optional<std::string> ExchangeId;
  ::Tarsk::PayCenter::PayExchangeStatus Status{};
  std::int32_t ItemTbId = 0;
  std::optional<std::string> ItemName;
  ::Tarsk::PayCenter::PayPlatform Platform{};
  std::int32_t Amount = 0;
  std::optional<std::string> Currency;
  std::optional<std::string> IAPProductId;
  std::optional<std::string> Receipt;
  std::optional<std::string> Transaction;
  std::optional<std::string> PurchaseToken;
  std::optional<std::string> WebPayUrl;
};
BOOST_DESCRIBE_STRUCT(PayExchangeDetail, (), (AppId, AccountId, ExchangeId, Status, ItemTbId, ItemName, Platform, Amount, Currency, IAPProductId, Receipt, Transaction, PurchaseToken, WebPayUrl))

struct PayExchangeCreateRequest {
  static constexpr bool JsonOnly = true;
  // No ExchangeId and no Status: both belong to the records that describe an existing exchange.
  std::optional<std::string> AccountId;
  std::optional<std::string> Token;
  std::optional<std::string> AppId;
  std::optional<std::string> PlayerGuid;
  ::Tarsk::PayCenter::PayPlatform Platform{};
  std::int32_t ItemTbId = 0;
  std::optional<std::string> ItemName;
  std::optional<std::string> Currency;
  std::int32_t Amount = 0;
};
BOOST_DESCRIBE_STRUCT(PayExchangeCreateRequest, (), (AccountId, Token, AppId, PlayerGuid, Platform, ItemTbId, ItemName, Currency, Amount))

struct PayExchangeVerifyRequest {
  static constexpr bool JsonOnly = true;
  // ExchangeId names the exchange; amount and item are not repeated, so they cannot be compared
  // from this record alone.
  std::optional<std::string> ExchangeId;
  std::optional<std::string> Receipt;
  std::optional<std::string> Transaction;
  std::optional<std::string> PurchaseToken;
  std::optional<std::string> Token;
  std::optional<std::string> AccountId;
};
BOOST_DESCRIBE_STRUCT(PayExchangeVerifyRequest, (), (ExchangeId, Receipt, Transaction, PurchaseToken, Token, AccountId))

struct PayExchange4Debit {
  static constexpr bool JsonOnly = true;
  // Names the item and currency as well as the amount, which the give-item record below leaves out
  // in part: it has ItemTbId but neither ItemName nor Currency.
  std::optional<std::string> ExchangeId;
  std::optional<std::string> AccountId;
  std::optional<std::string> PlayerGuid;
  std::int32_t ItemTbId = 0;
  std::optional<std::string> ItemName;
  std::optional<std::string> Currency;
  std::int64_t Amount = 0;
  // False unless set, as in PayCharge4GiveItem.
  bool IsSandbox = false;
};
BOOST_DESCRIBE_STRUCT(PayExchange4Debit, (), (ExchangeId, AccountId, PlayerGuid, ItemTbId, ItemName, Currency, Amount, IsSandbox))

struct PayExchange4GiveItem {
  static constexpr bool JsonOnly = true;
  std::optional<std::string> ExchangeId;
  std::optional<std::string> AccountId;
  std::optional<std::string> PlayerGuid;
  std::int32_t ItemTbId = 0;
  std::int64_t Amount = 0;
  bool IsSandbox = false;
};
BOOST_DESCRIBE_STRUCT(PayExchange4GiveItem, (), (ExchangeId, AccountId, PlayerGuid, ItemTbId, Amount, IsSandbox))

}  // namespace Tarsk::PayCenter
