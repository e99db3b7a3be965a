#include "engine/dates.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/table_slots.h"
#include "platform/clock.h"
#include "testkit/engine_fixture.h"

namespace orvel::engine {
namespace {

// Every test starts from the built-in settings, a clock in 2024 and no kept
// century; afterwards the clock is the system's again.
class DatesTest : public testkit::EngineFixture {
 protected:
  DatesTest() : EngineFixture(platform::LocalDate{2024, 6, 15}) {}
};

TEST_F(DatesTest, IsLeapYear) {
  struct Case {
    int year;
    bool leap;
  };
  // 4000, 8000 and 12000: the 4000-year rule, where a plain Gregorian check fails.
  const Case cases[] = {
      {1900, false}, {1996, true}, {2000, true},  {2023, false},  {2100, false}, {2400, true},
      {4000, false}, {4400, true}, {8000, false}, {12000, false}, {0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST_F(DatesTest, IsValidDate) {
  struct Case {
    int month, day, year;
    bool valid;
  };
  const Case cases[] = {
      {2, 29, 1900, false}, {2, 29, 2000, true},  {2, 29, 4000, false},  {2, 28, 4000, true},
      {2, 29, 2024, true},  {2, 29, 2023, false}, {4, 31, 2024, false},  {4, 30, 2024, true},
      {12, 31, 1999, true}, {1, 31, 1999, true},  {0, 10, 1999, false},  {13, 1, 1999, false},
      {5, 0, 1999, false},  {5, -5, 1999, false}, {1, 1, 0, false},      {2, 28, 0, false},
      {3, 1, 0, true},      {9, 31, 2001, false}, {11, 31, 2001, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidDate(c.month, c.day, c.year), c.valid)
        << c.month << "/" << c.day << "/" << c.year;
  }
}

TEST_F(DatesTest, DayNumberAndBackAtTheLandmarks) {
  struct Case {
    CalendarDate date;
    std::int32_t day_number;
  };
  const Case cases[] = {
      {{1, 1, 2000}, 2451545},   {{3, 1, 0}, 1721120},      {{12, 31, 65535}, 25657575},
      {{12, 31, 1999}, 2451544}, {{10, 15, 1582}, 2299161}, {{1, 1, 1970}, 2440588},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumber(c.date.Month, c.date.Day, c.date.Year), c.day_number) << c.day_number;
    EXPECT_EQ(DayNumberToDate(c.day_number), c.date) << c.day_number;
  }
}

TEST_F(DatesTest, DayNumbersOutsideTheCalendarAreRefused) {
  EXPECT_EQ(DayNumber(2, 28, 0), NoDate);
  EXPECT_EQ(DayNumber(1, 1, 65536), NoDate);
  EXPECT_EQ(DayNumber(1, 1, -2000000000), NoDate);  // no overflow on the way to the check
  EXPECT_EQ(DayNumber(1, 1, 2000000000), NoDate);
  for (std::int32_t j : {FirstDayNumber - 1, LastDayNumber + 1, 0, -1}) {
    EXPECT_EQ(DayNumberToDate(j), CalendarDate{}) << j;
  }
}

TEST_F(DatesTest, TheYear4000HasNoLeapDay) {
  EXPECT_EQ(DayNumber(3, 1, 4000) - DayNumber(2, 28, 4000), 1);
  EXPECT_EQ(DayNumber(1, 1, 4001) - DayNumber(1, 1, 4000), 365);
  EXPECT_EQ(DayNumberToDate(DayNumber(2, 28, 4000) + 1), (CalendarDate{3, 1, 4000}));
}

// An independent calendar for years 1 to 3999: the standard library's
// proleptic Gregorian days, shifted by the Julian day number of 1 January 1970.
TEST_F(DatesTest, AgreesWithTheGregorianCalendarAndInvertsEverywhere) {
  using namespace std::chrono;
  const std::int32_t first = DayNumber(1, 1, 1);
  const std::int32_t last = DayNumber(12, 31, 3999);
  for (std::int32_t j = first; j <= last; j += 7) {
    const year_month_day ymd{sys_days{days{j - 2440588}}};
    const CalendarDate expected{static_cast<int>(unsigned(ymd.month())),
                                static_cast<int>(unsigned(ymd.day())), int(ymd.year())};
    ASSERT_EQ(DayNumberToDate(j), expected) << j;
  }
  // Beyond the Gregorian agreement the two conversions still invert each other
  // and every date they give is a valid one.
  for (std::int32_t j = FirstDayNumber; j <= LastDayNumber; j += 997) {
    const CalendarDate d = DayNumberToDate(j);
    ASSERT_TRUE(IsValidDate(d.Month, d.Day, d.Year)) << j;
    ASSERT_EQ(DayNumber(d.Month, d.Day, d.Year), j) << j;
  }
}

// The date-times' calendar against the standard library's proleptic
// Gregorian days on every day of the years 1 to 9999, and nothing outside.
TEST_F(DatesTest, GregorianDateCoversEveryDayOfTheYears1To9999) {
  using namespace std::chrono;
  for (std::int64_t j = FirstGregorianDay; j <= LastGregorianDay; ++j) {
    const year_month_day ymd{sys_days{days{j - 2440588}}};
    const CalendarDate expected{static_cast<int>(unsigned(ymd.month())),
                                static_cast<int>(unsigned(ymd.day())), int(ymd.year())};
    ASSERT_EQ(GregorianDate(j), expected) << j;
  }
  EXPECT_EQ(GregorianDate(FirstGregorianDay), (CalendarDate{1, 1, 1}));
  EXPECT_EQ(GregorianDate(LastGregorianDay), (CalendarDate{12, 31, 9999}));
  for (const std::int64_t j :
       {std::int64_t{0}, FirstGregorianDay - 1, LastGregorianDay + 1, std::int64_t{0x20202020}}) {
    EXPECT_EQ(GregorianDate(j), CalendarDate{}) << j;
  }
}

TEST_F(DatesTest, DateToTextInEveryPicture) {
  struct Case {
    std::uint8_t format;
    const char* short_year;  // CenturyOn false
    const char* blank_short;
    const char* long_year;  // CenturyOn true
    const char* blank_long;
  };
  const Case cases[] = {
      {0, "01/05/99", "  /  /  ", "01/05/1999", "  /  /    "},
      {1, "99.01.05", "  .  .  ", "1999.01.05", "    .  .  "},
      {2, "05/01/99", "  /  /  ", "05/01/1999", "  /  /    "},
      {3, "05/01/99", "  /  /  ", "05/01/1999", "  /  /    "},
      {4, "05.01.99", "  .  .  ", "05.01.1999", "  .  .    "},
      {5, "05-01-99", "  -  -  ", "05-01-1999", "  -  -    "},
      {6, "99/01/05", "  /  /  ", "1999/01/05", "    /  /  "},
      {7, "01-05-99", "  -  -  ", "01-05-1999", "  -  -    "},
      {8, "01/05/99", "  /  /  ", "01/05/1999", "  /  /    "},
      {9, "05/01/99", "  /  /  ", "05/01/1999", "  /  /    "},
      {10, "99/01/05", "  /  /  ", "1999/01/05", "    /  /  "},
      {11, "01/05/99", "  /  /  ", "01/05/1999", "  /  /    "},  // no picture: as format 0
  };
  const std::int32_t january5 = DayNumber(1, 5, 1999);
  for (const auto& c : cases) {
    DateFormat = c.format;
    CenturyOn = false;
    EXPECT_EQ(DateToText(january5), c.short_year) << int(c.format);
    EXPECT_EQ(DateToText(NoDate), c.blank_short) << int(c.format);
    CenturyOn = true;
    EXPECT_EQ(DateToText(january5), c.long_year) << int(c.format);
    EXPECT_EQ(DateToText(NoDate), c.blank_long) << int(c.format);
  }
}

TEST_F(DatesTest, DateToTextFillsShortPartsWithZeros) {
  struct Case {
    std::int32_t day_number;
    bool century;
    const char* text;
  };
  const Case cases[] = {
      {DayNumber(3, 1, 5), true, "03/01/0005"},      {DayNumber(3, 1, 5), false, "03/01/05"},
      {DayNumber(12, 31, 9999), true, "12/31/9999"}, {DayNumber(1, 1, 10000), true, "  /  /    "},
      {DayNumber(1, 1, 10000), false, "  /  /  "},   {0, false, "  /  /  "},
      {LastDayNumber + 1, true, "  /  /    "},
  };
  for (const auto& c : cases) {
    CenturyOn = c.century;
    EXPECT_EQ(DateToText(c.day_number), c.text) << c.day_number;
  }
}

TEST_F(DatesTest, DateToStored) {
  struct Case {
    std::int32_t day_number;
    const char* stored;
  };
  const Case cases[] = {
      {-1, "        "},
      {-7, "        "},
      {0, "00000000"},
      {2451545, "20000101"},
      {2451544, "19991231"},
      {DayNumber(3, 1, 0), "00000301"},
      {DayNumber(7, 4, 776), "07760704"},
      {DayNumber(12, 31, 9999), "99991231"},
      {DayNumber(1, 1, 10000), "00000000"},  // five digits do not fit: no date
      {LastDayNumber + 1, "00000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateToStored(c.day_number), c.stored) << c.day_number;
}

TEST_F(DatesTest, TextToDate) {
  struct Case {
    std::uint8_t format;
    const char* text;
    std::int32_t day_number;
  };
  const std::int32_t dec31_1999 = DayNumber(12, 31, 1999);
  const std::int32_t jan13_1999 = DayNumber(1, 13, 1999);
  const Case cases[] = {
      // The stored form reads the same whatever the format.
      {0, "19991231", dec31_1999},
      {2, "19991231", dec31_1999},
      {10, "19991231", dec31_1999},
      {0, "19991231xyz", dec31_1999},  // only characters 1-8 are parts
      {0, "        ", NoDate},         // the first blank is a separator, the parts are blank
      {0, "00000000", NoDate},         // month 0
      {0, "", NoDate},
      {0, "1999", NoDate},
      {0, "19990229", NoDate},
      {0, "20000229", DayNumber(2, 29, 2000)},
      // Month first.
      {0, "12/31/1999", dec31_1999},
      {7, "12-31-1999", dec31_1999},
      {8, "12.31.1999", dec31_1999},             // any character below "0" separates
      {0, "12/31/99", DayNumber(12, 31, 2099)},  // the clock's century goes in front
      {0, "13/01/1999", NoDate},
      {0, "12/-5/1999", NoDate},
      {0, "12/ 5/1999", DayNumber(12, 5, 1999)},  // leading blanks of a part are skipped
      {0, "12/5 /1999", NoDate},                  // a trailing blank is not
      {0, "1/5/1999", NoDate},                    // the parts have fixed places
      {0, "12/31/199", DayNumber(12, 31, 199)},
      {0, "12/31/19991", dec31_1999},  // the 11th character is never read
      {0, "  /  /  ", NoDate},
      // Day first.
      {2, "13/01/1999", jan13_1999},
      {3, "13/01/1999", jan13_1999},
      {4, "13.01.1999", jan13_1999},
      {5, "13-01-1999", jan13_1999},
      {9, "13/01/99", DayNumber(1, 13, 2099)},
      {2, "31/02/1999", NoDate},
      // Year first: the year runs up to the first separator.
      {10, "1999/12/31", dec31_1999},
      {6, "1999/12/31", dec31_1999},
      {10, "99/12/31", DayNumber(12, 31, 2099)},
      {10, "/12/31", NoDate},
      {1, "1999.12.31", dec31_1999},  // format 1 reads in the order it writes
      {6, "199/12/31", DayNumber(12, 31, 199)},
      // A format without a picture reads like format 0.
      {11, "12/31/1999", dec31_1999},
  };
  for (const auto& c : cases) {
    DateFormat = c.format;
    EXPECT_EQ(TextToDate(c.text), c.day_number) << int(c.format) << " '" << c.text << "'";
  }
}

TEST_F(DatesTest, TextToDayNumberOrZero) {
  EXPECT_EQ(TextToDayNumberOrZero("        "), 0);
  EXPECT_EQ(TextToDayNumberOrZero("00000000"), 0);
  EXPECT_EQ(TextToDayNumberOrZero("x"), 0);
  EXPECT_EQ(TextToDayNumberOrZero("20000101"), 2451545);
}

TEST_F(DatesTest, TheCenturyComesFromTheClockOnceAndIsKept) {
  platform::SetToday(platform::LocalDate{2150, 1, 1});
  ResetCurrentCentury();
  EXPECT_EQ(CurrentCentury(), "21");
  EXPECT_EQ(TextToDate("12/31/99"), DayNumber(12, 31, 2199));
  platform::SetToday(platform::LocalDate{1999, 12, 31});
  EXPECT_EQ(CurrentCentury(), "21");  // kept for the rest of the run
  ResetCurrentCentury();
  EXPECT_EQ(CurrentCentury(), "19");
  platform::SetToday(platform::LocalDate{950, 1, 1});
  ResetCurrentCentury();
  EXPECT_EQ(CurrentCentury(), " 9");
  EXPECT_EQ(TextToDate("12/31/99"), DayNumber(12, 31, 999));  // " 999": the blank leads
}

// What DateToText writes, TextToDate reads back, in every picture with four-digit years.
TEST_F(DatesTest, DateTextRoundTripsInEveryFormat) {
  CenturyOn = true;
  const std::int32_t days[] = {DayNumber(1, 5, 1999), DayNumber(2, 29, 2000),
                               DayNumber(12, 31, 9999), DayNumber(3, 1, 1)};
  for (std::uint8_t format = 0; format <= 10; ++format) {
    DateFormat = format;
    for (std::int32_t j : days) EXPECT_EQ(TextToDate(DateToText(j)), j) << int(format) << " " << j;
  }
}

}  // namespace
}  // namespace orvel::engine
