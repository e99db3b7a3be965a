#include "platform/locale.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(DateSeparatorOf(nullptr), '/');
}

}  // namespace
}  // namespace orvel::platform
