#include "front/line_editor.h"

#include <algorithm>
#include <utility>

namespace orvel::front {

bool InsertMode = true;
std::string EditClipboard;
bool EditLeave = false;

namespace {

constexpr std::size_t MaxClipboardLength = 255;

// Key bytes and scan codes the editor knows.
constexpr std::uint8_t KeyBackspace = 8;
constexpr std::uint8_t KeyTab = 9;
constexpr std::uint8_t KeyCtrlEnter = 10;
constexpr std::uint8_t KeyEnter = 13;
constexpr std::uint8_t KeyCtrlT = 20;
constexpr std::uint8_t KeyEsc = 27;
constexpr std::uint8_t ScanAltBackspace = 0x0E;
constexpr std::uint8_t ScanShiftTab = 0x0F;
constexpr std::uint8_t ScanAltY = 0x15;
constexpr std::uint8_t ScanAltP = 0x19;
constexpr std::uint8_t ScanAltS = 0x1F;
constexpr std::uint8_t ScanAltC = 0x2E;
constexpr std::uint8_t ScanF1 = 0x3B;
constexpr std::uint8_t ScanHome = 0x47;
constexpr std::uint8_t ScanUp = 0x48;
constexpr std::uint8_t ScanLeft = 0x4B;
constexpr std::uint8_t ScanRight = 0x4D;
constexpr std::uint8_t ScanEnd = 0x4F;
constexpr std::uint8_t ScanDown = 0x50;
constexpr std::uint8_t ScanIns = 0x52;
constexpr std::uint8_t ScanDel = 0x53;
constexpr std::uint8_t ScanCtrlLeft = 0x73;
constexpr std::uint8_t ScanCtrlRight = 0x74;

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

FieldEdit::FieldEdit(std::string text, bool help_allowed)
    : cells_(std::move(text)), help_allowed_(help_allowed) {
  if (cells_.empty()) cells_ = " ";
  if (cells_.size() > MaxEditWidth) cells_.resize(MaxEditWidth);
  undo_copy_ = cells_;
}

std::string FieldEdit::TrimmedText() const { return WithoutTrailingBlanks(cells_); }

int FieldEdit::CursorCell() const { return std::min(cursor_, Width() - 1); }

EditStep FieldEdit::ApplyKey(std::uint8_t character, std::uint8_t scan) {
  const int width = Width();
  if (character >= 32) {
    if (cursor_ < width) TypeCharacter(character);
    return EditStep::Continue;
  }
  switch (character) {
    case 0:
      break;
    case KeyCtrlT:
      DeleteWordRight();
      return EditStep::Continue;
    case KeyBackspace:
      Backspace();
      return EditStep::Continue;
    case KeyTab:
      return Finish(EndByNextField);
    case KeyCtrlEnter:
      return Finish(EndBySave);
    case KeyEnter:
      return Finish(EndByEnter);
    case KeyEsc:
      return Finish(EndByEscape);
    default:
      return EditStep::Continue;
  }
  switch (scan) {
    case ScanLeft:
      // From the full state the cursor is shown on the last cell, so one step
      // left is the cell before it.
      if (cursor_ > 0) cursor_ = cursor_ == width ? std::max(0, width - 2) : cursor_ - 1;
      break;
    case ScanRight:
      if (cursor_ < width - 1) ++cursor_;
      break;
    case ScanIns:
      InsertMode = !InsertMode;
      break;
    case ScanHome:
      cursor_ = 0;
      break;
    case ScanEnd:
      MoveToEnd();
      break;
    case ScanDel:
      DeleteUnderCursor();
      break;
    case ScanAltY:
      cells_.assign(width, ' ');
      cursor_ = 0;
      break;
    case ScanAltS:
      return Finish(EndBySave);
    case ScanAltC:
      EditClipboard = TrimmedText().substr(0, MaxClipboardLength);
      break;
    case ScanAltP:
      Paste();
      break;
    case ScanAltBackspace:
      cells_ = undo_copy_;
      break;
    case ScanDown:
      return Finish(EndByNextField);
    case ScanCtrlLeft:
      MoveWordLeft();
      break;
    case ScanCtrlRight:
      if (cursor_ < width) MoveWordRight();
      break;
    case ScanF1:
      if (help_allowed_) return EditStep::ShowHelp;
      break;
    case ScanShiftTab:
    case ScanUp:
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

void FieldEdit::MoveToEnd() {
  cursor_ = static_cast<int>(TrimmedText().size());
}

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

}  // namespace orvel::front
