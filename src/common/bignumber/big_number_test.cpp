/*
 * Checks the big integer against hand-worked tables and against a Python script that computes the
 * same operations. The tables pin formatting, the cached order and cut, strict parsing, capping,
 * rounding, conversions and persistence. For the script, a test first writes its requests into one
 * text, runs the tool once, then reads one reply line per request, so requests and reads must keep
 * the same order. Values are mostly compared through the "FULL" text, which shows each digit.
 */
#include "common/bignumber/big_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "common/bignumber/big_number_dictionary.h"
#include "testing/run_tool.h"

namespace Tarsk {
namespace {

BigNumber B(const char* text) { return BigNumber(std::string_view(text)); }
// The result has n + 1 digits, so Pow10(171) is the smallest value above the cap.
std::string Pow10(int n) { return "1" + std::string(static_cast<std::size_t>(n), '0'); }

// Extra digits are cut, not rounded: 123456 gives 123.45 K. A fraction of zeros is dropped (1005
// gives 1 K with two decimals), but a nonzero one keeps its trailing zero (1.20 K). DYNAMIC3 and
// DYNAMIC4 shorten the fraction as the lead grows: 1.23, 12.3 and 123 against 1.23, 12.34 and
// 123.4. Negative values take the plain "XXX C" form whatever suffix format is asked for.
TEST(BigNumberTest, WorkedFormatExamples) {
  const auto en = BigNumberLocalizator::GetSimpleDictionary("English");
  struct Row {
    const char* value;
    const char* xxx, *x1, *x2, *d3, *d4, *d4n;
  };
  const Row rows[] = {
      {"1000", "1 K", "1 K", "1 K", "1 K", "1 K", "1K"},
      {"1050", "1 K", "1 K", "1.05 K", "1.05 K", "1.05 K", "1.05K"},
      {"1200", "1 K", "1.2 K", "1.20 K", "1.20 K", "1.20 K", "1.20K"},
      {"12345", "12 K", "12.3 K", "12.34 K", "12.3 K", "12.34 K", "12.34K"},
      {"123456", "123 K", "123.4 K", "123.45 K", "123 K", "123.4 K", "123.4K"},
      {"1234567", "1 M", "1.2 M", "1.23 M", "1.23 M", "1.23 M", "1.23M"},
      {"12000000", "12 M", "12 M", "12 M", "12 M", "12 M", "12M"},
      {"1500000000000000", "1 AA", "1.5 AA", "1.50 AA", "1.50 AA", "1.50 AA", "1.50AA"},
      {"1005", "1 K", "1 K", "1 K", "1 K", "1 K", "1K"},
      {"-1234", "-1 K", "-1 K", "-1 K", "-1 K", "-1 K", "-1 K"},
      // Negatives with 3, 6, ... digits: derived from the magnitude, no empty lead.
      {"-123456", "-123 K", "-123 K", "-123 K", "-123 K", "-123 K", "-123 K"},
      {"-123", "-123 ", "-123 ", "-123 ", "-123 ", "-123 ", "-123 "},
  };
  for (const Row& r : rows) {
    const BigNumber v = B(r.value);
    SCOPED_TRACE(r.value);
    EXPECT_EQ(v.ToString("XXX C", *en), r.xxx);
    EXPECT_EQ(v.ToString("XXX.X C", *en), r.x1);
    EXPECT_EQ(v.ToString("XXX.XX C", *en), r.x2);
    EXPECT_EQ(v.ToString("DYNAMIC3 C", *en), r.d3);
    // The lower-case name also checks that format names match in any case.
    EXPECT_EQ(v.ToString("dynamic4 c", *en), r.d4);
    EXPECT_EQ(v.ToString("DYNAMIC4C", *en), r.d4n);
  }
  EXPECT_EQ(B("1234567").ToString("FULL"), "1234567");
  EXPECT_EQ(B("1200").ToString(), "1.20 K");
  // With no dictionary passed, the suffix is the enum member name, so 1500 ends in Thousands and
  // not K.
  EXPECT_EQ(B("1500").ToString("XXX.X C"), "1.5 Thousands");
  EXPECT_EQ(B("1500").ToString("XXX.XC"), "1.5Thousands");
  EXPECT_EQ(B("1234567").ToString(""), "1 Millions");
  const auto ru = BigNumberLocalizator::GetSimpleDictionary("Russian");
  EXPECT_EQ(B("1200").ToString("DYNAMIC4 C", *ru), "1.20 тыс");
  EXPECT_EQ(B("1500000000000000").ToString("XXXC", *ru), "1aa");
  // ToString() asks for English again, replacing the cached Russian dictionary.
  EXPECT_EQ(B("1200").ToString(), "1.20 K");
  EXPECT_EQ(BigNumberLocalizator::currentLanguage(), "English");
  for (const char* f : {"XXX C", "XXXC", "XXX.X C", "XXX.XC", "XXX.XX C", "XXX.XXC", "DYNAMIC3 C",
                        "DYNAMIC3C", "DYNAMIC4 C", "DYNAMIC4C"}) {
    // Below 1,000 the named suffix formats act as "XXX C", even those without a space. The Singles
    // suffix is empty, so the separator is left at the end.
    EXPECT_EQ(BigNumber(999).ToString(f), "999 ") << f;
  }
  EXPECT_EQ(BigNumber(999).ToString("FULL"), "999");
  // 171 nines make order (171 - 1) / 3 = 56, the last one with a suffix.
  EXPECT_EQ(BigNumber::maxValue().ToString("XXX C", *en), "999 BZ");
}

TEST(BigNumberTest, FormatErrors) {
  try {
    (void)B("5000").ToString("xyz");
    FAIL();
  } catch (const std::invalid_argument& e) {
    // The message carries the name in upper case, although "xyz" was passed.
    EXPECT_STREQ(e.what(), "The 'XYZ' format string is not supported.");
  }
  // Below 1,000 every name falls back to "XXX C", as the Part's order of checks says.
  EXPECT_EQ(BigNumber(5).ToString("xyz"), "5 ");
  // Beyond BZ (text-built above maxValue): no suffix to read, "FULL" still works.
  const BigNumber huge(std::string_view(Pow10(171)));
  // 10^171 has 172 digits, so its order is (172 - 1) / 3 = 57, one past BZ.
  EXPECT_EQ(static_cast<int>(huge.GetOrder()), 57);
  const auto en = BigNumberLocalizator::GetSimpleDictionary("English");
  // Both suffix sources hold 57 entries, so the dictionary and the member names must each refuse
  // this order.
  EXPECT_THROW((void)huge.ToString("XXX C", *en), std::out_of_range);
  EXPECT_THROW((void)huge.ToString("XXX C"), std::out_of_range);
  EXPECT_EQ(huge.ToString("FULL"), Pow10(171));
}

TEST(BigNumberTest, OrderAndCut) {
  struct Row {
    const char* value;
    int order;
    float cut;
  };
  const Row rows[] = {
      {"0", 0, 0.0f},          {"5", 0, 5.0f},          {"123", 0, 123.0f},
      {"1234", 1, 1.2f},       {"12345", 1, 12.3f},     {"123456", 1, 123.4f},
      {"999999", 1, 999.9f},   {"1000000", 2, 1.0f},    {"-1234", 1, -1.2f},
      {"-12345", 1, -12.3f},   {"-5", 0, -5.0f},
      // 3, 6, ... digits negative: one group, the magnitude's lead.
      {"-123", 0, -123.0f},    {"-123456", 1, -123.4f},
  };
  for (const Row& r : rows) {
    const BigNumber v = B(r.value);
    EXPECT_EQ(static_cast<int>(v.GetOrder()), r.order) << r.value;
    // Exact float comparison works here because 123.0f / 10.0f is correctly rounded and so yields
    // the same float as the literal 12.3f.
    EXPECT_EQ(v.GetCutValue(), r.cut) << r.value;
  }
  // Every power of ten and the value just below it.
  for (int k = 1; k <= 171; ++k) {
    const BigNumber p = B(Pow10(k).c_str());
    const BigNumber below = p - 1;
    EXPECT_EQ(static_cast<int>(p.GetOrder()), k / 3) << k;
    // From k = 3 on, the lead is 10^(k % 3 + 1) in tenths: k = 4 gives 100 / 10 = 10.0, as 10000
    // is 10 thousands.
    EXPECT_EQ(p.GetCutValue(), k < 3 ? static_cast<float>(std::pow(10, k)) : static_cast<float>(std::pow(10, k % 3 + 1)) / 10.0f) << k;
    EXPECT_EQ(static_cast<int>(below.GetOrder()), (k - 1) / 3) << k;
    // Number of nines in the cut of 10^k - 1, which has k digits. For k = 4, 9999 keeps 2 nines
    // and gives 9.9; for k = 6, 999999 keeps 4 and gives 999.9.
    const int lead = k <= 3 ? k : (k - 1) % 3 + 2;
    const float nines = static_cast<float>(std::pow(10, lead) - 1);
    EXPECT_EQ(below.GetCutValue(), k <= 3 ? nines : nines / 10.0f) << k;
  }
  EXPECT_EQ(BigNumber::maxValue().GetOrder(), BigNumberOrder::BZ);
  EXPECT_EQ(BigNumber::maxValue().GetCutValue(), 999.9f);
  EXPECT_EQ(BigNumber::maxValue().ToString("FULL"), std::string(171, '9'));
}

// A leading zero must not switch to octal, nor "0x" to hexadecimal. Spaces, exponents, points and
// non-ASCII digits are refused as well.
TEST(BigNumberTest, StrictText) {
  struct Row {
    const char* text;
    const char* full;  // nullptr: refused
  };
  const Row rows[] = {
      {"010", "10"},  {"+5", "5"},     {"-0", "0"},       {"0007", "7"},   {"-42", "-42"},
      {"", nullptr},  {"-", nullptr},  {"+", nullptr},    {"0x10", nullptr}, {" 5", nullptr},
      {"5 ", nullptr}, {"1e3", nullptr}, {"1.0", nullptr}, {"--1", nullptr}, {"٣", nullptr},
  };
  for (const Row& r : rows) {
    if (r.full != nullptr) {
      EXPECT_EQ(B(r.text).ToString("FULL"), r.full) << r.text;
    } else {
      try {
        (void)B(r.text);
        ADD_FAILURE() << r.text;
      } catch (const std::invalid_argument& e) {
        // The message must quote the refused text, so that a bad stored value can be found from
        // the error alone.
        EXPECT_NE(std::string(e.what()).find(std::string("\"") + r.text + "\""), std::string::npos) << e.what();
      }
    }
  }
  // Text is not capped.
  EXPECT_EQ(B(Pow10(200).c_str()).ToString("FULL"), Pow10(200));
  BigNumberSerialized s;
  s.fullBigNumberString = "0x10";
  // The holder keeps its text unparsed, so bad text surfaces only when value() is called.
  EXPECT_THROW((void)s.value(), std::invalid_argument);
}

TEST(BigNumberTest, ArithmeticAndCap) {
  const BigNumber& max = BigNumber::maxValue();
  EXPECT_EQ(max + 1, max);
  EXPECT_EQ(max * 2, max);
  // The product of two capped values is the widest intermediate result; it must be computed in
  // full before the cap applies.
  EXPECT_EQ(max * max, max);
  EXPECT_EQ(BigNumber(5) - 7, BigNumber(-2));
  // Division truncates toward zero: 7 / -2 gives -3, where flooring would give -4.
  EXPECT_EQ(BigNumber(7) / -2, BigNumber(-3));
  EXPECT_EQ(BigNumber(-7) / BigNumber(2), BigNumber(-3));
  EXPECT_EQ(BigNumber(10) + 0.7, BigNumber(10));
  // The double operand loses its fraction before the multiplication, so 2.5 counts as 2 and the
  // result is 20, not 25. A float operand takes another path, tested in FloatMultiplier.
  EXPECT_EQ(BigNumber(10) * 2.5, BigNumber(20));
  // -1.9 becomes -1, hence 11; rounding downward would give 12.
  EXPECT_EQ(BigNumber(10) - (-1.9), BigNumber(11));
  EXPECT_EQ(BigNumber(1) + std::uint64_t{18446744073709551615ull}, B("18446744073709551616"));
  // The lowest int64 is spelled as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal.
  EXPECT_EQ(BigNumber(1) * std::int64_t{-9223372036854775807ll - 1}, B("-9223372036854775808"));
  // 1e300 is finite, so it is accepted as an operand and the sum is capped; only NaN and
  // infinities throw.
  EXPECT_EQ(BigNumber(1) + 1e300, max);
  EXPECT_THROW((void)(BigNumber(1) / 0), std::overflow_error);
  EXPECT_THROW((void)(BigNumber(1) / BigNumber::zero()), std::overflow_error);
  // A non-finite float64 operand.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_THROW((void)(BigNumber(1) + bad), std::invalid_argument);
    EXPECT_THROW((void)(BigNumber(1) * bad), std::invalid_argument);
  }
  EXPECT_TRUE(BigNumber(3) < 4);
  EXPECT_TRUE(BigNumber(3) >= std::uint32_t{3});
  EXPECT_TRUE(BigNumber(-3) < BigNumber(2));
  EXPECT_TRUE(BigNumber(5) != 6);
}

// Gives the four bytes in memory order, so the script gets the exact float32 and not a decimal
// rounding of it. On a little-endian machine 1.5f (0x3fc00000) becomes "0000c03f".
std::string FloatBitsHex(float f) {
  unsigned char b[4];
  std::memcpy(b, &f, 4);
  char out[9];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x", b[0], b[1], b[2], b[3]);
  return out;
}

// In the general branch the factor counts in whole hundredths and the result is truncated: 1000 x
// 1.125 uses 112 and gives 1120, 250 x 0.333 uses 33 and gives 82 from 82.5, and 0.005 counts as
// 0. Values below 100 are multiplied directly and do not just lose the fraction: 50 x 0.333 =
// 16.65 gives 17, and 99 x 1.5 = 148.5 gives 149.
TEST(BigNumberTest, FloatMultiplier) {
  struct Row {
    const char* value;
    float mul;
    const char* result;
  };
  const Row rows[] = {
      {"1000", 1.5f, "1500"}, {"99", 1.5f, "149"}, {"250", 0.333f, "82"},
      {"50", 0.333f, "17"},   {"1000", 1.125f, "1120"}, {"1000", 0.005f, "0"},
      {"-5", 1.5f, "-7"},     {"0", 3.0f, "0"},
      // Beyond the int32 steps: the exact value of the float, not a saturated one.
      {"50", 1e9f, "49999998976"},                // below 100, float32 product beyond int32
      {"1000", 3e7f, "30000000000"},              // m = 3e9, beyond int32
      {"-3000000000", 2.0f, "-6000000000"},       // below -2^31: the general branch
      {"99", 3.0e38f, "29700000054427782002002595433833381756928"},  // float32 product overflows: double
  };
  for (const Row& r : rows) {
    EXPECT_EQ((B(r.value) * r.mul).ToString("FULL"), r.result) << r.value << " x " << r.mul;
  }
  for (float bad : {-1.0f, std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
    // 1000 and 10 fall into different branches, and both must refuse the bad factor.
    EXPECT_THROW((void)(BigNumber(1000) * bad), std::invalid_argument) << bad;
    EXPECT_THROW((void)(BigNumber(10) * bad), std::invalid_argument) << bad;
  }
  try {
    (void)(BigNumber(10) * -1.5f);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Multiplicator cannot be negative: -1.5");
  }
  // The rows above through python3 too (float32 emulated with struct).
  std::string req;
  for (const Row& r : rows) {
    if (std::strcmp(r.value, "99") == 0 && r.mul > 1e30f) continue;  // python cannot pack inf
    req += std::string("fmul ") + r.value + " " + FloatBitsHex(r.mul) + "\n";
  }
  std::istringstream out(Testing::RunTool(
      "python3 " TARSK_SOURCE_DIR "/src/common/bignumber/testdata/big_number_oracle.py", req));
  for (const Row& r : rows) {
    // Must skip the same row as the loop that built the requests; otherwise later replies would be
    // compared with the wrong rows.
    if (std::strcmp(r.value, "99") == 0 && r.mul > 1e30f) continue;
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, r.result) << r.value << " x " << r.mul;
  }
}

// The limits themselves convert, and the first value past them throws: 2^31 for int32, 2^63 for
// int64, 2^64 for uint64, and -1 for an unsigned target.
TEST(BigNumberTest, ConversionsAreRangeChecked) {
  EXPECT_EQ(static_cast<std::int32_t>(BigNumber(-5)), -5);
  EXPECT_EQ(static_cast<std::uint64_t>(B("18446744073709551615")), 18446744073709551615ull);
  EXPECT_THROW((void)static_cast<std::int32_t>(B("2147483648")), std::overflow_error);
  EXPECT_THROW((void)static_cast<std::uint32_t>(BigNumber(-1)), std::overflow_error);
  EXPECT_THROW((void)static_cast<std::int64_t>(B("9223372036854775808")), std::overflow_error);
  EXPECT_THROW((void)static_cast<std::uint64_t>(B("18446744073709551616")), std::overflow_error);
}

TEST(BigNumberTest, ClampMaxMin) {
  // The lower bound -10 is raised to zero, so -5 becomes 0 although it lies inside the bounds
  // passed.
  EXPECT_EQ(BigNumber::Clamp(-5, -10, 10), BigNumber(0));
  EXPECT_EQ(BigNumber::Clamp(50, 0, 10), BigNumber(10));
  EXPECT_EQ(BigNumber::Clamp(7, 0, 10), BigNumber(7));
  EXPECT_EQ(BigNumber::Max({-1, -5}), BigNumber::zero());
  EXPECT_EQ(BigNumber::Max({3, 9, 4}), BigNumber(9));
  EXPECT_EQ(BigNumber::Max({}), BigNumber::zero());
  EXPECT_EQ(BigNumber::Min({}), BigNumber::maxValue());
  // Min has no floor at zero, unlike Max, so a negative element is returned as it is.
  EXPECT_EQ(BigNumber::Min({3, -9, 4}), BigNumber(-9));
}

TEST(BigNumberTest, DivideToDouble) {
  // The quotient comes from logarithms, so nonzero results are compared with a tolerance. The zero
  // and infinity cases below are exact.
  EXPECT_NEAR(BigNumber::DivideToDouble(10, 4), 2.5, 1e-12);
  EXPECT_NEAR(BigNumber::DivideToDouble(-10, 4), -2.5, 1e-12);
  EXPECT_NEAR(BigNumber::DivideToDouble(10, -4), -2.5, 1e-12);
  EXPECT_NEAR(BigNumber::DivideToDouble(-10, -4), 2.5, 1e-12);
  EXPECT_EQ(BigNumber::DivideToDouble(0, 4), 0.0);
  EXPECT_EQ(BigNumber::DivideToDouble(3, 0), HUGE_VAL);
  EXPECT_EQ(BigNumber::DivideToDouble(-3, 0), -HUGE_VAL);
  EXPECT_NEAR(BigNumber::DivideToDouble(BigNumber::maxValue(), B(Pow10(170).c_str())), 10.0, 1e-9);
  // 10^400 exceeds the range of a double, so converting the operands first would give infinity
  // over infinity; the logarithms stay small.
  EXPECT_NEAR(BigNumber::DivideToDouble(B(Pow10(400).c_str()), B(Pow10(398).c_str())), 100.0, 1e-9);
}

TEST(BigNumberTest, RandomRange) {
  EXPECT_EQ(BigNumber::RandomRange(42, 42), BigNumber(42));
  bool seen[10] = {};
  // 400 draws over ten values leave a given value unseen with probability 0.9^400, about 5e-19, so
  // the check below practically cannot fail by chance. The bounds are passed in reverse to cover
  // either order.
  for (int i = 0; i < 400; ++i) {
    const BigNumber r = BigNumber::RandomRange(10, 1);
    // ASSERT, not EXPECT: a value outside 1 to 10 would index past the seen array on the next
    // line.
    ASSERT_TRUE(r >= 1 && r <= 10);
    seen[static_cast<std::int32_t>(r) - 1] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  // Ranges whose top byte is 0x00 or 0x80: every drawn value stays inside.
  for (std::int32_t hi : {255, 256, 128, 1}) {
    for (int i = 0; i < 50; ++i) {
      const BigNumber r = BigNumber::RandomRange(-hi, 0);
      ASSERT_TRUE(r >= -hi && r <= 0) << hi;
    }
  }
  const BigNumber top = BigNumber::RandomRange(BigNumber::zero(), BigNumber::maxValue());
  EXPECT_TRUE(top >= 0 && top <= BigNumber::maxValue());
}

TEST(BigNumberTest, RebuildAndPersistence) {
  // 12.3f is slightly more than 12.3, yet the rebuilt integer must be 12300 exactly, with no float
  // error in its lower digits.
  EXPECT_EQ(BigNumber(BigNumberOrder::Thousands, 12.3f), BigNumber(12300));
  EXPECT_EQ(BigNumber(BigNumberOrder::Millions, 1.5f), BigNumber(1500000));
  EXPECT_EQ(BigNumber(BigNumberOrder::Thousands, 999.9f), BigNumber(999900));
  EXPECT_EQ(BigNumber(BigNumberOrder::Singles, 123.0f), BigNumber(123));
  // Negative cut: the magnitude rebuilt, the sign put back.
  EXPECT_EQ(BigNumber(BigNumberOrder::Thousands, -1.2f), BigNumber(-1200));
  EXPECT_EQ(BigNumber(BigNumberOrder::Thousands, 12.3f).GetCutValue(), 12.3f);
  BigNumber v(5);
  // Changes only the cut and the order; the integer remains 5 until OnAfterDeserialize rebuilds it
  // from them.
  v.SetPersisted(12.3f, BigNumberOrder::Thousands);
  v.OnAfterDeserialize();
  EXPECT_EQ(v, BigNumber(12300));
  EXPECT_TRUE(v.IsInitialized());
  // A value's own pair keeps its leading group and one more digit.
  const BigNumber big = B("123456789");
  // The cached pair is lossy: 123456789 has order Millions and cut 123.4, so the rebuild returns
  // 123400000.
  EXPECT_EQ(BigNumber(big.GetOrder(), big.GetCutValue()), B("123400000"));
  EXPECT_THROW(BigNumber(static_cast<BigNumberOrder>(-1), 1.0f), std::out_of_range);

  BigNumberSerialized s(BigNumber(12345));
  EXPECT_EQ(s.fullBigNumberString, "12345");
  EXPECT_EQ(s.value(), BigNumber(12345));
  EXPECT_EQ(BigNumberSerialized().value(), BigNumber::zero());
}

TEST(BigNumberTest, EqualsAndHash) {
  const BigNumber def;
  EXPECT_TRUE(def == BigNumber::zero());
  // Both hold zero with the same order and cut; only isInitialized differs, which Equals compares
  // and == ignores.
  EXPECT_FALSE(def.Equals(BigNumber::zero()));
  EXPECT_TRUE(BigNumber(12300).Equals(B("12300")));
  // Values that are Equal must hash alike, whether built from an int or from text.
  EXPECT_EQ(BigNumber(12300).GetHashCode(), B("12300").GetHashCode());
  // Same integer, different cached pair.
  const BigNumber rebuilt(BigNumberOrder::Thousands, 12.3f);
  EXPECT_TRUE(rebuilt == BigNumber(12300));
  EXPECT_TRUE(rebuilt.Equals(BigNumber(12300)));
  BigNumber other(12300);
  // Leaves the integer at 12300 and alters the cut from 12.3 to 12.0, so Equals fails on the
  // cached value alone.
  other.SetPersisted(12.0f, BigNumberOrder::Thousands);
  EXPECT_FALSE(other.Equals(BigNumber(12300)));
}

// Random values up to 10^171 (and text-built ones above) against python3's exact integers.
TEST(BigNumberTest, MatchesPythonIntegers) {
  // The fixed seed makes each run send the same requests, so a failure can be repeated.
  std::mt19937_64 rng(20261227);
  auto random_digits = [&](int max_digits) {
    const int n = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(max_digits));
    // The first digit is 1 to 9, so there are no leading zeros and the text compares directly with
    // "FULL" output. About a quarter of the values get a minus sign.
    std::string s(1, static_cast<char>('1' + rng() % 9));
    for (int i = 1; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    if (rng() % 4 == 0) s.insert(s.begin(), '-');
    return s;
  };
  // Underscores stand for the spaces in format names, because spaces separate the fields of a
  // request.
  const char* formats[] = {"FULL", "XXX_C", "XXXC", "XXX.X_C", "XXX.XC", "XXX.XX_C", "XXX.XXC",
                           "DYNAMIC3_C", "DYNAMIC3C", "DYNAMIC4_C", "DYNAMIC4C"};
  const float muls[] = {0.0f, 0.333f, 1.125f, 1.5f, 2.675f, 7.0f, 99.99f, 12345.67f, 3e7f};
  std::vector<std::string> a, b;
  std::string req;
  for (int i = 0; i < 300; ++i) {
    // The last 20 values may have up to 200 digits, which reach past the cap as text does, while
    // results computed from them are capped.
    a.push_back(random_digits(i < 280 ? 171 : 200));
    // Every third operand has at most 20 digits, which gives long quotients and mixed operand
    // sizes.
    b.push_back(random_digits(i % 3 == 0 ? 20 : 171));
    if (b.back() == "0" || b.back() == "-0") b.back() = "7";
    req += "derive " + a[i] + "\n";
    req += "add " + a[i] + " " + b[i] + "\nsub " + a[i] + " " + b[i] + "\n";
    req += "mul " + a[i] + " " + b[i] + "\ndiv " + a[i] + " " + b[i] + "\n";
    req += "fmul " + a[i] + " " + FloatBitsHex(muls[i % 9]) + "\n";
    req += std::string("fmt ") + formats[i % 11] + " " + a[i] + "\n";
  }
  std::istringstream out(Testing::RunTool(
      "python3 " TARSK_SOURCE_DIR "/src/common/bignumber/testdata/big_number_oracle.py", req));
  // Takes the next reply. The calls below must follow the request order: derive, add, sub, mul,
  // div, fmul, fmt.
  auto next = [&] {
    std::string line;
    std::getline(out, line);
    return line;
  };
  for (int i = 0; i < 300; ++i) {
    const BigNumber x = B(a[i].c_str());
    const BigNumber y = B(b[i].c_str());
    SCOPED_TRACE(a[i] + " " + b[i]);
    std::istringstream d(next());
    int order = 0;
    std::string lead;
    d >> order >> lead;
    EXPECT_EQ(static_cast<int>(x.GetOrder()), order);
    const float lead_f = static_cast<float>(std::stoi(lead));
    // The script gives the lead as an integer. Above three digits it includes one decimal, so for
    // 12345 the lead 123 stands for 12.3. The sign is not counted as a digit.
    EXPECT_EQ(x.GetCutValue(), a[i].size() - (a[i][0] == '-') <= 3 ? lead_f : lead_f / 10.0f);
    EXPECT_EQ((x + y).ToString("FULL"), next());
    EXPECT_EQ((x - y).ToString("FULL"), next());
    EXPECT_EQ((x * y).ToString("FULL"), next());
    EXPECT_EQ((x / y).ToString("FULL"), next());
    EXPECT_EQ((x * muls[i % 9]).ToString("FULL"), next());
    std::string f = formats[i % 11];
    std::replace(f.begin(), f.end(), '_', ' ');
    // Read before the skip below, so that the reply is consumed and the next value starts at its
    // own derive line.
    const std::string expected = next();
    if (x.GetOrder() > BigNumberOrder::BZ && f != "FULL" && x >= 1000) continue;  // no suffix: throws
    EXPECT_EQ(x.ToString(f), expected) << f;
  }
}

}  // namespace
}  // namespace Tarsk
