#pragma once

// The text console: a grid of cells (a code page 437 character and a PC
// attribute byte each, or a character of a table's own code page), the text region that positioned
// output is relative to, the cursor, CurrentAttribute, and the keyboard.
//
// Console keeps the grid itself and does all of the cell work here, the same
// for every backend; a backend (the terminal in platform/ncurses_console.h,
// the headless RecordingConsole of the tests in testkit/) only delivers key
// presses, waits, sounds, and shows the grid. Everything here is inline so
// that a backend needs no library of ours to implement it.
//
// How the front end reaches the console: main owns the backend and hands it
// to the front end as a `screen::Console&`; the front end calls InitWindows
// (screen/window_stack.h) with it once, after which the window layer's
// routines work on that console and ActiveConsole() gives it back anywhere.
//
// Positions are 1-based columns (x) and rows (y). "Relative" positions count
// from the top-left cell of the text region; "absolute" ones from the
// screen's top-left cell. Attributes: bits 0 to 3 the foreground colour,
// bits 4 to 6 the background colour, bit 7 blinking, or a bright background
// once SetBrightBackground has run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/keys.h"

namespace orvel::screen {

// Glyph of the cell right of a double-width character: the character to its
// left covers it.
inline constexpr char32_t WideGlyphRest = 0x110000;

// One screen cell. Character is the byte the cell holds (what reading the
// screen back gives); the cell shows its code page 437 glyph unless Glyph
// names another character: text in a table's own code page
// (front/table_text.h) keeps the Unicode character it stands for there.
struct Cell {
  std::uint8_t Character = ' ';
  std::uint8_t Attribute = 0x07;
  char32_t Glyph = 0;  // 0: the code page 437 glyph of Character
  bool operator==(const Cell&) const = default;
};

// A rectangle of the screen, absolute corners, inclusive.
struct Region {
  int Left = 1;
  int Top = 1;
  int Right = 1;
  int Bottom = 1;
  bool operator==(const Region&) const = default;
};

// The cursor's look: visible from scan line First to scan line Last of the
// character cell (a cell has 16 scan lines, 0 at the top), or hidden.
struct CursorShape {
  std::uint8_t First = 12;
  std::uint8_t Last = 13;
  bool Hidden = false;
  bool operator==(const CursorShape&) const = default;
};

class Console {
 public:
  // A console of `columns` x `rows` cells (each taken into 1 to 255), all
  // blanks in attribute 0x07, the text region the whole screen, the cursor
  // at (1,1) and visible.
  Console(int columns, int rows)
      : columns_(std::clamp(columns, 1, 255)),
        rows_(std::clamp(rows, 1, 255)),
        cells_(static_cast<std::size_t>(columns_) * rows_),
        region_{1, 1, columns_, rows_} {}
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // --- Keyboard ---

  // Waits for a key and gives its byte; an extended key gives 0, and the
  // next call its scan code (screen/keys.h).
  std::uint8_t GetKey() {
    if (pending_scan_ != 0) {
      const std::uint8_t scan = pending_scan_;
      pending_scan_ = 0;
      return scan;
    }
    const KeyPress press = ReadPress();
    if (press.IsExtended()) {
      pending_scan_ = press.Scan;
      return KeyExtended;
    }
    return press.Character;
  }

  // True while a key or the scan code of an extended key waits. Consumes
  // nothing.
  bool KeyWaiting() { return pending_scan_ != 0 || PressWaiting(); }

  // How a typed character from U+0080 on becomes a key byte: the byte the
  // encoder gives, or no key at all when it gives nothing. A backend starts
  // with its own (the console's code page 437); a prompt that takes a
  // table's text sets the table's code page while it runs. ASCII characters
  // are always their own bytes. Gives the encoder set before.
  using CharacterEncoder = std::function<std::optional<std::uint8_t>(char32_t)>;
  CharacterEncoder SetCharacterEncoder(CharacterEncoder encoder) {
    std::swap(encoder, character_encoder_);
    return encoder;
  }

  // --- Text region and cursor ---

  // The screen size. A backend changes it when the terminal changes its
  // size (Resize), and then delivers the key press Extended(ScanResize).
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // Makes the absolute rectangle (x1, y1)-(x2, y2) the text region and puts
  // the cursor on its top-left cell. Ignored when x1 > x2, y1 > y2 or a
  // corner lies off the screen.
  void SetTextRegion(int x1, int y1, int x2, int y2) {
    if (x1 > x2 || y1 > y2 || x1 < 1 || y1 < 1 || x2 > columns_ || y2 > rows_) return;
    region_ = Region{x1, y1, x2, y2};
    cursor_x_ = x1;
    cursor_y_ = y1;
  }
  Region TextRegion() const { return region_; }

  // Puts the cursor at the relative position; ignored outside the region.
  void MoveCursor(int x, int y) {
    const int ax = region_.Left + x - 1;
    const int ay = region_.Top + y - 1;
    if (x < 1 || y < 1 || ax > region_.Right || ay > region_.Bottom) return;
    cursor_x_ = ax;
    cursor_y_ = ay;
  }
  // The cursor's relative position.
  std::uint8_t CursorColumn() const {
    return static_cast<std::uint8_t>(cursor_x_ - region_.Left + 1);
  }
  std::uint8_t CursorRow() const { return static_cast<std::uint8_t>(cursor_y_ - region_.Top + 1); }
  // The cursor's absolute position.
  int CursorX() const { return cursor_x_; }
  int CursorY() const { return cursor_y_; }

  // The attribute WriteText and the clearing operations use. It starts as
  // the attribute under the cursor with bit 7 cleared.
  std::uint8_t CurrentAttribute() const { return current_attribute_; }
  void SetCurrentAttribute(std::uint8_t attribute) { current_attribute_ = attribute; }

  // From now on bit 7 of an attribute selects a bright background instead
  // of blinking. Stays for the console's life.
  void SetBrightBackground() { bright_background_ = true; }
  bool BrightBackground() const { return bright_background_; }

  // Blanks the whole region in CurrentAttribute; cursor to (1,1).
  void ClearRegion() {
    for (int y = region_.Top; y <= region_.Bottom; ++y) BlankRow(y, region_.Left);
    cursor_x_ = region_.Left;
    cursor_y_ = region_.Top;
    TakeOverScreen();
  }

  // Blanks from the cursor to the region's right edge; the cursor stays.
  void ClearLineEnd() {
    BlankRow(cursor_y_, cursor_x_);
    TakeOverScreen();
  }

  // Writes at the cursor in CurrentAttribute and moves the cursor on: past
  // the region's right edge to the next row, past its bottom the region
  // scrolls up. Character 8 moves the cursor one column left (not past the
  // region's first column) without erasing, 13 to the region's first
  // column, 10 one row down (scrolling at the bottom), 7 sounds the beep;
  // every other byte is shown as its glyph.
  void WriteText(std::uint8_t character) {
    switch (character) {
      case 7:
        PlayTone(800, 50);
        return;
      case 8:
        if (cursor_x_ > region_.Left) --cursor_x_;
        return;
      case 10:
        if (!taken_over_) teletype_text_.push_back('\n');
        NextRow();
        return;
      case 13:
        cursor_x_ = region_.Left;
        return;
      default:
        break;
    }
    if (!taken_over_) teletype_text_.push_back(static_cast<char>(character));
    At(cursor_x_, cursor_y_) = Cell{character, current_attribute_};
    if (++cursor_x_ > region_.Right) {
      cursor_x_ = region_.Left;
      NextRow();
    }
  }
  void WriteText(std::string_view text) {
    for (const char c : text) WriteText(static_cast<std::uint8_t>(c));
  }

  // Rows from the cursor row to the region's bottom move down (Down) or up
  // (Up) by one within the region; the row that comes free is blank in
  // CurrentAttribute.
  void ScrollRegionDown() {
    for (int y = region_.Bottom; y > cursor_y_; --y) CopyRowPart(y - 1, y);
    BlankRow(cursor_y_, region_.Left);
    TakeOverScreen();
  }
  void ScrollRegionUp() {
    ScrollUpFrom(cursor_y_);
    TakeOverScreen();
  }

  // --- Time and sound ---

  // Waits `ms` milliseconds with the screen up to date.
  virtual void Pause(int ms) = 0;
  // Sounds a tone of `hz` for `ms` milliseconds (a terminal rings its bell).
  virtual void PlayTone(int hz, int ms) = 0;

  // --- Cell access, absolute positions ---

  // Writes the text's characters in one attribute from (x, y) on, running on
  // into the following rows and stopping at the screen's end. The cursor
  // does not move. A start off the screen writes nothing.
  void WriteCellText(int x, int y, std::string_view text, std::uint8_t attribute) {
    std::size_t index = 0;
    if (!LinearIndex(x, y, index)) return;
    for (std::size_t i = 0; i < text.size() && index + i < cells_.size(); ++i)
      cells_[index + i] = Cell{static_cast<std::uint8_t>(text[i]), attribute};
    TakeOverScreen();
  }

  // Writes `cells` from (x, y) on, the same way.
  void WriteCells(int x, int y, std::span<const Cell> cells) {
    std::size_t index = 0;
    if (!LinearIndex(x, y, index)) return;
    for (std::size_t i = 0; i < cells.size() && index + i < cells_.size(); ++i)
      cells_[index + i] = cells[i];
    TakeOverScreen();
  }

  // The `count` cells from (x, y) on, running on into the following rows;
  // fewer at the screen's end, none from a start off the screen.
  std::vector<Cell> ReadCells(int x, int y, int count) const {
    std::vector<Cell> read;
    std::size_t index = 0;
    if (!LinearIndex(x, y, index)) return read;
    for (int i = 0; i < count && index < cells_.size(); ++i) read.push_back(cells_[index++]);
    return read;
  }

  // The cell at (x, y); a blank in 0x07 off the screen.
  Cell ReadCell(int x, int y) const {
    std::size_t index = 0;
    return LinearIndex(x, y, index) ? cells_[index] : Cell{};
  }

  // Every cell, row by row from the top-left one.
  std::span<const Cell> Cells() const { return cells_; }

  // --- Cursor shape ---

  CursorShape GetCursorShape() const { return cursor_shape_; }
  void SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }

  // What WriteText wrote before any other operation drew on the screen (a
  // usage line written to a plain console); empty as soon as the screen has
  // been cleared, scrolled or written at a position. A terminal backend repeats it on
  // the terminal once the full screen is gone.
  std::string_view TeletypeText() const {
    return taken_over_ ? std::string_view() : std::string_view(teletype_text_);
  }

 protected:
  // Makes the screen `columns` x `rows` cells (each taken into 1 to 255):
  // the cells both sizes share keep what they hold, new ones are blanks in
  // attribute 0x07; the text region becomes the whole screen with the
  // cursor on its top-left cell.
  void Resize(int columns, int rows) {
    const int new_columns = std::clamp(columns, 1, 255);
    const int new_rows = std::clamp(rows, 1, 255);
    std::vector<Cell> cells(static_cast<std::size_t>(new_columns) * new_rows);
    for (int y = 1; y <= std::min(rows_, new_rows); ++y)
      for (int x = 1; x <= std::min(columns_, new_columns); ++x)
        cells[static_cast<std::size_t>(y - 1) * new_columns + (x - 1)] = At(x, y);
    columns_ = new_columns;
    rows_ = new_rows;
    cells_ = std::move(cells);
    region_ = Region{1, 1, columns_, rows_};
    cursor_x_ = 1;
    cursor_y_ = 1;
  }

  // The key byte of typed character `code_point` (SetCharacterEncoder);
  // nothing when it makes no key.
  std::optional<std::uint8_t> TypedCharacterByte(char32_t code_point) const {
    if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
    if (!character_encoder_) return std::nullopt;
    return character_encoder_(code_point);
  }

  // Waits for the next key press and gives it. A backend also shows the
  // grid, the cursor and its shape before it waits.
  virtual KeyPress ReadPress() = 0;
  // True when a press waits; consumes nothing.
  virtual bool PressWaiting() = 0;

 private:
  Cell& At(int x, int y) { return cells_[static_cast<std::size_t>(y - 1) * columns_ + (x - 1)]; }

  bool LinearIndex(int x, int y, std::size_t& index) const {
    if (x < 1 || y < 1 || x > columns_ || y > rows_) return false;
    index = static_cast<std::size_t>(y - 1) * columns_ + (x - 1);
    return true;
  }

  void BlankRow(int y, int from_x) {
    for (int x = from_x; x <= region_.Right; ++x) At(x, y) = Cell{' ', current_attribute_};
  }

  void CopyRowPart(int from_y, int to_y) {
    for (int x = region_.Left; x <= region_.Right; ++x) At(x, to_y) = At(x, from_y);
  }

  void ScrollUpFrom(int top) {
    for (int y = top; y < region_.Bottom; ++y) CopyRowPart(y + 1, y);
    BlankRow(region_.Bottom, region_.Left);
  }

  void NextRow() {
    if (cursor_y_ < region_.Bottom) {
      ++cursor_y_;
    } else {
      ScrollUpFrom(region_.Top);
    }
  }

  void TakeOverScreen() {
    taken_over_ = true;
    teletype_text_.clear();
  }

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  Region region_;
  int cursor_x_ = 1;
  int cursor_y_ = 1;
  std::uint8_t current_attribute_ = 0x07;
  bool bright_background_ = false;
  CursorShape cursor_shape_;
  std::uint8_t pending_scan_ = 0;
  bool taken_over_ = false;
  std::string teletype_text_;
  CharacterEncoder character_encoder_;
};

}  // namespace orvel::screen
