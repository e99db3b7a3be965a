#include "export/typed_values.h"

#include <gtest/gtest.h>

#include "export/pgsql_script.h"

namespace orvel::exporting {
namespace {

TEST(TypedValues, IntegerRangesEndAtTheLimitsOfTheirBits) {
  struct Case {
    std::string number;
    int bits;
    bool fits;
  };
  const Case cases[] = {
      {"2147483647", 32, true},
      {"2147483648", 32, false},
      {"-2147483648", 32, true},
      {"-2147483649", 32, false},
      {"9223372036854775807", 64, true},
      {"9223372036854775808", 64, false},
      {"-9223372036854775808", 64, true},
      {"-9223372036854775809", 64, false},
      {"99999999999999999999", 64, false},  // 20 digits would wrap 64 unsigned bits
      {"0", 32, true},
  };
  for (const auto& c : cases) EXPECT_EQ(FitsInteger(c.number, c.bits), c.fits) << c.number;
  EXPECT_EQ(IntegerDigits("0.50"), 0u);
  EXPECT_EQ(IntegerDigits("-123.4"), 3u);
  EXPECT_EQ(IntegerDigits("100"), 3u);
}

TEST(TypedValues, ColumnNamesAreUniqueWhateverTheCase) {
  const std::vector<ExportField> fields = {
      {1, "NAME", 'C'}, {2, "name", 'C'}, {3, "", 'N'}, {4, "Name", 'C'}, {5, "M\x81LLER", 'C'},
  };
  EXPECT_EQ(ColumnNames(fields, platform::CodePage::Console()),
            (std::vector<std::string>{"NAME", "name_2", "FIELD3", "Name_4", "M\u00fcLLER"}));
}

TEST(PgsqlScript, NamesAreFoldedAndQuotedOnlyWhereNeeded) {
  struct Case {
    std::string name;
    std::string written;
  };
  const Case cases[] = {
      {"NAME", "name"},
      {"_x$1", "_x$1"},
      {"ORDER", "\"order\""},  // a reserved word
      {"user", "\"user\""},
      {"my-table", "\"my-table\""},
      {"1st", "\"1st\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"M\u00dcLLER", "\"m\u00dcller\""},  // PostgreSQL folds ASCII letters only
      {std::string(62, 'a') + "\u00fc", std::string(62, 'a')},  // 63 bytes at most
  };
  for (const auto& c : cases) {
    std::string out;
    AppendPgsqlIdentifier(out, c.name);
    EXPECT_EQ(out, c.written) << c.name;
  }
  std::string copy;
  AppendCopyText(copy, std::string("a\\b\tc\nd\re\0f", 11));
  EXPECT_EQ(copy, "a\\\\b\\tc\\nd\\ref");
}

}  // namespace
}  // namespace orvel::exporting
