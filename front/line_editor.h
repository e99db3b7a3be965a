#pragma once

// The line editor of the prompts: one field of a form, edited in place on the
// screen. The field's text is what stands in its cells, so a caller proposes a
// text by writing it into those cells before calling EditLine. Editing ends
// with a key that says where the form goes next (Enter, next or previous field,
// save and leave, leave without saving).
//
// The editing itself (FieldEdit) is kept apart from the drawing: FieldEdit
// applies one key at a time to the field's characters and cursor and says what
// happens next; EditLine shows that on the console and loops over the keys.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/code_page.h"
#include "screen/keys.h"

namespace orvel::front {

// Insert (true) or overwrite (false). Start-up switches it on, Ins switches it,
// and the choice holds from one prompt to the next.
extern bool InsertMode;

// The editor's own clipboard: at most 255 characters, empty at start, kept
// between prompts. Alt-C fills it, Alt-P pastes it; the system's clipboard is
// not used.
extern std::string EditClipboard;

// Cleared when EditLine starts; set when the editing ended by Esc, Alt-S or
// Ctrl-Enter. Every prompt drops the entered text when it is set.
extern bool EditLeave;

// The character EditLine appends to the entered text, naming the ending key.
inline constexpr std::uint8_t EndByEnter = 13;          // Enter
inline constexpr std::uint8_t EndByNextField = 9;       // Tab, cursor down
inline constexpr std::uint8_t EndByPreviousField = 15;  // Shift-Tab, cursor up
inline constexpr std::uint8_t EndBySave = 0;            // Alt-S, Ctrl-Enter (EditLeave set)
inline constexpr std::uint8_t EndByEscape = 27;         // Esc (EditLeave set)

// The longest field the editor takes.
inline constexpr int MaxEditWidth = 79;

// What a key asks of the editor after FieldEdit has applied it.
enum class EditStep : std::uint8_t {
  Continue,  // read the next key
  ShowHelp,  // open the key help (F1 where the prompt allows it), then go on
  Finish,    // the editing is over; EndCharacter() names the ending key
};

// The editing state of one field of `Width()` cells: the characters, the
// cursor index and the undo copy. Reads and changes InsertMode and
// EditClipboard; never touches the screen.
//
// The cursor index runs from 0 to Width(). Below Width() the cursor stands on
// that cell; Width() is the full state, reached by filling the last cell: the
// cursor is shown on the last cell and typed characters are refused.
class FieldEdit {
 public:
  // `text` is the field as it stands when the editing starts, one character
  // per cell (1 to MaxEditWidth cells); it is also the undo copy. F1 asks for
  // the help window only when `help_allowed`.
  FieldEdit(std::string text, bool help_allowed);

  // Applies one key press. A key that means nothing at this point changes
  // nothing and gives Continue.
  EditStep ApplyKey(screen::KeyPress press);

  // The field's characters, exactly Width() of them.
  const std::string& Cells() const { return cells_; }
  // The field text with its trailing blanks removed.
  std::string TrimmedText() const;
  int Width() const { return static_cast<int>(cells_.size()); }
  // The cursor index, 0 to Width().
  int CursorIndex() const { return cursor_; }
  // The cell the cursor is shown on: the cursor index, or the last cell in
  // the full state.
  int CursorCell() const;
  // The character naming the ending key; meaningful once ApplyKey gave Finish.
  std::uint8_t EndCharacter() const { return end_character_; }

 private:
  void TypeCharacter(std::uint8_t character);
  void Backspace();
  void DeleteUnderCursor();
  void DeleteWordRight();
  void MoveWordLeft();
  void MoveWordRight();
  void MoveToEnd();
  void Paste();
  EditStep Finish(std::uint8_t end_character);

  std::string cells_;
  std::string undo_copy_;
  int cursor_ = 0;
  bool help_allowed_;
  std::uint8_t end_character_ = EndByEnter;
};

// Shows the text cursor in the shape that matches InsertMode: a low, flat
// cursor (scan lines 12 to 13) for insert, a tall block (1 to 12) for
// overwrite. Works on the window layer's console, as EditLine does.
void ShowEditCursor();

// Edits the field of `width` cells (1 to MaxEditWidth) whose first cell is
// at column `x`, row `y` of the current window, shown in `attribute` while it
// is edited, on the console the window layer works on (screen/window_stack.h).
// F1 opens the key help when `help_allowed`. Returns the field text without
// its trailing blanks, followed by one character naming the ending key
// (EndByEnter ...); the caller removes that character and drops the text when
// EditLeave is set. On return the cursor is hidden and the field stays
// painted in `attribute`. With `text_code_page` the field holds a table's
// text: it is shown in that code page, a typed character is taken as its
// bytes there (one the code page cannot hold is ignored, like other invalid
// input; a multi-byte code page takes at most 128 different characters from
// U+0080 on in one field, each in one cell), and the text returned is in
// that code page; without it the field is console text in code page 437.
std::string EditLine(std::uint8_t x, std::uint8_t y, std::uint8_t attribute, std::uint8_t width,
                     bool help_allowed, const platform::CodePage* text_code_page = nullptr);

// EditLine for a prompt: the entered text without the ending character, or
// nothing when the editing was left without saving (EditLeave).
std::optional<std::string> EditPrompt(std::uint8_t x, std::uint8_t y, std::uint8_t attribute,
                                      std::uint8_t width, bool help_allowed,
                                      const platform::CodePage* text_code_page = nullptr);

}  // namespace orvel::front
