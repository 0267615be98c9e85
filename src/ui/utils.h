#pragma once
// Static client utilities for the logic module: id and time labels, cache-busting URLs, account and
// phone validation, a version comparison, vector parsing and shader re-binding.
//
// - Number parsing (CompareVersion, ParseVector2/3) never reads the C locale: the decimal point is
//   ".", blanks (space, tab, CR, LF, VT, FF) around a number are accepted, and a leading "+" or "-".
//   A text that is not a number throws std::invalid_argument; a number beyond the type's range
//   throws std::out_of_range.
// - IsValidAccountName and IsValidPhoneNum match the whole text: a trailing line feed fails.
// - AddEllipsisToStr counts UTF-8 code points (an invalid byte counts as one) and never cuts a
//   sequence in two.
// - CompareVersion here removes every "." and compares the rest as one integer, so "1.2.10" is
//   newer than "1.3.0" (1210 > 130). That is the logic's comparison; the updater's part-wise one
//   (Updater::CompareVersion in shell/updater) is a different operation: do not swap them.
// Main thread only (FormalUrlWithRandomVersion draws from the engine random).
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "engine/game_object.h"
#include "engine/math_types.h"

namespace Tarsk {

class Utils {
 public:
  // "00-000-00": at least seven digits, grouped 2-3-2 from the right, extra digits in the first
  // group (1234567 -> "12-345-67", 5 -> "00-000-05", -5 -> "-00-000-05").
  static std::string FormatPlayerId(std::int64_t actor_id);
  // "ui://" + package_name + "/" + image_name.
  static std::string FormatePackageImagePath(std::string_view package_name, std::string_view image_name);
  // tm truncated to whole seconds (NaN gives 0, beyond the 32-bit range saturates), then "hh:mm:ss"
  // or, without hours, "mm:ss" with unbounded minutes; each field at least two digits.
  static std::string FormatTmFromSecondToMinute(double tm, bool showhours);
  // url with "v=" and a random integer in [1, 1000] added to its query: "?v=" when it has none,
  // "&v=" when it has one; the query goes before a "#" fragment.
  static std::string FormalUrlWithRandomVersion(std::string_view url);
  // One or more of A-Z, a-z, 0-9, "_", "@", ".", "-".
  static bool IsValidAccountName(std::string_view str);
  // Eleven ASCII digits beginning with 1.
  static bool IsValidPhoneNum(std::string_view phone_num);
  // The first show_length code points and "..." when str has more, else str; max_length is unused
  // (kept for callers); a negative show_length counts as 0.
  static std::string AddEllipsisToStr(std::string_view str, int max_length, int show_length);
  // Re-binds, for every renderer of obj and its descendants (inactive included), the shader of its
  // shared material to the registered shader of the same name (kept when none is registered).
  // Null or destroyed obj: nothing.
  static void ShaderRecover(Engine::GameObject* obj);
  // As ShaderRecover, and every material of each renderer's shared material list too.
  static void ShaderRecover2(Engine::GameObject* obj);
  // 1 when version2 is empty; else both without their dots as signed 64-bit integers, giving 1, 0
  // or -1 as version1 is greater than, equal to or less than version2.
  static int CompareVersion(std::string_view version1, std::string_view version2);
  // "MM-dd HH:mm" of the broken-down time (tm_mon counts from 0).
  static std::string FormatTime(const std::tm& dt_time);
  // Split at ","; the first two (three) parts as floats, or zero when there are fewer parts.
  static Engine::Vector2 ParseVector2(std::string_view str);
  static Engine::Vector3 ParseVector3(std::string_view str);
};

}  // namespace Tarsk
