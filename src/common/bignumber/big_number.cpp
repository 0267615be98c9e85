/*
 * Keeps a big whole number together with a short form of it: an order that counts groups of three
 * digits and a cut value that holds the leading digits. Derive goes from the integer to the short
 * form, and Rebuild goes back with only the digits the short form carries. Operators compute on
 * the integers and hand the result to a constructor that caps it and calls Derive. Formatting
 * works on the decimal text of the integer and uses the order just for the suffix. The helpers
 * share tables of powers of ten that are built on first use.
 */
#include "common/bignumber/big_number.h"

#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/bignumber/big_number_dictionary.h"
#include "common/math/qv_math_rounding.h"

namespace Tarsk {
namespace {

using Integer = BigNumber::Integer;

// The highest exponent in the table. Capped values stay below 10^171 and so have at most 171
// digits.
constexpr int kMaxDigits = 171;

// 10^0 .. 10^171.
const std::vector<Integer>& Powers() {
  // A function-local static is built once, on first use, so other static objects may rely on it
  // during their own initialization. The index is the exponent.
  static const std::vector<Integer> powers = [] {
    std::vector<Integer> p;
    p.reserve(kMaxDigits + 1);
    p.emplace_back(1);
    for (int i = 1; i <= kMaxDigits; ++i) p.push_back(p.back() * 10);
    return p;
  }();
  return powers;
}

// Decimal digit count of a non-negative value: the bit length gives it to within one, one
// comparison with the table settles it.
int DigitCount(const Integer& mag) {
  const auto& p = Powers();
  // Zero has no highest set bit, so msb cannot be asked.
  if (mag.is_zero()) return 1;
  if (mag >= p.back()) return static_cast<int>(mag.str().size());  // text-built, beyond the table
  // floor(msb x log10(2)) + 1 is the digit count or one less.
  const auto msb = static_cast<double>(boost::multiprecision::msb(mag));
  // 999 and 1000 both have msb 9, and 9 x 0.30103 gives 2 + 1 = 3. The comparison with 10^3 then
  // leaves 999 at 3 digits and raises 1000 to 4.
  int digits = static_cast<int>(msb * 0.30102999566398120) + 1;
  if (digits <= kMaxDigits && mag >= p[static_cast<std::size_t>(digits)]) ++digits;
  return digits;
}

// The exponent must not be negative, since it becomes an index. Above the table the power is
// computed anew on each call.
Integer Power10(int n) {
  const auto& p = Powers();
  if (n <= kMaxDigits) return p[static_cast<std::size_t>(n)];
  return boost::multiprecision::pow(Integer(10), static_cast<unsigned>(n));
}

// A non-negative value as a double from its top two limbs (relative error below 2^-52).
double ApproxDouble(const Integer& v) {
  // Entry i is 2^(64 x i). Fifteen entries end at 2^896, so even a full top limb stays below 2^960
  // and inside the double range.
  static const std::vector<double> scale = [] {
    std::vector<double> s;
    for (int i = 0; i < 15; ++i) s.push_back(std::ldexp(1.0, 64 * i));
    return s;
  }();
  const auto& be = v.backend();
  const std::size_t n = be.size();
  const auto* limbs = be.limbs();
  // A single limb has no second one to read below.
  if (n == 1) return static_cast<double>(limbs[0]);
  if (n > scale.size()) return v.convert_to<double>();
  return static_cast<double>(limbs[n - 1]) * scale[n - 1] + static_cast<double>(limbs[n - 2]) * scale[n - 2];
}

// 10^0 .. 10^171 as doubles.
const std::vector<double>& PowersAsDouble() {
  static const std::vector<double> powers = [] {
    std::vector<double> p;
    for (const Integer& v : Powers()) p.push_back(ApproxDouble(v));
    return p;
  }();
  return powers;
}

// floor(mag / 10^k) for a quotient below 10^4, without a long division: in doubles the quotient is
// off by less than 1e-11, so a fraction clear of 0 and 1 gives the floor exactly; otherwise it is
// settled with limb multiplications and comparisons.
std::int32_t LeadOf(const Integer& mag, int k) {
  if (k > kMaxDigits) return (mag / Power10(k)).convert_to<std::int32_t>();
  const Integer& p = Powers()[static_cast<std::size_t>(k)];
  // For 1234567 and k = 5 the estimate is 12.34567, whose fraction is clear of both ends, so the
  // answer is 12 without touching the big integer again.
  const double est = ApproxDouble(mag) / PowersAsDouble()[static_cast<std::size_t>(k)];
  auto q = static_cast<std::int64_t>(est);
  const double frac = est - static_cast<double>(q);
  if (frac > 1e-9 && frac < 1.0 - 1e-9) return static_cast<std::int32_t>(q);
  Integer t = p * q;
  // Reached when the quotient is whole or nearly so. If the estimate was rounded up past the true
  // floor, q steps back until p x q fits; otherwise t runs one step ahead of q and q follows while
  // t still fits. Both ways end with p x q <= mag < p x (q + 1).
  if (t > mag) {
    do {
      --q;
      t -= p;
    } while (t > mag);
  } else {
    t += p;
    while (t <= mag) {
      ++q;
      t += p;
    }
  }
  return static_cast<std::int32_t>(q);
}

// Decimal digits of a non-negative value: short divisions of the limbs by 10^18.
std::string DecimalText(const Integer& mag) {
  constexpr std::uint64_t kChunk = 1000000000000000000ull;
  static_assert(sizeof(boost::multiprecision::limb_type) == 8, "64-bit limbs");
  const auto& be = mag.backend();
  // A copy, because the divisions below overwrite the limbs with the quotient.
  std::vector<std::uint64_t> limbs(be.limbs(), be.limbs() + be.size());
  std::vector<std::uint64_t> chunks;
  chunks.reserve(limbs.size() * 64 / 59 + 1);
  std::size_t top = limbs.size();
  while (top > 0) {
    unsigned __int128 rem = 0;
    for (std::size_t i = top; i-- > 0;) {
      // The remainder is below 10^18, so the quotient of each step is below 2^64 and fits back
      // into its limb.
      const unsigned __int128 cur = (rem << 64) | limbs[i];
      limbs[i] = static_cast<std::uint64_t>(cur / kChunk);
      rem = cur % kChunk;
    }
    // Chunks are collected from the lowest up. Zero still has one limb, so the loop runs once, and
    // back() below has a chunk to read.
    chunks.push_back(static_cast<std::uint64_t>(rem));
    while (top > 0 && limbs[top - 1] == 0) --top;
  }
  // Only the top chunk is printed without padding. For 10^18 + 5 the chunks are 5 and 1, and the 5
  // must be padded to 18 digits or the text would be "15".
  std::string out = std::to_string(chunks.back());
  out.reserve(out.size() + 18 * (chunks.size() - 1));
  for (std::size_t k = chunks.size() - 1; k-- > 0;) {
    char buf[18];
    std::uint64_t c = chunks[k];
    for (int d = 17; d >= 0; --d) {
      buf[d] = static_cast<char>('0' + c % 10);
      c /= 10;
    }
    out.append(buf, 18);
  }
  return out;
}

std::string FloatText(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Writes the shortest text that reads back as the same float, independent of locale and without
  // a terminator, hence the length taken from r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

// The exact value of a whole float or double.
template <class F>
Integer ExactWhole(F f) {
  return Integer(static_cast<double>(f));
}

// Drops the fraction toward zero, so -2.7 becomes -2. NaN and infinities are rejected here because
// they have no integer value.
double Truncated(double b) {
  if (!std::isfinite(b))
    throw std::invalid_argument("BigNumber: operand is not finite: " + FloatText(static_cast<float>(b)));
  return std::trunc(b);
}

// ln of a positive value (values beyond the double range shifted first).
double Log(const Integer& v) {
  const auto bits = boost::multiprecision::msb(v) + 1;
  if (bits <= 1000) return std::log(v.convert_to<double>());
  const auto shift = bits - 64;
  // Keeps the top 64 bits and adds the shift back as a logarithm: 2^2000 has 2001 bits, is shifted
  // by 1937 to 2^63, and gives 63 ln 2 + 1937 ln 2.
  const Integer top = v >> shift;
  return std::log(top.convert_to<double>()) + static_cast<double>(shift) * std::log(2.0);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

}  // namespace

const BigNumber& BigNumber::zero() {
  static const BigNumber v(0);
  return v;
}

const BigNumber& BigNumber::one() {
  static const BigNumber v(1);
  return v;
}

// 171 nines, for which Derive gives order 56 and cut 999.9.
const BigNumber& BigNumber::maxValue() {
  static const BigNumber v = [] {
    BigNumber b;
    b.bigIntegerValue = Powers().back() - 1;
    b.isInitialized = true;
    b.Derive();
    return b;
  }();
  return v;
}

// Accepts one optional sign followed by digits; empty text, a lone sign or any other character
// throws before parsing starts. This path does not cap, so longer numbers can exist, and the
// helpers above have branches for them.
BigNumber::BigNumber(std::string_view strValue) : isInitialized(true) {
  std::size_t i = 0;
  bool negative = false;
  if (!strValue.empty() && (strValue[0] == '+' || strValue[0] == '-')) {
    negative = strValue[0] == '-';
    i = 1;
  }
  if (i == strValue.size())
    throw std::invalid_argument("BigNumber: \"" + std::string(strValue) + "\" is no integer");
  for (std::size_t k = i; k < strValue.size(); ++k) {
    if (strValue[k] < '0' || strValue[k] > '9')
      throw std::invalid_argument("BigNumber: \"" + std::string(strValue) + "\" is no integer");
  }
  // Eighteen digits at a time.
  while (i < strValue.size()) {
    const std::size_t n = std::min<std::size_t>(18, strValue.size() - i);
    std::uint64_t chunk = 0;
    for (std::size_t k = 0; k < n; ++k) chunk = chunk * 10 + static_cast<std::uint64_t>(strValue[i + k] - '0');
    // Makes room for the next chunk: twenty digits are read as eighteen, then the value is
    // multiplied by 10^2 and the last two are added.
    bigIntegerValue *= Powers()[n];
    bigIntegerValue += chunk;
    i += n;
  }
  if (negative) bigIntegerValue = -bigIntegerValue;
  Derive();
}

BigNumber::BigNumber(const Integer& value) : bigIntegerValue(value), isInitialized(true) {
  const Integer& cap = Powers().back();
  // Saturates at 10^171 - 1, upward only; negative values pass as they are. This must come before
  // Derive, so that order and cut describe the capped number.
  if (bigIntegerValue >= cap) bigIntegerValue = cap - 1;
  Derive();
}

BigNumber::BigNumber(Integer&& value) : bigIntegerValue(std::move(value)), isInitialized(true) {
  const Integer& cap = Powers().back();
  if (bigIntegerValue >= cap) bigIntegerValue = cap - 1;
  Derive();
}

// Keeps the given order and cut unchanged and computes only the integer from them.
BigNumber::BigNumber(BigNumberOrder ord, float cutFloat) : cutValue(cutFloat), order(ord), isInitialized(true) {
  Rebuild();
}

void BigNumber::Derive() {
  const bool negative = bigIntegerValue.sign() < 0;
  // Filled only for negative values, so the common case avoids copying the big integer.
  Integer flipped;
  if (negative) flipped = -bigIntegerValue;
  const Integer& mag = negative ? flipped : bigIntegerValue;
  const int digits = DigitCount(mag);
  order = static_cast<BigNumberOrder>((digits - 1) / 3);
  float cut;
  if (digits <= 3) {
    cut = static_cast<float>(mag.convert_to<std::int32_t>());
  } else {
    // Takes the one to three digits before the point plus one after it. 12345 has 5 digits, so
    // lead is 3, LeadOf gives 123 and the cut is 12.3 at order 1. Digits are cut off, not rounded:
    // 1999 gives 1.9.
    const int lead = (digits - 1) % 3 + 2;
    cut = static_cast<float>(LeadOf(mag, digits - lead)) / 10.0f;
  }
  cutValue = negative ? -cut : cut;
}

// cut x 1000^order, the fraction kept to thousandths; a negative cut rebuilds its magnitude.
void BigNumber::Rebuild() {
  const auto ord = static_cast<std::int32_t>(order);
  if (ord < 0 || ord > 1000)
    throw std::out_of_range("BigNumber: order " + std::to_string(ord) + " cannot be rebuilt");
  if (!std::isfinite(cutValue)) throw std::invalid_argument("BigNumber: cut value is not finite");
  const bool negative = cutValue < 0.0f;
  const float cut = negative ? -cutValue : cutValue;
  const std::int32_t a0 = QvMath::FloorToInt(cut);
  const std::int32_t f0 = QvMath::RoundToInt((cut - static_cast<float>(a0)) * 1000.0f);
  Integer a = a0 == std::numeric_limits<std::int32_t>::max() ? ExactWhole(std::floor(cut)) : Integer(a0);
  std::int32_t f = f0;
  // Rounding to thousandths can reach a full unit: a fraction of 0.9997 gives 1000, which is
  // carried into the whole part.
  if (f == 1000) {
    a += 1;
    f = 0;
  }
  Integer v;
  // At order 0 there is no lower group to hold the fraction, so 12.7 becomes 12.
  if (ord == 0) {
    v = a;
  } else {
    // One group fewer than the order, because the thousandths already supply three digits: 1.5 at
    // order 2 is 1500 x 10^3 = 1,500,000.
    const Integer group = Power10(3 * (ord - 1));
    v = (a * 1000 + f) * group;
  }
  bigIntegerValue = negative ? Integer(-v) : v;
}

// Order and cut are the source here, and the integer is recomputed from them. The flag is set
// last, so it is left as it was if Rebuild throws.
void BigNumber::OnAfterDeserialize() {
  Rebuild();
  isInitialized = true;
}

BigNumber operator+(const BigNumber& a, const BigNumber& b) {
  return BigNumber(Integer(a.bigIntegerValue + b.bigIntegerValue));
}
BigNumber operator-(const BigNumber& a, const BigNumber& b) {
  return BigNumber(Integer(a.bigIntegerValue - b.bigIntegerValue));
}
BigNumber operator*(const BigNumber& a, const BigNumber& b) {
  return BigNumber(Integer(a.bigIntegerValue * b.bigIntegerValue));
}
// Rounds toward zero, so -7 / 2 gives -3; a zero divisor makes Boost throw.
BigNumber operator/(const BigNumber& dividedNumb, const BigNumber& divider) {
  return BigNumber(Integer(dividedNumb.bigIntegerValue / divider.bigIntegerValue));
}
// In the three double overloads the operand loses its fraction first: adding 2.9 adds 2, and
// multiplying by 0.5 multiplies by 0. The float overload below does keep a fraction.
BigNumber operator+(const BigNumber& a, double b) {
  return BigNumber(Integer(a.bigIntegerValue + ExactWhole(Truncated(b))));
}
BigNumber operator-(const BigNumber& a, double b) {
  return BigNumber(Integer(a.bigIntegerValue - ExactWhole(Truncated(b))));
}
BigNumber operator*(const BigNumber& a, double b) {
  return BigNumber(Integer(a.bigIntegerValue * ExactWhole(Truncated(b))));
}

BigNumber operator*(const BigNumber& a, float mul) {
  // Written as a negated comparison so that NaN is rejected as well.
  if (!(mul >= 0.0f) || std::isinf(mul))
    throw std::invalid_argument("Multiplicator cannot be negative: " + FloatText(mul));
  const Integer& v = a.bigIntegerValue;
  constexpr float kTwo31 = 2147483648.0f;
  // Values below 100 multiply as floats and round up, so 3 x 1.5 gives 5; larger ones use the
  // two-decimal path below, which truncates.
  if (v < 100 && v >= std::numeric_limits<std::int32_t>::min()) {
    const float p = static_cast<float>(v.convert_to<std::int32_t>()) * mul;
    const float c = std::ceil(p);
    if (c >= -kTwo31 && c < kTwo31) return BigNumber(QvMath::CeilToInt(p));
    // Beyond int32: the exact whole value (the double product when the float one overflows).
    if (std::isinf(c)) return BigNumber(ExactWhole(std::ceil(static_cast<double>(v.convert_to<std::int32_t>()) *
                                                            static_cast<double>(mul))));
    return BigNumber(ExactWhole(c));
  }
  // Two decimals, halves to even: a float times 100 is exact in double.
  const double d = std::nearbyint(static_cast<double>(mul) * 100.0) / 100.0;
  const float q = static_cast<float>(d) * 100.0f;
  Integer m;
  if (std::nearbyint(q) < kTwo31) {
    m = QvMath::RoundToInt(q);
  } else if (std::isinf(q)) {
    m = ExactWhole(std::nearbyint(d * 100.0));
  } else {
    m = ExactWhole(std::nearbyint(q));
  }
  // Multiplying before dividing keeps the fraction's effect: 101 x 1.25 is 101 x 125 / 100 = 126,
  // the remainder dropped.
  return BigNumber(Integer(v * m / 100));
}

BigNumber BigNumber::Clamp(const BigNumber& clampingValue, const BigNumber& minValue,
                           const BigNumber& _maxValue) {
  // The bounds are first narrowed to zero through maxValue, so a negative minimum acts as zero. If
  // the bounds cross, a value below the lower one still returns the lower one, as that test comes
  // first.
  const BigNumber lo = Max({minValue, zero()});
  const BigNumber hi = Min({_maxValue, maxValue()});
  if (clampingValue < lo) return lo;
  if (clampingValue > hi) return hi;
  return clampingValue;
}

// The search starts from zero, so an empty list or one of only negative numbers gives zero. Min
// starts from maxValue in the same way.
BigNumber BigNumber::Max(std::span<const BigNumber> numbers) {
  const BigNumber* best = &zero();
  for (const BigNumber& n : numbers) {
    if (n > *best) best = &n;
  }
  return *best;
}

BigNumber BigNumber::Min(std::span<const BigNumber> numbers) {
  const BigNumber* best = &maxValue();
  for (const BigNumber& n : numbers) {
    if (n < *best) best = &n;
  }
  return *best;
}

double BigNumber::DivideToDouble(const BigNumber& dividedNumb, const BigNumber& divider) {
  const int sa = dividedNumb.bigIntegerValue.sign();
  const int sb = divider.bigIntegerValue.sign();
  // Tested before the divisor, so 0 / 0 gives 0; any other division by zero gives an infinity with
  // the dividend's sign.
  if (sa == 0) return 0.0;
  if (sb == 0) return sa > 0 ? HUGE_VAL : -HUGE_VAL;
  // Subtracting logarithms lets both numbers lie beyond the double range as long as their ratio
  // does not; the price is a small rounding error even for ratios that divide evenly.
  const double r = std::exp(Log(abs(dividedNumb.bigIntegerValue)) - Log(abs(divider.bigIntegerValue)));
  return sa * sb > 0 ? r : -r;
}

// Both ends are included and may come in either order; equal ends return that value.
BigNumber BigNumber::RandomRange(const BigNumber& num1, const BigNumber& num2) {
  const Integer& lo = std::min(num1.bigIntegerValue, num2.bigIntegerValue);
  const Integer& hi = std::max(num1.bigIntegerValue, num2.bigIntegerValue);
  const Integer range = hi - lo;
  // Minimal little-endian two's complement: a sign bit above the highest set bit.
  const std::size_t bits = range.is_zero() ? 0 : boost::multiprecision::msb(range) + 1;
  const std::size_t len = bits / 8 + 1;
  // For a range of 300 there are 9 bits and 2 bytes, the top byte is 1 and the mask is 1, so draws
  // cover 0 to 511. For 255 the second byte is only the sign byte, so the mask is 0 and draws
  // cover 0 to 255.
  const auto top = static_cast<unsigned>((range >> (8 * (len - 1))).convert_to<unsigned>() & 0xFF);
  unsigned mask = 0;
  if (top != 0) {
    mask = 1;
    while (mask <= top) mask <<= 1;
    mask -= 1;
  }
  std::vector<unsigned char> bytes(len);
  Integer value;
  // Draws above the range are thrown away rather than reduced, which keeps each value equally
  // likely. The mask leaves more than half of the draws acceptable, so few rounds are expected.
  for (;;) {
    if (RAND_bytes(bytes.data(), static_cast<int>(len)) != 1)
      throw std::runtime_error("BigNumber.RandomRange: RAND_bytes failed");
    bytes[len - 1] = static_cast<unsigned char>(bytes[len - 1] & mask);
    import_bits(value, bytes.begin(), bytes.end(), 8, false);
    if (value <= range) break;
  }
  return BigNumber(Integer(value + lo));
}

std::string BigNumber::FullText() const {
  if (bigIntegerValue.sign() < 0) return "-" + DecimalText(Integer(-bigIntegerValue));
  return DecimalText(bigIntegerValue);
}

std::string BigNumber::Format(std::string_view format, const IBigNumberDictionary* dictionary) const {
  std::string f = Upper(format);
  // Below 1000, which includes each negative value, any format but the full one is replaced by the
  // plain one before it is checked, so an unknown format string throws only from 1000 up.
  if (f.empty() || (bigIntegerValue < 1000 && f != FORMAT_FULL)) f = FORMAT_XXX_C;
  const bool negative = bigIntegerValue.sign() < 0;
  if (f == FORMAT_FULL) return FullText();
  const bool spaced = f == FORMAT_XXX_C || f == FORMAT_XXX_X_C || f == FORMAT_XXX_XX_C ||
                      f == FORMAT_DYNAMIC_3_C || f == FORMAT_DYNAMIC_4_C;
  const bool known = spaced || f == FORMAT_XXXC || f == FORMAT_XXX_XC || f == FORMAT_XXX_XXC ||
                     f == FORMAT_DYNAMIC_3C || f == FORMAT_DYNAMIC_4C;
  if (!known) throw std::invalid_argument("The '" + f + "' format string is not supported.");
  // Digits of the magnitude; the sign goes back on the lead.
  std::string t = DecimalText(negative ? Integer(-bigIntegerValue) : bigIntegerValue);
  const std::size_t r = t.size() % 3;
  // Digits before the point, from 1 to 3: "12345" has 2, "123456" has 3.
  const std::size_t lead = r == 0 ? 3 : r;
  std::string suffix;
  if (order != BigNumberOrder::Singles) {
    if (dictionary != nullptr) {
      suffix = dictionary->GetTranslatedOrder(order);
    } else {
      const auto o = static_cast<std::int32_t>(order);
      // An order can lie beyond the named ones, since Rebuild accepts up to 1000 and parsed text
      // has no cap.
      if (o < 0 || o >= kBigNumberOrderCount)
        throw std::out_of_range("BigNumber order " + std::to_string(o) + " has no member name");
      suffix = std::string(kBigNumberOrderNames[static_cast<std::size_t>(o)]);
    }
  }
  // Returns the point with n digits, cut off rather than rounded, or nothing if they are all zero:
  // 12045 gives "" for one decimal and ".04" for two.
  auto dec = [&](std::size_t n) -> std::string {
    if (t.size() < lead + n) return {};
    const std::string_view digits(t.data() + lead, n);
    if (digits.find_first_not_of('0') == std::string_view::npos) return {};
    return "." + std::string(digits);
  };
  std::size_t decimals = 0;
  if (f == FORMAT_XXX_X_C || f == FORMAT_XXX_XC) {
    decimals = 1;
  } else if (f == FORMAT_XXX_XX_C || f == FORMAT_XXX_XXC) {
    decimals = 2;
  } else if (f == FORMAT_DYNAMIC_3_C || f == FORMAT_DYNAMIC_3C) {
    // Three digits in all: 1.23, 12.3 or 123.
    decimals = 3 - lead;
  } else if (f == FORMAT_DYNAMIC_4_C || f == FORMAT_DYNAMIC_4C) {
    // At most four digits in all: 1.23, 12.34 or 123.4.
    decimals = lead == 3 ? 1 : 2;
  }
  std::string out = negative ? "-" : "";
  out.append(t, 0, lead);
  out += dec(decimals);
  // Added even when the suffix is empty, so 5 in the plain format ends in a space.
  if (spaced) out += ' ';
  out += suffix;
  return out;
}

std::string BigNumber::ToString() const {
  // Held in a local because Format receives only a raw pointer into it.
  const auto dict = BigNumberLocalizator::GetSimpleDictionary("English");
  return Format(FORMAT_DYNAMIC_4_C, dict.get());
}

// Compares the short form too, so equal integers can differ: 1.25 at order 1 rebuilds to 1250 and
// keeps its cut, while 1250 built from an integer derives 1.2.
bool BigNumber::Equals(const BigNumber& other) const {
  return cutValue == other.cutValue && order == other.order && bigIntegerValue == other.bigIntegerValue &&
         isInitialized == other.isInitialized;
}

// Mixes the same four fields that Equals compares, so equal numbers hash alike. The arithmetic is
// unsigned because it is meant to wrap.
std::int32_t BigNumber::GetHashCode() const {
  std::uint32_t bitsOfCut = 0;
  const float cut = cutValue == 0.0f ? 0.0f : cutValue;  // -0 and 0 hash alike
  std::memcpy(&bitsOfCut, &cut, sizeof bitsOfCut);
  std::uint32_t h = bitsOfCut;
  h = h * 397u ^ static_cast<std::uint32_t>(order);
  h = h * 397u ^ static_cast<std::uint32_t>(boost::multiprecision::hash_value(bigIntegerValue));
  h = h * 397u ^ (isInitialized ? 1u : 0u);
  return static_cast<std::int32_t>(h);
}

}  // namespace Tarsk
