// ShowValueWindow: every value of the current record in full, in a window
// over the page. Each shown field gives its name on a line of its own, then
// its value wrapped to the window's width: a memo's text with its line ends
// kept and a soft return joined as the exports join it, a character field
// whole, a binary value as its size and its first bytes in hexadecimal.
//
// Only the lines on the screen are made, from the bytes they need: a memo is
// read in pieces where the shown lines lie (engine::FieldMemoBytes), never
// whole, so a memo of many megabytes opens at once. A memo that ends at its
// first 0x1A (dBase III) is read on from the furthest byte read so far, not
// from its start, so a piece near its end costs as much as one at its start.
// Scrolling back starts from the nearest of a bounded number of remembered
// line starts, so memory stays the same for a memo of any length; after one
// walk to the end, End goes there from the remembered starts.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_slots.h"
#include "engine/text.h"
#include "export/number_text.h"
#include "front/key_table.h"
#include "front/search.h"
#include "front/table_text.h"
#include "front/viewer.h"
#include "platform/signals.h"
#include "screen/keys.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {
namespace {

constexpr std::int64_t NameLine = -1;
constexpr std::int64_t TextEnd = -2;
// Bytes of a memo read at once, and the first bytes of a binary value shown.
constexpr std::size_t ChunkSize = std::size_t{1} << 20;
constexpr std::size_t ShownBinaryBytes = 32;
// The values stand this many cells right of the names.
constexpr int ValueIndent = 2;
// The remembered line starts: one every `spacing` lines, at most this many.
constexpr std::size_t MostLineStarts = 4096;

constexpr char SoftReturn = static_cast<char>(0x8D);

// The bytes of one field's value in the current record, as the window wraps
// them: a memo's stored text (read a chunk at a time), or a text made once.
class ValueSource {
 public:
  explicit ValueSource(std::uint16_t field) : field_(field) {
    const auto form = engine::FieldValueForm(field);
    if (engine::FieldIsNull(field)) return;
    if (form == engine::ValueForm::BinaryMemo) {
      text_ = engine::FieldText(field);
      std::string first;
      engine::FieldMemoBytes(field, 0, [&](std::string_view piece) {
        first.append(piece.substr(0, ShownBinaryBytes - first.size()));
        return first.size() < ShownBinaryBytes;
      });
      AppendHex(first, engine::FieldMemoSize(field));
    } else if (form == engine::ValueForm::VarBinary) {
      const std::string_view bytes = engine::FieldBytes(field);
      text_ = "<binary, " + std::to_string(bytes.size()) + " bytes>";
      AppendHex(bytes.substr(0, ShownBinaryBytes), static_cast<std::int64_t>(bytes.size()));
    } else if (engine::FieldType(field) == 'M') {
      if (Browse.MemoFileFound) {
        memo_ = true;
      } else {
        text_ = "memofile not found";
      }
    } else {
      // The blanks that pad a stored text are no part of what it says.
      text_ = engine::TrimRight(engine::FieldText(field));
    }
  }

  // True for a memo's text: CR ends a line, LF is left out, a soft return
  // joins; the engine ends the text where the exports end it.
  bool IsMemoText() const { return memo_; }

  // Up to `count` bytes from byte `from` on; fewer only at the text's end.
  std::string_view At(std::int64_t from, std::size_t count) {
    if (!memo_) {
      if (from >= static_cast<std::int64_t>(text_.size())) return {};
      return std::string_view(text_).substr(static_cast<std::size_t>(from), count);
    }
    const bool inside =
        from >= chunk_from_ && from + static_cast<std::int64_t>(count) <=
                                   chunk_from_ + static_cast<std::int64_t>(chunk_.size());
    const bool at_end = loaded_ && chunk_.size() < ChunkSize && from >= chunk_from_;
    if (!inside && !at_end) {
      loaded_ = true;
      chunk_.clear();
      chunk_from_ = from;
      engine::FieldMemoTextBytes(
          field_, from,
          [&](std::string_view piece) {
            chunk_.append(piece.substr(0, ChunkSize - chunk_.size()));
            return chunk_.size() < ChunkSize;
          },
          seen_);
      seen_ = std::max(seen_, from + static_cast<std::int64_t>(chunk_.size()));
    }
    const std::int64_t into = from - chunk_from_;
    if (into >= static_cast<std::int64_t>(chunk_.size())) return {};
    return std::string_view(chunk_).substr(static_cast<std::size_t>(into), count);
  }

 private:
  void AppendHex(std::string_view bytes, std::int64_t size) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
      const auto byte = static_cast<std::uint8_t>(c);
      text_ += ' ';
      text_ += Digits[byte >> 4];
      text_ += Digits[byte & 0x0F];
    }
    if (size > static_cast<std::int64_t>(bytes.size())) text_ += " ...";
  }

  std::uint16_t field_;
  bool memo_ = false;
  std::string text_;
  std::string chunk_;
  std::int64_t chunk_from_ = 0;
  // The memo's first bytes that have been read: no 0x1A among them.
  std::int64_t seen_ = 0;
  bool loaded_ = false;
};

// Where a line of the window starts: a field's name line, or a byte of its
// value. Field ShownFieldCount() + 1 is the end.
struct Position {
  std::int32_t Field = 1;
  std::int64_t Offset = NameLine;
  bool operator==(const Position&) const = default;
};

struct ShownLine {
  std::string Text;  // stored bytes in the table's code page
  bool IsName = false;
  Position Next;  // where the following line starts
};

struct WindowState {
  std::vector<std::optional<ValueSource>> Sources;  // by field, made when first needed
  int Width = 0;                                    // cells of a value line
  int Rows = 0;
  std::int64_t TopLine = 0;  // the number (from 0) of the first line shown
  Position Top;
  bool MoreBelow = false;
  // Line starts remembered on the way down: line Spacing * i starts at LineStarts[i].
  std::vector<Position> LineStarts;
  std::int64_t Spacing = 256;
  std::optional<std::int64_t> LineCount;  // once a walk has reached the end
  // A find's hit: its line, its bytes in that line, and how many of its
  // bytes begin the next line where it runs on.
  std::int64_t HitLine = -1;
  std::size_t HitStart = 0;
  std::size_t HitLength = 0;
  std::size_t HitRest = 0;
  bool Close = false;
};

WindowState Window;

ValueSource& SourceOf(std::int32_t field) {
  auto& source = Window.Sources[static_cast<std::size_t>(field - 1)];
  if (!source) source.emplace(static_cast<std::uint16_t>(field));
  return *source;
}

// The line of `source`'s value from byte `from`: as many whole characters
// as fill `width` cells, broken after the last blank or hyphen where there is
// one, or up to the line's end. Nothing when the value has no more lines.
std::optional<ShownLine> ValueLine(ValueSource& source, std::int64_t from, std::size_t width) {
  std::string line;
  line.reserve(width + 16);
  // The byte after each byte of `line`: kept from line to line, so that a
  // walk through a long memo allocates no more for it.
  static std::vector<std::int64_t> ends;
  ends.clear();
  // Past this many bytes a line surely fills the width with whole characters.
  const std::size_t enough = 4 * width + 8;
  // Where the bytes taken so far are looked at: once the characters that
  // fit the width are followed by more bytes than any character takes, the
  // line's cut lies among them and no more are needed.
  constexpr std::size_t LongestCharacter = 8;
  std::size_t look_at = std::min(width + LongestCharacter, enough);
  std::int64_t at = from;
  bool taken = false;  // a byte that makes a line (not only line feeds)
  bool text_ended = false;
  bool hard_end = false;
  while (!text_ended && !hard_end && line.size() < look_at) {
    const std::string_view bytes = source.At(at, 512);
    if (bytes.empty()) {
      text_ended = true;
      break;
    }
    for (const char c : bytes) {
      if (source.IsMemoText()) {
        ++at;
        if (c == '\n') continue;
        taken = true;
        if (c == '\r') {
          hard_end = true;
          break;
        }
        if (c == SoftReturn) {
          if (!line.empty() && line.back() != ' ' && line.back() != '-') {
            line += ' ';
            ends.push_back(at);
          }
          continue;
        }
      } else {
        ++at;
        taken = true;
      }
      line += c;
      ends.push_back(at);
      if (line.size() >= look_at) break;
    }
    if (line.size() >= look_at && look_at < enough) {
      if (BytesThatFit(line, width) + LongestCharacter <= line.size()) break;
      look_at = std::min(look_at + width, enough);
    }
  }
  if (!taken) return std::nullopt;
  const std::size_t fit = BytesThatFit(line, width);
  if (fit >= line.size()) {
    return ShownLine{line, false, Position{0, text_ended ? TextEnd : at}};
  }
  std::size_t cut = fit;
  if (line[fit] == ' ') {
    cut = fit + 1;
  } else {
    // After the last blank or hyphen that fits, unless that is the first byte.
    std::size_t blank = fit;
    while (blank > 1 && line[blank - 1] != ' ' && line[blank - 1] != '-') --blank;
    if (blank > 1) cut = blank;
  }
  if (cut == 0) cut = std::max<std::size_t>(1, BytesThatFit(line, 2));
  const std::int64_t next = ends[cut - 1];
  line.resize(cut);
  return ShownLine{line, false, Position{0, next}};
}

// The line at `position`, or the first line after it where the value there
// has none; nothing at the end.
std::optional<ShownLine> LineAt(Position position) {
  const std::int32_t field_count = ShownFieldCount();
  while (position.Field <= field_count) {
    if (position.Offset == NameLine) {
      return ShownLine{engine::FieldLongName(static_cast<std::uint16_t>(position.Field)), true,
                       Position{position.Field, 0}};
    }
    if (position.Offset != TextEnd) {
      auto line = ValueLine(SourceOf(position.Field), position.Offset,
                            static_cast<std::size_t>(Window.Width));
      if (line) {
        line->Next = line->Next.Offset == TextEnd ? Position{position.Field + 1, NameLine}
                                                  : Position{position.Field, line->Next.Offset};
        return line;
      }
    }
    position = Position{position.Field + 1, NameLine};
  }
  return std::nullopt;
}

// Where the line after the one numbered `number` starting at `position`
// starts (nothing at the end); remembers it when its number is a multiple
// of the spacing.
std::optional<Position> NextLine(std::int64_t number, Position position) {
  const auto line = LineAt(position);
  if (!line) return std::nullopt;
  const std::int64_t next = number + 1;
  if (next % Window.Spacing == 0 &&
      static_cast<std::int64_t>(Window.LineStarts.size()) == next / Window.Spacing) {
    Window.LineStarts.push_back(line->Next);
    if (Window.LineStarts.size() > MostLineStarts) {
      // Keep every other start: twice the spacing, half the starts.
      std::vector<Position> kept;
      for (std::size_t i = 0; i < Window.LineStarts.size(); i += 2)
        kept.push_back(Window.LineStarts[i]);
      Window.LineStarts = std::move(kept);
      Window.Spacing *= 2;
    }
  }
  return line->Next;
}

// The start of line `number`, or nothing past the last line.
std::optional<Position> PositionOfLine(std::int64_t number) {
  const auto index = std::min<std::size_t>(static_cast<std::size_t>(number / Window.Spacing),
                                           Window.LineStarts.size() - 1);
  Position position = Window.LineStarts[index];
  for (std::int64_t at = static_cast<std::int64_t>(index) * Window.Spacing; at < number; ++at) {
    const auto next = NextLine(at, position);
    if (!next) return std::nullopt;
    position = *next;
  }
  return position;
}

// The number of lines from TopLine on, counting no further than `limit`.
std::int64_t LinesFromTop(std::int64_t limit) {
  std::int64_t count = 0;
  std::optional<Position> position = Window.Top;
  while (count < limit && LineAt(*position)) {
    position = NextLine(Window.TopLine + count, *position);
    ++count;
    if (!position) break;
  }
  return count;
}

void SetTop(std::int64_t number) {
  number = std::max<std::int64_t>(0, number);
  if (const auto position = PositionOfLine(number)) {
    Window.TopLine = number;
    Window.Top = *position;
  }
}

void StartRecord() {
  Window.Sources.assign(static_cast<std::size_t>(ShownFieldCount()), std::nullopt);
  Window.LineStarts.assign(1, Position{});
  Window.Spacing = 256;
  Window.LineCount.reset();
  Window.TopLine = 0;
  Window.Top = Position{};
  Window.HitLine = -1;
}

// The cells of `count` bytes from `from` of `text`.
std::size_t CellsOf(std::string_view text, std::size_t from, std::size_t count) {
  return TableTextCells(text.substr(std::min(from, text.size()), count), text.size() * 2,
                        PageColour, ShownCodePage.Page)
      .size();
}

// The cells of one line of the window's inside, the line numbered `number`.
std::vector<screen::Cell> LineCells(const std::optional<ShownLine>& line, std::int64_t number) {
  const auto inside = static_cast<std::size_t>(Window.Width + ValueIndent);
  std::vector<screen::Cell> cells(inside, screen::Cell{' ', PageColour, 0});
  if (!line) return cells;
  const std::size_t indent = line->IsName ? 0 : ValueIndent;
  const auto shown = TableTextCells(
      line->Text, inside - indent, line->IsName ? FieldNameColour : PageColour, ShownCodePage.Page);
  std::copy(shown.begin(), shown.end(), cells.begin() + static_cast<std::ptrdiff_t>(indent));
  std::size_t from = 0;
  std::size_t length = 0;
  if (number == Window.HitLine) {
    from = Window.HitStart;
    length = Window.HitLength;
  } else if (number == Window.HitLine + 1) {
    length = Window.HitRest;
  }
  if (length > 0) {
    const std::size_t x = indent + CellsOf(line->Text, 0, from);
    const std::size_t end = std::min(inside, x + CellsOf(line->Text, from, length));
    for (std::size_t i = x; i < end; ++i) cells[i].Attribute = HitColour;
  }
  return cells;
}

void DrawWindow() {
  const std::int32_t record_count = engine::RecordCount();
  const int count_width = static_cast<int>(exporting::NumberText(record_count, 0).size());
  DrawTopBar(exporting::NumberText(engine::RecordNumber(), count_width) + "/" +
             exporting::NumberText(record_count, count_width) + " values");
  auto& console = screen::ActiveConsole();
  std::optional<Position> position = Window.Top;
  for (int row = 0; row < Window.Rows; ++row) {
    const std::int64_t number = Window.TopLine + row;
    std::optional<ShownLine> line;
    if (position) {
      line = LineAt(*position);
      position = line ? NextLine(number, *position) : std::nullopt;
    }
    console.WriteCells(2, 3 + row, LineCells(line, number));
  }
  Window.MoreBelow = position && LineAt(*position);
}

void LineDown() {
  if (!Window.MoreBelow) return ErrorBeep();
  if (const auto next = NextLine(Window.TopLine, Window.Top)) {
    ++Window.TopLine;
    Window.Top = *next;
  }
}

void LineUp() {
  if (Window.TopLine == 0) return ErrorBeep();
  SetTop(Window.TopLine - 1);
}

// Puts the last lines on the screen where fewer than a screen's worth
// follow TopLine.
void FillScreen() {
  const std::int64_t left = LinesFromTop(Window.Rows);
  if (left < Window.Rows) SetTop(Window.TopLine - (Window.Rows - left));
}

void PageDown() {
  if (!Window.MoreBelow) return ErrorBeep();
  for (int i = 0; i < Window.Rows; ++i) {
    const auto next = NextLine(Window.TopLine, Window.Top);
    if (!next || !LineAt(*next)) break;
    ++Window.TopLine;
    Window.Top = *next;
  }
  FillScreen();
}

void PageUp() {
  if (Window.TopLine == 0) return ErrorBeep();
  SetTop(Window.TopLine - Window.Rows);
}

void GoFirst() { SetTop(0); }

void GoLast() {
  if (Window.LineCount) return SetTop(*Window.LineCount - Window.Rows);
  // One walk to the end; the line starts remembered on the way make the way
  // back short.
  std::int64_t number = Window.TopLine;
  Position position = Window.Top;
  while (const auto next = NextLine(number, position)) {
    position = *next;
    ++number;
    if (number % 4096 == 0) platform::EndIfSignalled();
  }
  Window.LineCount = number;
  SetTop(number - Window.Rows);
}

void MoveRecord(std::int32_t step) {
  const std::int32_t current = engine::RecordNumber();
  if (step > 0 ? current >= engine::RecordCount() : current <= 1) return ErrorBeep();
  engine::SkipRecords(step);
  if (engine::AtEof() || engine::AtBof()) {
    engine::GoToRecord(current);
    return ErrorBeep();
  }
  Search.StartField = 1;
  StartRecord();
}

void NextRecord() { MoveRecord(1); }
void PreviousRecord() { MoveRecord(-1); }

// Looks for the find text in the value lines from line `number` at
// `position` on, beginning at byte `skip` of that line; a hit that runs
// past a line's end into the next line is found too. The hit's line comes
// on the screen.
void FindFrom(std::int64_t number, Position position, std::size_t skip) {
  const std::string& wanted = Search.Wanted;
  std::optional<ShownLine> line = LineAt(position);
  while (line) {
    const auto next_position = NextLine(number, position);
    std::optional<ShownLine> next = next_position ? LineAt(*next_position) : std::nullopt;
    if (!line->IsName) {
      std::string text = line->Text;
      const std::size_t own = text.size();
      if (next && !next->IsName) text += next->Text;
      const std::string folded = Search.Folding.Fold(text);
      const std::size_t at = folded.find(wanted, skip);
      if (at != std::string::npos && at < own) {
        Window.HitLine = number;
        Window.HitStart = at;
        Window.HitLength = std::min(wanted.size(), own - at);
        Window.HitRest = wanted.size() - Window.HitLength;
        if (number < Window.TopLine || number >= Window.TopLine + Window.Rows - 1) {
          SetTop(number - Window.Rows / 3);
          FillScreen();
        }
        return;
      }
    }
    if (!next_position) break;
    ++number;
    position = *next_position;
    line = std::move(next);
    skip = 0;
    if (number % 4096 == 0) platform::EndIfSignalled();
  }
  Window.HitLine = -1;
  ErrorBeep();
}

void Find() {
  if (!AskSearchText() || Search.Wanted.empty()) return;
  FindFrom(Window.TopLine, Window.Top, 0);
}

void FindNext() {
  if (Search.Wanted.empty()) return ErrorBeep();
  if (Window.HitLine < 0) return FindFrom(Window.TopLine, Window.Top, 0);
  const std::int64_t line = Window.HitLine;
  if (const auto position = PositionOfLine(line)) FindFrom(line, *position, Window.HitStart + 1);
}

void Help();

void CloseWindow() { Window.Close = true; }

using screen::Character;
using screen::Extended;

constexpr std::array ValueKeys = {
    KeyBinding{Extended(screen::ScanF1), &Help, Redraw::Nothing, "F^1^        this help"},
    KeyBinding{Extended(screen::ScanUp), &LineUp, Redraw::Rows, "\x18^         line up"},
    KeyBinding{Extended(screen::ScanDown), &LineDown, Redraw::Rows, "\x19^         line down"},
    KeyBinding{Extended(screen::ScanPgUp), &PageUp, Redraw::Rows, "P^g^U^p^      prev screen"},
    KeyBinding{Extended(screen::ScanPgDn), &PageDown, Redraw::Rows, "P^g^D^o^w^n^    next screen"},
    KeyBinding{Extended(screen::ScanHome), &GoFirst, Redraw::Rows, "P^o^s^1^      first line"},
    KeyBinding{Extended(screen::ScanEnd), &GoLast, Redraw::Rows, "E^n^d^       last line"},
    KeyBinding{Extended(screen::ScanLeft), &PreviousRecord, Redraw::Rows, "\x1B^         prev rec"},
    KeyBinding{Extended(screen::ScanRight), &NextRecord, Redraw::Rows, "\x1A^         next rec"},
    KeyBinding{Extended(screen::ScanF7), &Find, Redraw::Rows, "F^7^        find"},
    KeyBinding{Extended(screen::ScanShiftF7), &FindNext, Redraw::Rows, "S^h^-^F^7^     find next"},
    KeyBinding{Extended(screen::ScanF9), &CloseWindow, Redraw::Leave, "F^9^ E^s^c^    close"},
    KeyBinding{Character(screen::KeyEsc), &CloseWindow, Redraw::Leave, ""},
};

void Help() {
  ShowKeyHelp(ValueKeys);
  ShowStatusBar(StatusBarMode::Value);
}

// Opens the window over the page region and sizes the lines to it.
void OpenValueWindow() {
  const int w = screen::ScreenWidth();
  const int h = screen::ScreenHeight();
  screen::OpenWindowAt(1, 2, w, h - 1, PageColour, "");
  Window.Width = w - 2 - ValueIndent;
  Window.Rows = h - 4;
  ShowStatusBar(StatusBarMode::Value);
  screen::ActiveConsole().SetTextRegion(2, 3, w - 1, h - 2);
}

}  // namespace

std::span<const KeyBinding> ValueWindowKeys() { return ValueKeys; }

void ShowValueWindow() {
  auto& console = screen::ActiveConsole();
  if (engine::RecordCount() == 0 || engine::AtEof()) return ErrorBeep();
  Window.Close = false;
  StartRecord();
  OpenValueWindow();
  DrawWindow();
  while (!Window.Close) {
    platform::EndIfSignalled();
    const auto binding = ReadBoundKey(ValueKeys);
    DiscardWaitingKeys();
    // A hit stays marked until another key than find next.
    if (binding && binding->Action != &FindNext && binding->Action != &Help) Window.HitLine = -1;
    if (binding) binding->Action();
    console.SetCurrentAttribute(PageColour);
    if (screen::ScreenSizeChanged()) {
      screen::CloseAllWindows();
      LayOutForScreenSize();
      StartRecord();
      OpenValueWindow();
      DrawWindow();
      continue;
    }
    if (binding && binding->Then == Redraw::Rows) DrawWindow();
  }
  screen::CloseWindow();
  ShowStatusBar(StatusBarMode::Browse);
}

}  // namespace orvel::front
