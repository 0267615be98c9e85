/*
 * Carries wallet data: currency terms, transaction history, withdrawals, and address creation and
 * checking. Requests and their notifies are separate records with no shared request id, so they
 * can be matched only by members such as Currency, Channel or Address. The records do no
 * arithmetic or checking of their own.
 */
#pragma once
// Virtual-coin wallet records.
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

// Zero is Success, the reverse of PayErrorCode, where zero is Error. A notify whose Result was
// never set therefore reads as a success.
enum class WalletResult : std::int32_t {
  Success = 0,
  False = 1,
  Timeout = 2,
  OverDailyLimit = 3,
  LackOfBalance = 4,
  ManualVerifyLine = 5,
};

struct VCoinMyInfoItem {
  std::optional<std::string> Currency;
  std::optional<std::string> Address;
  std::optional<std::string> Memo;
  double FeeRate = 0;
  double FeeMin = 0;
  // The two rates are stored independently; nothing here keeps one the inverse of the other.
  double ExchangeRateGold2VCoin = 0;
  double ExchangeRateVCoin2Gold = 0;
};
BOOST_DESCRIBE_STRUCT(VCoinMyInfoItem, (), (Currency, Address, Memo, FeeRate, FeeMin, ExchangeRateGold2VCoin, ExchangeRateVCoin2Gold))

struct VCoinMyInfo {
  std::vector<::Tarsk::PayCenter::VCoinMyInfoItem> ListItem;
};
BOOST_DESCRIBE_STRUCT(VCoinMyInfo, (), (ListItem))

struct VCoinTransRecrod {
  std::optional<std::string> Id;
  // One flag separates the two kinds of record; it is false when unset.
  bool ChargeOrWithdraw = false;
  std::optional<std::string> Currency;
  // A double here, while VCoinWithdrawRequest carries Volume as a string, so moving a value
  // between them needs a conversion.
  double Volume = 0;
  std::optional<std::string> Dt;
  std::optional<std::string> WithdrawStatus;
};
BOOST_DESCRIBE_STRUCT(VCoinTransRecrod, (), (Id, ChargeOrWithdraw, Currency, Volume, Dt, WithdrawStatus))

struct VCoinWithdrawRequest {
  std::optional<std::string> Channel;
  std::optional<std::string> Currency;
  std::optional<std::string> Volume;
  std::optional<std::string> Address;
  std::optional<std::string> Memo;
};
BOOST_DESCRIBE_STRUCT(VCoinWithdrawRequest, (), (Channel, Currency, Volume, Address, Memo))

struct VCoinGetOrGenerateAddressNotify {
  ::Tarsk::PayCenter::WalletResult Result{};
  std::optional<std::string> Currency;
  std::optional<std::string> Address;
  std::optional<std::string> Memo;
};
BOOST_DESCRIBE_STRUCT(VCoinGetOrGenerateAddressNotify, (), (Result, Currency, Address, Memo))

struct VCoinWithdrawAddressValidRequest {
  // The notify below returns Channel, Address and Memo but not Currency.
  std::optional<std::string> Channel;
  std::optional<std::string> Currency;
  std::optional<std::string> Address;
  std::optional<std::string> Memo;
};
BOOST_DESCRIBE_STRUCT(VCoinWithdrawAddressValidRequest, (), (Channel, Currency, Address, Memo))

struct VCoinWithdrawAddressValidNotify {
  ::Tarsk::PayCenter::WalletResult Result{};
  std::optional<std::string> Channel;
  std::optional<std::string> Address;
  std::optional<std::string> Memo;
  // Separate from Result and with the opposite default: an unfilled notify says Success yet not
  // valid, so read both.
  bool IsValid = false;
};
BOOST_DESCRIBE_STRUCT(VCoinWithdrawAddressValidNotify, (), (Result, Channel, Address, Memo, IsValid))

}  // namespace Tarsk::PayCenter
