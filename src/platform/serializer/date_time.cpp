/*
 * Converts between a tick count and calendar fields, JSON text and the scaled wire form. Ticks are
 * the only state, so each calendar getter derives its field anew. Text parsing and wire decoding
 * both finish in a range-checking constructor, and bad input to either surfaces as DecodeError,
 * while direct construction throws std::out_of_range.
 */
#include "platform/serializer/date_time.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "platform/serializer/serializer_error.h"

namespace Platform {
namespace {

// Days from 0001-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
  static constexpr int kCum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const std::int64_t yy = y - 1;
  // Counts the finished years with their leap days, then the finished months and days. For
  // 1970-01-01, yy is 1969: 718685 + 492 - 19 + 4 = 719162 days, which times TicksPerDay is
  // UnixEpochTicks. The month must be 1 to 12, as it indexes the table.
  std::int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400 + kCum[m - 1] + (d - 1);
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The sum above covers leap days of earlier years only; this year's counts once February is
  // over.
  if (leap && m > 2) ++days;
  return days;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

struct Civil {
  int Year, Month, Day;
};

Civil CivilFromDays(std::int64_t days) {
  // Walk 400/100/4/1-year cycles from 0001-01-01.
  std::int64_t n = days;
  const std::int64_t y400 = n / 146097;
  n %= 146097;
  std::int64_t y100 = n / 36524;
  // The last day of a 400-year cycle would otherwise open a fifth century. For 0400-12-31, n is
  // 146096 and the division gives 4; with 3 instead, 36524 days remain, y4 is 24, and y1 is
  // likewise held at 3, giving year 300 + 96 + 3 + 1 = 400.
  if (y100 == 4) y100 = 3;
  n -= y100 * 36524;
  const std::int64_t y4 = n / 1461;
  n %= 1461;
  std::int64_t y1 = n / 365;
  if (y1 == 4) y1 = 3;
  n -= y1 * 365;
  const int year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  int month = 1;
  // n is the zero-based day of the year and shrinks to the zero-based day of the month, hence the
  // + 1 on return.
  while (n >= DaysInMonth(year, month)) {
    n -= DaysInMonth(year, month);
    ++month;
  }
  return {year, month, static_cast<int>(n) + 1};
}

// Indexed by the wire scale, so the order is part of the format. It must also run from coarse to
// fine, because ToWire takes the first unit that fits.
constexpr std::int64_t kScaleTicks[] = {
    DateTime::TicksPerDay, 3600 * DateTime::TicksPerSecond, 60 * DateTime::TicksPerSecond,
    DateTime::TicksPerSecond, 10'000, 1};

}  // namespace

DateTime::DateTime(std::int64_t ticks) : ticks_(ticks) {
  if (ticks < 0 || ticks > MaxTicks) throw std::out_of_range("DateTime: ticks out of range");
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second,
                   std::int64_t fraction_ticks) {
  // The month check must come before DaysInMonth, which uses the month as an array index;
  // short-circuit evaluation guarantees that. A second of 60 is rejected, so leap seconds cannot
  // be represented.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || fraction_ticks < 0 || fraction_ticks >= TicksPerSecond)
    throw std::out_of_range("DateTime: invalid date or time");
  ticks_ = DaysFromCivil(year, month, day) * TicksPerDay +
           (hour * 3600 + minute * 60 + second) * TicksPerSecond + fraction_ticks;
}

int DateTime::Year() const { return CivilFromDays(ticks_ / TicksPerDay).Year; }
int DateTime::Month() const { return CivilFromDays(ticks_ / TicksPerDay).Month; }
int DateTime::Day() const { return CivilFromDays(ticks_ / TicksPerDay).Day; }
int DateTime::Hour() const { return static_cast<int>(ticks_ % TicksPerDay / (3600 * TicksPerSecond)); }
// A day is a whole number of hours, so the remainder by the hour drops the date as well.
int DateTime::Minute() const { return static_cast<int>(ticks_ % (3600 * TicksPerSecond) / (60 * TicksPerSecond)); }
int DateTime::Second() const { return static_cast<int>(ticks_ % (60 * TicksPerSecond) / TicksPerSecond); }

std::string DateTime::ToJsonText() const {
  const Civil c = CivilFromDays(ticks_ / TicksPerDay);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", c.Month, c.Day, c.Year, Hour(),
                Minute(), Second());
  return buf;
}

DateTime DateTime::ParseJsonText(std::string_view text) {
  auto fail = [&]() -> DateTime {
    throw DecodeError("invalid date-time text \"" + std::string(text.substr(0, 64)) + "\"");
  };
  std::size_t pos = 0;
  auto number = [&](int min_digits, int max_digits, int& out) {
    const std::size_t start = pos;
    while (pos < text.size() && pos - start < static_cast<std::size_t>(max_digits) &&
           text[pos] >= '0' && text[pos] <= '9')
      ++pos;
    if (pos - start < static_cast<std::size_t>(min_digits)) return false;
    std::from_chars(text.data() + start, text.data() + pos, out);
    return true;
  };
  // Leaves the position alone on a mismatch, which lets the caller try 'T' and then a space at the
  // same place.
  auto expect = [&](char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  std::int64_t frac = 0;
  // A dash at index 4 selects the ISO form; the length test comes first to keep that index in
  // range.
  if (text.size() >= 10 && text[4] == '-') {
    if (!number(4, 4, y) || !expect('-') || !number(2, 2, mo) || !expect('-') || !number(2, 2, d))
      return fail();
    // An ISO date without a time is accepted and means midnight.
    if (pos < text.size()) {
      if (!expect('T') && !expect(' ')) return fail();
      if (!number(2, 2, h) || !expect(':') || !number(2, 2, mi) || !expect(':') || !number(2, 2, s))
        return fail();
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          // Digits past the seventh are consumed but dropped, not rounded. Shorter fractions are
          // padded below: ".5" becomes 5, then 5,000,000 ticks.
          if (digits < 7) frac = frac * 10 + (text[pos] - '0'), ++digits;
          ++pos;
        }
        if (digits == 0) return fail();
        while (digits++ < 7) frac *= 10;
      }
    }
  } else {
    if (!number(1, 2, mo) || !expect('/') || !number(1, 2, d) || !expect('/') || !number(4, 4, y) ||
        !expect(' ') || !number(1, 2, h) || !expect(':') || !number(2, 2, mi) || !expect(':') ||
        !number(2, 2, s))
      return fail();
  }
  // Leftover text is an error, so a zone suffix such as "Z" is refused.
  if (pos != text.size()) return fail();
  try {
    // The parser checks only digits and separators; the constructor rejects impossible values such
    // as February 30.
    return DateTime(y, mo, d, h, mi, s, frac);
  } catch (const std::out_of_range&) {
    return fail();
  }
}

DateTime::WireValue DateTime::ToWire() const {
  // The two extremes must be tested before the scale search, which would otherwise encode them as
  // ordinary spans.
  if (ticks_ == MaxTicks) return {1, 15};
  if (ticks_ == 0) return {-1, 15};
  const std::int64_t span = ticks_ - UnixEpochTicks;
  // For 1970-01-02 12:00 the span is 36 hours: not whole days, so the result is {36, 1}. The epoch
  // itself gives {0, 0}, and earlier dates give negative counts.
  for (std::uint32_t scale = 0; scale < 5; ++scale)
    if (span % kScaleTicks[scale] == 0) return {span / kScaleTicks[scale], scale};
  return {span, 5};
}

DateTime DateTime::FromWire(std::int64_t count, std::uint32_t scale) {
  if (scale == 15) {
    if (count == 1) return MaxValue();
    if (count == -1) return MinValue();
    throw DecodeError("date-time: unknown min/max marker " + std::to_string(count));
  }
  if (scale > 5) throw DecodeError("date-time: unknown scale " + std::to_string(scale));
  const std::int64_t unit = kScaleTicks[scale];
  // The span must land inside 0..MaxTicks once the epoch is added.
  const std::int64_t lo = -UnixEpochTicks, hi = MaxTicks - UnixEpochTicks;
  // Comparing against divided limits comes before the multiplication, which could overflow for a
  // hostile or corrupt count. For days the accepted range is -719162 to 2932896.
  if (count < lo / unit || count > hi / unit)
    throw DecodeError("date-time: value out of range");
  const std::int64_t span = count * unit;
  if (span < lo || span > hi) throw DecodeError("date-time: value out of range");
  return DateTime(span + UnixEpochTicks);
}

}  // namespace Platform
