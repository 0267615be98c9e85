#pragma once
// Per-language suffixes of the three-digit groups, and the cached dictionary of the last language
// asked for. Main thread only.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "common/bignumber/big_number_order.h"

namespace Tarsk {

class IBigNumberDictionary {
 public:
  virtual ~IBigNumberDictionary() = default;
  // The suffix of a group count; std::out_of_range beyond BZ.
  virtual std::string GetTranslatedOrder(BigNumberOrder order) const = 0;
};

// "", "K", "M", "B", "T", then "AA" .. "BZ" (stored lower case, returned upper-cased).
class BigNumberDictionaryEN : public IBigNumberDictionary {
 public:
  BigNumberDictionaryEN();
  std::string GetTranslatedOrder(BigNumberOrder order) const override;
  std::array<std::string, kBigNumberOrderCount> dictionary;
};

// "", "тыс", "млн", "млрд", "трлн", then "aa" .. "bz", returned as stored.
class BigNumberDictionaryRU : public IBigNumberDictionary {
 public:
  BigNumberDictionaryRU();
  std::string GetTranslatedOrder(BigNumberOrder order) const override;
  std::array<std::string, kBigNumberOrderCount> dictionary;
};

class BigNumberLocalizator {
 public:
  // The cached dictionary, remade when `language` differs from the cached one ("Russian" gets
  // the Russian dictionary, every other language the English one). The pointer stays valid
  // after a later call replaces the cache.
  static std::shared_ptr<const IBigNumberDictionary> GetSimpleDictionary(std::string_view language);
  static const std::string& currentLanguage();
};

}  // namespace Tarsk
