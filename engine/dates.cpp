/*
 * Converts dates between day numbers, calendar parts, the stored form and the text users see. Text
 * input is cut into parts, checked with IsValidDate and only then counted by DayNumber; output
 * goes back through DayNumberToDate before it is laid out. DateToText and TextToDate both take
 * their part order from PictureOf, so a change there alters writing and reading together.
 * GregorianDate stands apart, since it leaves out the 4000-year rule. The one thing kept between
 * calls is the century that completes two-digit years.
 */
#include "engine/dates.h"

#include <algorithm>
#include <optional>

#include "engine/table_slots.h"
#include "platform/clock.h"

namespace orvel::engine {
namespace {

// Ten cycles of 400 years less one day (10 * 146097 - 1), because the year 4000 has no leap day.
// Must agree with IsLeapYear.
constexpr std::int64_t DaysIn4000Years = 1460969;
constexpr std::int64_t DaysIn400Years = 146097;
constexpr std::int64_t DaysIn4Years = 1461;
constexpr std::int64_t DaysMarchToJuly = 153;
constexpr std::int64_t JulianOffset = 1721119;
constexpr std::int32_t LargestShownYear = 9999;

// Empty means the clock has not been read since the start or the last reset.
Text kept_century;

enum class PartOrder { MonthFirst, DayFirst, YearFirst };

struct Picture {
  PartOrder Order;
  char Separator;
};

Picture PictureOf(std::uint8_t format) {
  switch (format) {
    case 1:
      return {PartOrder::YearFirst, '.'};
    case 2:
    case 3:
    case 9:
      return {PartOrder::DayFirst, '/'};
    case 4:
      return {PartOrder::DayFirst, '.'};
    case 5:
      return {PartOrder::DayFirst, '-'};
    case 6:
    case 10:
      return {PartOrder::YearFirst, '/'};
    case 7:
      return {PartOrder::MonthFirst, '-'};
    default:  // 0, 8 and the formats that have no picture of their own
      return {PartOrder::MonthFirst, '/'};
  }
}

// `value` right-aligned in `width` positions, with blanks in front.
Text RightAligned(std::int32_t value, std::size_t width) {
  Text digits = std::to_string(value);
  // A longer number is not cut, so callers rule out years above 9999 first.
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

// The characters from 1-based `position` on, at most `count` of them.
Text Piece(const Text& text, std::size_t position, std::size_t count) {
  // A short text gives an empty part, which WholeNumber refuses: the day of "1999" would start at
  // position 7, where substr would throw.
  if (position < 1 || position > text.size()) return {};
  return text.substr(position - 1, count);
}

// A whole number after leading blanks: an optional sign, at least one digit,
// and nothing after the digits.
std::optional<std::int32_t> WholeNumber(const Text& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Empty text, blanks alone and a lone sign all end here.
  if (i == text.size()) return std::nullopt;
  std::int32_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Tested before the next digit is added, so the value never passes 999999999 and fits 32 bits.
    if (value > 99999999) return std::nullopt;  // no date part is that long
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

bool IsLeapYear(std::int32_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) && year % 4000 != 0;
}

bool IsValidDate(std::int32_t month, std::int32_t day, std::int32_t year) {
  if (day < 1 || month < 1 || month > 12) return false;
  // Keeps in step with FirstDayNumber, 1 March of year 0. Negative years pass here and are refused
  // by the range check of DayNumber.
  if (year == 0 && month <= 2) return false;
  std::int32_t length = 31;
  if (month == 2) {
    length = IsLeapYear(year) ? 29 : 28;
  } else if (month == 4 || month == 6 || month == 9 || month == 11) {
    length = 30;
  }
  return day <= length;
}

std::int32_t DayNumber(std::int32_t month, std::int32_t day, std::int32_t year) {
  // Counted from March, so that the leap day falls at the end of a year.
  // 64-bit arithmetic keeps any 32-bit input from overflowing on its way to
  // the range check.
  std::int64_t m = month;
  std::int64_t y = year;
  // January and February become months 10 and 11 of the year before: 1 January 2000 counts as
  // month 10 of 1999.
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  std::int64_t result = (y / 4000) * DaysIn4000Years;
  const std::int64_t q = y % 4000;
  // Multiplying before dividing by 4 lets the quarter days add up to leap days. For 1999 the
  // centuries give 19 * 146097 / 4 = 693960 and the remaining years 99 * 1461 / 4 = 36159.
  result += ((q / 100) * DaysIn400Years) / 4;
  result += ((q % 100) * DaysIn4Years) / 4;
  // March to July has 153 days, and the rounding yields the days before each month: 31 for April,
  // 61 for May, 306 for January. 1 January 2000 is thus 693960 + 36159 + 306 + 1 + 1721119 =
  // 2451545.
  result += (DaysMarchToJuly * m + 2) / 5 + day + JulianOffset;
  if (result < FirstDayNumber || result > LastDayNumber) return NoDate;
  return static_cast<std::int32_t>(result);
}

CalendarDate GregorianDate(std::int64_t julian_day) {
  if (julian_day < FirstGregorianDay || julian_day > LastGregorianDay) return {};
  // Counted in cycles of 400 and 4 years from March, so that the leap day
  // falls at the end of a year.
  const std::int64_t f =
      julian_day + 1401 + (((4 * julian_day + 274277) / DaysIn400Years) * 3) / 4 - 38;
  const std::int64_t e = 4 * f + 3;
  const std::int64_t h = 5 * ((e % DaysIn4Years) / 4) + 2;
  CalendarDate date;
  date.Day = static_cast<std::int32_t>((h % DaysMarchToJuly) / 5 + 1);
  date.Month = static_cast<std::int32_t>((h / DaysMarchToJuly + 2) % 12 + 1);
  // The last term is 1 for January and February only, which moves them from the March-based year
  // into the next calendar year.
  date.Year = static_cast<std::int32_t>(e / DaysIn4Years - 4716 + (14 - date.Month) / 12);
  return date;
}

CalendarDate DayNumberToDate(std::int32_t day_number) {
  if (day_number < FirstDayNumber || day_number > LastDayNumber) return {};
  std::int64_t j = day_number - JulianOffset;
  // Counting from j - 1 keeps the last day of a cycle inside it: 28 February 4000 has j = 1460969
  // and would otherwise open the next cycle.
  std::int64_t year = ((j - 1) / DaysIn4000Years) * 4000;
  j = ((j - 1) % DaysIn4000Years) + 1;
  // Undoes DayNumber in quarter days. For 2451545, j goes from 730426 to 2921703, which holds 19
  // centuries; d becomes 145863, which holds 99 years, and then day 307 of the year from March.
  j = 4 * j - 1;
  std::int64_t d = ((j % DaysIn400Years) / 4) * 4 + 3;
  year += (j / DaysIn400Years) * 100 + d / DaysIn4Years;
  d = ((d % DaysIn4Years) + 4) / 4;
  // Day 307 gives 1532, so month 10 and day 1, shifted below to January 2000.
  j = 5 * d - 3;
  std::int64_t month = j / DaysMarchToJuly;
  const std::int64_t day = ((j % DaysMarchToJuly) + 5) / 5;
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    year += 1;
  }
  return {static_cast<std::int32_t>(month), static_cast<std::int32_t>(day),
          static_cast<std::int32_t>(year)};
}

Text CalendarDateText(std::int32_t year, std::int32_t month, std::int32_t day) {
  // Without this check DayNumber would carry 31 February on into March and a wrong date would
  // show.
  if (!IsValidDate(month, day, year)) return DateToText(NoDate);
  return DateToText(DayNumber(month, day, year));
}

Text DateToText(std::int32_t day_number) {
  const Picture picture = PictureOf(DateFormat);
  const char s = picture.Separator;
  Text result;
  if (picture.Order == PartOrder::YearFirst) {
    result = Text("    ") + s + "  " + s + "  ";
    if (!CenturyOn) result.erase(0, 2);
  } else {
    result = Text("  ") + s + "  " + s + "    ";
    if (!CenturyOn) result.resize(8);
  }
  const CalendarDate date = day_number < 0 ? CalendarDate{} : DayNumberToDate(day_number);
  if (date.Month == 0 || date.Year > LargestShownYear) return result;

  const Text month = RightAligned(date.Month, 2);
  const Text day = RightAligned(date.Day, 2);
  const Text full_year = RightAligned(date.Year, 4);
  const Text year = CenturyOn ? full_year : full_year.substr(2);
  switch (picture.Order) {
    case PartOrder::MonthFirst:
      result.replace(0, 2, month).replace(3, 2, day).replace(6, year.size(), year);
      break;
    case PartOrder::DayFirst:
      result.replace(0, 2, day).replace(3, 2, month).replace(6, year.size(), year);
      break;
    case PartOrder::YearFirst:
      // The places follow the length of the year: month and day start at 5 and 8 with four digits,
      // at 3 and 6 with two.
      result.replace(0, year.size(), year)
          .replace(year.size() + 1, 2, month)
          .replace(year.size() + 4, 2, day);
      break;
  }
  // Must come after all parts are in place: year 5 stands as "   5" until here and becomes "0005".
  std::replace(result.begin(), result.end(), ' ', '0');
  return result;
}

Text DateToStored(std::int32_t day_number) {
  if (day_number < 0) return Text(8, ' ');
  const CalendarDate date = DayNumberToDate(day_number);
  if (date.Year > LargestShownYear) return Text(8, '0');
  // An out-of-range day number arrives as three zeros and so becomes "00000000" without a branch
  // of its own.
  Text stored =
      RightAligned(date.Year, 4) + RightAligned(date.Month, 2) + RightAligned(date.Day, 2);
  std::replace(stored.begin(), stored.end(), ' ', '0');
  return stored;
}

std::int32_t TextToDate(const Text& text) {
  const Text head = text.substr(0, 10);
  std::size_t p = 0;  // 1-based position of the first separator, 0 for none
  for (std::size_t i = 0; i < head.size(); ++i) {
    // The cast keeps bytes from 128 up from comparing as negative where char is signed, which
    // would make them separators.
    if (static_cast<unsigned char>(head[i]) < '0') {
      p = i + 1;
      break;
    }
  }
  Text month;
  Text day;
  Text year;
  if (p == 0) {
    year = Piece(head, 1, 4);
    month = Piece(head, 5, 2);
    day = Piece(head, 7, 2);
  } else {
    switch (PictureOf(DateFormat).Order) {
      // Only YearFirst uses the separator's position; the other orders read fixed places.
      case PartOrder::MonthFirst:
        month = Piece(head, 1, 2);
        day = Piece(head, 4, 2);
        year = Piece(head, 7, 4);
        break;
      case PartOrder::DayFirst:
        day = Piece(head, 1, 2);
        month = Piece(head, 4, 2);
        year = Piece(head, 7, 4);
        break;
      case PartOrder::YearFirst:
        // In "99/12/31" p is 3, so the year has two characters, the month starts at 4 and the day
        // at 7. A leading separator leaves the year empty.
        year = Piece(head, 1, std::min<std::size_t>(p - 1, 4));
        month = Piece(head, p + 1, 2);
        day = Piece(head, p + 4, 2);
        break;
    }
  }
  if (year.size() == 2) year = CurrentCentury() + year;

  const auto m = WholeNumber(month);
  const auto d = WholeNumber(day);
  const auto y = WholeNumber(year);
  if (!m || !d || !y || !IsValidDate(*m, *d, *y)) return NoDate;
  return DayNumber(*m, *d, *y);
}

std::int32_t TextToDayNumberOrZero(const Text& text) {
  // DayNumber gives NoDate or at least FirstDayNumber, so only NoDate is changed.
  return std::max(TextToDate(text), std::int32_t{0});
}

Text CurrentCentury() {
  // Padding keeps the century two characters long. In the year 950 it is " 9", and "99" becomes "
  // 999", whose blank WholeNumber skips.
  if (kept_century.empty()) kept_century = RightAligned(platform::Today().Year / 100, 2);
  return kept_century;
}

void ResetCurrentCentury() { kept_century.clear(); }

}  // namespace orvel::engine
