#pragma once
// DateTime: a calendar date and time without time zone, in ticks of 100 ns from
// 0001-01-01 00:00:00 (ticks 0, the zero value) to 9999-12-31 23:59:59.9999999.
//
// Wire form (a nested message): field 1 = the span from 1970-01-01 00:00:00 as a zigzag signed
// 64-bit count of the scale's units (omitted when 0), field 2 = the scale (omitted for days):
// 0 days, 1 hours, 2 minutes, 3 seconds, 4 milliseconds, 5 ticks, 15 min/max marker (count 1 is
// the largest date-time, -1 the smallest). The writer picks the coarsest scale that divides the
// span exactly. JSON form: "MM/dd/yyyy HH:mm:ss" (24-hour clock, fractions dropped).
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

class DateTime {
 public:
  static constexpr std::int64_t TicksPerSecond = 10'000'000;
  static constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;
  static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

  constexpr DateTime() = default;
  // Throws std::out_of_range outside 0..MaxTicks.
  explicit DateTime(std::int64_t ticks);
  // Throws std::out_of_range for an invalid calendar date or time.
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
           std::int64_t fraction_ticks = 0);

  static constexpr DateTime MinValue() { return DateTime(); }
  static DateTime MaxValue() { return DateTime(MaxTicks); }

  constexpr std::int64_t Ticks() const { return ticks_; }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;

  // "MM/dd/yyyy HH:mm:ss".
  std::string ToJsonText() const;
  // Reads "MM/dd/yyyy HH:mm:ss" (also "M/d/yyyy H:mm:ss") or ISO "yyyy-MM-ddTHH:mm:ss[.fffffff]".
  // Throws DecodeError on anything else.
  static DateTime ParseJsonText(std::string_view text);

  // Wire value: count and scale as defined above. Decode throws DecodeError for an unknown
  // scale or a value outside the representable range.
  struct WireValue {
    std::int64_t Count = 0;
    std::uint32_t Scale = 0;
  };
  WireValue ToWire() const;
  static DateTime FromWire(std::int64_t count, std::uint32_t scale);

  friend constexpr auto operator<=>(const DateTime&, const DateTime&) = default;

 private:
  std::int64_t ticks_ = 0;
};

}  // namespace Platform
