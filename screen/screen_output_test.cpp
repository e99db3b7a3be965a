/*
 * Checks positioned output by reading cells back from a RecordingConsole. The fixture gives the
 * console a text region away from the screen's corner, so relative and absolute positions differ
 * and a mix-up shows. Tests with many variants walk a table of cases and name the failing case in
 * the message.
 */
#include "screen/screen_output.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/window_stack.h"
#include "testkit/recording_console.h"

namespace orvel::screen {
namespace {

using testkit::RecordingConsole;

// Sets up a region whose relative (1, 1) is the absolute cell (11, 6), with 0x1F as the current
// attribute. InitWindows has to come first, because it makes the whole screen the text region and
// would undo a region set earlier.
class ScreenOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitWindows(console_);
    console_.SetTextRegion(11, 6, 70, 20);
    console_.SetCurrentAttribute(0x1F);
  }
  // The characters of `count` cells from the absolute position.
  std::string Characters(int x, int y, int count) const {
    // Reads the console by absolute position instead of through ReadScreenText, so an error in the
    // relative offsets can't cancel itself out in the check.
    std::string text;
    for (const Cell& cell : console_.ReadCells(x, y, count))
      text.push_back(static_cast<char>(cell.Character));
    return text;
  }
  RecordingConsole console_{80, 25};
};

TEST_F(ScreenOutputTest, WriteMarkedHighlightsTheMarkedCharacters) {
  struct Case {
    std::string text;
    std::string shown;
    std::string highlighted;  // 'h' where the highlight attribute is expected
  };
  const Case cases[] = {
      {"E^s^c^ Exit", "Esc Exit", "hhh     "},
      {"F^1^0^ Quit", "F10 Quit", "hhh     "},
      {"a^^b", "a^b", "h  "},   // a "^" after a used mark is an ordinary character
      {"a^^^b", "a^b", "hh "},  // ... unless it is followed by a mark itself
      {"x^", "x", "h"},         // a mark at the end
      {"^x", "^x", "  "},
      {"\x18^      prev page", "\x18      prev page", "h                "},
  };
  for (const auto& c : cases) {
    // Blanks what the case before wrote, since a shorter text would leave the end of a longer one
    // standing.
    console_.ClearRegion();
    WriteMarked(2, 3, c.text, 0x9E);
    // Relative (2, 3) is absolute (12, 8): 11 + 2 - 1 and 6 + 3 - 1. One cell beyond the shown
    // text is read too and must be blank, which catches a "^" that was written or a column that
    // was not closed up.
    EXPECT_EQ(Characters(12, 8, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << c.text;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      const int x = 12 + static_cast<int>(i);
      EXPECT_EQ(console_.ReadCell(x, 8).Attribute, c.highlighted[i] == 'h' ? 0x9E : 0x1F)
          << c.text << " at " << i;
    }
  }
}

TEST_F(ScreenOutputTest, WriteAtKeepsCursorAndAttribute) {
  // The cursor is parked away from both texts, so a write that moved it would show.
  console_.MoveCursor(5, 5);
  WriteAt(1, 1, "abc", 0x4E);
  WriteAbsolute(1, 1, "xyz", 0x2A);
  EXPECT_EQ(Characters(11, 6, 3), "abc");
  EXPECT_EQ(console_.ReadCell(13, 6), (Cell{'c', 0x4E}));
  EXPECT_EQ(console_.ReadCell(1, 1), (Cell{'x', 0x2A}));
  EXPECT_EQ(console_.CursorColumn(), 5);
  EXPECT_EQ(console_.CursorRow(), 5);
  EXPECT_EQ(console_.CurrentAttribute(), 0x1F);
}

TEST_F(ScreenOutputTest, RecolourFillAndReadBack) {
  WriteAt(3, 2, "hello world", 0x1F);
  RecolourCells(3, 2, 5, 0x9F);
  EXPECT_EQ(ReadScreenText(3, 2, 11), "hello world");
  // The five cells from relative column 3 are the absolute columns 13 to 17, so 17 is the last one
  // recoloured and 18 the first one left alone.
  EXPECT_EQ(console_.ReadCell(17, 7).Attribute, 0x9F);
  EXPECT_EQ(console_.ReadCell(18, 7).Attribute, 0x1F);
  EXPECT_EQ(ReadScreenText(3, 2, 0), "");
  EXPECT_EQ(ReadScreenText(3, 2, -1), "");

  FillArea(2, 4, 5, 6, 0x70, '\xB0');
  // Relative rows 4 to 6 are absolute rows 9 to 11, and columns 2 to 5 are 12 to 15. Reading six
  // cells from column 11 takes in one blank on either side of the fill.
  for (int y = 9; y <= 11; ++y) {
    EXPECT_EQ(Characters(11, y, 6), " \xB0\xB0\xB0\xB0 ") << y;
    EXPECT_EQ(console_.ReadCell(12, y).Attribute, 0x70) << y;
  }
  EXPECT_EQ(Characters(12, 8, 4), "    ");
  EXPECT_EQ(Characters(12, 12, 4), "    ");
  FillArea(5, 1, 4, 1, 0x70, 'z');  // x2 < x1: nothing
  EXPECT_EQ(Characters(14, 6, 2), "  ");
}

TEST_F(ScreenOutputTest, RepeatChar) {
  EXPECT_EQ(RepeatChar('-', 0), "");
  EXPECT_EQ(RepeatChar('-', 3), "---");
  // A count above 255 is cut to 255, not rejected.
  EXPECT_EQ(RepeatChar('-', 300).size(), 255u);
}

TEST_F(ScreenOutputTest, DrawFrameStyles) {
  struct Case {
    int style;
    std::string top, middle, bottom;
  };
  const Case cases[] = {
      {1, "\xDA\xC4\xBF", "\xB3 \xB3", "\xC0\xC4\xD9"},
      {2, "\xD6\xC4\xB7", "\xBA \xBA", "\xD3\xC4\xBD"},
      {3, "\xC9\xCD\xBB", "\xBA \xBA", "\xC8\xCD\xBC"},
      {4, "\xD5\xCD\xB8", "\xB3 \xB3", "\xD4\xCD\xBE"},
  };
  for (const auto& c : cases) {
    // The frame is drawn at absolute corners outside the fixture's region, so the region must be
    // the whole screen for ClearRegion to wipe the frame of the case before.
    console_.SetTextRegion(1, 1, 80, 25);
    console_.ClearRegion();
    // In a box of three by three cells, the edges have one cell each between the corners, so three
    // short strings show all six frame characters.
    DrawFrame(c.style, 2, 2, 4, 4);
    EXPECT_EQ(Characters(2, 2, 3), c.top) << c.style;
    EXPECT_EQ(Characters(2, 3, 3), c.middle) << c.style;
    EXPECT_EQ(Characters(2, 4, 3), c.bottom) << c.style;
  }
}

TEST_F(ScreenOutputTest, HideAndRestoreCursorRememberTheVisibleShape) {
  // The first HideCursor remembers 12, 13; the visible shape 1, 12 then replaces it at the second,
  // and the third finds the cursor hidden and keeps 1, 12.
  SetCursorShape(12, 13);
  HideCursor();
  EXPECT_TRUE(console_.GetCursorShape().Hidden);
  SetCursorShape(1, 12);  // the line editor shows its own shape, then hides it again
  HideCursor();
  HideCursor();  // hiding a hidden cursor remembers nothing new
  RestoreCursor();
  EXPECT_EQ(console_.GetCursorShape(), (CursorShape{1, 12, false}));
  // The remembered shape is still 1, 12 here, so a RestoreCursor that ignored visibility would
  // change 6, 7 to it.
  SetCursorShape(6, 7);
  RestoreCursor();  // a visible cursor stays
  EXPECT_EQ(console_.GetCursorShape(), (CursorShape{6, 7, false}));

  struct Case {
    std::uint8_t first, last;
    bool hidden;
  };
  const Case cases[] = {
      {0x20, 0, true}, {0x2F, 0x0E, true}, {0x0F, 0x0E, false}, {0x20, 0x21, false}};
  for (const auto& c : cases) {
    SetCursorShape(c.first, c.last);
    EXPECT_EQ(console_.GetCursorShape().Hidden, c.hidden) << int{c.first} << "," << int{c.last};
  }
}

}  // namespace
}  // namespace orvel::screen
