/*
 * Checks the engine's text helpers with literal inputs: trimming, padding, cutting, fixed-width
 * fields, and conversions between texts and numbers or logicals. The tests share no state, so
 * their order does not matter. Where many inputs count, a local table of cases is looped over and
 * the text at fault is printed.
 */
#include "engine/text.h"

#include <gtest/gtest.h>

#include "testkit/run_error_code.h"

namespace orvel::engine {
namespace {

TEST(Text, TrimsAndCapitals) {
  EXPECT_EQ(TrimLeft("   "), "");
  EXPECT_EQ(TrimRight("   "), "");
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimRight("a\t"), "a\t");  // only blanks go
  // Only a to z change here: the digit, the underscore and the two bytes above 0x7F come back as
  // they were.
  EXPECT_EQ(UpperText("name_1 z\x84\xe4"), "NAME_1 Z\x84\xe4");
}

TEST(Text, PadsCutsAndSubTexts) {
  // A text too long for its width is cut on the side that would be padded: PadLeft keeps the end,
  // PadRight the start.
  EXPECT_EQ(PadLeft("12345", 3), "345");
  EXPECT_EQ(PadRight("abcde", 3), "abc");
  EXPECT_EQ(PadLeft("ab", 4), "  ab");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  // Positions count from 1, so 2 starts at b; a start of 0 reads as 1, and a count past the end
  // takes what is left.
  EXPECT_EQ(SubText("abcdef", 2, 3), "bcd");
  EXPECT_EQ(SubText("abcdef", 0, 2), "ab");
  EXPECT_EQ(SubText("abcdef", 5, 10), "ef");
  EXPECT_EQ(SubText("abcdef", 7, 1), "");
  EXPECT_EQ(SubText("abcdef", 2, -1), "");
  EXPECT_EQ(LimitText(std::string(300, 'x')).size(), 255u);
}

TEST(Text, FixedToTextStopsAtTheFirstNul) {
  const std::uint8_t name[11] = {'N', 'A', 'M', 'E', 0, 'X', 0, 0, 0, 0, 0};
  EXPECT_EQ(FixedToText(name, 11), "NAME");
  const std::uint8_t full[11] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'};
  EXPECT_EQ(FixedToText(full, 11), "ABCDEFGHIJK");
  EXPECT_EQ(FixedToText(full, 10), "ABCDEFGHIJ");
}

TEST(Text, TextToInteger) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Blanks may lead but not follow; what is unreadable or outside 32 bits gives 0, which a caller
  // cannot tell from a real 0.
  const Case cases[] = {
      {"  42", 42},
      {"42 ", 0},
      {"", 0},
      {"-7", -7},
      {"+7", 7},
      {"-", 0},
      {"4x", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {" -2147483648", INT32_MIN},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(Text, TextToNumberReadsBetweenBlanks) {
  struct Case {
    const char* text;
    long double value;
  };
  const Case cases[] = {
      {"   12.50", 12.5L},  {"12.50   ", 12.5L},  // left-aligned numbers are numbers too
      {"  -3.25 ", -3.25L}, {"+4", 4.0L},        {".5", 0.5L},  {"5.", 5.0L},
      {"1.5E3", 1500.0L},   {"1,5", 0.0L},       {"", 0.0L},    {"     ", 0.0L},
      {"1 2", 0.0L},        {"abc", 0.0L},       {"inf", 0.0L}, {"nan", 0.0L},
      {"-", 0.0L},          {".", 0.0L},         {"1E", 0.0L},  {"0x10", 0.0L},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
  // NUL bytes around the digits are blanks; inside them they are not.
  EXPECT_EQ(TextToNumber(Text("12\0\0\0\0", 6)), 12.0L);
  EXPECT_EQ(TextToNumber(Text("\0 -2.5\0", 7)), -2.5L);
  // The literal is split because \0 directly followed by 2 would be read as one octal escape; the
  // length 3 counts the NUL in.
  EXPECT_EQ(TextToNumber(Text("1\0"
                              "2",
                              3)),
            0.0L);
}

TEST(Text, NumberToText) {
  struct Case {
    long double number;
    std::int32_t width, decimals;
    const char* text;
  };
  // The width is a minimum. Digits are rounded, -3.14159 to -3.142, yet the tie 2.5 gives 2, not
  // 3.
  const Case cases[] = {
      {12.5L, 8, 2, "   12.50"}, {-3.14159L, 7, 3, " -3.142"},
      {2.5L, 3, 0, "  2"},       {123456.0L, 4, 0, "123456"},  // longer when it does not fit
      {-0.001L, 5, 2, " 0.00"},                                // no sign in front of a zero
      {0.0L, 0, 1, "0.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberToText(c.number, c.width, c.decimals), c.text) << c.text;
  }
}

TEST(Text, Logicals) {
  EXPECT_TRUE(TextToLogical("y"));
  EXPECT_TRUE(TextToLogical("T"));
  EXPECT_FALSE(TextToLogical("N"));
  EXPECT_FALSE(TextToLogical(""));
  // The blank after T makes it false: the text is not trimmed first.
  EXPECT_FALSE(TextToLogical("T "));
  EXPECT_EQ(LogicalToText(true), "T");
  EXPECT_EQ(LogicalToText(false), "F");
}

}  // namespace
}  // namespace orvel::engine
