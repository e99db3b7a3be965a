#include "export/table_code_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace orvel::exporting
