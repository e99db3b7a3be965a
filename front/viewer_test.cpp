// Start-up, the browse loop and the record page, driven through a recording
// console on small tables in a temporary directory.

#include "front/viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/text.h"
#include "front/viewer_test_support.h"
#include "screen/keys.h"
#include "testkit/dbf_builder.h"
#include "testkit/recording_console.h"

namespace orvel::front {
namespace {

using engine::TrimRight;
using screen::Character;
using screen::ScanDown;
using screen::ScanEnd;
using screen::ScanF1;
using screen::ScanF10;
using screen::ScanF5;
using screen::ScanF7;
using screen::ScanF8;
using screen::ScanHome;
using screen::ScanLeft;
using screen::ScanPgDn;
using screen::ScanPgUp;
using screen::ScanRight;
using screen::ScanShiftF7;
using screen::ScanUp;
using ::testing::HasSubstr;
using ::testing::Not;
using testkit::DbfBuilder;
using testkit::RecordingConsole;
using testkit::ScreenSnapshot;
using testkit::WriteDbase3Memo;

// Row `y` of the snapshot without its trailing blanks.
std::string Row(const ScreenSnapshot& screen, int y) { return TrimRight(screen.Line(y)); }

// Field names F1 ... Fn, each a character field of 4 holding "Vi".
DbfBuilder TableOfFields(int count) {
  DbfBuilder builder;
  std::vector<std::string> values;
  for (int i = 1; i <= count; ++i) {
    // Names and values grow in step because the single record needs one value for each field; the
    // largest value used here, "V45", fits the width of 4.
    builder.Field("F" + std::to_string(i), 'C', 4);
    values.push_back("V" + std::to_string(i));
  }
  builder.Record(values);
  return builder;
}

// A table of `count` records with one field N holding the record number.
DbfBuilder NumberedRecords(int count) {
  DbfBuilder builder;
  builder.Field("N", 'N', 5);
  // With a field width of 5 and the deleted mark in front, each record takes 6 bytes; tests that
  // cut or extend the file count on that. The number shows right-aligned, so record 7 reads as
  // four blanks and a 7.
  for (int i = 1; i <= count; ++i) builder.Record({std::to_string(i)});
  return builder;
}

// The record indicator and page indicator of a snapshot's top bar.
std::string TopBar(const ScreenSnapshot& screen) { return TrimRight(screen.Line(1).substr(0, 23)); }

TEST(ParseRecordNumber, ReadsDecimalAndHexadecimalNumbers) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // 0 doubles as the refusal value, so "0" and "-3" give the same answer as "abc". The range ends
  // at 2147483647 in both notations: $7FFFFFFF is taken, while $80000000, one more, is refused and
  // does not turn negative. "$1f" is 1 * 16 + 15 = 31, so lower-case digits count too.
  const Case cases[] = {
      {"17", 17},
      {"  17", 17},
      {"+4", 4},
      {"$10", 16},
      {"$1f", 31},
      {"+$10", 16},
      {"2147483647", 2147483647},
      {"$7FFFFFFF", 2147483647},
      {"0", 0},
      {"-3", 0},
      {"-$10", 0},
      {"", 0},
      {"  ", 0},
      {"$", 0},
      {"+", 0},
      {"12a", 0},
      {"1 2", 0},
      {"abc", 0},
      {"2147483648", 0},
      {"$80000000", 0},
      {"99999999999999999999", 0},
  };
  // The quotes in the failure message make the empty and the blank texts visible.
  for (const auto& c : cases) EXPECT_EQ(ParseRecordNumber(c.text), c.value) << '"' << c.text << '"';
}

// Adds nothing to ViewerTest; it only gives the tests of the browse loop a suite name of their
// own.
class BrowseTest : public ViewerTest {};

TEST_F(BrowseTest, WithoutAnExistingTableTheUsageLineEndsTheProgramWith1) {
  std::filesystem::create_directory("FOLDER.DBF");
  // The four ways to name no table: no argument, an empty one, a name that does not exist, and a
  // directory whose name looks like that of a table.
  const std::vector<std::vector<std::string>> command_lines = {
      {"./orvel"}, {"./orvel", ""}, {"./orvel", "NONE.DBF"}, {"./orvel", "FOLDER.DBF"}};
  for (const auto& args : command_lines) {
    RecordingConsole console;
    EXPECT_EQ(RunViewer(console, args), 1) << args.size();
    std::string expected;
    for (const auto& line : BannerLines()) expected += line + "\n";
    // The usage line repeats args[0], so the expected text depends on the "./orvel" given above. A
    // blank line parts it from the banner.
    expected += "\n./orvel <dBasefile>\n";
    EXPECT_EQ(console.TeletypeText(), expected);
    ASSERT_EQ(console.Tones().size(), 1u);
    EXPECT_EQ(console.Tones()[0].Hz, 600);
    EXPECT_EQ(console.Tones()[0].Ms, 30);
    // The browse screen hides the cursor; an exit before that screen must leave it visible for the
    // shell.
    EXPECT_FALSE(console.GetCursorShape().Hidden);
  }
}

TEST_F(BrowseTest, FirstScreenShowsIndicatorsDeletedLineFieldsAndStatusBar) {
  DbfBuilder()
      .Field("NAME", 'C', 10)
      .Field("AGE", 'N', 3)
      .Field("BORN", 'D', 8)
      .Field("ACTIVE", 'L', 1)
      .Record({"Ada", "36", "19991231", "T"})
      .DeletedRecord({"Bob", "41", "", "F"})
      .Record({"Cy", "7", "20000101", "?"})
      .WriteTo("P.DBF");
  RecordingConsole console;
  // Key numbers count from 1, and a snapshot is the screen as it stood when that key was asked
  // for. Before key 1 it is therefore the first screen, untouched by input.
  console.PressKeys({Esc});
  EXPECT_EQ(RunOn(console, "P.DBF"), 0);

  const ScreenSnapshot& screen = console.SnapshotBeforeKey(1);
  // The indicators with their leading blank take 13 columns; 10 more blanks bring the label to
  // column 24.
  EXPECT_EQ(Row(screen, 1), " 1/3 page 1/1" + std::string(10, ' ') + "P.DBF");
  EXPECT_EQ(Row(screen, 2), "");
  EXPECT_EQ(Row(screen, 3), " Deleted    FALSE");
  EXPECT_EQ(Row(screen, 4), " NAME       Ada");
  // The value column starts at 13, and AGE is numeric with a width of 3, so 36 has one blank
  // before it and stands in columns 14 and 15.
  EXPECT_EQ(Row(screen, 5), " AGE         36");
  EXPECT_EQ(Row(screen, 6), " BORN       19991231");
  EXPECT_EQ(Row(screen, 7), " ACTIVE     T");
  EXPECT_EQ(Row(screen, 8), "");
  EXPECT_EQ(Row(screen, 25),
            " F1 Help  F2 Info  F3 Export  F4 List  F5 Goto  F7 Find  F8 Del  F10 Quit");

  struct Colour {
    int x, y;
    std::uint8_t attribute;
  };
  // Cells are chosen in pairs on both sides of a colour change, so a run that is one column too
  // long or too short fails. For example, "F1" takes columns 2 and 3, and column 4 must be back in
  // the bar's colour.
  const Colour colours[] = {
      {1, 1, 0x9F},   {2, 1, 0x9F},   {24, 1, 0x9E},  {80, 1, 0x9F},   // top bar, label
      {1, 2, 0x1F},   {2, 3, 0x1A},   {17, 3, 0x1A},                   // deleted line
      {2, 4, 0x1E},   {13, 4, 0x1F},  {80, 24, 0x1F},                  // name, value, page
      {1, 25, 0x9F},  {2, 25, 0x9E},  {3, 25, 0x9E},  {4, 25, 0x9F},   // "F1 Help"
      {66, 25, 0x9E}, {67, 25, 0x9E}, {68, 25, 0x9E}, {69, 25, 0x9F},  // "F10 Quit"
  };
  for (const auto& c : colours)
    EXPECT_EQ(screen.At(c.x, c.y).Attribute, c.attribute) << c.x << "," << c.y;
  EXPECT_TRUE(screen.Shape.Hidden);

  // Esc cleared the whole screen in 0x07.
  const ScreenSnapshot after = console.Snapshot();
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(Row(after, y), "") << y;
  EXPECT_EQ(after.At(40, 12).Attribute, 0x07);
}

TEST_F(BrowseTest, UpAndDownPageThroughTheFields) {
  struct Case {
    int fields;
    int rows;
    std::vector<std::uint8_t> keys;
    std::string page;        // the page indicator after the keys
    std::string first_name;  // the first field shown
    int shown;               // fields on the page
  };
  // A page holds rows - 5 fields. On 25 rows that is 20, so 45 fields start their pages at F1, F21
  // and F41, with 5 left on the last; a third Down stays there. On 24 rows a page holds 19, which
  // pushes the last of 20 fields to page 2.
  const Case cases[] = {
      {20, 25, {}, "page 1/1", "F1", 20},
      {20, 25, {ScanDown}, "page 1/1", "F1", 20},
      {21, 25, {ScanDown}, "page 2/2", "F21", 1},
      {45, 25, {ScanDown, ScanDown}, "page 3/3", "F41", 5},
      {45, 25, {ScanDown, ScanDown, ScanDown}, "page 3/3", "F41", 5},
      {45, 25, {ScanDown, ScanDown, ScanUp}, "page 2/3", "F21", 20},
      {45, 25, {ScanUp}, "page 1/3", "F1", 20},
      {20, 24, {ScanDown}, "page 2/2", "F20", 1},  // 19 fields a page on 24 rows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fields) + " fields, " + std::to_string(c.keys.size()) + " keys");
    TableOfFields(c.fields).WriteTo("T.DBF");
    RecordingConsole console(80, c.rows);
    for (const auto key : c.keys) console.PressKeys({Key(key)});
    console.PressKeys({Esc});
    ASSERT_EQ(RunOn(console, "T.DBF"), 0);
    // The key after the listed ones is Esc, so this snapshot shows the effect of all of them, or
    // the first screen when the list is empty.
    const ScreenSnapshot& screen = console.SnapshotBeforeKey(c.keys.size() + 1);
    EXPECT_EQ(TopBar(screen), " 1/1 page " + c.page.substr(5));
    EXPECT_EQ(TrimRight(screen.Line(4).substr(1, 10)), c.first_name);
    // Counts the filled rows between the deleted line in row 3 and the status bar in the last row.
    // Leftovers of a fuller page would raise the count, so a last page of 5 fields also proves
    // that the old 20 rows were cleared.
    int shown = 0;
    for (int y = 4; y < c.rows; ++y)
      if (TrimRight(screen.Line(y)) != "") ++shown;
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(BrowseTest, ANewScreenSizeClosesTheDialogAndLaysThePageOutAnew) {
  // Each dialog open when the size changes closes; the page then shows as
  // many fields as fit the new size, from the page of its first field.
  const std::vector<screen::KeyPress> dialogs[] = {{},
                                                   {Key(ScanF7)},
                                                   {Key(ScanF5)},
                                                   {Key(screen::ScanF3)},
                                                   {Key(screen::ScanF2)},
                                                   {Key(screen::ScanF1)}};
  for (const auto& dialog : dialogs) {
    // Names the failing dialog by the scan code of the key that opens it; 0 stands for the run
    // without a dialog.
    SCOPED_TRACE(dialog.empty() ? 0 : dialog[0].Scan);
    TableOfFields(45).WriteTo("T.DBF");
    RecordingConsole console(80, 25);
    console.PressKeys({Key(ScanDown)});  // fields 21 to 40
    console.PressKeys(dialog);
    console.ResizeScreen(100, 40);  // 35 fields a page: 21 lies on the first
    console.PressKeys({Esc});
    ASSERT_EQ(RunOn(console, "T.DBF"), 0);
    // The size change takes a place in the key count. Down is 1, the dialog's keys follow, the
    // change comes next and Esc is dialog.size() + 3, so the picture is the one drawn after the
    // change.
    const ScreenSnapshot& screen = console.SnapshotBeforeKey(dialog.size() + 3);
    EXPECT_EQ(screen.Columns, 100);
    // On 40 rows a page holds 35 fields, so 45 fields make two pages. The page shown began at
    // field 21, which now lies within fields 1 to 35.
    EXPECT_EQ(TopBar(screen), " 1/1 page 1/2");
    EXPECT_EQ(TrimRight(screen.Line(4).substr(1, 10)), "F1") << screen.Picture();
    // Fields start in row 4, so the 35th stands in row 4 + 34 = 38.
    EXPECT_EQ(TrimRight(screen.Line(38).substr(1, 10)), "F35") << screen.Picture();
    EXPECT_EQ(Row(screen, 40),
              " F1 Help  F2 Info  F3 Export  F4 List  F5 Goto  F7 Find  F8 Del  F10 Quit");
    // The bar must reach the new right edge, not stop at the old column 80.
    EXPECT_EQ(screen.At(100, 1).Attribute, 0x9F);
  }
}

TEST_F(BrowseTest, AfterADialogThePageRegionIsClearedInItsOwnColour) {
  // 21 fields make two pages, the second with a single field, so Down and Up both draw a page and
  // nearly all of page 2 is blank.
  TableOfFields(21).WriteTo("T.DBF");
  struct Case {
    const char* what;
    std::vector<screen::KeyPress> keys;  // a dialog that ends without drawing the page
  };
  // These dialogs end without drawing the page themselves, so whatever colour they leave as the
  // current one would show at the next clearing. In the last case "no/x" lies in a folder that
  // does not exist, which makes the creation fail; the final x answers the error message.
  const Case cases[] = {
      {"go to cancelled", {Key(ScanF5), Esc}},
      {"go to a record that is not there", {Key(ScanF5), Character('9'), Enter}},
      {"find cancelled", {Key(ScanF7), Esc}},
      {"export menu left with Esc", {Key(screen::ScanF3), Esc}},
      {"export name cancelled", {Key(screen::ScanF3), Character('1'), Esc}},
      {"export file not created",
       {Key(screen::ScanF3), Character('2'), ClearField(), Character('n'), Character('o'),
        Character('/'), Character('x'), Enter, Character('x')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingConsole console;
    console.PressKeys(c.keys);
    console.PressKeys({Key(ScanDown), Key(ScanUp), Esc});
    ASSERT_EQ(RunOn(console, "T.DBF"), 0);
    // The first snapshot is taken after Down and the second after Up, so the clearing is checked
    // on both pages.
    for (std::size_t key : {c.keys.size() + 2, c.keys.size() + 3}) {
      const ScreenSnapshot& screen = console.SnapshotBeforeKey(key);
      // Column 40 lies to the right of the short names and values. Rows 5 and 24 hold no field on
      // page 2, so there the colour can come only from clearing the region.
      for (const int y : {2, 3, 5, 24})
        EXPECT_EQ(screen.At(40, y).Attribute, 0x1F) << "row " << y << " before key " << key;
    }
  }
}

TEST_F(BrowseTest, RecordIndicatorIsPaddedToTheRecordCountsWidth) {
  NumberedRecords(123).WriteTo("N.DBF");
  RecordingConsole console;
  console.PressKeys({Key(ScanF5)});
  console.TypeText("7");
  console.PressKeys({Enter, Esc});
  ASSERT_EQ(RunOn(console, "N.DBF"), 0);
  // F5, the digit and Enter are keys 1 to 3, so key 4 sees the record gone to. The number is
  // padded to three places because the count, 123, has three digits.
  const ScreenSnapshot& screen = console.SnapshotBeforeKey(4);
  EXPECT_EQ(TopBar(screen), "   7/123 page 1/1");
  EXPECT_EQ(screen.Line(1).substr(9, 4), "page");  // column 10
  EXPECT_EQ(Row(screen, 4), " N              7");
}

TEST_F(BrowseTest, LongValuesAreCutOneColumnShortOfTheEdge) {
  const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
  const std::string sixty_eight = std::string(67, 'c') + "d";
  DbfBuilder()
      .Field("LONG", 'C', 100)
      .Field("EXACT", 'C', 68)
      .Record({hundred, sixty_eight})
      .WriteTo("L.DBF");
  RecordingConsole console;
  console.PressKeys({Esc});
  ASSERT_EQ(RunOn(console, "L.DBF"), 0);
  const ScreenSnapshot& screen = console.SnapshotBeforeKey(1);
  // Columns 13 to 80 give 68 cells. A value of 100 characters shows only 67 of them and leaves the
  // last column blank, which tells it apart from one of exactly 68 that fills the row to the edge.
  EXPECT_EQ(screen.Line(4).substr(12), hundred.substr(0, 67) + " ");
  EXPECT_EQ(screen.Line(5).substr(12), sixty_eight);
}

TEST_F(BrowseTest, MemoFieldsShowTheirFirstLineOrThatTheMemoFileIsMissing) {
  const std::string long_line(100, 'x');
  // The returned texts are the block references, one for each memo in the order given; a record
  // points to its memo by storing one of them in the memo field.
  const auto blocks = WriteDbase3Memo("M.DBT", {"first line\r\nsecond line", long_line});
  const auto write_table = [&] {
    DbfBuilder()
        .Version(0x83)
        .Field("NAME", 'C', 6)
        .Field("NOTES", 'M', 10)
        .Record({"one", blocks[0]})
        .Record({"two", ""})
        .Record({"three", blocks[1]})
        .WriteTo("M.DBF");
  };
  write_table();
  RecordingConsole console;
  console.PressKeys({Key(ScanPgDn), Key(ScanPgDn), Esc});
  ASSERT_EQ(RunOn(console, "M.DBF"), 0);
  EXPECT_EQ(Row(console.SnapshotBeforeKey(1), 5), " NOTES      first line");
  EXPECT_EQ(Row(console.SnapshotBeforeKey(2), 5), " NOTES");  // empty memo, old line cleared
  // Compared untrimmed, so the blank in the last column is part of the check: a memo line of 100
  // is cut like any other long value.
  EXPECT_EQ(console.SnapshotBeforeKey(3).Line(5), " NOTES      " + std::string(67, 'x') + " ");

  std::filesystem::remove("M.DBT");
  write_table();
  RecordingConsole missing;
  missing.PressKeys({Key(ScanPgDn), Esc});
  ASSERT_EQ(RunOn(missing, "M.DBF"), 0);
  // Snapshot 2 shows the record with an empty memo field. It gives the message too, because
  // whether the memo file is there is settled once for the table and not for each record.
  for (std::size_t n : {1u, 2u}) {
    EXPECT_EQ(Row(missing.SnapshotBeforeKey(n), 5), " NOTES      memofile not found") << n;
    EXPECT_EQ(missing.SnapshotBeforeKey(n).At(13, 5).Attribute, 0x1F);
  }
  EXPECT_EQ(Row(missing.SnapshotBeforeKey(2), 4), " NAME       two");
}

TEST_F(BrowseTest, MovementStopsWithABeepAtTheFirstAndLastRecord) {
  NumberedRecords(3).WriteTo("N.DBF");
  struct Step {
    std::uint8_t key;
    const char* indicator;  // after the key
    std::size_t beeps;      // so far
  };
  // The walk tries both key pairs at both ends. PgUp and Left are refused on record 1, PgDn and
  // Right on record 3, which makes four beeps; Home and End jump without one.
  const Step steps[] = {
      {ScanPgUp, "1/3", 1}, {ScanLeft, "1/3", 2},  {ScanRight, "2/3", 2}, {ScanPgDn, "3/3", 2},
      {ScanPgDn, "3/3", 3}, {ScanRight, "3/3", 4}, {ScanLeft, "2/3", 4},  {ScanHome, "1/3", 4},
      {ScanEnd, "3/3", 4},  {ScanPgUp, "2/3", 4},
  };
  RecordingConsole console;
  for (const auto& step : steps) console.PressKeys({Key(step.key)});
  console.PressKeys({Esc});
  ASSERT_EQ(RunOn(console, "N.DBF"), 0);
  // The effect of the first step shows in the snapshot before key 2, so the count starts there.
  std::size_t n = 2;
  for (const auto& step : steps) {
    const ScreenSnapshot& screen = console.SnapshotBeforeKey(n++);
    // The increment above has already run, so n - 1 is the snapshot being compared.
    EXPECT_EQ(TopBar(screen).substr(0, 4), std::string(" ") + step.indicator) << n - 1;
    // The record's own value must move along with the indicator. The field is 5 wide, so a
    // one-digit number follows four blanks.
    EXPECT_EQ(Row(screen, 4).substr(12), std::string(4, ' ') + step.indicator[0]) << n - 1;
  }
  EXPECT_EQ(console.Tones().size(), 4u);
}

TEST_F(BrowseTest, AnEmptyTableShowsNoRecordAndRefusesMovementAndF8) {
  DbfBuilder().Field("NAME", 'C', 6).WriteTo("E.DBF");
  const auto before = Bytes("E.DBF");
  RecordingConsole console;
  console.PressKeys({Key(ScanPgDn), Key(ScanPgUp), Key(ScanF8), Esc});
  ASSERT_EQ(RunOn(console, "E.DBF"), 0);
  EXPECT_EQ(TopBar(console.SnapshotBeforeKey(1)), " 0/0 page 1/1");
  // One beep for each refused key: PgDn, PgUp and F8.
  EXPECT_EQ(console.Tones().size(), 3u);
  // The refused F8 must not write a mark where the first record would begin, so the file is
  // compared byte for byte.
  EXPECT_EQ(Bytes("E.DBF"), before);
}

TEST_F(BrowseTest, ATableWithoutFieldsShowsOneEmptyPage) {
  // Records of one byte: without an end-of-file mark, which would count as a
  // third record.
  DbfBuilder().Record({}).DeletedRecord({}).EndMark(false).WriteTo("Z.DBF");
  RecordingConsole console;
  console.PressKeys({Key(ScanF7)});
  console.TypeText("x");
  // Counted with F7 and "x" before it, Enter is key 3, F8 keys 4 and 6, PgDn 5, Down 7 and Esc 8.
  // The snapshots below are taken before keys 5, 7 and 8.
  console.PressKeys({Enter, Key(ScanF8), Key(ScanPgDn), Key(ScanF8), Key(ScanDown), Esc});
  ASSERT_EQ(RunOn(console, "Z.DBF"), 0);
  const ScreenSnapshot& first = console.SnapshotBeforeKey(1);
  EXPECT_EQ(TopBar(first), " 1/2 page 1/1");
  EXPECT_EQ(Row(first, 3), " Deleted    FALSE");
  for (int y = 4; y <= 24; ++y) EXPECT_EQ(Row(first, y), "") << y;
  // The find finds nothing and beeps; F8 marks record 1 and recalls record 2.
  EXPECT_EQ(console.Tones().size(), 1u);
  EXPECT_EQ(Row(console.SnapshotBeforeKey(5), 3), " Deleted    TRUE");
  EXPECT_EQ(Row(console.SnapshotBeforeKey(7), 3), " Deleted    FALSE");
  // Down on the only page changes nothing and is not refused with a beep; the single tone above
  // belongs to the find.
  EXPECT_EQ(TopBar(console.SnapshotBeforeKey(8)), " 2/2 page 1/1");
  const auto bytes = Bytes("Z.DBF");
  EXPECT_EQ(bytes.at(33), '*');  // 32 header bytes and the terminator, then 1 byte a record
  EXPECT_EQ(bytes.at(34), ' ');
}

// A console on which another program changes the table just before the
// program reads its n-th key.
class ChangingConsole : public RecordingConsole {
 public:
  ChangingConsole(std::size_t key, std::function<void()> change)
      : key_(key), change_(std::move(change)) {}

 protected:
  screen::KeyPress ReadPress() override {
    // The change runs inside the read, after the screen for that key has been drawn and before the
    // key reaches the viewer. The viewer thus acts on a file that differs from what it shows. The
    // comparison with == lets it happen once.
    if (++read_ == key_) change_();
    return RecordingConsole::ReadPress();
  }

 private:
  std::size_t key_;
  std::size_t read_ = 0;
  std::function<void()> change_;
};

TEST_F(BrowseTest, TheTopBarFollowsARecordCountThatChangesItsLength) {
  // 31 records of 6 bytes after a header of 65; another program packs the
  // table to 3 records, or appends to make it 1000.
  struct Case {
    const char* what;
    int records_after;
    std::string top_bar;
  };
  const Case cases[] = {
      {"packed", 3, " 3/3 page 1/1"},
      {"appended", 1000, "    3/1000 page 1/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is written with the larger of the two counts and cut to 31 at once. In the
    // appended case the later growth changes only the file's length, so the new count can come
    // from nowhere else.
    NumberedRecords(c.records_after > 31 ? c.records_after : 31).WriteTo("N.DBF");
    std::filesystem::resize_file("N.DBF", 65 + 6 * 31);
    // Key 4 is the second F8. Two PgDn have made record 3 current by then, and it still exists
    // when the table is packed to 3 records.
    ChangingConsole console(4, [&c] {
      std::filesystem::resize_file("N.DBF", 65 + 6 * static_cast<std::uintmax_t>(c.records_after));
    });
    console.PressKeys({Key(ScanPgDn), Key(ScanPgDn), Key(ScanF8), Key(ScanF8), Esc});
    ASSERT_EQ(RunOn(console, "N.DBF"), 0);
    EXPECT_EQ(TopBar(console.SnapshotBeforeKey(3)), "  3/31 page 1/1");
    const ScreenSnapshot& after = console.SnapshotBeforeKey(5);
    // Compares the bar up to the label. "3/3" is shorter than "3/31", so any character left from
    // the wider indicator would show between the page number and column 24.
    EXPECT_EQ(after.Line(1).substr(0, 28),
              c.top_bar + std::string(23 - c.top_bar.size(), ' ') + "N.DBF");
    EXPECT_EQ(after.At(20, 1).Attribute, 0x9F);
  }
}

TEST_F(BrowseTest, GoToRecordTakesValidNumbersAndIgnoresTheRest) {
  NumberedRecords(16).WriteTo("N.DBF");
  struct Case {
    const char* typed;
    const char* indicator;
  };
  // Record 16 is the last, so "$10" reaches it and "17" is the first number too many. Everything
  // refused leaves the table on record 1.
  const Case cases[] = {
      {"5", " 5/16"},  {"$10", "16/16"}, {" 16", "16/16"}, {"0", " 1/16"},
      {"-3", " 1/16"}, {"abc", " 1/16"}, {"17", " 1/16"},  {"", " 1/16"},
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    console.PressKeys({Key(ScanF5)});
    console.TypeText(c.typed);
    console.PressKeys({Enter, Esc});
    ASSERT_EQ(RunOn(console, "N.DBF"), 0);
    // The typed texts differ in length, so the last key, Esc, is found by the number of snapshots.
    const ScreenSnapshot& screen = console.SnapshotBeforeKey(console.Snapshots().size());
    EXPECT_EQ(TopBar(screen).substr(0, 6), std::string(" ") + c.indicator) << c.typed;
    // A number that is no record is ignored in silence; it does not count as a refused movement
    // here.
    EXPECT_TRUE(console.Tones().empty()) << c.typed;
  }

  // The prompt: a window in the middle. Esc, Alt-S and Ctrl-Enter cancel it;
  // Tab and the cursor keys accept like Enter. F1 shows no help here.
  struct Ending {
    screen::KeyPress key;
    const char* indicator;
  };
  // Record 9 is typed before each ending, so 9/16 means that the prompt was accepted and 1/16 that
  // it was cancelled.
  const Ending endings[] = {
      {Esc, " 1/16"},
      {Key(screen::ScanAltS), " 1/16"},
      {Character(10), " 1/16"},
      {Character(screen::KeyTab), " 9/16"},
      {Key(ScanDown), " 9/16"},
      {Key(ScanUp), " 9/16"},
      {Key(screen::ScanShiftTab), " 9/16"},
  };
  for (const auto& ending : endings) {
    RecordingConsole console;
    console.PressKeys({Key(ScanF5), Character('9'), Key(ScanF1), ending.key, Esc});
    ASSERT_EQ(RunOn(console, "N.DBF"), 0);
    // F1 is key 3. The snapshot before key 4 shows that it neither opened a help window nor
    // disturbed the digit already typed.
    const ScreenSnapshot& prompt = console.SnapshotBeforeKey(4);
    EXPECT_THAT(prompt.Line(12), HasSubstr("Goto record number: 9"));
    EXPECT_THAT(prompt.Text(), Not(HasSubstr("[Help]")));
    const ScreenSnapshot& after = console.SnapshotBeforeKey(5);
    EXPECT_EQ(TopBar(after).substr(0, 6), std::string(" ") + ending.indicator)
        << int(ending.key.Character) << "/" << int(ending.key.Scan);
    EXPECT_THAT(after.Text(), Not(HasSubstr("Goto record number")));
  }
}

TEST_F(BrowseTest, FindAndFileNamePromptsOfferTheEditorsHelp) {
  NumberedRecords(2).WriteTo("N.DBF");
  for (const auto& opening : std::vector<std::vector<screen::KeyPress>>{
           {Key(ScanF7)}, {Key(screen::ScanF3), Character('1')}}) {
    RecordingConsole console;
    console.PressKeys(opening);
    console.PressKeys({Key(ScanF1), Character('x'), Esc, Esc});
    ASSERT_EQ(RunOn(console, "N.DBF"), 0);
    // The prompts open with one key or two. F1 follows, so the help is on the screen when "x" is
    // asked for; "x" closes it, and the next snapshot must be without it. The first Esc then
    // leaves the prompt and the second the viewer.
    EXPECT_THAT(console.SnapshotBeforeKey(opening.size() + 2).Line(4), HasSubstr("[Help]"));
    EXPECT_THAT(console.SnapshotBeforeKey(opening.size() + 3).Text(), Not(HasSubstr("[Help]")));
  }
}

// Four character fields A to D; the hits of "abc" lie in record 2, fields 3
// and 4, and in record 3, field 1.
void WriteSearchTable() {
  // "ab c" in record 2 is a near miss that must be passed over. The byte \x8e stands in a literal
  // of its own because B and C are hexadecimal digits and would otherwise be read as part of the
  // escape.
  DbfBuilder()
      .Field("A", 'C', 6)
      .Field("B", 'C', 6)
      .Field("C", 'C', 6)
      .Field("D", 'C', 6)
      .Record({"nix", "nix", "nix", "nix"})
      .Record({"nix", "ab c", "xAbCx", "abc"})
      .Record({"ABC", "", "", ""})
      .Record({"\x8e"
               "BC",
               "", "", ""})  // ÄBC
      .WriteTo("S.DBF");
}

// The rows of the value column shown in the hit colour (0x9F).
std::vector<int> HighlightedRows(const ScreenSnapshot& screen) {
  std::vector<int> rows;
  // Column 13 is the start of the value column only while no field name is longer than 10
  // characters. Rows 4 to 23 hold the 20 fields of a page on 25 rows; the top bar, which uses the
  // same colour, stays out of the search.
  for (int y = 4; y <= 23; ++y)
    if (screen.At(13, y).Attribute == 0x9F) rows.push_back(y);
  return rows;
}

TEST_F(BrowseTest, FindHighlightsTheHitAndFindNextGoesOnBehindIt) {
  WriteSearchTable();
  RecordingConsole console;
  console.PressKeys({Key(ScanF7)});
  console.TypeText("abc");
  // F7 and the three letters are keys 1 to 4 and Enter is key 5, so the snapshots before keys 6 to
  // 9 show the result of the find and of the three searches after it.
  console.PressKeys({Enter, Key(ScanShiftF7), Key(ScanShiftF7), Key(ScanShiftF7), Esc});
  ASSERT_EQ(RunOn(console, "S.DBF"), 0);

  const ScreenSnapshot& prompt = console.SnapshotBeforeKey(2);
  EXPECT_THAT(prompt.Line(11), HasSubstr("[ enter string to find (not case sensitive) ]"));

  const ScreenSnapshot& first = console.SnapshotBeforeKey(6);
  EXPECT_EQ(TopBar(first).substr(0, 4), " 2/4");
  // Field n of the first page stands in row n + 3, so the hit in field 3 marks row 6. The next
  // one, in field 4 of the same record, marks row 7.
  EXPECT_EQ(HighlightedRows(first), std::vector<int>{6});
  EXPECT_EQ(first.At(18, 6).Attribute, 0x9F);  // the field's 6 cells
  EXPECT_EQ(first.At(19, 6).Attribute, 0x1F);
  EXPECT_EQ(Row(first, 6), " C          xAbCx");

  const ScreenSnapshot& next = console.SnapshotBeforeKey(7);
  EXPECT_EQ(TopBar(next).substr(0, 4), " 2/4");
  EXPECT_EQ(HighlightedRows(next), std::vector<int>{7});

  const ScreenSnapshot& third = console.SnapshotBeforeKey(8);
  EXPECT_EQ(TopBar(third).substr(0, 4), " 3/4");
  EXPECT_EQ(HighlightedRows(third), std::vector<int>{4});

  // No further hit: the last hit's record again, with a beep (record 4's
  // ÄBC is no "ABC").
  const ScreenSnapshot& none = console.SnapshotBeforeKey(9);
  EXPECT_EQ(TopBar(none).substr(0, 4), " 3/4");
  EXPECT_TRUE(HighlightedRows(none).empty());
  EXPECT_EQ(console.Tones().size(), 1u);
}

TEST_F(BrowseTest, FindWithoutAHitGoesBackToTheLastHitRecordOrRecordOne) {
  WriteSearchTable();
  struct Case {
    std::string typed;
    const char* indicator;
  };
  const Case cases[] = {
      {"\x84"
       "bx",
       " 1/4"},      // äbx: no hit
      {"", " 1/4"},  // an empty text never occurs
      {"zzz", " 1/4"},
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    // PgDn moves to record 2 first. Without it, the return to record 1 could not be told from
    // staying in place.
    console.PressKeys({Key(ScanPgDn), Key(ScanF7)});
    console.TypeText(c.typed);
    console.PressKeys({Enter, Key(ScanShiftF7), Esc});
    ASSERT_EQ(RunOn(console, "S.DBF"), 0);
    const std::size_t last = console.Snapshots().size();
    // Esc is the last key and Shift-F7 the one before it, so this is the screen that the find
    // itself left.
    EXPECT_EQ(TopBar(console.SnapshotBeforeKey(last - 1)).substr(0, 4), c.indicator) << c.typed;
    // Shift-F7 searches again (one more beep) unless the text was empty.
    EXPECT_EQ(console.Tones().size(), c.typed.empty() ? 1u : 2u) << c.typed;
  }
}

TEST_F(BrowseTest, FindFoldsTheCaseOfTheCodePagesOwnLetters) {
  // Record 2 holds `stored` (bytes in the code page named by -c); the text is
  // typed on a Unicode terminal, several bytes a character where the code
  // page needs them.
  struct Case {
    const char* code_page;
    std::string stored;
    std::u32string typed;
    bool hit;
  };
  // Letters fold by the rules of the code page given, Greek and Cyrillic ones included. The near
  // misses differ in one letter, and "GRUSS" shows that ß does not fold to "ss" and ü not to "u".
  const Case cases[] = {
      {"437",
       "\x8e"
       "BC",
       U"äbc", true},
      {"437",
       "\x8e"
       "BC",
       U"äbx", false},
      {"866", "\x8f\xe0\xa8\xa2\xa5\xe2", U"привет", true},  // Привет
      {"866", "\x8f\xe0\xa8\xa2\xa5\xe2", U"ПРИВАТ", false},
      {"1253", "\xd9\xcc\xc5\xc3\xc1", U"ωμεγα", true},  // ΩΜΕΓΑ
      {"1252",
       "\xc6"
       "BLE \xdf",
       U"æble ß", true},  // ÆBLE ß
      {"UTF-8",
       "Gr\xc3\xbc\xc3\x9f"
       "e",
       U"GRÜß", true},                                      // Grüße
      {"UTF-8", "\xd0\x9f\xd1\x80\xd0\xb8", U"пРИ", true},  // При
      {"UTF-8",
       "Gr\xc3\xbc\xc3\x9f"
       "e",
       U"GRUSS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code_page) + " " + c.stored);
    // "none" in record 1 makes a hit visible as a move to record 2. The width of 12 counts bytes,
    // which leaves room for the UTF-8 texts.
    DbfBuilder().Field("A", 'C', 12).Record({"none"}).Record({c.stored}).WriteTo("F.DBF");
    RecordingConsole console;
    console.PressKeys({Key(ScanF7)});
    console.TypeUnicode(c.typed);
    console.PressKeys({Enter, Esc});
    ASSERT_EQ(RunViewer(console, {"orvel", "-c", c.code_page, "F.DBF"}), 0);
    // Each typed character is one key, however many bytes the code page needs for it. F7 and Enter
    // add two, so Esc is key size + 3.
    const ScreenSnapshot& after = console.SnapshotBeforeKey(c.typed.size() + 3);
    EXPECT_EQ(TopBar(after).substr(0, 4), c.hit ? " 2/2" : " 1/2") << after.Picture();
    EXPECT_EQ(HighlightedRows(after), c.hit ? std::vector<int>{4} : std::vector<int>{});
    EXPECT_EQ(console.Tones().size(), c.hit ? 0u : 1u);
  }
}

TEST_F(BrowseTest, FindLooksInTheWholeMemoAndMarksTheMemosRow) {
  const auto blocks =
      WriteDbase3Memo("M.DBT", {"first line\r\nsecond line\r\nthe Needle is here", "plain"});
  // The conversion to a number and back strips any padding from the reference, so the same bare
  // digits can be stored in CODE and typed at the prompt.
  const std::string block = std::to_string(std::stoi(blocks[0]));
  DbfBuilder()
      .Version(0x83)
      .Field("NAME", 'C', 6)
      .Field("NOTES", 'M', 10)
      .Field("CODE", 'C', 6)
      .Record({"one", blocks[1], ""})
      .Record({"two", blocks[0], "needle"})
      .Record({"three", "", block})  // the block number as a text is no memo
      .WriteTo("M.DBF");
  RecordingConsole console;
  console.PressKeys({Key(ScanF7)});
  console.TypeText("NEEDLE");
  console.PressKeys({Enter, Key(ScanShiftF7), Key(ScanF7)});
  console.TypeText(block);
  console.PressKeys({Enter, Esc});
  ASSERT_EQ(RunOn(console, "M.DBF"), 0);

  const ScreenSnapshot& memo_hit = console.SnapshotBeforeKey(9);
  EXPECT_EQ(TopBar(memo_hit).substr(0, 4), " 2/3");
  // The text lies in the memo's third line, which the page does not show. The row is marked all
  // the same and keeps showing the first line.
  EXPECT_EQ(HighlightedRows(memo_hit), std::vector<int>{5}) << memo_hit.Picture();
  EXPECT_EQ(memo_hit.At(79, 5).Attribute, 0x9F);  // the memo's whole row
  EXPECT_EQ(Row(memo_hit, 5), " NOTES      first line");

  // Find next leaves the memo and goes on to the field behind it in the same record.
  const ScreenSnapshot& field_hit = console.SnapshotBeforeKey(10);
  EXPECT_EQ(TopBar(field_hit).substr(0, 4), " 2/3");
  EXPECT_EQ(HighlightedRows(field_hit), std::vector<int>{6});

  // The memo's block number is found in the field that holds it as a text only.
  const ScreenSnapshot& last = console.SnapshotBeforeKey(console.Snapshots().size());
  EXPECT_EQ(TopBar(last).substr(0, 4), " 3/3") << last.Picture();
  EXPECT_EQ(HighlightedRows(last), std::vector<int>{6});
}

TEST_F(BrowseTest, FindNextKeepsTheTextOfTheLastFindThatWasNotCancelled) {
  WriteSearchTable();
  RecordingConsole console;
  console.PressKeys({Key(ScanF7)});
  console.TypeText("abc");
  // Going to record 1 makes the next search start over from there, so it meets the first hit in
  // field 3 again and not the one in field 4.
  console.PressKeys({Enter, Key(ScanF5), Character('1'), Enter, Key(ScanF7)});
  console.TypeText("zzz");
  console.PressKeys({Esc, Key(ScanShiftF7), Esc});
  ASSERT_EQ(RunOn(console, "S.DBF"), 0);
  const std::size_t last = console.Snapshots().size();
  const ScreenSnapshot& found = console.SnapshotBeforeKey(last);
  EXPECT_EQ(TopBar(found).substr(0, 4), " 2/4");
  // Row 6 proves that "abc" was searched for: "zzz", typed but cancelled with Esc, occurs nowhere
  // and would have left no row marked.
  EXPECT_EQ(HighlightedRows(found), std::vector<int>{6});
}

TEST_F(BrowseTest, FindBringsUpThePageOfAHitOnAnotherPage) {
  DbfBuilder builder;
  for (int i = 1; i <= 30; ++i) builder.Field("F" + std::to_string(i), 'C', 4);
  std::vector<std::string> values(30, "");
  // The index counts from 0, so this is field 25. Page 2 begins with field 21, which puts it in
  // row 4 + 4 = 8.
  values[24] = "hit";
  builder.Record(values).WriteTo("W.DBF");
  RecordingConsole console;
  console.PressKeys({Key(ScanF7)});
  console.TypeText("HIT");
  console.PressKeys({Enter, Esc});
  ASSERT_EQ(RunOn(console, "W.DBF"), 0);
  const ScreenSnapshot& screen = console.SnapshotBeforeKey(console.Snapshots().size());
  EXPECT_EQ(TopBar(screen), " 1/1 page 2/2");
  EXPECT_EQ(Row(screen, 8), " F25        hit");
  EXPECT_EQ(HighlightedRows(screen), std::vector<int>{8});
  EXPECT_EQ(Row(screen, 14), "");  // the rest of page 1 is gone
  // ... and cleared in the page's colour, not in the prompt's.
  for (const int y : {2, 14, 24}) EXPECT_EQ(screen.At(40, y).Attribute, 0x1F) << "row " << y;
}

TEST_F(BrowseTest, FindAfterMovingStartsAtTheFirstFieldOfTheRecordShown) {
  // A hit in the last field of record 2 leaves find next behind it; once the
  // user moves, a find looks at the whole record then shown.
  DbfBuilder()
      .Field("CITY", 'C', 8)
      .Field("NOTE", 'C', 8)
      .Record({"Z\x81rich", "x"})  // Zürich
      .Record({"y", "find"})
      .Record({"Z\x81rich", "z"})
      .WriteTo("C.DBF");
  struct Case {
    const char* what;
    std::vector<screen::KeyPress> moves;
    const char* indicator;  // where the find then hits
  };
  // After the first find the search position lies behind the last field of record 2. Kept there,
  // it would reach record 3 even after a move back to record 1; kept behind the second field, it
  // would miss CITY in record 3. Each expected record thus needs the position to start anew at the
  // record shown.
  const Case cases[] = {
      {"Home", {Key(ScanHome)}, " 1/3"},
      {"PgUp", {Key(ScanPgUp)}, " 1/3"},
      {"Left", {Key(ScanLeft)}, " 1/3"},
      {"End", {Key(ScanEnd)}, " 3/3"},
      {"PgDn", {Key(ScanPgDn)}, " 3/3"},
      {"Right", {Key(ScanRight)}, " 3/3"},
      {"go to", {Key(ScanF5), Character('1'), Enter}, " 1/3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingConsole console;
    console.PressKeys({Key(ScanF7)});
    console.TypeText("find");
    console.PressKeys({Enter});
    console.PressKeys(c.moves);
    console.PressKeys({Key(ScanF7)});
    console.TypeText("z\x81rich");
    console.PressKeys({Enter, Esc});
    ASSERT_EQ(RunOn(console, "C.DBF"), 0);
    const ScreenSnapshot& hit = console.SnapshotBeforeKey(console.Snapshots().size());
    EXPECT_EQ(TopBar(hit).substr(0, 4), c.indicator);
    EXPECT_EQ(HighlightedRows(hit), std::vector<int>{4});
    // No beep at all means that both finds hit and no movement was refused.
    EXPECT_TRUE(console.Tones().empty());
  }
}

TEST_F(BrowseTest, F8TogglesTheDeletedMarkOnScreenAndOnDisk) {
  DbfBuilder().Field("NAME", 'C', 8).Record({"ADA"}).Record({"BOB"}).WriteTo("P.DBF");
  // 32 header bytes, one descriptor of 32, the terminator: record 1 at 65,
  // record 2 at 65 + 9.
  const std::size_t record_2 = 65 + 9;
  RecordingConsole console;
  // The three F8 are keys 2 to 4, so the snapshots before keys 3 and 4 show the mark set and
  // cleared again. The third sets it once more, and that is what the file must hold at the end.
  console.PressKeys({Key(ScanPgDn), Key(ScanF8), Key(ScanF8), Key(ScanF8), Esc});
  ASSERT_EQ(RunOn(console, "P.DBF"), 0);
  // The blank after "TRUE" is part of the comparison: the longer "FALSE" drawn before must not
  // leave its last letter.
  EXPECT_EQ(console.SnapshotBeforeKey(3).Line(3).substr(0, 17), " Deleted    TRUE ");
  EXPECT_EQ(Row(console.SnapshotBeforeKey(4), 3), " Deleted    FALSE");
  const auto bytes = Bytes("P.DBF");
  EXPECT_EQ(bytes.at(record_2), '*');
  EXPECT_EQ(bytes.at(65), ' ');
}

// A console that plays another program sharing the table: `act` runs when
// the viewer asks for key `key` (from 1), before that key is handed over.
class SharingConsole : public RecordingConsole {
 public:
  SharingConsole(std::size_t key, std::function<void()> act) : key_(key), act_(std::move(act)) {}

 protected:
  screen::KeyPress ReadPress() override {
    // Counts the reads and acts once, at the chosen one; the viewer has finished drawing by then
    // but has not yet received the key.
    if (++reads_ == key_) act_();
    return RecordingConsole::ReadPress();
  }

 private:
  std::size_t key_;
  std::function<void()> act_;
  std::size_t reads_ = 0;
};

TEST_F(BrowseTest, F8KeepsAnotherProgramsChangeAndBeepsForARecordThatIsGone) {
  DbfBuilder table;
  table.Field("NAME", 'C', 8);
  for (int i = 1; i <= 20; ++i) table.Record({"P" + std::to_string(i)});
  table.WriteTo("P.DBF");
  // Record 1 at 65, each 9 bytes. Another program renames record 1 before
  // the first F8, and cuts the table to 10 records before the second.
  SharingConsole rename(1, [] {
    // Opened for reading and writing, so the file is not emptied. Offset 66 is the first byte of
    // NAME in record 1, just behind the deleted mark at 65.
    std::fstream file("P.DBF", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(66);
    file << "OTHER";
  });
  rename.PressKeys({Key(ScanF8), Esc});
  ASSERT_EQ(RunOn(rename, "P.DBF"), 0);
  EXPECT_EQ(Row(rename.SnapshotBeforeKey(2), 3), " Deleted    TRUE");
  EXPECT_NE(rename.SnapshotBeforeKey(2).Text().find("OTHER"), std::string::npos);
  auto bytes = Bytes("P.DBF");
  // The nine bytes of record 1 hold both changes. Writing back the record as it was read for the
  // first screen would have restored "P1" over the other program's text.
  EXPECT_EQ(std::string(bytes.begin() + 65, bytes.begin() + 74), "*OTHER   ");

  // End is key 1 and F8 key 2, so record 20 is current and on the screen when the file shrinks to
  // 65 + 90 = 155 bytes.
  SharingConsole cut(2, [] { std::filesystem::resize_file("P.DBF", 65 + 10 * 9); });
  cut.PressKeys({Key(ScanEnd), Key(ScanF8), Esc});
  // The expected content is the file after the first run, with its mark and new name, cut to the
  // same length.
  const auto before_cut = [&] {
    auto kept = bytes;
    kept.resize(65 + 10 * 9);
    return kept;
  }();
  ASSERT_EQ(RunOn(cut, "P.DBF"), 0);
  EXPECT_EQ(TopBar(cut.SnapshotBeforeKey(2)), " 20/20 page 1/1");
  EXPECT_EQ(cut.Tones().size(), 1u);
  EXPECT_EQ(TopBar(cut.SnapshotBeforeKey(3)), " 10/10 page 1/1") << "the table as it is now";
  // The mark of record 20 would lie at 65 + 19 * 9 = 236. Writing it would make the file longer
  // again, which this comparison would catch.
  EXPECT_EQ(Bytes("P.DBF"), before_cut) << "no record written, none forged";
}

TEST_F(BrowseTest, TheFileNamedIsTheTableWhateverItsCaseOrExtension) {
  // The first two names differ only in case, so this test needs a file system that tells them
  // apart; otherwise the second write would replace the first table.
  DbfBuilder().Field("NAME", 'C', 8).Record({"lower"}).WriteTo("t.dbf");
  DbfBuilder().Field("NAME", 'C', 8).Record({"UPPER"}).WriteTo("T.DBF");
  DbfBuilder().Field("NAME", 'C', 8).Record({"other"}).WriteTo("data.tbl");
  const auto upper_before = Bytes("T.DBF");
  for (const std::string file : {"t.dbf", "data.tbl"}) {
    RecordingConsole console;
    console.PressKeys({Key(ScanF8), Esc});
    ASSERT_EQ(RunOn(console, file), 0) << file;
    EXPECT_NE(console.SnapshotBeforeKey(2).Text().find(file == "t.dbf" ? "lower" : "other"),
              std::string::npos)
        << file;
    // Offset 65 is the mark of record 1, so the write must have gone to the very file that was
    // named and shown.
    EXPECT_EQ(Bytes(file).at(65), '*') << file;
  }
  EXPECT_EQ(Bytes("T.DBF"), upper_before);
}

TEST_F(BrowseTest, F8OnAReadOnlyTableBeepsAndWritesNothing) {
  DbfBuilder().Field("NAME", 'C', 8).Record({"ADA"}).WriteTo("R.DBF");
  ASSERT_EQ(::chmod("R.DBF", 0444), 0);
  // The child may run under another user id and has to be able to enter the temporary directory to
  // open the table.
  ASSERT_EQ(::chmod(Dir().Path().c_str(), 0755), 0);
  const auto before = Bytes("R.DBF");
  // The superuser may write any file: the viewer runs as another user then,
  // in a child process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is given up before the user, because without the superuser's rights the process
    // could no longer change its group. Exit status 3 says that the rights could not be dropped.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    // The child must not return into the test runner, or the remaining tests would run twice.
    // Every path therefore ends in _exit, and an exception becomes status 2.
    try {
      // The reason for the refusal stays on the status bar only during a pause and is replaced by
      // the key hints before the next key. A snapshot before a key would miss it, so the screens
      // taken at the pauses are used.
      PauseRecordingConsole console;
      console.PressKeys({Key(ScanF8), Esc});
      const bool as_expected =
          RunOn(console, "R.DBF") == 0 && console.Tones().size() == 1 &&
          console.SnapshotBeforeKey(2).Line(3).substr(0, 17) == " Deleted    FALSE" &&
          console.PausedScreens.size() == 1 &&
          console.PausedScreens[0].Line(25).find(
              " The table is open for reading only: F8 cannot change its deleted marks") == 0;
      ::_exit(as_expected ? 0 : 1);
    } catch (...) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: no beep, no reason on the status bar or a changed mark, 2: the program ended with "
         "an error";
  // Checked in the parent, on the file itself, whatever the child reported.
  EXPECT_EQ(Bytes("R.DBF"), before);
}

TEST_F(BrowseTest, HelpWindowListsTheKeysAndAnyKeyClosesIt) {
  NumberedRecords(2).WriteTo("N.DBF");
  RecordingConsole console;
  // The first F10 only closes the help window; the second one quits the viewer.
  console.PressKeys({Key(ScanF1), Key(ScanF10), Key(ScanF10)});
  ASSERT_EQ(RunOn(console, "N.DBF"), 0);
  const ScreenSnapshot& help = console.SnapshotBeforeKey(2);
  // The frame spans columns 20 to 60 and rows 7 to 17; the title is centred.
  const auto inside = [](const std::string& text) {
    // Between the frame's two sides lie 39 columns: one blank and the text padded to 38. The
    // padding counts bytes, so it suits plain ASCII only; the lines with arrows are therefore
    // written out without padding or right edge.
    return "║ " + text + std::string(38 - text.size(), ' ') + "║";
  };
  const std::vector<std::string> expected = {
      "╔═══════════════[ Help ]════════════════╗",
      inside("Pos1   first rec"),
      inside("End    last rec"),
      inside("PgUp   prev rec"),
      inside("PgDown next rec"),
      "║ ↑      prev page ",
      "║ ↓      next page ",
  };
  std::vector<std::string> picture;
  std::string text = help.Picture();
  // Splits the picture at its line ends; a last piece without one would be dropped.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    picture.push_back(text.substr(start, end - start));
  // The frame's top is row 7 and the list counts from 0, hence the offset of 6.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_THAT(picture.at(6 + i), HasSubstr(expected[i])) << i;
  // "Pos1" takes columns 22 to 25. Both its ends and the blank behind it are checked, so the key
  // colour must stop exactly there.
  EXPECT_EQ(help.At(22, 8).Attribute, 0x5E);  // "P" of Pos1
  EXPECT_EQ(help.At(25, 8).Attribute, 0x5E);
  EXPECT_EQ(help.At(26, 8).Attribute, 0x5F);
  EXPECT_EQ(Row(help, 25), " Esc Exit");
  // Any key closes the window, F10 too, and the browse screen is back.
  EXPECT_EQ(console.SnapshotBeforeKey(3).Text(), console.SnapshotBeforeKey(1).Text());
  EXPECT_EQ(console.SnapshotBeforeKey(3).Cells, console.SnapshotBeforeKey(1).Cells);
}

TEST_F(BrowseTest, ALongTableNameShowsItsLastCharactersInTheTopBar) {
  const std::string folder(70, 'd');
  std::filesystem::create_directory(folder);
  NumberedRecords(1).WriteTo(folder + "/N.DBF");
  RecordingConsole console;
  console.PressKeys({Esc});
  ASSERT_EQ(RunOn(console, folder + "/N.DBF"), 0);
  const std::string label = folder + "/N.DBF";
  // The path has 70 + 6 = 76 characters and columns 24 to 79 give room for 56, so the first 20 are
  // cut off. The last column stays blank.
  EXPECT_EQ(console.SnapshotBeforeKey(1).Line(1).substr(23), label.substr(label.size() - 56) + " ");
}

TEST_F(BrowseTest, WideIndicatorsMoveTheLabelRightAndTheGoToFieldTakesEveryRecordNumber) {
  DbfBuilder builder;
  builder.Field("N", 'C', 1);
  // A million records is the smallest count with seven digits, which widens both the indicators
  // and the go-to field. One field of a single byte keeps the file to about two million bytes.
  for (int i = 1; i <= 1000000; ++i) builder.Record({"x"});
  builder.WriteTo("BIG.DBF");
  RecordingConsole console;
  console.PressKeys({Key(ScanF5)});
  console.TypeText("1000000");
  console.PressKeys({Enter, Key(ScanF5)});
  console.TypeText("99999999");  // one digit more than the field holds
  console.PressKeys({Enter, Esc});
  ASSERT_EQ(RunOn(console, "BIG.DBF"), 0);
  // "      1/1000000" from column 2, "page 1/1" from column 18, then a blank.
  EXPECT_EQ(console.SnapshotBeforeKey(1).Line(1).substr(0, 36),
            "       1/1000000 page 1/1 BIG.DBF   ");
  // The go-to field has room for 7 digits, the window grows with it.
  const ScreenSnapshot& prompt = console.SnapshotBeforeKey(2);
  EXPECT_THAT(prompt.Line(12), HasSubstr("Goto record number: "));
  // The field takes columns 47 to 53; the next cell already has the window's colour.
  EXPECT_EQ(prompt.At(53, 12).Attribute, 0x0F) << prompt.Picture();  // the field's 7th cell
  EXPECT_EQ(prompt.At(54, 12).Attribute, 0x8F);
  // F5, seven digits and Enter are keys 1 to 9. TopBar reads only 23 columns, so the page
  // indicator appears cut off after "page 1".
  EXPECT_EQ(TopBar(console.SnapshotBeforeKey(10)), " 1000000/1000000 page 1");
  // The eighth digit is refused: 9999999 is no record.
  EXPECT_EQ(TopBar(console.SnapshotBeforeKey(console.Snapshots().size())),
            " 1000000/1000000 page 1");
}

}  // namespace
}  // namespace orvel::front
