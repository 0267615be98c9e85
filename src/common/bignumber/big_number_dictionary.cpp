/*
 * Turns a three-digit group index into its printed suffix, in English or Russian. Both
 * dictionaries fill a 57-entry table in their constructor and check the index before reading it.
 * The localizer keeps one dictionary in a function-local cache and rebuilds it when the requested
 * language changes.
 */
#include "common/bignumber/big_number_dictionary.h"

#include <stdexcept>

namespace Tarsk {
namespace {

template <class Dict>
void FillTwoLetters(Dict& d) {
  // Slots 0 to 4 belong to the caller; the 2 x 26 pairs then fill 5 to 56, so "bz" lands on the
  // last of the 57 entries.
  std::size_t i = 5;
  for (char a : {'a', 'b'}) {
    for (char b = 'a'; b <= 'z'; ++b) d[i++] = std::string{a, b};
  }
}

std::size_t Index(BigNumberOrder order) {
  const auto v = static_cast<std::int32_t>(order);
  if (v < 0 || v >= kBigNumberOrderCount)
    throw std::out_of_range("BigNumber order " + std::to_string(v) + " has no suffix");
  return static_cast<std::size_t>(v);
}

struct Cache {
  std::shared_ptr<const IBigNumberDictionary> simpleDictionary;
  std::string currentLanguage;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

BigNumberDictionaryEN::BigNumberDictionaryEN() {
  dictionary[0] = "";
  dictionary[1] = "K";
  dictionary[2] = "M";
  dictionary[3] = "B";
  dictionary[4] = "T";
  FillTwoLetters(dictionary);
}

std::string BigNumberDictionaryEN::GetTranslatedOrder(BigNumberOrder order) const {
  std::string s = dictionary[Index(order)];
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

BigNumberDictionaryRU::BigNumberDictionaryRU() {
  dictionary[0] = "";
  dictionary[1] = "тыс";
  dictionary[2] = "млн";
  dictionary[3] = "млрд";
  dictionary[4] = "трлн";
  FillTwoLetters(dictionary);
}

std::string BigNumberDictionaryRU::GetTranslatedOrder(BigNumberOrder order) const {
  return dictionary[Index(order)];
}

std::shared_ptr<const IBigNumberDictionary> BigNumberLocalizator::GetSimpleDictionary(
    std::string_view language) {
  Cache& c = TheCache();
  // The null test matters on the first call: currentLanguage starts empty, so an empty language
  // would match it and return a null pointer.
  if (!c.simpleDictionary || language != c.currentLanguage) {
    if (language == "Russian") {
      c.simpleDictionary = std::make_shared<BigNumberDictionaryRU>();
    } else {
      c.simpleDictionary = std::make_shared<BigNumberDictionaryEN>();
    }
    c.currentLanguage = std::string(language);
  }
  return c.simpleDictionary;
}

const std::string& BigNumberLocalizator::currentLanguage() { return TheCache().currentLanguage; }

}  // namespace Tarsk
