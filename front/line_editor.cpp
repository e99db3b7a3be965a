#include "front/line_editor.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text.h"
#include "front/table_text.h"
#include "front/viewer.h"
#include "screen/console.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {

bool InsertMode = true;
std::string EditClipboard;
bool EditLeave = false;

namespace {

constexpr std::size_t MaxClipboardLength = 255;

// The key help: its frame on the screen, its attribute, and its lines from
// row 2 of its inside on. Bytes 0x18 to 0x1B are the arrows of code page 437.
constexpr int HelpLeft = 16, HelpTop = 4, HelpRight = 64, HelpBottom = 21;
constexpr const char* HelpLines[] = {
    "Ctrl-\x1A:        Word right",
    "Ctrl-\x1B:        Word left",
    "Ctrl-T:        Delete rigth word",
    "\x18, Shift TAB:  last field",
    "\x19, TAB, Enter: next field",
    "Pos1:          1. column",
    "Ende:          last column",
    "Alt-S,Ctrl-Ret:Save and exit",
    "Esc:           Exit WITHOUT save",
    "Alt-Y:         Delete field",
    "Alt-C:         (Copy) field to Clipboard",
    "Alt-P:         (Paste) Clipboard to field",
    "Einfg:         Insert mode on/off",
    "Alt-BackSpace: Undo changes",
};

}  // namespace

FieldEdit::FieldEdit(std::string text, bool help_allowed)
    : cells_(std::move(text)), help_allowed_(help_allowed) {
  if (cells_.empty()) cells_ = " ";
  if (cells_.size() > MaxEditWidth) cells_.resize(MaxEditWidth);
  undo_copy_ = cells_;
}

std::string FieldEdit::TrimmedText() const { return engine::TrimRight(cells_); }

int FieldEdit::CursorCell() const { return std::min(cursor_, Width() - 1); }

EditStep FieldEdit::ApplyKey(screen::KeyPress press) {
  const int width = Width();
  if (press.Character >= 32) {
    if (cursor_ < width) TypeCharacter(press.Character);
    return EditStep::Continue;
  }
  switch (press.Character) {
    case screen::KeyExtended:
      break;
    case screen::KeyCtrlT:
      DeleteWordRight();
      return EditStep::Continue;
    case screen::KeyBackspace:
      Backspace();
      return EditStep::Continue;
    case screen::KeyTab:
      return Finish(EndByNextField);
    case screen::KeyCtrlEnter:
      return Finish(EndBySave);
    case screen::KeyEnter:
      return Finish(EndByEnter);
    case screen::KeyEsc:
      return Finish(EndByEscape);
    default:
      return EditStep::Continue;
  }
  switch (press.Scan) {
    case screen::ScanLeft:
      // From the full state the cursor is shown on the last cell, so one step
      // left is the cell before it.
      if (cursor_ > 0) cursor_ = cursor_ == width ? std::max(0, width - 2) : cursor_ - 1;
      break;
    case screen::ScanRight:
      if (cursor_ < width - 1) ++cursor_;
      break;
    case screen::ScanIns:
      InsertMode = !InsertMode;
      break;
    case screen::ScanHome:
      cursor_ = 0;
      break;
    case screen::ScanEnd:
      MoveToEnd();
      break;
    case screen::ScanDel:
      DeleteUnderCursor();
      break;
    case screen::ScanAltY:
      cells_.assign(width, ' ');
      cursor_ = 0;
      break;
    case screen::ScanAltS:
      return Finish(EndBySave);
    case screen::ScanAltC:
      EditClipboard = TrimmedText().substr(0, MaxClipboardLength);
      break;
    case screen::ScanAltP:
      Paste();
      break;
    case screen::ScanAltBackspace:
      cells_ = undo_copy_;
      break;
    case screen::ScanDown:
      return Finish(EndByNextField);
    case screen::ScanCtrlLeft:
      MoveWordLeft();
      break;
    case screen::ScanCtrlRight:
      if (cursor_ < width) MoveWordRight();
      break;
    case screen::ScanF1:
      if (help_allowed_) return EditStep::ShowHelp;
      break;
    case screen::ScanShiftTab:
    case screen::ScanUp:
      return Finish(EndByPreviousField);
    default:
      break;
  }
  return EditStep::Continue;
}

void FieldEdit::TypeCharacter(std::uint8_t character) {
  if (InsertMode) {
    // The character in the last cell falls out of the field.
    cells_.insert(cells_.begin() + cursor_, static_cast<char>(character));
    cells_.pop_back();
  } else {
    cells_[cursor_] = static_cast<char>(character);
  }
  ++cursor_;
}

void FieldEdit::Backspace() {
  const int width = Width();
  if (cursor_ > 0 && cursor_ < width) {
    cells_.erase(cursor_ - 1, 1);
    cells_.push_back(' ');
    --cursor_;
  } else if (cursor_ == width) {
    // In the full state the cursor is shown on the last cell: Backspace first
    // blanks that cell, and over a blank it steps left.
    if (cells_.back() == ' ') {
      cursor_ = std::max(0, width - 2);
    } else {
      cells_.back() = ' ';
      cursor_ = width - 1;
    }
  }
}

void FieldEdit::DeleteUnderCursor() {
  const int width = Width();
  if (cursor_ < width) {
    cells_.erase(cursor_, 1);
    cells_.push_back(' ');
  } else {
    cells_.back() = ' ';
    cursor_ = width - 1;
  }
}

void FieldEdit::DeleteWordRight() {
  // Removes the blanks at the cursor, the word after them and the blanks
  // after that word; the rest of the line closes up.
  std::string text = cells_;
  const std::size_t at = static_cast<std::size_t>(cursor_);
  while (at < text.size() && text[at] == ' ') text.erase(at, 1);
  while (at < text.size() && text[at] != ' ') text.erase(at, 1);
  while (at < text.size() && text[at] == ' ') text.erase(at, 1);
  text.resize(cells_.size(), ' ');
  cells_ = std::move(text);
}

void FieldEdit::MoveWordLeft() {
  // The cell before index j is cells_[j - 1].
  int j = cursor_;
  while (j > 0 && cells_[j - 1] == ' ') --j;
  while (j > 0 && cells_[j - 1] != ' ') --j;
  cursor_ = j;
}

void FieldEdit::MoveWordRight() {
  // p counts cells from 1, so the cell under the cursor is p = cursor + 1.
  const int width = Width();
  int p = cursor_ + 1;
  while (cells_[p - 1] != ' ' && p < width - 1) ++p;
  while (cells_[p - 1] == ' ' && p < width) ++p;
  cursor_ = p - 1;
}

void FieldEdit::MoveToEnd() { cursor_ = static_cast<int>(TrimmedText().size()); }

void FieldEdit::Paste() {
  std::string text = TrimmedText();
  const std::size_t at = static_cast<std::size_t>(cursor_);
  if (InsertMode) {
    text.insert(std::min(at, text.size()), EditClipboard);
  } else {
    if (text.size() < at) text.resize(at, ' ');
    text.replace(at, EditClipboard.size(), EditClipboard);
  }
  text.resize(cells_.size(), ' ');
  cells_ = std::move(text);
}

EditStep FieldEdit::Finish(std::uint8_t end_character) {
  end_character_ = end_character;
  return EditStep::Finish;
}

void ShowEditCursor() {
  if (InsertMode) {
    screen::SetCursorShape(12, 13);
  } else {
    screen::SetCursorShape(1, 12);
  }
}

namespace {

screen::KeyPress ReadKeyPress(screen::Console& console) {
  const std::uint8_t character = console.GetKey();
  if (character != screen::KeyExtended) return screen::Character(character);
  return screen::Extended(console.GetKey());
}

// While it lives, characters typed on the console are taken into a field
// of a table's text in `code_page`. The editor keeps one byte a cell: in a
// single-byte code page each character is its byte there. In a multi-byte
// one a character may need several bytes, so each character typed from
// U+0080 on that the code page can hold gets a byte of its own from 0x80 on,
// for this field only (128 different characters at most); Stored turns the
// field's text back into the code page's bytes.
class TypedInCodePage {
 public:
  TypedInCodePage(screen::Console& console, const platform::CodePage& code_page)
      : console_(console),
        code_page_(code_page),
        previous_(console.SetCharacterEncoder(
            [this](char32_t code_point) { return ByteOf(code_point); })) {}
  ~TypedInCodePage() { console_.SetCharacterEncoder(std::move(previous_)); }
  TypedInCodePage(const TypedInCodePage&) = delete;
  TypedInCodePage& operator=(const TypedInCodePage&) = delete;

  // Writes the field's text `text` at the relative position (x, y).
  void Draw(int x, int y, const std::string& text, std::uint8_t attribute) const {
    if (!code_page_.IsMultiByte()) {
      WriteTableText(x, y, text, text.size(), attribute, code_page_);
      return;
    }
    std::vector<screen::Cell> cells;
    for (const char c : text) {
      const auto byte = static_cast<std::uint8_t>(c);
      cells.push_back(
          Assigned(byte)
              ? screen::Cell{byte, attribute, assigned_[byte - 0x80]}
              : TableTextCells(std::string_view(&c, 1), 1, attribute, code_page_).front());
    }
    auto& console = screen::ActiveConsole();
    const screen::Region region = console.TextRegion();
    console.WriteCells(region.Left + x - 1, region.Top + y - 1, cells);
  }

  // The field's text `text` as bytes of the code page.
  std::string Stored(const std::string& text) const {
    if (!code_page_.IsMultiByte()) return text;
    std::string stored;
    for (const char c : text) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (!Assigned(byte)) {
        stored.push_back(c);
      } else if (const auto bytes = code_page_.Encode(assigned_[byte - 0x80])) {
        stored += *bytes;
      }
    }
    return stored;
  }

 private:
  bool Assigned(std::uint8_t byte) const {
    return byte >= 0x80 && static_cast<std::size_t>(byte - 0x80) < assigned_.size();
  }

  std::optional<std::uint8_t> ByteOf(char32_t code_point) {
    const auto bytes = code_page_.Encode(code_point);
    if (!bytes) return std::nullopt;
    if (!code_page_.IsMultiByte()) {
      if (bytes->size() != 1) return std::nullopt;
      return static_cast<std::uint8_t>((*bytes)[0]);
    }
    const auto known = std::find(assigned_.begin(), assigned_.end(), code_point);
    if (known != assigned_.end())
      return static_cast<std::uint8_t>(0x80 + (known - assigned_.begin()));
    if (assigned_.size() >= 128) return std::nullopt;
    assigned_.push_back(code_point);
    return static_cast<std::uint8_t>(0x80 + assigned_.size() - 1);
  }

  screen::Console& console_;
  const platform::CodePage& code_page_;
  std::vector<char32_t> assigned_;  // the character of byte 0x80 + i
  screen::Console::CharacterEncoder previous_;
};

// Shows the key help over the prompt until a key is pressed; the screen
// under it comes back when it closes.
void ShowEditHelp() {
  screen::OpenWindowAt(HelpLeft, HelpTop, HelpRight, HelpBottom, HelpColour, "[Help]");
  int row = 2;
  for (const char* line : HelpLines) screen::WriteAt(2, row++, line, HelpColour);
  WaitAnyKey();
  screen::CloseWindow();
}

}  // namespace

std::string EditLine(std::uint8_t x, std::uint8_t y, std::uint8_t attribute, std::uint8_t width,
                     bool help_allowed, const platform::CodePage* text_code_page) {
  screen::Console& console = screen::ActiveConsole();
  const int cells = std::clamp<int>(width, 1, MaxEditWidth);
  EditLeave = false;
  std::optional<TypedInCodePage> typed_in_table;
  if (text_code_page != nullptr) typed_in_table.emplace(console, *text_code_page);
  const auto draw = [&](const std::string& text) {
    if (typed_in_table) {
      typed_in_table->Draw(x, y, text, attribute);
    } else {
      screen::WriteAt(x, y, text, attribute);
    }
  };
  const auto entered = [&](const std::string& text) {
    return typed_in_table ? typed_in_table->Stored(text) : text;
  };
  console.MoveCursor(x, y);
  FieldEdit edit(screen::ReadScreenText(x, y, cells), help_allowed);
  draw(edit.Cells());
  for (;;) {
    console.SetCurrentAttribute(attribute);
    console.MoveCursor(x + edit.CursorCell(), y);
    ShowEditCursor();
    const screen::KeyPress press = ReadKeyPress(console);
    screen::HideCursor();
    // A new screen size closes the prompt as Esc does: its window no longer
    // fits the screen that the browse loop lays out anew.
    if (screen::ScreenSizeChanged()) {
      EditLeave = true;
      return entered(edit.TrimmedText()) + static_cast<char>(EndByEscape);
    }
    const std::string before = edit.Cells();
    const EditStep step = edit.ApplyKey(press);
    if (edit.Cells() != before) draw(edit.Cells());
    if (step == EditStep::ShowHelp) ShowEditHelp();
    if (step == EditStep::Finish) {
      const std::uint8_t end = edit.EndCharacter();
      EditLeave = end == EndBySave || end == EndByEscape;
      return entered(edit.TrimmedText()) + static_cast<char>(end);
    }
  }
}

std::optional<std::string> EditPrompt(std::uint8_t x, std::uint8_t y, std::uint8_t attribute,
                                      std::uint8_t width, bool help_allowed,
                                      const platform::CodePage* text_code_page) {
  std::string text = EditLine(x, y, attribute, width, help_allowed, text_code_page);
  if (EditLeave) return std::nullopt;
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace orvel::front
