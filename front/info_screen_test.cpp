// The info screen: file facts, the scrolling structure list, and F2 writing
// the listing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "front/viewer.h"
#include "front/viewer_test_support.h"
#include "screen/keys.h"
#include "testkit/dbf_builder.h"
#include "testkit/recording_console.h"

namespace orvel::front {
namespace {

using screen::ScanDown;
using screen::ScanF2;
using screen::ScanUp;
using ::testing::HasSubstr;
using testkit::DbfBuilder;
using testkit::RecordingConsole;
using testkit::ScreenSnapshot;

// Gives `path` the last-write time 31 December 1999, noon, local time.
void SetFileDateTo19991231(const std::string& path) {
  std::tm local{};
  local.tm_year = 99;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const utimbuf times{when, when};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

void WriteTwoFieldTable() {
  DbfBuilder().Field("NAME", 'C', 8).Field("AGE", 'N', 3).Record({"ADA", "36"}).WriteTo("P.DBF");
  SetFileDateTo19991231("P.DBF");
}

// Row `row` (from 1) of the structure list: the 29 columns inside its frame.
std::string ListRow(const ScreenSnapshot& screen, int row) {
  return screen.Line(3 + row).substr(45, 29);
}

// The row of the structure list the bar stands on (0 when none).
int BarRow(const ScreenSnapshot& screen, int visible) {
  for (int row = 1; row <= visible; ++row)
    if (screen.At(47, 3 + row).Attribute == 0x4F) return row;
  return 0;
}

class InfoScreenTest : public ViewerTest {};

TEST_F(InfoScreenTest, ShowsTheFileFactsTheProgramAndTheStructure) {
  WriteTwoFieldTable();
  RecordingConsole console;
  console.PressKeys({Key(ScanF2), screen::Character('x'), Key(screen::ScanF5), Key(ScanDown),
                     Key(ScanDown), Key(ScanDown), Esc, Esc});
  ASSERT_EQ(RunOn(console, "P.DBF"), 0);

  const ScreenSnapshot& info = console.SnapshotBeforeKey(2);
  EXPECT_THAT(info.Line(3), HasSubstr("[ File info ]"));
  EXPECT_EQ(info.Line(4).substr(4, 25), " File name       : P.DBF ");
  EXPECT_EQ(info.Line(5).substr(4, 27), " Last update     : 12/31/99");
  EXPECT_EQ(info.Line(6).substr(4, 20), " Number of fields: 2");
  EXPECT_EQ(info.Line(7).substr(4, 20), " Number of recs  : 1");
  EXPECT_EQ(info.Line(8).substr(4, 21), " Record size     : 11");
  EXPECT_EQ(info.Line(9).substr(4, 33), " Code page       : 437 (default) ");
  EXPECT_THAT(info.Line(12), HasSubstr("[ About ]"));
  EXPECT_THAT(info.Line(13), HasSubstr("Orvel 1.0.0"));
  EXPECT_THAT(info.Line(3), HasSubstr("[ Structure info ]"));
  EXPECT_EQ(ListRow(info, 1), "    1        NAME  C   8,0   ");
  EXPECT_EQ(ListRow(info, 2), "    2         AGE  N   3,0   ");
  EXPECT_EQ(ListRow(info, 3), std::string(29, ' '));
  EXPECT_EQ(info.At(47, 4).Attribute, 0x4F);
  EXPECT_EQ(info.At(73, 4).Attribute, 0x4F);
  EXPECT_EQ(info.At(74, 4).Attribute, 0x2F);
  EXPECT_EQ(info.Line(25).substr(0, 33), " Esc Exit  F2 Write Info to file ");

  // Other keys change nothing; the bar stops on the last field.
  EXPECT_EQ(console.SnapshotBeforeKey(3).Cells, info.Cells);
  EXPECT_EQ(console.SnapshotBeforeKey(4).Cells, info.Cells);
  EXPECT_EQ(BarRow(console.SnapshotBeforeKey(5), 18), 2);
  EXPECT_EQ(BarRow(console.SnapshotBeforeKey(7), 18), 2);
  // Esc brings the browse screen back as it was.
  EXPECT_EQ(console.SnapshotBeforeKey(8).Cells, console.SnapshotBeforeKey(1).Cells);
}

TEST_F(InfoScreenTest, TheStructureListScrollsOneLinePerKeyAtItsEdges) {
  DbfBuilder builder;
  for (int i = 1; i <= 30; ++i) builder.Field("F" + std::to_string(i), 'C', 4);
  builder.WriteTo("W.DBF");
  RecordingConsole console;  // 25 rows: 18 rows of the list
  console.PressKeys({Key(ScanF2)});
  for (int i = 0; i < 30; ++i) console.PressKeys({Key(ScanDown)});
  for (int i = 0; i < 18; ++i) console.PressKeys({Key(ScanUp)});
  console.PressKeys({Esc, Esc});
  ASSERT_EQ(RunOn(console, "W.DBF"), 0);

  struct Check {
    std::size_t key;  // the snapshot before this key
    int bar_row;
    int first_field;  // the field in row 1 of the list
  };
  const Check checks[] = {
      {2, 1, 1},     // opened
      {19, 18, 1},   // 17 times down: the bar on the last row
      {20, 18, 2},   // once more: the list moved up by one
      {31, 18, 13},  // field 30 under the bar
      {32, 18, 13},  // down on the last field moves nothing
      {49, 1, 13},   // 17 times up: the bar on the first row
      {50, 1, 12},   // once more: the list moved down by one
  };
  for (const auto& c : checks) {
    const ScreenSnapshot& screen = console.SnapshotBeforeKey(c.key);
    EXPECT_EQ(BarRow(screen, 18), c.bar_row) << c.key;
    EXPECT_EQ(ListRow(screen, 1).substr(0, 5),
              (c.first_field < 10 ? "    " : "   ") + std::to_string(c.first_field))
        << c.key;
    EXPECT_EQ(ListRow(screen, 18).substr(0, 5), "   " + std::to_string(c.first_field + 17))
        << c.key;
  }
}

TEST_F(InfoScreenTest, LinesScrolledInAfterF2KeepTheListsColours) {
  DbfBuilder builder;
  for (int i = 1; i <= 30; ++i) builder.Field("F" + std::to_string(i), 'C', 4);
  builder.WriteTo("W.DBF");
  struct Case {
    const char* what;
    std::vector<screen::KeyPress> f2_keys;  // after F2 on the info screen
  };
  const Case cases[] = {
      {"name prompt cancelled", {Esc}},
      {"file not created",
       {ClearField(), screen::Character('n'), screen::Character('o'), screen::Character('/'),
        screen::Character('x'), Enter, screen::Character('x')}},
      {"listing written", {ClearField(), screen::Character('l'), Enter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingConsole console;
    console.PressKeys({Key(ScanF2), Key(ScanF2)});
    console.PressKeys(c.f2_keys);
    // 17 times down brings the bar to the last row, the 18th scrolls.
    for (int i = 0; i < 18; ++i) console.PressKeys({Key(ScanDown)});
    console.PressKeys({Esc, Esc});
    ASSERT_EQ(RunOn(console, "W.DBF"), 0);
    const ScreenSnapshot& screen = console.SnapshotBeforeKey(3 + c.f2_keys.size() + 18);
    ASSERT_EQ(ListRow(screen, 18).substr(0, 5), "   19");
    for (int column = 1; column <= 29; ++column)
      EXPECT_EQ(screen.At(45 + column, 21).Attribute, column >= 2 && column <= 28 ? 0x4F : 0x2F)
          << column;
  }
}

TEST_F(InfoScreenTest, PageKeysMoveTheStructureListByAPageAndToItsEnds) {
  DbfBuilder builder;
  for (int i = 1; i <= 30; ++i) builder.Field("F" + std::to_string(i), 'C', 4);
  builder.WriteTo("W.DBF");
  struct Step {
    std::uint8_t scan;
    int bar_row;
    int first_field;  // the field in row 1 of the list
  };
  // 18 rows of the list on 25 rows; the bar keeps its row where the list allows.
  const Step steps[] = {
      {screen::ScanPgDn, 7, 13}, {screen::ScanPgDn, 18, 13}, {screen::ScanPgDn, 18, 13},
      {screen::ScanPgUp, 12, 1}, {screen::ScanPgUp, 1, 1},   {screen::ScanEnd, 18, 13},
      {screen::ScanHome, 1, 1},  {ScanDown, 2, 1},           {screen::ScanEnd, 18, 13},
      {ScanUp, 17, 13},
  };
  RecordingConsole console;
  console.PressKeys({Key(ScanF2)});
  for (const auto& step : steps) console.PressKeys({Key(step.scan)});
  console.PressKeys({Esc, Esc});
  ASSERT_EQ(RunOn(console, "W.DBF"), 0);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const ScreenSnapshot& screen = console.SnapshotBeforeKey(i + 3);
    SCOPED_TRACE(std::to_string(i + 1) + "\n" + screen.Picture());
    EXPECT_EQ(BarRow(screen, 18), steps[i].bar_row);
    EXPECT_EQ(ListRow(screen, 1).substr(0, 5),
              (steps[i].first_field < 10 ? "    " : "   ") + std::to_string(steps[i].first_field));
    EXPECT_EQ(ListRow(screen, 18).substr(0, 5), "   " + std::to_string(steps[i].first_field + 17));
    EXPECT_EQ(screen.At(74, 10).Attribute, 0x2F);  // cleared in the window's colour
  }
}

TEST_F(InfoScreenTest, ATableWithoutFieldsHasAnEmptyListAndRecordSize0) {
  DbfBuilder().WriteTo("Z.DBF");
  RecordingConsole console;
  console.PressKeys({Key(ScanF2), Key(ScanDown), Esc, Esc});
  ASSERT_EQ(RunOn(console, "Z.DBF"), 0);
  const ScreenSnapshot& info = console.SnapshotBeforeKey(3);
  EXPECT_EQ(info.Line(8).substr(4, 20), " Record size     : 0");
  EXPECT_EQ(ListRow(info, 1), std::string(29, ' '));
  EXPECT_EQ(BarRow(info, 18), 1);
}

TEST_F(InfoScreenTest, F2WritesTheListingAndSaysSo) {
  WriteTwoFieldTable();
  PauseRecordingConsole console;
  console.PressKeys({Key(ScanF2), Key(ScanF2), ClearField()});
  console.TypeText("list.txt");
  console.PressKeys({Enter, Esc, Esc});
  ASSERT_EQ(RunOn(console, "P.DBF"), 0);

  EXPECT_THAT(console.SnapshotBeforeKey(3).Line(12), HasSubstr("Enter filename: P.Txt"));
  const auto bytes = Bytes("list.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "FileName        : P.DBF\r\n"
            "Last update     : 12/31/99\r\n"
            "Number of fields: 2\r\n"
            "Number of recs  : 1\r\n"
            "Record size     : 11\r\n"
            "Code page       : 437 (default)\r\n"
            "\r\n"
            "Structure info:\r\n"
            "\r\n"
            "    1        NAME  C   8,0\r\n"
            "    2         AGE  N   3,0\r\n");
  ASSERT_EQ(console.PausedScreens.size(), 1u);
  EXPECT_THAT(console.PausedScreens[0].Line(12), HasSubstr("All done!"));
  // Back on the info screen with the bar where it was.
  EXPECT_EQ(console.SnapshotBeforeKey(console.Snapshots().size() - 1).Cells,
            console.SnapshotBeforeKey(2).Cells);
}

TEST_F(InfoScreenTest, ANameThatCannotBeWrittenGivesTheErrorMessage) {
  WriteTwoFieldTable();
  const auto table_bytes = Bytes("P.DBF");
  for (const std::string name : {"no/such/folder/list.txt", "P.DBF", "./P.DBF"}) {
    RecordingConsole console;
    console.PressKeys({Key(ScanF2), Key(ScanF2), ClearField()});
    console.TypeText(name);
    console.PressKeys({Enter, screen::Character('x'), Esc, Esc});
    ASSERT_EQ(RunOn(console, "P.DBF"), 0);
    SCOPED_TRACE(name);
    ExpectCreateError(console.SnapshotBeforeKey(5 + name.size()), 0x8F);
    EXPECT_EQ(console.Tones().size(), 1u) << name;
    EXPECT_EQ(Bytes("P.DBF"), table_bytes) << name;
  }
}

TEST_F(InfoScreenTest, EscInTheNamePromptWritesNothing) {
  WriteTwoFieldTable();
  RecordingConsole console;
  console.PressKeys({Key(ScanF2), Key(ScanF2), Esc, Esc, Esc});
  ASSERT_EQ(RunOn(console, "P.DBF"), 0);
  EXPECT_FALSE(std::filesystem::exists("P.Txt"));
  EXPECT_TRUE(console.Tones().empty());
}

}  // namespace
}  // namespace orvel::front
