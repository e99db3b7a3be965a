/*
 * Drives the console's grid, text region, cursor and key handling through the scripted
 * RecordingConsole, so no terminal is involved. Each test builds its own console, sets a region
 * and attribute, performs writes or scrolls, and reads the cells back at absolute positions, while
 * cursor moves and cursor checks are mostly relative to the region. Expected strings therefore
 * depend on both coordinate systems at once. The last test turns to the recorder itself: its
 * snapshots and what happens when the scripted keys run out.
 */
#include "screen/console.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "testkit/recording_console.h"

namespace orvel::screen {
namespace {

using testkit::RecordingConsole;

// Reads bytes only, so attributes need their own checks. `y` and `from_x` are absolute whatever
// the text region is, and the result is shorter than `count` when the screen ends first.
std::string Row(const Console& console, int y, int from_x, int count) {
  std::string text;
  for (const Cell& cell : console.ReadCells(from_x, y, count))
    text.push_back(static_cast<char>(cell.Character));
  return text;
}

TEST(Console, StartsBlankWithWholeScreenRegion) {
  RecordingConsole console(80, 24);
  EXPECT_EQ(console.TextRegion(), (Region{1, 1, 80, 24}));
  EXPECT_EQ(console.CurrentAttribute(), 0x07);
  EXPECT_EQ(console.ReadCell(80, 24), (Cell{' ', 0x07}));
  // Sizes are clamped to 1 to 255, so 300 columns become 255 and 0 rows become 1.
  EXPECT_EQ(RecordingConsole(300, 0).Columns(), 255);
}

TEST(Console, SetTextRegionIgnoresBadCornersAndHomesTheCursor) {
  struct Case {
    int x1, y1, x2, y2;
    bool taken;
  };
  // A single-cell region is valid, and so is one that ends exactly on the last row, 25; row 26 or
  // column 81 is one too far.
  const Case cases[] = {
      {5, 3, 20, 10, true},  {5, 3, 5, 3, true},    {21, 3, 20, 10, false}, {5, 11, 20, 10, false},
      {0, 3, 20, 10, false}, {5, 3, 81, 10, false}, {5, 3, 20, 26, false},  {1, 1, 80, 25, true},
  };
  for (const auto& c : cases) {
    RecordingConsole console(80, 25);
    // A known region with the cursor away from its home cell makes the outcomes distinguishable: a
    // refused call leaves column 4, an accepted one gives column 1.
    console.SetTextRegion(2, 2, 30, 20);
    console.MoveCursor(4, 4);
    console.SetTextRegion(c.x1, c.y1, c.x2, c.y2);
    const Region expected = c.taken ? Region{c.x1, c.y1, c.x2, c.y2} : Region{2, 2, 30, 20};
    EXPECT_EQ(console.TextRegion(), expected) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    EXPECT_EQ(console.CursorColumn(), c.taken ? 1 : 4) << c.x1 << "," << c.y1;
  }
}

TEST(Console, MoveCursorIsRelativeAndIgnoredOutsideTheRegion) {
  RecordingConsole console(80, 25);
  console.SetTextRegion(11, 6, 20, 8);
  console.MoveCursor(10, 3);
  EXPECT_EQ(console.CursorX(), 20);
  EXPECT_EQ(console.CursorY(), 8);
  // The region is 10 columns by 3 rows, and each pair misses it by one on a single side, so the
  // cursor must stay at (10,3).
  for (const auto& [x, y] : {std::pair{11, 1}, {1, 4}, {0, 1}, {1, 0}}) {
    console.MoveCursor(x, y);
    EXPECT_EQ(console.CursorColumn(), 10) << x << "," << y;
    EXPECT_EQ(console.CursorRow(), 3) << x << "," << y;
  }
}

TEST(Console, WriteTextWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  RecordingConsole console(80, 25);
  console.SetTextRegion(11, 6, 14, 7);  // four columns, two rows
  console.SetCurrentAttribute(0x1F);
  // The wrap happens as soon as the last column is filled: "h" in column 14 of the bottom row
  // already scrolls, before "i" is written. That leaves "ij" on a fresh row with the cursor at
  // relative column 3.
  console.WriteText("abcdefghij");
  // "abcd" scrolled out; "efgh" moved up; "ij" on the bottom row.
  EXPECT_EQ(Row(console, 6, 11, 4), "efgh");
  EXPECT_EQ(Row(console, 7, 11, 4), "ij  ");
  EXPECT_EQ(console.ReadCell(13, 7).Attribute, 0x1F);  // the new row is blank in the attribute
  EXPECT_EQ(Row(console, 6, 10, 1), " ");              // nothing outside the region moved
  EXPECT_EQ(Row(console, 6, 15, 1), " ");
  EXPECT_EQ(console.CursorColumn(), 3);
  EXPECT_EQ(console.CursorRow(), 2);
}

TEST(Console, WriteTextControlCharacters) {
  RecordingConsole console(80, 25);
  console.SetTextRegion(11, 6, 30, 7);
  console.WriteText("\b\bab\bX");  // 8 stops at the first column and erases nothing
  EXPECT_EQ(Row(console, 6, 11, 3), "aX ");
  // "Y" replaces the "a" and leaves the cursor in column 2. The first line feed reaches the bottom
  // row, the second scrolls the "Y" row out; neither changes the column.
  console.WriteText("\rY\n\n");  // 13 to the first column; 10 down, scrolling at the bottom
  EXPECT_EQ(Row(console, 6, 11, 3), "   ");
  EXPECT_EQ(Row(console, 5, 11, 3), "   ");
  EXPECT_EQ(console.CursorColumn(), 2);
  EXPECT_EQ(console.CursorRow(), 2);
  console.WriteText('\a');
  ASSERT_EQ(console.Tones().size(), 1u);
  console.WriteText('\x01');  // any other byte is a glyph
  // Absolute (12,7) is relative (2,2), so this also shows that the bell moved no cursor.
  EXPECT_EQ(console.ReadCell(12, 7).Character, 0x01);
}

TEST(Console, ScrollRegionMovesRowsFromTheCursorRowDown) {
  RecordingConsole console(80, 25);
  console.SetTextRegion(1, 1, 3, 4);
  console.WriteText("aaabbbcccd");
  // Changed only after the text is written, so that a freed row can be told from the old ones by
  // its attribute.
  console.SetCurrentAttribute(0x20);
  console.MoveCursor(1, 2);
  console.ScrollRegionDown();
  EXPECT_EQ(
      Row(console, 1, 1, 3) + Row(console, 2, 1, 3) + Row(console, 3, 1, 3) + Row(console, 4, 1, 3),
      "aaa   bbbccc");
  EXPECT_EQ(console.ReadCell(1, 2).Attribute, 0x20);
  // The cursor is still on row 2, so the blank row there is the one overwritten. The "d" pushed
  // off the bottom by the scroll down does not come back.
  console.ScrollRegionUp();
  EXPECT_EQ(
      Row(console, 1, 1, 3) + Row(console, 2, 1, 3) + Row(console, 3, 1, 3) + Row(console, 4, 1, 3),
      "aaabbbccc   ");
  EXPECT_EQ(Row(console, 1, 4, 1), " ");  // columns beside the region stay
}

TEST(Console, ClearRegionAndClearLineEnd) {
  RecordingConsole console(80, 25);
  console.WriteCellText(1, 3, std::string(80, 'x'), 0x07);
  console.SetTextRegion(5, 3, 10, 4);
  console.SetCurrentAttribute(0x4E);
  // Relative column 3 is absolute column 7, so clearing to the line end blanks 7 to 10 and spares
  // 5 and 6 as well as everything right of the region.
  console.MoveCursor(3, 1);
  console.ClearLineEnd();
  EXPECT_EQ(Row(console, 3, 1, 12), "xxxxxx    xx");
  EXPECT_EQ(console.ReadCell(6, 3).Attribute, 0x07);
  EXPECT_EQ(console.ReadCell(7, 3).Attribute, 0x4E);
  EXPECT_EQ(console.CursorColumn(), 3);
  console.ClearRegion();
  EXPECT_EQ(Row(console, 3, 1, 12), "xxxx      xx");
  EXPECT_EQ(console.ReadCell(5, 4).Attribute, 0x4E);
  EXPECT_EQ(console.CursorX(), 5);
}

TEST(Console, CellWritesRunIntoTheNextRowAndStopAtTheScreenEnd) {
  RecordingConsole console(80, 25);
  console.WriteCellText(79, 1, "abcd", 0x1E);
  EXPECT_EQ(Row(console, 1, 79, 2) + Row(console, 2, 1, 2), "abcd");
  // The start is cell 1998 of 2000, counted from 0, so only "wx" fits.
  console.WriteCellText(79, 25, "wxyz", 0x1E);
  EXPECT_EQ(Row(console, 25, 79, 2), "wx");
  EXPECT_EQ(console.ReadCells(80, 25, 5).size(), 1u);
  console.WriteCellText(81, 1, "q", 0x1E);  // off the screen: nothing
  console.WriteCellText(1, 26, "q", 0x1E);
  EXPECT_EQ(Row(console, 2, 3, 1), " ");
  EXPECT_TRUE(console.ReadCells(0, 1, 3).empty());
  EXPECT_EQ(console.CursorX(), 1);  // cell writes leave the cursor alone
}

TEST(Console, ExtendedKeyGivesZeroThenItsScanCode) {
  RecordingConsole console;
  console.PressKeys({Extended(ScanShiftF7), Character('a')});
  EXPECT_FALSE(console.KeyWaiting());  // a scripted press waits only once asked for
  EXPECT_EQ(console.GetKey(), 0);
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_TRUE(console.KeyWaiting());  // asking consumed nothing
  EXPECT_EQ(console.GetKey(), ScanShiftF7);
  EXPECT_EQ(console.GetKey(), 'a');
}

TEST(Console, TeletypeTextLastsOnlyUntilTheScreenIsUsed) {
  RecordingConsole console;
  console.WriteText("\r\norvel <dBasefile>\r\n");
  // Line feeds are kept in the recorded text but carriage returns are not.
  EXPECT_EQ(console.TeletypeText(), "\norvel <dBasefile>\n");
  console.ClearRegion();
  EXPECT_EQ(console.TeletypeText(), "");
}

TEST(RecordingConsole, KeepsTheScreenBeforeEachKeyAndStopsWhenKeysRunOut) {
  RecordingConsole console(80, 25);
  console.PressKeys({Extended(ScanF8)});
  console.TypeText("x");
  console.WriteCellText(1, 1, "one", 0x1F);
  console.MoveCursor(5, 2);
  EXPECT_EQ(console.GetKey(), 0);
  EXPECT_EQ(console.GetKey(), ScanF8);
  console.WriteCellText(1, 1, "two", 0x4E);
  console.SetCursorShape(CursorShape{0x20, 0, true});
  EXPECT_EQ(console.GetKey(), 'x');

  // Three GetKey calls make two snapshots: the scan code is handed out from the pending press
  // without reading a new one, so "two" belongs to the second.
  ASSERT_EQ(console.Snapshots().size(), 2u);
  EXPECT_EQ(console.ScreenBeforeKey(1).substr(0, 4), "one ");
  EXPECT_EQ(console.SnapshotBeforeKey(1).At(1, 1), (Cell{'o', 0x1F}));
  EXPECT_EQ(console.SnapshotBeforeKey(1).CursorX, 5);
  EXPECT_EQ(console.SnapshotBeforeKey(1).CursorY, 2);
  EXPECT_FALSE(console.SnapshotBeforeKey(1).Shape.Hidden);
  EXPECT_EQ(console.SnapshotBeforeKey(2).Line(1).substr(0, 3), "two");
  EXPECT_TRUE(console.SnapshotBeforeKey(2).Shape.Hidden);

  // Running out of keys must both record a test failure with this text and throw. The outer macro
  // absorbs exactly one failure, so a missing throw would add a second and fail the test.
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(console.GetKey(), testkit::OutOfKeys),
                          "the script has no more");
}

}  // namespace
}  // namespace orvel::screen
