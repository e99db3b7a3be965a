// The list view (F4) driven through a recording console: the rows and
// columns it shows, moving through records and columns, find, the deleted
// mark, and the way back to the record page.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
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
using testkit::DbfBuilder;
using testkit::RecordingConsole;
using testkit::ScreenSnapshot;

// Trailing blanks go, so expected strings need no padding to the screen width. Leading blanks
// stay, so an expected string still fixes the column each text starts in.
std::string Row(const ScreenSnapshot& screen, int y) { return TrimRight(screen.Line(y)); }

// `count` records: N the record number, NAME "name<N>".
void WriteNumbered(int count, const std::string& path) {
  DbfBuilder builder;
  builder.Field("N", 'N', 7).Field("NAME", 'C', 12);
  // Each name ends in its record's own number, so with 60 records "name45" occurs in record 45 and
  // in no other.
  for (int i = 1; i <= count; ++i) builder.Record({std::to_string(i), "name" + std::to_string(i)});
  builder.WriteTo(path);
}

class ListViewTest : public ViewerTest {
 protected:
  // The screen after F4 and `keys` on `table`.
  static ScreenSnapshot ListAfter(const std::string& table,
                                  const std::vector<screen::KeyPress>& keys) {
    RecordingConsole console;
    console.PressKeys({Key(screen::ScanF4)});
    console.PressKeys(keys);
    console.PressKeys({Esc});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which gtest allows only in
    // functions returning void.
    EXPECT_EQ(RunOn(console, table), 0);
    // Snapshots count keys from 1. F4 is key 1, the n keys of the case are 2 to n + 1, and Esc is
    // n + 2, so the screen before key n + 2 shows the effect of the last case key. With no keys it
    // is snapshot 2, the list as it opens.
    return console.SnapshotBeforeKey(keys.size() + 2);
  }
};

TEST_F(ListViewTest, ShowsOneRecordARowWithTheCurrentOneHighlighted) {
  const auto blocks = testkit::WriteDbase3Memo("P.DBT", {"first line\r\nsecond"});
  DbfBuilder()
      .Version(0x83)
      .Field("NAME", 'C', 6)
      .Field("AGE", 'N', 3)
      .Field("NOTES", 'M', 10)
      .Record({"Ada", "36", blocks[0]})
      .DeletedRecord({"Bob", "41", ""})
      .DeletedRecord({"Cy", "7", ""})
      .WriteTo("P.DBF");
  RecordingConsole console;
  // PgDn on the record page goes to record 2 before the list opens, so the test also shows that F4
  // takes the current record along. Snapshot 3 is the list and snapshot 4 the page after the
  // second F4.
  console.PressKeys({Key(screen::ScanPgDn), Key(screen::ScanF4), Key(screen::ScanF4), Esc});
  ASSERT_EQ(RunOn(console, "P.DBF"), 0);
  const ScreenSnapshot& list = console.SnapshotBeforeKey(3);
  EXPECT_EQ(Row(list, 1).substr(0, 9), " 2/3 list") << list.Picture();
  EXPECT_EQ(Row(list, 2), "   NAME   AGE NOTES");
  // The memo holds two lines, and the list shows the first one alone. NAME fills columns 4 to 9,
  // AGE 11 to 13, and NOTES starts at 15, with one blank between fields.
  EXPECT_EQ(Row(list, 3), "1  Ada     36 first line");
  EXPECT_EQ(Row(list, 4), "2* Bob     41");
  EXPECT_EQ(Row(list, 5), "3* Cy       7");
  EXPECT_EQ(Row(list, 6), "");
  EXPECT_EQ(list.At(4, 2).Attribute, FieldNameColour);
  // Record 3 is deleted but not current, so its mark in column 2 has the deleted colour. Record 2
  // is deleted too, but lies under the bar.
  EXPECT_EQ(list.At(2, 5).Attribute, DeletedLineColour);
  // Columns 40 and 80 lie behind the last field, so they check that the bar also covers the blank
  // cells as far as column 80.
  for (const int x : {1, 4, 40, 80}) {
    EXPECT_EQ(list.At(x, 3).Attribute, PageColour) << x;
    EXPECT_EQ(list.At(x, 4).Attribute, ListBarColour) << x;
  }
  EXPECT_NE(Row(list, 25).find("F4 Page"), std::string::npos) << Row(list, 25);
  // F4 again: the record page on the record current in the list.
  const ScreenSnapshot& page = console.SnapshotBeforeKey(4);
  // The number of pages after the slash is left out of the comparison.
  EXPECT_EQ(Row(page, 1).substr(0, 12), " 2/3 page 1/") << page.Picture();
  EXPECT_NE(Row(page, 25).find("F4 List"), std::string::npos);
}

// Rows 3 to 24 hold 22 records, and the expected numbers in the cases follow from that.
TEST_F(ListViewTest, MovesThroughRecordsAndKeepsTheCurrentOneOnTheScreen) {
  WriteNumbered(100, "N.DBF");
  struct Case {
    const char* what;
    std::vector<screen::KeyPress> keys;
    std::string top_bar;    // the record indicator after the keys
    std::string first_row;  // the record number in row 3
    int current_row;        // the highlighted row
  };
  using screen::ScanDown, screen::ScanUp, screen::ScanPgDn, screen::ScanPgUp, screen::ScanEnd,
      screen::ScanHome;
  // Worked through: 23 times down reaches record 24, and with it in row 24 the first row holds 24
  // - 21 = 3. Down then page down goes from record 2 to 24 and the first row from 1 to 23, so the
  // bar stays in row 4. End puts record 100 in row 24 above which 79 comes first, and page up from
  // there takes 22 off both, giving 78 and 57.
  const Case cases[] = {
      {"down", {Key(ScanDown), Key(ScanDown)}, "  3/100", "  1", 5},
      {"down past the screen", std::vector<screen::KeyPress>(23, Key(ScanDown)), " 24/100", "  3",
       24},
      {"up at the first record", {Key(ScanUp)}, "  1/100", "  1", 3},
      {"page down", {Key(ScanDown), Key(ScanPgDn)}, " 24/100", " 23", 4},
      {"page down, page up", {Key(ScanPgDn), Key(ScanPgDn), Key(ScanPgUp)}, " 23/100", " 23", 3},
      {"end", {Key(ScanEnd)}, "100/100", " 79", 24},
      {"end, down", {Key(ScanEnd), Key(ScanDown)}, "100/100", " 79", 24},
      {"end, page down", {Key(ScanEnd), Key(ScanPgDn)}, "100/100", " 79", 24},
      {"end, up twice", {Key(ScanEnd), Key(ScanUp), Key(ScanUp)}, " 98/100", " 79", 22},
      {"page down past the end", std::vector<screen::KeyPress>(6, Key(ScanPgDn)), "100/100", " 79",
       24},
      {"end, home", {Key(ScanEnd), Key(ScanHome)}, "  1/100", "  1", 3},
      {"end, page up", {Key(ScanEnd), Key(ScanPgUp)}, " 78/100", " 57", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScreenSnapshot screen = ListAfter("N.DBF", c.keys);
    // The record number is padded to the width of the count, so the indicator for 100 records is
    // seven characters behind one blank.
    EXPECT_EQ(Row(screen, 1).substr(0, 8), " " + c.top_bar) << screen.Picture();
    EXPECT_EQ(screen.Line(3).substr(0, 3), c.first_row);
    // Checking all 22 rows proves that the bar is on the expected row and that no other row kept
    // it. Column 20 lies inside the NAME column.
    for (int y = 3; y <= 24; ++y) {
      EXPECT_EQ(screen.At(20, y).Attribute, y == c.current_row ? ListBarColour : PageColour) << y;
    }
    // The highlighted row is the current record's.
    EXPECT_EQ(TrimRight(screen.Line(c.current_row).substr(0, 3)),
              TrimRight(c.top_bar.substr(0, 3)));
  }
}

// Six fields of 30 take 31 columns each with their blank. From column 4, F1 and F2 fit whole and
// F3 is cut at the screen's edge, so a screen's move goes on by two fields, from F1 to F3, and the
// cut field comes first.
TEST_F(ListViewTest, LeftAndRightScrollTheColumns) {
  DbfBuilder builder;
  std::vector<std::string> values;
  for (int i = 1; i <= 6; ++i) {
    builder.Field("F" + std::to_string(i), 'C', 30);
    values.push_back("value" + std::to_string(i));
  }
  builder.Record(values).WriteTo("W.DBF");
  struct Case {
    const char* what;
    std::vector<screen::KeyPress> keys;
    std::string header;
  };
  // A name such as F1 takes two characters, and 28 blanks fill the rest of its 30 columns.
  const std::string pad(28, ' ');
  const Case cases[] = {
      {"at first", {}, "   F1" + pad + " F2" + pad + " F3"},
      {"right", {Key(screen::ScanRight)}, "   F2" + pad + " F3" + pad + " F4"},
      {"right, left",
       {Key(screen::ScanRight), Key(screen::ScanLeft)},
       "   F1" + pad + " F2" + pad + " F3"},
      {"left at the first column", {Key(screen::ScanLeft)}, "   F1" + pad + " F2" + pad + " F3"},
      {"a screen right", {Key(screen::ScanCtrlRight)}, "   F3" + pad + " F4" + pad + " F5"},
      {"tab twice", {Character(screen::KeyTab), Character(screen::KeyTab)}, "   F5" + pad + " F6"},
      {"tab, shift-tab",
       {Character(screen::KeyTab), Key(screen::ScanShiftTab)},
       "   F1" + pad + " F2" + pad + " F3"},
      {"a screen left from the end",
       {Key(screen::ScanCtrlRight), Key(screen::ScanCtrlRight), Key(screen::ScanCtrlLeft)},
       "   F3" + pad + " F4" + pad + " F5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScreenSnapshot screen = ListAfter("W.DBF", c.keys);
    EXPECT_EQ(Row(screen, 2), c.header) << screen.Picture();
  }
}

TEST_F(ListViewTest, FindPutsTheHitsRowOnTheScreenWithItsCellHighlighted) {
  WriteNumbered(60, "N.DBF");
  RecordingConsole console;
  // The keys count as follows: F4 and F7 are 1 and 2, the six letters 3 to 8, Enter 9, Shift-F7
  // 10, F7 11, the seven characters of the second text 12 to 18, Enter 19 and Esc 20. A change to
  // either text moves the snapshot numbers used below.
  console.PressKeys({Key(screen::ScanF4), Key(screen::ScanF7)});
  // Typed in capitals while the table holds "name45", so a hit depends on both being folded to one
  // case.
  console.TypeText("NAME45");
  console.PressKeys({Enter, Key(screen::ScanShiftF7), Key(screen::ScanF7)});
  console.TypeText("no such");
  console.PressKeys({Enter, Esc});
  ASSERT_EQ(RunOn(console, "N.DBF"), 0);
  const ScreenSnapshot& hit = console.SnapshotBeforeKey(10);
  EXPECT_EQ(Row(hit, 1).substr(0, 6), " 45/60") << hit.Picture();
  // The hit's row is looked up on the screen, so the test does not fix how far the list scrolls to
  // show it.
  int row = 0;
  for (int y = 3; y <= 24; ++y)
    if (hit.Line(y).substr(0, 2) == "45") row = y;
  // Fatal, because row 0 means that the record was not found on the screen and the cell checks
  // below need a real row.
  ASSERT_GT(row, 0) << hit.Picture();
  EXPECT_EQ(hit.At(13, row).Attribute, ListHitColour);  // NAME's cell
  EXPECT_EQ(hit.At(5, row).Attribute, ListBarColour);   // N's cell
  // Find next finds no other record: it stays and beeps; so does a text not there.
  EXPECT_EQ(Row(console.SnapshotBeforeKey(11), 1).substr(0, 6), " 45/60");
  const ScreenSnapshot& none = console.SnapshotBeforeKey(20);
  EXPECT_EQ(Row(none, 1).substr(0, 6), " 45/60") << none.Picture();
  // After the failed search the same row still carries the bar, but the NAME cell has lost the hit
  // colour.
  EXPECT_EQ(none.At(13, row).Attribute, ListBarColour);
  // One tone for the find next without a hit and one for the text that is nowhere.
  EXPECT_EQ(console.Tones().size(), 2U);
}

TEST_F(ListViewTest, F8TogglesTheMarkOfTheCurrentRecordInTheFile) {
  WriteNumbered(5, "N.DBF");
  const auto before = Bytes("N.DBF");
  RecordingConsole console;
  console.PressKeys({Key(screen::ScanF4), Key(screen::ScanDown), Key(screen::ScanF8), Esc});
  ASSERT_EQ(RunOn(console, "N.DBF"), 0);
  EXPECT_EQ(console.SnapshotBeforeKey(4).Line(4).substr(0, 3), "2* ");
  auto after = Bytes("N.DBF");
  // Bytes 8 and 9 of a DBF header hold the header's length and bytes 10 and 11 the record's, low
  // byte first. Record 1 starts right behind the header and record 2 one record length later, here
  // 1 + 7 + 12 = 20 bytes.
  const std::size_t header = before[8] | (before[9] << 8);
  const std::size_t record = before[10] | (before[11] << 8);
  const std::size_t mark = header + record;  // the second record's first byte
  EXPECT_EQ(after[mark], '*');
  after[mark] = ' ';
  // Nothing else changes but the header's date of the last change.
  for (std::size_t i = 1; i <= 3; ++i) after[i] = before[i];
  // With the mark put back to a blank, this also proves that the byte was blank before F8 and that
  // the file kept its length.
  EXPECT_EQ(after, before);
}

TEST_F(ListViewTest, WideCharactersTakeTwoCellsAndAreNeverCutInHalf) {
  // T stores seven bytes, two characters of three bytes and "a", but shows in five cells. The
  // literal is split before "a" because a hex escape would take that letter as one more digit.
  DbfBuilder()
      .Field("T", 'C', 7)
      .Field("U", 'C', 3)
      .Record({"\xE6\x97\xA5\xE6\x9C\xAC"
               "a",
               "xyz"})
      .WriteTo("U.DBF");
  // Written before the run, since the viewer has to find the code page when it opens the table.
  std::ofstream("U.cpg") << "UTF-8\n";
  RecordingConsole console;
  console.PressKeys({Key(screen::ScanF4), Esc});
  ASSERT_EQ(RunOn(console, "U.DBF"), 0);
  const ScreenSnapshot& screen = console.SnapshotBeforeKey(2);
  // Two wide characters (four cells) and "a" in the column of 7; U after it.
  EXPECT_EQ(TrimRight(screen.Shown(3)),
            "1  \xE6\x97\xA5\xE6\x9C\xAC"
            "a   xyz")
      << screen.Picture();
}

}  // namespace
}  // namespace orvel::front
