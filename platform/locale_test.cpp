/*
 * Checks the date separator and upper-case functions against tables of cases. The separator tests
 * pass format strings directly, so they do not depend on the locale set in the environment.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orvel::platform {
namespace {

TEST(DateSeparatorOf, TakesTheFirstCharacterOutsideAConversion) {
  struct Case {
    const char* format;
    char separator;
  };
  const Case cases[] = {
      {"%m/%d/%y", '/'},
      {"%d.%m.%Y", '.'},
      {"%Y-%m-%d", '-'},
      {"%-d.%-m.%Y", '.'},   // flags inside the conversion
      {"%Od/%Om/%Ey", '/'},  // modifiers inside the conversion
      {"%e %b %Y", ' '},
      {"%F", '/'},  // conversions only
      {"", '/'},
      {"%", '/'},
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d", '/'},  // a multi-byte character: no separator
  };
  for (const auto& c : cases) EXPECT_EQ(DateSeparatorOf(c.format), c.separator) << c.format;
  // A missing format falls back just as an empty one does.
  EXPECT_EQ(DateSeparatorOf(nullptr), '/');
}

// The letters beyond ASCII need one of the UTF-8 locales that UpperCaseOf tries to open; its
// fallback changes only a to z. Final sigma shares its capital with the ordinary one, and ß stays
// because it has no single-character upper case in this mapping.
TEST(UpperCaseOf, FoldsLatinGreekAndCyrillicLettersAndLeavesTheRest) {
  struct Case {
    char32_t lower, upper;
  };
  const Case cases[] = {
      {U'a', U'A'}, {U'z', U'Z'}, {U'A', U'A'}, {U'1', U'1'}, {U'ü', U'Ü'},
      {U'é', U'É'}, {U'ÿ', U'Ÿ'}, {U'я', U'Я'}, {U'п', U'П'}, {U'ω', U'Ω'},
      {U'ς', U'Σ'}, {U'ß', U'ß'}, {U'€', U'€'}, {U'ж', U'Ж'}, {U'ł', U'Ł'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpperCaseOf(c.lower), c.upper) << static_cast<std::uint32_t>(c.lower);
}

}  // namespace
}  // namespace orvel::platform
