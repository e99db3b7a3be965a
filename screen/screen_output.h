#pragma once

// Positioned output on the active console (see screen/window_stack.h):
// writing a text in an attribute at a position, a text with highlighted
// characters, re-colouring cells, filling a rectangle, frames, reading text
// back from the screen, and the cursor shape with its remembered value.
//
// Texts are bytes in code page 437. Relative positions count from the
// top-left cell of the console's text region, absolute ones from the
// screen's. Nothing here clips: callers keep their output inside one screen
// row; cells that would lie beyond the screen's last cell are not written.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::screen {

// The four frame styles: 1 single lines, 2 double vertical and single
// horizontal lines, 3 double lines (every window), 4 double horizontal and
// single vertical lines.
inline constexpr int SingleFrame = 1;
inline constexpr int DoubleSideFrame = 2;
inline constexpr int DoubleFrame = 3;
inline constexpr int DoubleTopFrame = 4;

// Draws a box of frame style `style` (1 to 4; others draw nothing) with the
// given absolute corners in CurrentAttribute.
void DrawFrame(int style, int left, int top, int right, int bottom);

// Writes the text at the relative position in `attribute`; the cursor and
// CurrentAttribute stay.
void WriteAt(int x, int y, std::string_view text, std::uint8_t attribute);

// Writes the text at the absolute position in `attribute`; the cursor and
// CurrentAttribute stay.
void WriteAbsolute(int x, int y, std::string_view text, std::uint8_t attribute);

// Writes the text from the relative position on, one column per shown
// character: a character directly followed by "^" is shown in `highlight`
// and that "^" is skipped; every other character is shown in
// CurrentAttribute. "F^1^0^ Quit" shows "F10 Quit" with "F10" highlighted.
void WriteMarked(int x, int y, std::string_view text, std::uint8_t highlight);

// The `count` cells from the relative position on keep their characters and
// take `attribute`.
void RecolourCells(int x, int y, int count, std::uint8_t attribute);

// Every cell of the relative rectangle (x1, y1)-(x2, y2) gets `character` in
// `attribute`; at most 255 columns are filled.
void FillArea(int x1, int y1, int x2, int y2, std::uint8_t attribute, std::uint8_t character);

// The characters of the `count` cells (0 to 255) from the relative position
// on, without attributes; count 0 gives an empty text.
std::string ReadScreenText(int x, int y, int count);

// A text of `count` (0 to 255) copies of `character`.
std::string RepeatChar(std::uint8_t character, int count);

// Shows the cursor from scan line `first` to `last` of the cell, or hides it
// when first > last and first has bit 0x20 set.
void SetCursorShape(std::uint8_t first, std::uint8_t last);

// When the cursor is visible, remembers its shape; then hides it.
void HideCursor();

// When the cursor is hidden, shows it with the remembered shape; a visible
// cursor stays as it is.
void RestoreCursor();

}  // namespace orvel::screen
