/*
 * Checks code page numbers against a table of driver ids, including ids that must give 0.
 */
#include "engine/language_driver.h"

#include <gtest/gtest.h>

namespace orvel::engine {
namespace {

TEST(LanguageDriver, CodePagesOfIds) {
  struct Case {
    std::uint8_t id;
    int code_page;
  };
  const Case cases[] = {
      {0x00, 0},
      {0x01, 437},
      {0x02, 850},
      {0x03, 1252},
      {0x13, 932},
      {0x26, 866},
      {0x4D, 936},
      {0x57, 1252},
      {0x58, 1252},
      {0x64, 852},
      {0x65, 866},
      {0x66, 865},
      {0x7B, 932},
      {0xC8, 1250},
      {0xC9, 1251},
      {0xCB, 1253},
      {0x96, 10007},
      {0x05, 0},
      {0x68, 0},  // Kamenicky: no code page of that
                  // number
      {0xFF, 0},
  };
  // The id is printed as an int because a stream would write a std::uint8_t as a character, which
  // makes a failing row hard to read.
  for (const auto& c : cases) EXPECT_EQ(LanguageDriverCodePage(c.id), c.code_page) << int{c.id};
}

}  // namespace
}  // namespace orvel::engine
