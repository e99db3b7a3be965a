/*
 * Turns positioned text, frames, fills and cursor changes into calls on the active console.
 * Relative positions pass through AbsoluteX and AbsoluteY, which ask for the text region at each
 * call, so the same position lands elsewhere once a window has opened or closed. Colours come with
 * the call or from CurrentAttribute, which nothing here changes. HideCursor and RestoreCursor
 * share one remembered shape. Whatever reaches the console needs InitWindows to have run, since
 * ActiveConsole throws before that.
 */
#include "screen/screen_output.h"

#include <algorithm>

#include "screen/window_stack.h"

namespace orvel::screen {
namespace {

// The frame characters of each style in the order top-left, top-right,
// bottom-left, bottom-right, horizontal, vertical.
constexpr std::uint8_t FrameCharacters[4][6] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
};

// The shape HideCursor saw last while the cursor was visible.
CursorShape remembered_shape;

// Positions count from 1, hence the - 1: in a region with Left 11, x = 3 gives column 13.
int AbsoluteX(int x) { return ActiveConsole().TextRegion().Left + x - 1; }
int AbsoluteY(int y) { return ActiveConsole().TextRegion().Top + y - 1; }

void PutCharacter(int x, int y, std::uint8_t character, std::uint8_t attribute) {
  const char c = static_cast<char>(character);
  ActiveConsole().WriteCellText(x, y, std::string_view(&c, 1), attribute);
}

}  // namespace

void DrawFrame(int style, int left, int top, int right, int bottom) {
  // This also guards the table index below: styles 1 to 4 use rows 0 to 3.
  if (style < 1 || style > 4) return;
  const std::uint8_t* chars = FrameCharacters[style - 1];
  const std::uint8_t attribute = ActiveConsole().CurrentAttribute();
  for (int x = left + 1; x <= right - 1; ++x) {
    PutCharacter(x, top, chars[4], attribute);
    PutCharacter(x, bottom, chars[4], attribute);
  }
  for (int y = top + 1; y <= bottom - 1; ++y) {
    PutCharacter(left, y, chars[5], attribute);
    PutCharacter(right, y, chars[5], attribute);
  }
  PutCharacter(left, top, chars[0], attribute);
  PutCharacter(right, top, chars[1], attribute);
  PutCharacter(left, bottom, chars[2], attribute);
  PutCharacter(right, bottom, chars[3], attribute);
}

void WriteAt(int x, int y, std::string_view text, std::uint8_t attribute) {
  WriteAbsolute(AbsoluteX(x), AbsoluteY(y), text, attribute);
}

void WriteAbsolute(int x, int y, std::string_view text, std::uint8_t attribute) {
  ActiveConsole().WriteCellText(x, y, text, attribute);
}

void WriteMarked(int x, int y, std::string_view text, std::uint8_t highlight) {
  const std::uint8_t plain = ActiveConsole().CurrentAttribute();
  int column = AbsoluteX(x);
  const int row = AbsoluteY(y);
  for (std::size_t i = 0; i < text.size(); ++i, ++column) {
    // The test looks one byte ahead, and a used "^" is skipped so that it can't be taken as text
    // or be marked itself. In "a^^b" the first "^" marks the a; the second is followed by b and is
    // shown as an ordinary character.
    const bool marked = i + 1 < text.size() && text[i + 1] == '^';
    PutCharacter(column, row, static_cast<std::uint8_t>(text[i]), marked ? highlight : plain);
    if (marked) ++i;
  }
}

void RecolourCells(int x, int y, int count, std::uint8_t attribute) {
  Console& console = ActiveConsole();
  // Reading the cells first keeps their characters; a negative count becomes 0 and one above 255
  // is cut.
  std::vector<Cell> cells =
      console.ReadCells(AbsoluteX(x), AbsoluteY(y), std::clamp(count, 0, 255));
  for (Cell& cell : cells) cell.Attribute = attribute;
  console.WriteCells(AbsoluteX(x), AbsoluteY(y), cells);
}

void FillArea(int x1, int y1, int x2, int y2, std::uint8_t attribute, std::uint8_t character) {
  // Both edges count, so x1 = 2 and x2 = 5 give 4 characters. With x2 < x1 the count is 0 or less
  // and the run is empty.
  const std::string run = RepeatChar(character, x2 - x1 + 1);
  for (int y = y2; y >= y1; --y) WriteAt(x1, y, run, attribute);
}

std::string ReadScreenText(int x, int y, int count) {
  std::string text;
  for (const Cell& cell :
       ActiveConsole().ReadCells(AbsoluteX(x), AbsoluteY(y), std::clamp(count, 0, 255)))
    text.push_back(static_cast<char>(cell.Character));
  return text;
}

std::string RepeatChar(std::uint8_t character, int count) {
  return std::string(static_cast<std::size_t>(std::clamp(count, 0, 255)),
                     static_cast<char>(character));
}

void SetCursorShape(std::uint8_t first, std::uint8_t last) {
  // Both conditions are needed: 0x0F, 0x0E is reversed but lacks the bit, and 0x20, 0x21 has the
  // bit but is not reversed, so both stay visible.
  const bool hidden = first > last && (first & 0x20) != 0;
  ActiveConsole().SetCursorShape(CursorShape{first, last, hidden});
}

void HideCursor() {
  const CursorShape shape = ActiveConsole().GetCursorShape();
  // Without this test a second HideCursor in a row would remember the hidden shape, and
  // RestoreCursor could no longer show the cursor.
  if (!shape.Hidden) remembered_shape = shape;
  SetCursorShape(0x20, 0);
}

void RestoreCursor() {
  if (ActiveConsole().GetCursorShape().Hidden)
    SetCursorShape(remembered_shape.First, remembered_shape.Last);
}

}  // namespace orvel::screen
