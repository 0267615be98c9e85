/*
 * Runs the static utilities over tables of inputs and expected results, with one loop per table.
 * Two tests compare against an independent reference instead: snprintf for time labels and a
 * python3 process for the validation patterns, so python3 must be installed. Parsing errors are
 * told apart by exception type, std::invalid_argument for malformed text and std::out_of_range for
 * numbers too large. The locale test changes process-wide state and puts it back at its end, and
 * only the shader test needs the engine fixture.
 */
#include "ui/utils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/material.h"
#include "engine/random.h"
#include "testing/engine_fixture.h"
#include "testing/run_tool.h"

namespace Tarsk {
namespace {

TEST(UtilsTest, Labels) {
  struct Case {
    std::string got, want;
  };
  std::tm when{};
  when.tm_mon = 2;  // March
  when.tm_mday = 7;
  when.tm_hour = 9;
  when.tm_min = 5;
  // 3725.9 is cut to 3725 seconds: 1 h, 2 min and 5 s, or 62 min and 5 s without hours. 1e300
  // saturates at 2147483647 seconds, which is 596523 h, 14 min and 7 s.
  const Case cases[] = {
      {Utils::FormatPlayerId(1234567), "12-345-67"},
      {Utils::FormatPlayerId(5), "00-000-05"},
      {Utils::FormatPlayerId(123456789), "1234-567-89"},
      {Utils::FormatPlayerId(-5), "-00-000-05"},
      {Utils::FormatPlayerId(std::numeric_limits<std::int64_t>::min()), "-92233720368547-758-08"},
      {Utils::FormatePackageImagePath("Main", "icon_gold"), "ui://Main/icon_gold"},
      {Utils::FormatTmFromSecondToMinute(3725.9, true), "01:02:05"},
      {Utils::FormatTmFromSecondToMinute(3725.9, false), "62:05"},
      {Utils::FormatTmFromSecondToMinute(0, true), "00:00:00"},
      {Utils::FormatTmFromSecondToMinute(360000, true), "100:00:00"},
      {Utils::FormatTmFromSecondToMinute(-65.5, false), "-01:-05"},
      {Utils::FormatTmFromSecondToMinute(std::nan(""), true), "00:00:00"},
      {Utils::FormatTmFromSecondToMinute(1e300, true), "596523:14:07"},
      {Utils::FormatTime(when), "03-07 09:05"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(UtilsTest, FormatTmMatchesPrintfForEveryCountdownSecond) {
  char buf[32];
  // 7 shares no factor with 60, so a seventh of the inputs still reaches every minute and second
  // value. The bound keeps hours below 100, where both formats write two digits.
  for (int s = 0; s < 100 * 3600; s += 7) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
    // The added half second would show up as a wrong label if the time were rounded up instead of
    // truncated.
    ASSERT_EQ(Utils::FormatTmFromSecondToMinute(s + 0.5, true), buf);
  }
}

TEST(UtilsTest, RandomVersionJoinsTheQuery) {
  struct Case {
    const char* url;
    const char* prefix;
    const char* suffix;
  };
  const Case cases[] = {
      {"http://h/a.json", "http://h/a.json?v=", ""},
      {"http://h/a.json?x=1", "http://h/a.json?x=1&v=", ""},
      {"http://h/a.json?", "http://h/a.json?v=", ""},
      {"http://h/a.json?x=1&", "http://h/a.json?x=1&v=", ""},
      {"http://h/a.json#top", "http://h/a.json?v=", "#top"},
      {"http://h/a.json?x=1#top?", "http://h/a.json?x=1&v=", "#top?"},
  };
  // A fixed seed repeats the same draws on every run, so a failure can be reproduced.
  Engine::Random::InitState(7);
  for (const Case& c : cases) {
    for (int round = 0; round < 50; ++round) {
      const std::string got = Utils::FormalUrlWithRandomVersion(c.url);
      const std::string prefix = c.prefix, suffix = c.suffix;
      ASSERT_EQ(got.substr(0, prefix.size()), prefix) << got;
      ASSERT_EQ(got.substr(got.size() - suffix.size()), suffix) << got;
      // What remains between the expected prefix and suffix must be the random number and nothing
      // else.
      const std::string number = got.substr(prefix.size(), got.size() - prefix.size() - suffix.size());
      ASSERT_FALSE(number.empty()) << got;
      // Checked before std::stoi, which would skip leading blanks and ignore trailing text.
      ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << got;
      const int v = std::stoi(number);
      ASSERT_GE(v, 1);
      ASSERT_LE(v, 1000);
    }
  }
}

// Hex lets line feeds, NUL and invalid bytes travel as one plain line per input: "a\n" becomes
// "610a".
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // unsigned char keeps bytes above 0x7F from turning into negative indexes.
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Both patterns against python3's re.fullmatch over bytes, one table.
TEST(UtilsTest, ValidationMatchesPythonFullmatch) {
  // The NUL case passes its length explicitly, since a plain literal would end at the NUL. One
  // phone number begins with a full-width digit, which is several bytes in UTF-8 and must not pass
  // for an ASCII 1.
  const std::vector<std::string> inputs = {
      "", "a", "abc_DEF@x.y-z", "abc\n", "abc\r\n", "\nabc", "ab c", "ab\tc", "user+1", "a/b", "用户",
      "abc\xC3", std::string("ab\0c", 4), "-", "@@..__--", "13800138000", "13800138000\n", "1380013800",
      "138001380000", "23800138000", "1380013800a", " 13800138000", "13800138000 ", "１3800138000",
      "12345678901", "1\n3800138000",
  };
  std::string input;
  for (const std::string& s : inputs) input += Hex(s) + "\n";
  // The script sits inside double quotes on a command line, so the Python uses single quotes only
  // and "$" is written with a backslash.
  const std::string script =
      "import re, sys\n"
      "for line in sys.stdin.read().split():\n"
      "    s = bytes.fromhex(line)\n"
      "    a = re.fullmatch(rb'^[A-Za-z0-9_@.-]+\\$', s) is not None\n"
      "    p = re.fullmatch(rb'^1[0-9]{10}\\$', s) is not None\n"
      "    print(int(a), int(p))\n";
  // The tool prints one pair of flags per input line, in input order.
  std::istringstream oracle(Testing::RunTool("python3 -c \"" + script + "\"", input));
  // The empty text is not a line of the oracle's input: it matches neither pattern.
  EXPECT_FALSE(Utils::IsValidAccountName(""));
  EXPECT_FALSE(Utils::IsValidPhoneNum(""));
  for (const std::string& s : inputs) {
    // Reading a pair for the empty text would shift the later answers by one input.
    if (s.empty()) continue;
    int account = -1, phone = -1;
    // Fatal on purpose: once a read fails, the remaining comparisons would have no answers behind
    // them.
    ASSERT_TRUE(oracle >> account >> phone) << "oracle ended before " << Hex(s);
    EXPECT_EQ(Utils::IsValidAccountName(s), account == 1) << Hex(s);
    EXPECT_EQ(Utils::IsValidPhoneNum(s), phone == 1) << Hex(s);
  }
  EXPECT_FALSE(Utils::IsValidAccountName("abc\n"));
  EXPECT_FALSE(Utils::IsValidPhoneNum("13800138000\n"));
}

TEST(UtilsTest, EllipsisCountsCodePoints) {
  struct Case {
    std::string str;
    int show;
    std::string want;
  };
  // Byte escapes are kept in a literal of their own because a hex escape takes in all hex digits
  // that follow, and "abc" would become part of it.
  const Case cases[] = {
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghij", 4, "abcd..."},
      {"abcdefghij", 0, "..."},
      {"abcdefghij", -3, "..."},
      {"", 0, ""},
      {"你好世界和平", 6, "你好世界和平"},
      {"你好世界和平", 2, "你好..."},
      {"a😀b", 2, "a😀..."},
      {"a😀b", 1, "a..."},
      // Invalid bytes count one each; a truncated sequence is cut at its broken byte only.
      {"\xFF\xFE" "abc", 2, "\xFF\xFE..."},
      {"\xE4\xBD" "abc", 1, "\xE4..."},
      {"\xC0\xAF" "x", 1, "\xC0..."},        // overlong form
      {"\xED\xA0\x80" "x", 1, "\xED..."},    // surrogate
      {"\xF4\x90\x80\x80" "x", 1, "\xF4..."},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Utils::AddEllipsisToStr(c.str, 100, c.show), c.want) << c.str << " " << c.show;
}

TEST(UtilsTest, CompareVersionRemovesDots) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  // Blanks and a sign are accepted around the joined digits: " 1.2.3 " becomes " 123 " and is
  // trimmed, and "+12" equals 12. An empty second version wins the first check even when the first
  // one is empty too.
  const Case cases[] = {
      {"1.2.10", "1.3.0", 1},  // 1210 against 130
      {"1.3.0", "1.2.10", -1},
      {"1.0.0", "100", 0},
      {"2.0", "", 1},
      {"", "", 1},
      {" 1.2.3 ", "123", 0},
      {"\t1.2\n", "+12", 0},
      {"-1.0", "0", -1},
      {"9.223.372.036.854.775.807", "1", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Utils::CompareVersion(c.a, c.b), c.want) << c.a << " / " << c.b;
  // "1.2.-3" loses its dots and becomes "12-3", where the sign is no longer in front; "1e3" fails
  // because integers take no exponent.
  for (const char* bad : {"1.2a", "", "1 2", "1.2.-3", "v1.2", "+", "1e3", "0x10"})
    EXPECT_THROW(Utils::CompareVersion(bad, "1"), std::invalid_argument) << bad;
  EXPECT_THROW(Utils::CompareVersion("1", "1.2,3"), std::invalid_argument);
  // One above the largest int64. The same digits with a minus sign are exactly the smallest one,
  // so the next line expects a result and no exception.
  EXPECT_THROW(Utils::CompareVersion("9.223.372.036.854.775.808", "1"), std::out_of_range);
  EXPECT_EQ(Utils::CompareVersion("-9.223.372.036.854.775.808", "1"), -1);
}

TEST(UtilsTest, ParseVectorIgnoresTheLocale) {
  // A locale with a decimal comma, when the machine has one: parsing must not follow it.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  // The old name was copied into a string because a later setlocale call may overwrite the text it
  // returned. When none of these locales is installed the checks still run, in the current one.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_ALL, name)) break;
  struct Case2 {
    const char* str;
    Engine::Vector2 want;
  };
  // Too few parts give a zero vector without parsing, so "1" does not throw; parts beyond the
  // second are ignored.
  const Case2 cases2[] = {
      {"1,2", {1, 2}},
      {"1,2,3", {1, 2}},
      {" 1.5 ,\t-2.25\n", {1.5f, -2.25f}},
      {"+0.5,1e2", {0.5f, 100}},
      {"1", {0, 0}},
      {"", {0, 0}},
  };
  for (const Case2& c : cases2) EXPECT_EQ(Utils::ParseVector2(c.str), c.want) << c.str;
  struct Case3 {
    const char* str;
    Engine::Vector3 want;
  };
  const Case3 cases3[] = {
      {"1,2", {0, 0, 0}},
      {"1,2,3", {1, 2, 3}},
      {"0.1, 0.2, 0.3,junk", {0.1f, 0.2f, 0.3f}},
  };
  for (const Case3& c : cases3) EXPECT_EQ(Utils::ParseVector3(c.str), c.want) << c.str;
  // Each text here has two parts, so none can slip through as a zero vector and every failure
  // comes from ParseFloat.
  for (const char* bad : {"1,", ",1", "1,2x", "1,0x10", "1,+-2", "1,- 2", "1,1 2"})
    EXPECT_THROW(Utils::ParseVector2(bad), std::invalid_argument) << bad;
  EXPECT_THROW(Utils::ParseVector3("1,2,abc"), std::invalid_argument);
  // 1e60 is well formed but far above the largest float, about 3.4e38.
  EXPECT_THROW(Utils::ParseVector2("1,1e60"), std::out_of_range);
  // The checks above are EXPECTs, which do not leave the test on failure, so this restore is still
  // reached.
  std::setlocale(LC_ALL, old.c_str());
}

class UtilsShaderTest : public Testing::EngineFixture {};

TEST_F(UtilsShaderTest, ShaderRecoverRebindsByName) {
  // Both shaders carry one name, so only comparing pointers shows which of the two a material
  // holds.
  auto stale = std::make_shared<Engine::Shader>("Custom/Glow");  // same name, not the registered one
  auto registered = Engine::Shader::Register("Custom/Glow");
  auto orphan = std::make_shared<Engine::Shader>("Custom/Unknown");
  auto make = [&](auto shader) { return std::make_shared<Engine::Material>(shader); };

  Engine::GameObject* root = Engine::GameObject::Create("Root");
  Engine::GameObject* child = Engine::GameObject::Create("Child", root);
  // An inactive child is still part of the search, since RecoverShaders asks for inactive objects
  // too.
  child->SetActive(false);
  auto* r1 = root->AddComponent<Engine::Renderer>();
  auto* r2 = child->AddComponent<Engine::Renderer>();
  r1->SetSharedMaterials({make(stale), make(stale)});
  r2->SetSharedMaterials({make(orphan)});

  // Must simply return; a crash here would end the test run.
  Utils::ShaderRecover(nullptr);
  Utils::ShaderRecover(root);
  EXPECT_EQ(r1->SharedMaterials()[0]->GetShader(), registered);
  EXPECT_EQ(r1->SharedMaterials()[1]->GetShader(), stale);   // only the first material
  EXPECT_EQ(r2->SharedMaterials()[0]->GetShader(), orphan);  // nothing registered under its name
  // Walks the whole list, so the second material, still stale after ShaderRecover, is now re-bound
  // as well.
  Utils::ShaderRecover2(root);
  EXPECT_EQ(r1->SharedMaterials()[1]->GetShader(), registered);
}

}  // namespace
}  // namespace Tarsk
