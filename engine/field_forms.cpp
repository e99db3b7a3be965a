#include "engine/field_forms.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/dates.h"

namespace orvel::engine {
namespace {

constexpr std::int64_t SecondsPerDay = 86400;
// Day 1 of the dBase 7 timestamp, 1 January 0001, is this Julian day + 1.
constexpr std::int64_t TimestampDayZero = 1721425;
constexpr std::uint32_t SignBit32 = 0x80000000U;
constexpr std::uint64_t SignBit64 = 0x8000000000000000ULL;

std::uint64_t ReadUint64(const std::uint8_t* bytes) {
  return static_cast<std::uint64_t>(ReadUint32(bytes)) |
         (static_cast<std::uint64_t>(ReadUint32(bytes + 4)) << 32);
}

std::uint64_t ReadBigUint64(const std::uint8_t* bytes) {
  return (static_cast<std::uint64_t>(ReadBigUint32(bytes)) << 32) | ReadBigUint32(bytes + 4);
}

bool AllZero(const std::uint8_t* bytes, std::size_t length) {
  return std::all_of(bytes, bytes + length, [](std::uint8_t b) { return b == 0; });
}

Text TwoDigits(std::int64_t value) {
  return Text{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// "YYYY-MM-DD hh:mm:ss" of a Julian day and the milliseconds since its
// midnight, rounded to the nearest second (half up: writers store 16:10:00 as
// 58,199,999 ms), in the proleptic Gregorian calendar; "" outside the years
// 1..9999.
Text DateTimeText(std::int64_t julian_day, std::int64_t milliseconds) {
  const std::int64_t all_seconds = (milliseconds + 500) / 1000;
  julian_day += all_seconds / SecondsPerDay;
  const std::int64_t seconds = all_seconds % SecondsPerDay;
  const CalendarDate date = GregorianDate(julian_day);
  if (date.Year == 0) return {};
  Text year = std::to_string(date.Year);
  year.insert(0, 4 - year.size(), '0');
  return year + "-" + TwoDigits(date.Month) + "-" + TwoDigits(date.Day) + " " +
         TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
         TwoDigits(seconds % 60);
}

Text CurrencyText(std::int64_t value) {
  // Worked in unsigned arithmetic, where the lowest value also has a magnitude.
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  Text fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

}  // namespace

Text ShortestDoubleText(double value) {
  if (!std::isfinite(value)) return {};
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Text(buffer, result.ptr);
}

bool FlagBitSet(const std::uint8_t* flags, std::size_t length, std::int32_t bit) {
  if (bit < 0 || static_cast<std::size_t>(bit / 8) >= length) return false;
  return (flags[bit / 8] & (1U << (bit % 8))) != 0;
}

Text FormValueText(ValueForm form, TableFamily family, const std::uint8_t* bytes,
                   std::size_t length) {
  const bool ordered = family == TableFamily::Dbase7;
  switch (form) {
    case ValueForm::Int32:
      if (length < 4) break;
      if (!ordered) return std::to_string(static_cast<std::int32_t>(ReadUint32(bytes)));
      if (AllZero(bytes, 4)) return {};
      return std::to_string(static_cast<std::int32_t>(ReadBigUint32(bytes) ^ SignBit32));
    case ValueForm::Double: {
      if (length < 8) break;
      if (!ordered) return ShortestDoubleText(std::bit_cast<double>(ReadUint64(bytes)));
      // Positive numbers are stored with the sign bit set, negative ones
      // with every bit inverted, so that the bytes sort like the values.
      const std::uint64_t stored = ReadBigUint64(bytes);
      const std::uint64_t bits = (stored & SignBit64) != 0 ? stored ^ SignBit64 : ~stored;
      return ShortestDoubleText(std::bit_cast<double>(bits));
    }
    case ValueForm::Currency:
      if (length < 8) break;
      return CurrencyText(static_cast<std::int64_t>(ReadUint64(bytes)));
    case ValueForm::DateTime: {
      if (!ordered) {
        if (length < 8) break;
        const std::uint32_t day = ReadUint32(bytes);
        // Blanks in an unfilled record read as a day far beyond the calendar.
        if (day == 0 || day == 0x20202020U) return {};
        return DateTimeText(day, ReadUint32(bytes + 4));
      }
      if (length < 8 || AllZero(bytes, 8)) return {};
      const double milliseconds = std::bit_cast<double>(ReadBigUint64(bytes));
      if (!std::isfinite(milliseconds) || milliseconds < 0 ||
          milliseconds > 1e16) {  // far beyond the year 9999
        return {};
      }
      // Whole milliseconds: the rounding to seconds is the same from them.
      const auto whole = static_cast<std::int64_t>(milliseconds);
      return DateTimeText(TimestampDayZero, whole);
    }
    default:
      return Text(reinterpret_cast<const char*>(bytes), length);
  }
  // Too few bytes for the form: blank, never the bytes themselves, which
  // would stand where a number or a date belongs.
  return {};
}

}  // namespace orvel::engine
