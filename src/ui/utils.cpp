// g++ 12 warns falsely inside libstdc++'s regex compiler (a std::function it moves from
// "may be used uninitialized"); the pragma has to be in force where that header is first read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ui/utils.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/material.h"
#include "engine/random.h"

namespace Tarsk {
namespace {

// Appends v with at least two digits ("-05" for -5, as the "00" pattern writes it).
void AppendTwoDigits(std::string& out, std::int64_t v) {
  // The sign is removed in unsigned arithmetic, since negating the smallest int64 as a signed
  // value would overflow.
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  if (v < 0) out.push_back('-');
  char buf[20];
  int n = 0;
  // Digits come out lowest first and are written back in reverse; the loop body runs at least once
  // so that 0 yields a digit. For 5 the buffer holds '5', then the padding '0', and the output is
  // "05".
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 2) buf[n++] = '0';
  while (n > 0) out.push_back(buf[--n]);
}

// The range from tab to CR also covers LF, VT and FF; unlike std::isspace, the result does not
// depend on the locale.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void FailFormat(std::string_view what, std::string_view text) {
  throw std::invalid_argument(std::string(what) + ": \"" + std::string(text) + "\" is not a number");
}

// The sign is taken off by hand because std::from_chars accepts no "+", and the digits are read as
// unsigned so that the magnitude of the smallest int64 fits.
std::int64_t ParseInt64(std::string_view text) {
  std::string_view s = TrimBlanks(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A digit must follow the sign directly, which rejects "+", "+-5" and "- 5".
  if (s.empty() || s.front() < '0' || s.front() > '9') FailFormat("CompareVersion", text);
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  // Checked before the range: from_chars runs past all the digits even when they overflow, so a
  // long number with trailing junk is reported as malformed and not as too large.
  if (end != s.data() + s.size()) FailFormat("CompareVersion", text);
  // The negative side reaches one further: 9223372036854775808 is allowed only after a "-".
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  if (ec == std::errc::result_out_of_range || magnitude > limit)
    throw std::out_of_range("CompareVersion: \"" + std::string(text) + "\" is beyond 64 bits");
  // The subtraction wraps in unsigned arithmetic, so a magnitude of 2^63 becomes the smallest
  // int64 without signed overflow.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

float ParseFloat(std::string_view text) {
  std::string_view s = TrimBlanks(text);
  // from_chars takes a "-" but no "+", so the plus is dropped here; without the inner check "+-2"
  // would then pass as -2.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') FailFormat("ParseVector", text);
  }
  if (s.empty()) FailFormat("ParseVector", text);
  float value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // The general format reads "1e2" as 100 but stops at the x of "0x10", and the leftover text
  // makes that a failure.
  if (ec == std::errc::invalid_argument || end != s.data() + s.size()) FailFormat("ParseVector", text);
  if (ec == std::errc::result_out_of_range)
    throw std::out_of_range("ParseVector: \"" + std::string(text) + "\" is beyond a float");
  return value;
}

// The first n parts of s split at ",", or nothing when it has fewer.
bool SplitParts(std::string_view s, std::size_t n, std::string_view* parts) {
  std::size_t found = 0;
  // Text after the nth part is not looked at: "1,2,3" with n = 2 gives "1" and "2". An empty part
  // still counts, so "1," yields two parts and it is ParseFloat that rejects the second.
  while (found < n) {
    std::size_t comma = s.find(',');
    parts[found++] = s.substr(0, comma);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return found == n;
}

// Length of the valid UTF-8 sequence at s[i], or 1 for a byte that starts none.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // 0 marks a byte that cannot lead a sequence: a continuation byte, C0 and C1 (overlong forms
  // only) and F5 upwards.
  std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len <= 1 || i + len > s.size()) return 1;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  // Second-byte limits that rule out overlong forms, surrogates and code points above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b == 0xE0) lo = 0xA0;
  else if (b == 0xED) hi = 0x9F;
  else if (b == 0xF0) lo = 0x90;
  else if (b == 0xF4) hi = 0x8F;
  if (b1 < lo || b1 > hi) return 1;
  // From the third byte on, only the continuation pattern 10xxxxxx is required.
  for (std::size_t k = 2; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return len;
}

void RebindShader(const std::shared_ptr<Engine::Material>& material) {
  // The material is changed in place, so every renderer sharing it gets the new shader.
  if (!material || !material->GetShader()) return;
  if (auto found = Engine::Shader::Find(material->GetShader()->Name())) material->SetShader(std::move(found));
}

void RecoverShaders(Engine::GameObject* obj, bool whole_list) {
  if (!obj || obj->IsDestroyed()) return;
  for (Engine::Renderer* renderer : obj->GetComponentsInChildren<Engine::Renderer>(true)) {
    RebindShader(renderer->SharedMaterial());
    if (whole_list)
      for (const auto& material : renderer->SharedMaterials()) RebindShader(material);
  }
}

}  // namespace

std::string Utils::FormatPlayerId(std::int64_t actor_id) {
  // Negated as unsigned for the same reason as in AppendTwoDigits.
  std::uint64_t u = actor_id < 0 ? 0 - static_cast<std::uint64_t>(actor_id) : static_cast<std::uint64_t>(actor_id);
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n < 7) digits[n++] = '0';
  std::string out;
  if (actor_id < 0) out.push_back('-');
  // Index 0 is the last digit, so the dashes after indexes 5 and 2 leave groups of three and two
  // at the end: 1234567 gives "12-", "345-", "67".
  for (int i = n - 1; i >= 0; --i) {
    out.push_back(digits[i]);
    if (i == 5 || i == 2) out.push_back('-');
  }
  return out;
}

std::string Utils::FormatePackageImagePath(std::string_view package_name, std::string_view image_name) {
  std::string out;
  out.reserve(6 + package_name.size() + image_name.size());
  out.append("ui://").append(package_name).push_back('/');
  out.append(image_name);
  return out;
}

std::string Utils::FormatTmFromSecondToMinute(double tm, bool showhours) {
  std::int64_t s = 0;
  // The limits are applied before the cast because converting an out-of-range double to an integer
  // is undefined. NaN fails both comparisons and would reach the cast, so it has its own branch.
  if (std::isnan(tm)) s = 0;
  else if (tm >= 2147483647.0) s = 2147483647;
  else if (tm <= -2147483648.0) s = -2147483648LL;
  else s = static_cast<std::int64_t>(tm);
  std::string out;
  if (showhours) {
    // Division and remainder truncate toward zero, so each nonzero field of a negative time
    // carries its own sign: -65 seconds without hours gives "-01:-05".
    AppendTwoDigits(out, s / 3600);
    out.push_back(':');
    AppendTwoDigits(out, s % 3600 / 60);
  } else {
    AppendTwoDigits(out, s / 60);
  }
  out.push_back(':');
  AppendTwoDigits(out, s % 60);
  return out;
}

std::string Utils::FormalUrlWithRandomVersion(std::string_view url) {
  const std::size_t hash = url.find('#');
  // Only the part before "#" is searched for a query, so a "?" inside the fragment does not count.
  const std::string_view base = url.substr(0, hash);
  std::string out(base);
  if (base.find('?') == std::string_view::npos) out.push_back('?');
  else if (base.back() != '?' && base.back() != '&') out.push_back('&');
  // The upper bound is exclusive, so the largest value is 1000.
  out.append("v=").append(std::to_string(Engine::Random::Range(1, 1001)));
  if (hash != std::string_view::npos) out.append(url.substr(hash));
  return out;
}

bool Utils::IsValidAccountName(std::string_view str) {
  // regex_match matches the whole text, so "$" cannot stop before a final line feed.
  static const std::regex pattern("^[A-Za-z0-9_@.-]+$");
  return std::regex_match(str.begin(), str.end(), pattern);
}

bool Utils::IsValidPhoneNum(std::string_view phone_num) {
  static const std::regex pattern("^1[0-9]{10}$");
  return std::regex_match(phone_num.begin(), phone_num.end(), pattern);
}

std::string Utils::AddEllipsisToStr(std::string_view str, int /*max_length*/, int show_length) {
  const std::size_t keep = show_length < 0 ? 0 : static_cast<std::size_t>(show_length);
  std::size_t i = 0, points = 0;
  // i is a byte offset that moves by whole sequences, so the cut below falls between characters.
  while (i < str.size() && points < keep) {
    i += SequenceLength(str, i);
    ++points;
  }
  // Reaching the end means str has no more than keep code points, and no dots are added.
  if (i >= str.size()) return std::string(str);
  std::string out(str.substr(0, i));
  out.append("...");
  return out;
}

void Utils::ShaderRecover(Engine::GameObject* obj) { RecoverShaders(obj, false); }

void Utils::ShaderRecover2(Engine::GameObject* obj) { RecoverShaders(obj, true); }

int Utils::CompareVersion(std::string_view version1, std::string_view version2) {
  // Only a text that is empty from the start takes this path; "." loses its dot and then fails in
  // ParseInt64, as does an empty version1 against a non-empty version2.
  if (version2.empty()) return 1;
  auto without_dots = [](std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (char c : v)
      if (c != '.') out.push_back(c);
    return out;
  };
  // The temporary string lives until the call returns, long enough for the view passed in. An
  // error message quotes the text without its dots.
  const std::int64_t a = ParseInt64(without_dots(version1));
  const std::int64_t b = ParseInt64(without_dots(version2));
  return a > b ? 1 : a == b ? 0 : -1;
}

std::string Utils::FormatTime(const std::tm& dt_time) {
  std::string out;
  AppendTwoDigits(out, dt_time.tm_mon + 1);
  out.push_back('-');
  AppendTwoDigits(out, dt_time.tm_mday);
  out.push_back(' ');
  AppendTwoDigits(out, dt_time.tm_hour);
  out.push_back(':');
  AppendTwoDigits(out, dt_time.tm_min);
  return out;
}

Engine::Vector2 Utils::ParseVector2(std::string_view str) {
  std::string_view parts[2];
  if (!SplitParts(str, 2, parts)) return {};
  // Braces evaluate from left to right, so the first bad part is the one reported.
  return {ParseFloat(parts[0]), ParseFloat(parts[1])};
}

Engine::Vector3 Utils::ParseVector3(std::string_view str) {
  std::string_view parts[3];
  if (!SplitParts(str, 3, parts)) return {};
  return {ParseFloat(parts[0]), ParseFloat(parts[1]), ParseFloat(parts[2])};
}

}  // namespace Tarsk
