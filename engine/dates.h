#pragma once

// Dates of the engine. A date is kept as a day number: the Julian day number
// of a day of the proleptic Gregorian calendar with one extra rule (years
// divisible by 4000 are no leap years), so that dates can be validated,
// compared and converted. Tables store dates as 8 characters YYYYMMDD; users
// see them in the picture chosen by the settings DateFormat and CenturyOn
// (engine/table_slots.h). No operation here reports an error: invalid input
// shows in the result (-1, zeros, blanks or the blank picture).

#include <cstdint>

#include "engine/text.h"

namespace orvel::engine {

// The day number that stands for no valid date.
constexpr std::int32_t NoDate = -1;
// 1 March of year 0, where the calendar begins.
constexpr std::int32_t FirstDayNumber = 1721120;
// 31 December 65535.
constexpr std::int32_t LastDayNumber = 25657575;
// 1 January 2000.
constexpr std::int32_t Day2000 = 2451545;

// Month, day and year, always in that order; all 0 for no date.
struct CalendarDate {
  std::int32_t Month = 0;
  std::int32_t Day = 0;
  std::int32_t Year = 0;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// True when `year` is divisible by 4, not by 100 unless by 400, and not by 4000.
bool IsLeapYear(std::int32_t year);

// True for a day 1..length of the month, a month 1..12, and not January or
// February of year 0. Any year is accepted otherwise.
bool IsValidDate(std::int32_t month, std::int32_t day, std::int32_t year);

// The day number of a date, or NoDate when it falls outside
// FirstDayNumber..LastDayNumber. Does not validate: 31 February counts on
// into March. Callers check IsValidDate first.
std::int32_t DayNumber(std::int32_t month, std::int32_t day, std::int32_t year);

// The date of a day number; all 0 outside FirstDayNumber..LastDayNumber.
CalendarDate DayNumberToDate(std::int32_t day_number);

// The first and last day of the years 1..9999 in the proleptic Gregorian
// calendar (Julian day numbers), the range of GregorianDate.
constexpr std::int64_t FirstGregorianDay = 1721426;
constexpr std::int64_t LastGregorianDay = 5373484;

// The date of Julian day `julian_day` in the proleptic Gregorian calendar,
// where every year divisible by 4, not by 100 unless by 400, is a leap year
// (4000 and 8000 included): the calendar of the date-times of Visual FoxPro
// and dBase 7. All 0 outside FirstGregorianDay..LastGregorianDay.
CalendarDate GregorianDate(std::int64_t julian_day);

// The date in the active picture (DateFormat, CenturyOn): 8 characters, or 10
// with CenturyOn, every blank of the parts shown as "0" ("01/05/99"). A
// negative or out-of-range day number, or a year above 9999 (which the four
// year positions cannot hold), gives the blank picture ("  /  /  ").
// DateFormat values above 10 show as format 0.
Text DateToText(std::int32_t day_number);

// The calendar date `year`-`month`-`day` in the active picture; the blank
// picture when it is no valid date (IsValidDate).
Text CalendarDateText(std::int32_t year, std::int32_t month, std::int32_t day);

// The stored form YYYYMMDD. A negative day number gives 8 blanks; 0, any
// other out-of-range day number and years above 9999 give "00000000".
Text DateToStored(std::int32_t day_number);

// Reads a date from the first 10 characters of `text`: the stored form when
// the text holds no character below "0", otherwise the active DateFormat's
// order (format 1 reads like 6 and 10, formats above 10 like 0). A two-digit
// year gets CurrentCentury in front. NoDate when a part is not a whole number
// or the date is invalid.
std::int32_t TextToDate(const Text& text);

// TextToDate, with every result below 1 given as 0.
std::int32_t TextToDayNumberOrZero(const Text& text);

// The current century as 2 characters ("20" in 2024), from the system clock on
// first use, then kept for the rest of the run.
Text CurrentCentury();

// Forgets the kept century, so that the next CurrentCentury reads the clock
// again. For the engine's start-up and for tests.
void ResetCurrentCentury();

}  // namespace orvel::engine
