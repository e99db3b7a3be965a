#include "export/number_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvel::exporting {
namespace {

TEST(NumberText, PadsOnTheLeftUpToTheWidthAndNeverCuts) {
  struct Case {
    std::int32_t value;
    int width;
    std::string text;
  };
  const Case cases[] = {
      {7, 0, "7"},
      {7, 3, "  7"},
      {-42, 5, "  -42"},
      {123456, 3, "123456"},
      {0, 1, "0"},
      {-2147483647 - 1, 0, "-2147483648"},
      {5, 40, std::string(24, ' ') + "5"},  // the width is capped at 25
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value, c.width), c.text) << c.value;
}

TEST(AppendFixedPoint, RoundsTheStoredDigitsHalfAwayFromZero) {
  struct Case {
    std::string stored;
    int decimals;
    std::string text;
  };
  const Case cases[] = {
      {"    12.5", 2, "12.50"},
      {"2.675", 2, "2.68"},  // 2.67499999... in binary floating point
      {"-2.675", 2, "-2.68"},
      {"7.5", 0, "8"},
      {"-7.5", 0, "-8"},
      {"0.5", 0, "1"},
      {"9.995", 2, "10.00"},
      {"-0.004", 2, "0.00"},  // rounds to zero: no sign
      {"-0", 0, "0"},
      {"12.50   ", 2, "12.50"},  // left-aligned: read between blanks
      {"        ", 2, "0.00"},
      {"", 0, "0"},
      {"1,5", 1, "0.0"},  // a decimal comma is no number
      {"12 5", 0, "0"},
      {"abc", 0, "0"},
      {"-", 0, "0"},
      {".", 0, "0"},
      {".5", 2, "0.50"},
      {"5.", 1, "5.0"},
      {"+3", 0, "3"},
      {"007", 0, "7"},
      {"2.035947E-01", 3, "0.204"},
      {"1.42948681360561E+03", 5, "1429.48681"},
      {"1.5e3", 0, "1500"},
      {"15E-1", 0, "2"},
      {"1E", 0, "0"},
      {"123456789012345678901234567890", 0, "123456789012345678901234567890"},
      {"0.000000000000000000015", 20, "0.00000000000000000002"},
      {"3.14159", 10, "3.1415900000"},
      {"1e4932", 0, "1" + std::string(4932, '0')},
      {"1e4933", 2, "0.00"},  // beyond the engine's range: no number, not 4933 digits
      {"-9e99999", 0, "0"},
      {"1e-4933", 1, "0.0"},
      // Stored digits that are already the text, and near misses of that.
      {"  -12.50", 2, "-12.50"},
      {"0.50", 2, "0.50"},
      {"-0.00", 2, "0.00"},
      {"00.50", 2, "0.50"},
      {"-007", 0, "-7"},
      {"12.500", 2, "12.50"},
      {"12.5", 1, "12.5"},
      {"12", 1, "12.0"},
      {"12.", 0, "12"},
      {"1.0e1", 1, "10.0"},
      {"-.25", 2, "-0.25"},
      // NUL bytes around the digits are blanks too (Lazarus pads numbers so).
      {std::string("12\0\0\0\0", 6), 0, "12"},
      {std::string("\0\0 -1.5", 7), 2, "-1.50"},
      {std::string("2.675\0", 6), 2, "2.68"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendFixedPoint(out, c.stored, c.decimals);
    EXPECT_EQ(out, "x" + c.text) << '"' << c.stored << "\" with " << c.decimals;
  }
}

// The typed exports read a number between spaces and NUL bytes alike; a
// field of NUL bytes only, or a NUL inside the digits, is no number.
TEST(AppendStoredNumber, NulBytesAroundTheDigitsAreBlanks) {
  struct Case {
    std::string stored;
    int decimals;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {std::string("12\0\0\0\0", 6), 0, "12"},
      {std::string("\0\0\0 7.25", 8), 2, "7.25"},
      {std::string("1.5\0\0", 5), 2, "1.50"},
      {std::string(6, '\0'), 0, std::nullopt},
      {std::string("1\0"
                   "2",
                   3),
       0, std::nullopt},
      {"  12  ", 0, "12"},
  };
  for (const auto& c : cases) {
    std::string out;
    const bool read = AppendStoredNumber(out, c.stored, c.decimals);
    EXPECT_EQ(read ? std::optional<std::string>(out) : std::nullopt, c.text) << c.stored.size();
  }
}

}  // namespace
}  // namespace orvel::exporting
