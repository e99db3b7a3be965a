// Table texts on the screen in the table's own code page: the cells of a
// value, the browse screen of tables in different code pages, the find
// prompt taking typed characters in the table's code page, and the option -c.

#include "front/table_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/text.h"
#include "front/viewer.h"
#include "front/viewer_test_support.h"
#include "screen/keys.h"
#include "testkit/dbf_builder.h"
#include "testkit/recording_console.h"

namespace orvel::front {
namespace {

using screen::Cell;
using screen::ScanF7;
using screen::WideGlyphRest;
using ::testing::HasSubstr;
using testkit::DbfBuilder;
using testkit::RecordingConsole;

platform::CodePage Opened(const std::string& name) {
  return platform::CodePage::Open(name).value_or(platform::CodePage::Console());
}

TEST(TableTextCells, OneCellPerByteOrPerCharacterNeverHalfACharacter) {
  struct Case {
    std::string code_page;
    std::string stored;
    std::size_t width;
    std::vector<Cell> cells;
  };
  const Case cases[] = {
      // Code page 437 keeps the cells the console has always had.
      {"437",
       "\x82"
       "a\x01",
       9,
       {{0x82, 0x1F, 0}, {'a', 0x1F, 0}, {0x01, 0x1F, 0}}},
      // Another single-byte code page keeps the byte and names the character;
      // control bytes keep their code page 437 symbols.
      {"1252", "\xE9\x01", 9, {{0xE9, 0x1F, U'\u00E9'}, {0x01, 0x1F, 0}}},
      {"1251", "\xC4\xC4", 1, {{0xC4, 0x1F, U'\u0414'}}},
      // UTF-8: one cell per character, blanks up to the byte count.
      {"UTF-8",
       "\xC3\xA9t\xC3\xA9",
       9,
       {{0xC3, 0x1F, U'\u00E9'},
        {'t', 0x1F, 0},
        {0xC3, 0x1F, U'\u00E9'},
        {' ', 0x1F, 0},
        {' ', 0x1F, 0}}},
      // A wide character takes two cells; one that does not fit is left out.
      {"932",
       "a\x93\xFA\x96\x7B",
       4,
       {{'a', 0x1F, 0}, {0x93, 0x1F, U'\u65E5'}, {' ', 0x1F, WideGlyphRest}, {' ', 0x1F, 0}}},
      // Half a character at the end of the stored text is not shown.
      {"UTF-8", "ab\xE2\x82", 9, {{'a', 0x1F, 0}, {'b', 0x1F, 0}, {' ', 0x1F, 0}, {' ', 0x1F, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TableTextCells(c.stored, c.width, 0x1F, Opened(c.code_page)), c.cells)
        << c.code_page << " " << c.stored;
  }
}

class TableTextTest : public ViewerTest {};

TEST_F(TableTextTest, ValuesAndNamesShowInTheTablesCodePage) {
  struct Case {
    std::uint8_t language_driver;
    std::optional<std::string> cpg;
    std::string name;
    std::string stored;
    std::string shown;  // row 4 of the screen, from column 2
  };
  const Case cases[] = {
      {0x58, std::nullopt, "NAME", "Aur\xE9lie", "NAME       Aur\u00E9lie"},
      {0xC9, std::nullopt, "\xC8\xCC\xDF", "\xCF\xF0\xE8\xE2\xE5\xF2",
       "\u0418\u041C\u042F        \u041F\u0440\u0438\u0432\u0435\u0442"},
      {0x65, std::nullopt, "NAME", "\x8F\xE0\xA8\xA2\xA5\xE2",
       "NAME       \u041F\u0440\u0438\u0432\u0435\u0442"},
      {0x00, "UTF-8", "NAME", "Aur\xC3\xA9lie \xE2\x82\xAC", "NAME       Aur\u00E9lie \u20AC   "},
      {0x7B, std::nullopt, "NAME", "\x93\xFA\x96\x7B", "NAME       \u65E5\u672C"},
      {0x00, std::nullopt, "NAME", "\x82t\x82", "NAME       \u00E9t\u00E9"},
      {0x01, std::nullopt, "NAME", "\x82t\x82", "NAME       \u00E9t\u00E9"},
  };
  for (const auto& c : cases) {
    DbfBuilder()
        .LanguageDriver(c.language_driver)
        .Field(c.name, 'C', 12)
        .Record({c.stored})
        .WriteTo("P.DBF");
    std::filesystem::remove("P.cpg");
    if (c.cpg) std::ofstream("P.cpg") << *c.cpg;
    RecordingConsole console;
    console.PressKeys({Esc});
    ASSERT_EQ(RunOn(console, "P.DBF"), 0);
    const std::string row = console.SnapshotBeforeKey(1).Shown(4);
    EXPECT_EQ(row.substr(1, c.shown.size()), c.shown) << int{c.language_driver} << "\n" << row;
  }
}

TEST_F(TableTextTest, TheInfoScreenNamesTheCodePageAndItsSourceInsideItsWindow) {
  // The code page line from column 6 of rows 9 and 10; the window's right
  // border stays in column 43 on both.
  struct Case {
    std::vector<std::string> args;
    std::uint8_t language_driver;
    const char* cpg;  // nullptr: no .cpg file
    std::string row9;
    std::string row10;
  };
  const Case cases[] = {
      {{}, 0xC9, nullptr, "Code page       : 1251", "  (language driver 0xC9)"},
      {{"-c", "ISO-8859-15"}, 0xC9, nullptr, "Code page       : ISO-8859-15", "  (option -c)"},
      {{"-c", "UTF-8"}, 0, nullptr, "Code page       : UTF-8 (option -c)", ""},
      {{}, 0, "UTF-8", "Code page       : UTF-8 (P.cpg)", ""},
      {{}, 0, nullptr, "Code page       : 437 (default)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row9);
    std::filesystem::remove("P.cpg");
    if (c.cpg != nullptr) std::ofstream("P.cpg") << c.cpg << "\n";
    DbfBuilder().LanguageDriver(c.language_driver).Field("NAME", 'C', 6).WriteTo("P.DBF");
    RecordingConsole console;
    console.PressKeys({Key(screen::ScanF2), Esc, Esc});
    std::vector<std::string> args = {"orvel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("P.DBF");
    ASSERT_EQ(RunViewer(console, args), 0);
    const auto& info = console.SnapshotBeforeKey(2);
    EXPECT_EQ(engine::TrimRight(info.Line(9).substr(5, 37)), c.row9) << info.Picture();
    EXPECT_EQ(engine::TrimRight(info.Line(10).substr(5, 37)), c.row10);
    for (int row = 4; row <= 10; ++row) EXPECT_EQ(info.At(43, row).Character, 0xBA) << row;
  }
}

TEST_F(TableTextTest, FindTakesTypedLettersInTheTablesCodePage) {
  DbfBuilder()
      .LanguageDriver(0x58)
      .Field("NAME", 'C', 10)
      .Record({"Bernard"})
      .Record({"Aur\xE9lie"})
      .WriteTo("P.DBF");
  RecordingConsole console;
  console.PressKeys({Key(ScanF7)});
  // The Cyrillic letter has no byte in code page 1252: no key, as the Parts
  // ignore other invalid input.
  console.TypeUnicode(U"r\u0414\u00E9l");
  console.PressKeys({Enter, Esc});
  ASSERT_EQ(RunOn(console, "P.DBF"), 0);
  const testkit::ScreenSnapshot& prompt = console.SnapshotBeforeKey(5);
  EXPECT_THAT(prompt.Shown(12), HasSubstr("r\u00E9l "));
  const testkit::ScreenSnapshot& hit = console.SnapshotBeforeKey(6);
  EXPECT_EQ(hit.Line(1).substr(0, 4), " 2/2");
  EXPECT_EQ(hit.At(13, 4).Attribute, 0x9F);
  EXPECT_THAT(hit.Shown(4), HasSubstr(" NAME       Aur\u00E9lie "));
}

TEST_F(TableTextTest, OptionCChoosesTheCodePageOrEndsWithAUsageError) {
  DbfBuilder().LanguageDriver(0x58).Field("NAME", 'C', 6).Record({"\xCF\xF0\xE8"}).WriteTo("P.DBF");
  {
    RecordingConsole console;
    console.PressKeys({Esc});
    ASSERT_EQ(RunViewer(console, {"orvel", "-c", "cp1251", "P.DBF"}), 0);
    EXPECT_THAT(console.SnapshotBeforeKey(1).Shown(4), HasSubstr("NAME       \u041F\u0440\u0438"));
  }
  struct Case {
    std::vector<std::string> args;
    std::string last_line;
  };
  const Case cases[] = {
      {{"./orvel", "-c", "KLINGON", "P.DBF"}, UnknownCodePageLine("./orvel", "KLINGON")},
      {{"./orvel", "-c", "1252"}, "./orvel [-c CODEPAGE] <dBasefile>"},
      {{"./orvel", "-c"}, "./orvel [-c CODEPAGE] <dBasefile>"},
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    EXPECT_EQ(RunViewer(console, c.args), 1) << c.args.size();
    EXPECT_THAT(std::string(console.TeletypeText()), HasSubstr("\n\n" + c.last_line + "\n"));
  }
}

}  // namespace
}  // namespace orvel::front
