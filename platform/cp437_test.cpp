#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel::platform {
namespace {

TEST(Cp437, GlyphsOfChosenBytes) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x1A, U'\u2192'},
      {0x1B, U'\u2190'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x84, U'\u00E4'}, {0x8E, U'\u00C4'},
      {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int{c.byte};
}

TEST(Cp437, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp437ToUtf8(all);
  EXPECT_EQ(utf8.substr(0, 128), all.substr(0, 128));  // ASCII stays as it is
  EXPECT_EQ(Utf8ToCp437(utf8), all);
}

TEST(Cp437, FileNamesFromTheSystem) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"data/KUNDEN.DBF", "data/KUNDEN.DBF"},
      {"M\u00FCller \u00C4\u00DF.dbf", "M\x81ller \x8E\xE1.dbf"},
      {"\u20AC5.dbf", "?5.dbf"},    // a character code page 437 lacks
      {"\U0001F600.dbf", "?.dbf"},  // four UTF-8 bytes, one character
      {"a\xFF"
       "b.dbf",
       "a?b.dbf"},              // no UTF-8 at all
      {"\xC3", "?"},            // a sequence cut short
      {"\xC0\xAF", "??"},       // an overlong "/"
      {"\xED\xA0\x80", "???"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
  EXPECT_EQ(Cp437ToUtf8("M\x81ller \x8E\xE1.dbf"), "M\u00FCller \u00C4\u00DF.dbf");
}

TEST(Cp437, TypedCharacters) {
  EXPECT_EQ(UnicodeToCp437(U'\u00E4'), 0x84);
  EXPECT_EQ(UnicodeToCp437(U'z'), 'z');
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u263A'), std::nullopt);  // the control bytes' symbols are not typed
}

}  // namespace
}  // namespace orvel::platform
