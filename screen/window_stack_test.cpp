/*
 * Checks the window stack by comparing whole-screen snapshots taken before opening and after
 * closing windows. PaintPattern first fills the screen with varied cells, so a cell that is lost,
 * shifted or recoloured shows up against the snapshot. Other tests work out frame corners, title
 * columns and shadow cells by hand and read those cells back. The stack is shared by the whole
 * program, so a test begins with InitWindows on its own console, which drops what an earlier test
 * left open.
 */
#include "screen/window_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen_output.h"
#include "testkit/recording_console.h"

namespace orvel::screen {
namespace {

using testkit::RecordingConsole;

// Every cell gets a character and attribute of its own, so that a cell put
// back in the wrong place or with the wrong attribute shows.
void PaintPattern(Console& console) {
  // Character and attribute change at different rates along a row: (1, 1) holds 'C' in 0x08 and
  // (2, 1) holds 'D' in 0x0F.
  for (int y = 1; y <= console.Rows(); ++y) {
    for (int x = 1; x <= console.Columns(); ++x) {
      const Cell cell{static_cast<std::uint8_t>('A' + (x + y) % 26),
                      static_cast<std::uint8_t>((x * 7 + y) & 0xFF)};
      console.WriteCells(x, y, {&cell, 1});
    }
  }
}

// Returns a copy, so a snapshot stays as it was while the console is written to.
std::vector<Cell> AllCells(const Console& console) {
  return {console.Cells().begin(), console.Cells().end()};
}

std::string Characters(const Console& console, int x, int y, int count) {
  std::string text;
  for (const Cell& cell : console.ReadCells(x, y, count))
    text.push_back(static_cast<char>(cell.Character));
  return text;
}

TEST(WindowStack, TwoWindowsClosedAgainLeaveTheScreenAsBefore) {
  RecordingConsole console(80, 25);
  InitWindows(console);
  PaintPattern(console);
  // A region smaller than the screen, so that getting it back can be told from a reset to the
  // whole screen.
  console.SetTextRegion(1, 2, 80, 24);
  const std::vector<Cell> before = AllCells(console);

  OpenWindow(40, 10, 0, 0x5F, "[ Help ]");
  WriteAt(2, 1, "first", 0x5E);
  // Taken with the first window and its text showing: closing the second window must bring back
  // exactly this, not the bare pattern.
  const std::vector<Cell> with_one = AllCells(console);
  OpenWindowAt(30, 10, 79, 24, 0x8F, "");  // overlaps the first, shadow to the screen's edge
  EXPECT_EQ(OpenWindowCount(), 2);
  EXPECT_EQ(console.TextRegion(), (Region{31, 11, 78, 23}));

  CloseWindow();
  EXPECT_EQ(AllCells(console), with_one);
  // The first window is centred: left 40 - 20 = 20, top 12 - 5 = 7, right 60, bottom 17. Its
  // inside is one cell smaller on each side.
  EXPECT_EQ(console.TextRegion(), (Region{21, 8, 59, 16}));
  CloseWindow();
  EXPECT_EQ(AllCells(console), before);
  EXPECT_EQ(console.TextRegion(), (Region{1, 2, 80, 24}));
  EXPECT_EQ(OpenWindowCount(), 0);
}

// Screens of 25 and 24 rows both halve to 12, so the same window gets the same rows on either:
// height 10 gives top 12 - 5 = 7 and bottom 17. The odd width 29 halves to 14, which puts the left
// edge at 26.
TEST(WindowStack, OpenWindowCentresTheFrame) {
  struct Case {
    int rows, width, height;
    Region frame;
  };
  const Case cases[] = {
      {25, 40, 10, {20, 7, 60, 17}},
      {25, 29, 2, {26, 11, 55, 13}},
      {24, 40, 10, {20, 7, 60, 17}},
      {24, 70, 2, {5, 11, 75, 13}},
  };
  for (const auto& c : cases) {
    RecordingConsole console(80, c.rows);
    // Drops the window of the case before without writing to its console, which no longer exists
    // by now.
    InitWindows(console);
    OpenWindow(c.width, c.height, 0, 0x8F, "");
    const TextWindow* window = TopWindow();
    ASSERT_NE(window, nullptr);
    const Region frame{window->Left, window->Top, window->Right, window->Bottom};
    EXPECT_EQ(frame, c.frame) << c.width << "x" << c.height << " on 80x" << c.rows;
    EXPECT_EQ(console.TextRegion(),
              (Region{c.frame.Left + 1, c.frame.Top + 1, c.frame.Right - 1, c.frame.Bottom - 1}))
        << c.width << "x" << c.height << " on 80x" << c.rows;
  }
}

TEST(WindowStack, FrameTitleShadowAndInside) {
  RecordingConsole console(80, 25);
  InitWindows(console);
  PaintPattern(console);
  const std::vector<Cell> before = AllCells(console);
  OpenWindow(29, 2, 0, 0x8F, "[ab]");

  // Frame (26,11)-(55,13) in double lines; the title centred on the top row.
  EXPECT_EQ(Characters(console, 26, 11, 30),
            "\xC9" + std::string(11, '\xCD') + "[ab]" + std::string(13, '\xCD') + "\xBB");
  EXPECT_EQ(Characters(console, 26, 12, 30), "\xBA" + std::string(28, ' ') + "\xBA");
  EXPECT_EQ(Characters(console, 26, 13, 30), "\xC8" + std::string(28, '\xCD') + "\xBC");
  for (int x = 26; x <= 55; ++x) EXPECT_EQ(console.ReadCell(x, 11).Attribute, 0x8F) << x;

  // Shadow: row 14 from column 27 and column 56 from row 12, characters kept, in 0x07.
  for (const auto& [x, y] : {std::pair{27, 14}, {55, 14}, {56, 14}, {56, 12}, {56, 13}}) {
    // Snapshots run row by row from index 0, while positions count from 1: (27, 14) is 13 * 80 +
    // 26 = 1066.
    const Cell original = before[static_cast<std::size_t>(y - 1) * 80 + (x - 1)];
    EXPECT_EQ(console.ReadCell(x, y), (Cell{original.Character, 0x07})) << x << "," << y;
  }
  // The cells just outside the shadow: below the frame's left corner, beside its top right corner,
  // and one step beyond the shadow to the right and below. They must be untouched.
  for (const auto& [x, y] : {std::pair{26, 14}, {56, 11}, {57, 12}, {27, 15}}) {
    EXPECT_EQ(console.ReadCell(x, y), before[static_cast<std::size_t>(y - 1) * 80 + (x - 1)])
        << x << "," << y;
  }

  // The inside is one row of 28 blanks in the window's attribute, the cursor on its first cell.
  EXPECT_EQ(console.ReadCell(27, 12), (Cell{' ', 0x8F}));
  EXPECT_EQ(console.CurrentAttribute(), 0x8F);
  EXPECT_EQ(console.CursorX(), 27);
  EXPECT_EQ(console.CursorY(), 12);
}

TEST(WindowStack, ShadowBeyondTheScreenEdgeIsSkipped) {
  RecordingConsole console(80, 25);
  InitWindows(console);
  PaintPattern(console);
  const std::vector<Cell> before = AllCells(console);
  // The frame ends on the screen's last column and row, so the entire shadow would fall in column
  // 81 and row 26.
  OpenWindowAt(60, 20, 80, 25, 0x1F, "");
  // Nothing of a shadow wraps round to the start of the next row or the screen.
  EXPECT_EQ(console.ReadCell(1, 21), before[20 * 80]);
  EXPECT_EQ(console.ReadCell(1, 1), before[0]);
  // The frame's own corner sits on the screen's last cell and must still be drawn.
  EXPECT_EQ(console.ReadCell(80, 25).Character, 0xBC);
  CloseWindow();
  // The places saved for cells off the screen must not be written back anywhere.
  EXPECT_EQ(AllCells(console), before);

  OpenWindowAt(10, 5, 40, 25, 0x1F, "");  // bottom edge only: the right shadow column stays
  EXPECT_EQ(console.ReadCell(41, 6).Attribute, 0x07);
  EXPECT_EQ(console.ReadCell(41, 25).Attribute, 0x07);
  CloseWindow();
  EXPECT_EQ(AllCells(console), before);
}

TEST(WindowStack, TitleLongerThanTheFrameStartsLeftOfIt) {
  RecordingConsole console(80, 25);
  InitWindows(console);
  OpenWindowAt(30, 5, 40, 8, 0x5F, "[ a long title ]");  // 16 characters, frame 11 columns
  // Column 30 + 10 div 2 - 16 div 2 = 27, three columns left of the frame.
  EXPECT_EQ(Characters(console, 26, 5, 18), " [ a long title ] ");
  // The start is 2 + 4 div 2 - 16 div 2 = -4, so five characters are dropped and the other 11 fill
  // columns 1 to 11.
  OpenWindowAt(2, 5, 6, 8, 0x5F, "[ a long title ]");  // starts at column -4: cut at the edge
  EXPECT_EQ(Characters(console, 1, 5, 12), "ong title ] ");
}

TEST(WindowStack, CloseWindowWithNoneOpenChangesNothing) {
  RecordingConsole console(80, 25);
  InitWindows(console);
  PaintPattern(console);
  // An unusual region, so a CloseWindow that set the region with an empty stack would be noticed.
  console.SetTextRegion(3, 3, 9, 9);
  const std::vector<Cell> before = AllCells(console);
  CloseWindow();
  EXPECT_EQ(AllCells(console), before);
  EXPECT_EQ(console.TextRegion(), (Region{3, 3, 9, 9}));
}

TEST(WindowStack, CloseAllWindowsEndsWithTheWholeScreen) {
  RecordingConsole console(80, 25);
  InitWindows(console);
  PaintPattern(console);
  console.SetTextRegion(1, 2, 80, 24);
  const std::vector<Cell> before = AllCells(console);
  // Three overlapping windows, so the pattern comes back only if they are closed from the top
  // down.
  OpenWindow(40, 10, 0, 0x5F, "");
  OpenWindow(20, 4, 3, 0x4F, "");
  OpenWindow(10, 2, 0, 0x2F, "");
  CloseAllWindows();
  EXPECT_EQ(AllCells(console), before);
  EXPECT_EQ(OpenWindowCount(), 0);
  // The region before the first window was rows 2 to 24; the whole screen here shows that
  // CloseAllWindows does not stop at restoring that one.
  EXPECT_EQ(console.TextRegion(), (Region{1, 1, 80, 25}));
}

TEST(WindowStack, InitWindowsTakesTheScreenSizeAndDropsOldWindows) {
  RecordingConsole first(80, 25);
  InitWindows(first);
  // Left open on purpose: the next InitWindows has to drop it and reset the count.
  OpenWindow(10, 4, 0, 0x1F, "");
  // Both dimensions differ from the first console's, so a size kept from there would fail the
  // checks.
  RecordingConsole second(132, 43);
  InitWindows(second);
  EXPECT_EQ(&ActiveConsole(), &second);
  EXPECT_EQ(ScreenWidth(), 132);
  EXPECT_EQ(ScreenHeight(), 43);
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(TopWindow(), nullptr);
}

}  // namespace
}  // namespace orvel::screen
