#include "export/table_code_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/table_slots.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/temp_dir.h"

namespace orvel::exporting {
namespace {

class TableCodePageTest : public testkit::EngineFixture {};

TEST_F(TableCodePageTest, TheChoiceComesFromTheOptionTheCpgFileTheHeaderOrTheDefault) {
  struct Case {
    std::uint8_t language_driver;
    std::optional<std::string> cpg;  // the first line of roads.cpg
    std::optional<std::string> option;
    std::string chosen;
  };
  const Case cases[] = {
      {0x00, std::nullopt, std::nullopt, "437 (default)"},
      {0x01, std::nullopt, std::nullopt, "437 (language driver 0x01)"},
      {0x58, std::nullopt, std::nullopt, "1252 (language driver 0x58)"},
      {0x65, std::nullopt, std::nullopt, "866 (language driver 0x65)"},
      {0xC9, std::nullopt, std::nullopt, "1251 (language driver 0xC9)"},
      {0x7B, std::nullopt, std::nullopt, "932 (language driver 0x7B)"},
      {0x05, std::nullopt, std::nullopt, "437 (default)"},  // an id no table knows
      {0x58, "UTF-8", std::nullopt, "UTF-8 (roads.cpg)"},
      {0x00, "ANSI 1251\r", std::nullopt, "1251 (roads.cpg)"},
      {0x65, "no such code page", std::nullopt, "866 (language driver 0x65)"},
      {0x65, "", std::nullopt, "866 (language driver 0x65)"},
      {0x58, "UTF-8", "850", "850 (option -c)"},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    testkit::DbfBuilder()
        .LanguageDriver(c.language_driver)
        .Field("NAME", 'C', 8)
        .WriteTo(dir / "roads.dbf");
    if (c.cpg) std::ofstream(dir / "roads.cpg") << *c.cpg << "\n";
    const std::string table = (dir / "roads").string();
    engine::SelectTable(1);
    engine::UseTable(table);
    const auto option =
        c.option ? platform::CodePage::Open(*c.option) : std::optional<platform::CodePage>();
    EXPECT_EQ(ChooseTableCodePage(table, option).Description(), c.chosen)
        << int{c.language_driver} << " " << c.cpg.value_or("-");
    engine::CloseAllTables();
  }
}

// A table that names no code page (language driver 0, no .cpg file) is read
// as UTF-8 when its texts are valid UTF-8 with a character of several bytes;
// one byte that UTF-8 cannot hold keeps 437. A table that names its code page
// is never second-guessed.
TEST_F(TableCodePageTest, UnnamedTablesWhoseTextsAreUtf8AreReadAsUtf8) {
  const std::string umlaut = "G\xC3\xBCnther";  // "Günther"
  struct Case {
    std::vector<std::string> names;  // the C(8) value of each record
    std::string memo;                // the memo of the first record ("": none)
    std::uint8_t language_driver;
    std::optional<std::string> cpg;
    std::string chosen;
  };
  const Case cases[] = {
      {{"plain", umlaut}, "", 0x00, std::nullopt, "UTF-8 (detected)"},
      {{"plain", "ascii"}, "", 0x00, std::nullopt, "437 (default)"},
      {{umlaut, "G\xFCnther"}, "", 0x00, std::nullopt, "437 (default)"},      // 1252's ü
      {{umlaut, "abcdefg\xC3"}, "", 0x00, std::nullopt, "UTF-8 (detected)"},  // cut at the end
      {{"abcdefg\xC3"}, "", 0x00, std::nullopt, "437 (default)"},   // a cut character alone
      {{"\xE0\x80\x80"}, "", 0x00, std::nullopt, "437 (default)"},  // overlong
      {{"\xED\xA0\x80"}, "", 0x00, std::nullopt, "437 (default)"},  // a surrogate
      {{"plain"},
       "Stra\xC3\x9F"
       "e\r\nline",
       0x00,
       std::nullopt,
       "UTF-8 (detected)"},
      {{umlaut},
       "Stra\xDF"
       "e",
       0x00,
       std::nullopt,
       "437 (default)"},
      {{umlaut}, "", 0x58, std::nullopt, "1252 (language driver 0x58)"},
      {{umlaut}, "", 0x05, std::nullopt, "437 (default)"},  // an id, if unknown
      {{umlaut}, "", 0x00, "1252", "1252 (roads.cpg)"},
      {{umlaut}, "", 0x00, "no such code page", "437 (default)"},
  };
  for (const auto& c : cases) {
    testkit::TempDir dir;
    testkit::DbfBuilder builder;
    builder.LanguageDriver(c.language_driver).Field("NAME", 'C', 8);
    std::vector<std::string> blocks;
    if (!c.memo.empty()) {
      builder.Version(0x83).Field("NOTES", 'M', 10);
      blocks = testkit::WriteDbase3Memo(dir / "roads.dbt", {c.memo});
    }
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      std::vector<std::string> values{c.names[i]};
      if (!c.memo.empty()) values.push_back(i == 0 ? blocks[0] : "");
      builder.Record(values);
    }
    builder.WriteTo(dir / "roads.dbf");
    if (c.cpg) std::ofstream(dir / "roads.cpg") << *c.cpg << "\n";
    const std::string table = (dir / "roads").string();
    engine::SelectTable(1);
    engine::UseTable(table);
    EXPECT_EQ(ChooseTableCodePage(table, std::nullopt).Description(), c.chosen)
        << testing::PrintToString(c.names) << " " << c.memo;
    // Where the texts were read, the table is left on its first record.
    EXPECT_LE(engine::RecordNumber(), 1);
    engine::CloseAllTables();
  }
}

// Only the records of the first megabyte count: a byte beyond them that is
// no UTF-8 is not looked at.
TEST_F(TableCodePageTest, DetectionReadsTheFirstMegabyteOfRecords) {
  for (const int records : {4000, 4300}) {
    testkit::TempDir dir;
    testkit::DbfBuilder builder;
    builder.Field("NAME", 'C', 250);
    for (int i = 0; i < records; ++i) builder.Record({"\xC3\xBC"});
    builder.Record({"\xFC"});
    builder.WriteTo(dir / "big.dbf");
    const std::string table = (dir / "big").string();
    engine::SelectTable(1);
    engine::UseTable(table);
    EXPECT_EQ(ChooseTableCodePage(table, std::nullopt).Description(),
              records * 251 < (1 << 20) ? "437 (default)" : "UTF-8 (detected)")
        << records;
    engine::CloseAllTables();
  }
}

}  // namespace
}  // namespace orvel::exporting
