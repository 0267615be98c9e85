#pragma once
// BigNumber: the signed arbitrary-precision integer of idle-game quantities (currencies, costs,
// rewards). Every arithmetic result is capped above at 10^171 - 1 (`maxValue`); construction from
// text is not capped. Each value caches its three-digit group count (`order`) and a short leading
// value (`cutValue`); both are derived from the magnitude, the sign put back. Values are immutable:
// every operator returns a new one.
//
// Errors: text that is no integer -> std::invalid_argument naming it; a negative, NaN or infinite
// float multiplier -> std::invalid_argument "Multiplicator cannot be negative: {0}"; a non-finite
// float64 operand -> std::invalid_argument; division by zero -> std::overflow_error; conversion of
// an out-of-range value to a fixed-width integer -> std::overflow_error; an unknown format name ->
// std::invalid_argument "The '{0}' format string is not supported."; an order beyond BZ formatted
// with suffixes -> std::out_of_range. Capped values (and the product of two) stay inline: arithmetic
// on them allocates nothing. Main thread only (the process-wide values are built on first use).
#include <boost/describe/class.hpp>
#include <boost/multiprecision/cpp_int.hpp>

#include <compare>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/bignumber/big_number_order.h"

namespace Tarsk {

class IBigNumberDictionary;

class BigNumber {
 public:
  // 1,152 inline bits: 10^171 needs 569, the product of two capped values 1,137.
  using Integer = boost::multiprecision::number<
      boost::multiprecision::cpp_int_backend<1152, 0, boost::multiprecision::signed_magnitude,
                                             boost::multiprecision::unchecked,
                                             std::allocator<boost::multiprecision::limb_type>>,
      boost::multiprecision::et_off>;

  template <class T>
  static constexpr bool kFixedInt =
      std::integral<T> && !std::same_as<T, bool> && (sizeof(T) == 4 || sizeof(T) == 8);

  static constexpr const char* FORMAT_FULL = "FULL";
  static constexpr const char* FORMAT_XXX_C = "XXX C";
  static constexpr const char* FORMAT_XXXC = "XXXC";
  static constexpr const char* FORMAT_XXX_X_C = "XXX.X C";
  static constexpr const char* FORMAT_XXX_XC = "XXX.XC";
  static constexpr const char* FORMAT_XXX_XX_C = "XXX.XX C";
  static constexpr const char* FORMAT_XXX_XXC = "XXX.XXC";
  static constexpr const char* FORMAT_DYNAMIC_3_C = "DYNAMIC3 C";
  static constexpr const char* FORMAT_DYNAMIC_3C = "DYNAMIC3C";
  static constexpr const char* FORMAT_DYNAMIC_4_C = "DYNAMIC4 C";
  static constexpr const char* FORMAT_DYNAMIC_4C = "DYNAMIC4C";

  // Default: zero, not initialized (differs from `zero()` by Equals only).
  BigNumber() = default;
  // Strict decimal text: optional "+" or "-", then ASCII digits (leading zeros are decimal).
  explicit BigNumber(std::string_view strValue);
  explicit BigNumber(const char* strValue) : BigNumber(std::string_view(strValue)) {}
  // Capped above at maxValue.
  explicit BigNumber(const Integer& value);
  explicit BigNumber(Integer&& value);
  template <class T>
    requires kFixedInt<T>
  BigNumber(T value) : bigIntegerValue(value), isInitialized(true) {  // NOLINT: implicit
    Derive();
  }
  // Stores both as given and rebuilds the integer from them.
  BigNumber(BigNumberOrder order, float cutFloat);

  static const BigNumber& zero();
  static const BigNumber& one();
  static const BigNumber& maxValue();

  float GetCutValue() const { return cutValue; }
  BigNumberOrder GetOrder() const { return order; }
  const Integer& Value() const { return bigIntegerValue; }
  bool IsInitialized() const { return isInitialized; }

  // Arithmetic; a float64 operand is truncated toward zero first.
  friend BigNumber operator+(const BigNumber& a, const BigNumber& b);
  friend BigNumber operator-(const BigNumber& a, const BigNumber& b);
  friend BigNumber operator*(const BigNumber& a, const BigNumber& b);
  friend BigNumber operator/(const BigNumber& dividedNumb, const BigNumber& divider);
  template <class T>
    requires kFixedInt<T>
  friend BigNumber operator+(const BigNumber& a, T b) {
    return BigNumber(Integer(a.bigIntegerValue + b));
  }
  template <class T>
    requires kFixedInt<T>
  friend BigNumber operator-(const BigNumber& a, T b) {
    return BigNumber(Integer(a.bigIntegerValue - b));
  }
  template <class T>
    requires kFixedInt<T>
  friend BigNumber operator*(const BigNumber& a, T b) {
    return BigNumber(Integer(a.bigIntegerValue * b));
  }
  template <class T>
    requires kFixedInt<T>
  friend BigNumber operator/(const BigNumber& a, T b) {
    if (b == 0) return a / BigNumber(b);  // the integer facility's division error
    return BigNumber(Integer(a.bigIntegerValue / b));
  }
  friend BigNumber operator+(const BigNumber& a, double b);
  friend BigNumber operator-(const BigNumber& a, double b);
  friend BigNumber operator*(const BigNumber& a, double b);
  // The idle-game multiplier (see the .cpp for its two branches).
  friend BigNumber operator*(const BigNumber& a, float mul);

  friend bool operator==(const BigNumber& a, const BigNumber& b) {
    return a.bigIntegerValue == b.bigIntegerValue;
  }
  friend std::strong_ordering operator<=>(const BigNumber& a, const BigNumber& b) {
    return a.bigIntegerValue.compare(b.bigIntegerValue) <=> 0;
  }
  template <class T>
    requires kFixedInt<T>
  friend bool operator==(const BigNumber& a, T b) {
    return a.bigIntegerValue == b;
  }
  template <class T>
    requires kFixedInt<T>
  friend std::strong_ordering operator<=>(const BigNumber& a, T b) {
    return a.bigIntegerValue.compare(b) <=> 0;
  }

  // Range-checked: std::overflow_error outside the target's range.
  explicit operator std::int32_t() const { return Convert<std::int32_t>(); }
  explicit operator std::uint32_t() const { return Convert<std::uint32_t>(); }
  explicit operator std::int64_t() const { return Convert<std::int64_t>(); }
  explicit operator std::uint64_t() const { return Convert<std::uint64_t>(); }

  // Keeps clampingValue within [Max(minValue, zero), Min(_maxValue, maxValue)].
  static BigNumber Clamp(const BigNumber& clampingValue, const BigNumber& minValue,
                         const BigNumber& _maxValue);
  // Greatest element, never below zero (empty: zero); ties keep the earlier.
  static BigNumber Max(std::span<const BigNumber> numbers);
  static BigNumber Max(std::initializer_list<BigNumber> numbers) {
    return Max(std::span<const BigNumber>(numbers.begin(), numbers.size()));
  }
  // Least element, never above maxValue (empty: maxValue).
  static BigNumber Min(std::span<const BigNumber> numbers);
  static BigNumber Min(std::initializer_list<BigNumber> numbers) {
    return Min(std::span<const BigNumber>(numbers.begin(), numbers.size()));
  }
  // dividedNumb / divider as a double, through logarithms of the magnitudes; signs applied.
  // A zero numerator gives 0; a zero divider an infinity of the numerator's sign.
  static double DivideToDouble(const BigNumber& dividedNumb, const BigNumber& divider);
  // Uniform in [min, max] of the two (either order), from OpenSSL RAND_bytes (its failure throws).
  static BigNumber RandomRange(const BigNumber& num1, const BigNumber& num2);

  // One of the eleven format names (any case; empty: "XXX C"). Without a dictionary the suffix is
  // the order's member name.
  std::string Format(std::string_view format, const IBigNumberDictionary* dictionary = nullptr) const;
  // "DYNAMIC4 C" with the English dictionary.
  std::string ToString() const;
  std::string ToString(std::string_view format) const { return Format(format); }
  std::string ToString(std::string_view format, const IBigNumberDictionary& dictionary) const {
    return Format(format, &dictionary);
  }
  // The plain decimal digits with a leading "-" when negative.
  std::string FullText() const;

  void OnBeforeSerialize() {}
  // Rebuilds the integer from (cutValue, order).
  void OnAfterDeserialize();
  // Persisted fields: a holder that loads them calls OnAfterDeserialize.
  void SetPersisted(float cut, BigNumberOrder ord) {
    cutValue = cut;
    order = ord;
  }

  // All four members equal (float equality for the cut).
  bool Equals(const BigNumber& other) const;
  std::int32_t GetHashCode() const;

 private:
  template <class T>
  T Convert() const {
    if (bigIntegerValue < std::numeric_limits<T>::min() || bigIntegerValue > std::numeric_limits<T>::max())
      throw std::overflow_error("BigNumber: " + FullText() + " is outside the range of the target type");
    return bigIntegerValue.template convert_to<T>();
  }
  void Derive();
  void Rebuild();

  float cutValue = 0.0f;
  BigNumberOrder order = BigNumberOrder::Singles;
  Integer bigIntegerValue;
  bool isInitialized = false;
};

// Holds a number as its full decimal text.
struct BigNumberSerialized {
  std::string fullBigNumberString = "0";

  BigNumberSerialized() = default;
  explicit BigNumberSerialized(const BigNumber& bn) { value(bn); }
  // Parsed strictly from fullBigNumberString (std::invalid_argument for no integer).
  BigNumber value() const { return BigNumber(std::string_view(fullBigNumberString)); }
  void value(const BigNumber& bn) { fullBigNumberString = bn.FullText(); }
};
BOOST_DESCRIBE_STRUCT(BigNumberSerialized, (), (fullBigNumberString))

}  // namespace Tarsk
