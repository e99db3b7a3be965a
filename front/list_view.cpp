// ShowListView: the records as rows, one field a column. Only the rows on the
// screen are read, each time the list is drawn, and every move goes through
// the engine as on the record page, so a table of any size scrolls at once
// and filters and hidden deleted records hold as there.
//
// Layout, W columns by H rows: row 1 the top bar, row 2 the field names, rows
// 3 to H-1 the records, row H the status bar. A row holds the record number
// (as wide as the largest one), the deleted mark ("*"), a blank, then the
// columns from ListState::FirstField on, one blank apart; the last one is cut
// at the screen's edge (never in the middle of a character).

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/table_slots.h"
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

constexpr int WidestColumn = 40;
constexpr int MemoColumnWidth = 30;
constexpr int FirstRecordRow = 3;

struct ListState {
  std::int32_t TopRecord = 1;   // the record in the first row
  std::int32_t FirstField = 1;  // the leftmost column's field
  std::vector<int> Widths;      // each shown field's column width, from field 1
  std::int32_t HitField = 0;    // a find's hit in the current record, until the next key
  bool Leave = false;           // F4 or Enter: back to the record page
};

ListState List;

// The rows that show records: H - 3.
std::int32_t RowCount() { return std::max(1, screen::ScreenHeight() - FirstRecordRow); }

// The cells of the record number and the mark, before the first column.
int NumberWidth() {
  return static_cast<int>(exporting::NumberText(engine::RecordCount(), 0).size());
}
int ColumnsStart() { return NumberWidth() + 3; }

// A column is as wide as the field's values can be (the stored length, or
// the longest text of a decoded form), and its name, up to WidestColumn.
int ColumnWidth(std::uint16_t field) {
  int value = engine::FieldLength(field);
  if (engine::FieldType(field) == 'M') {
    value = MemoColumnWidth;
  } else {
    switch (engine::FieldValueForm(field)) {
      case engine::ValueForm::Int32:
        value = 11;
        break;
      case engine::ValueForm::Double:
      case engine::ValueForm::Currency:
        value = 21;
        break;
      case engine::ValueForm::DateTime:
        value = 19;
        break;
      case engine::ValueForm::BinaryMemo:
        value = 24;
        break;
      default:
        break;
    }
  }
  const int name = static_cast<int>(engine::FieldLongName(field).size());
  return std::clamp(std::max(value, name), 1, WidestColumn);
}

int Width(std::int32_t field) { return List.Widths[static_cast<std::size_t>(field - 1)]; }

// The last field whose column fits whole on the screen from FirstField on
// (FirstField itself when even that one does not).
std::int32_t LastWholeField() {
  const int room = screen::ScreenWidth() - ColumnsStart() + 1;
  int used = 0;
  std::int32_t last = List.FirstField;
  for (std::int32_t i = List.FirstField; i <= ShownFieldCount(); ++i) {
    used += Width(i) + (i > List.FirstField ? 1 : 0);
    if (used > room) break;
    last = i;
  }
  return last;
}

// `stored` shown in `width` cells from `at` of `row`, the rest blank.
void PutText(std::vector<screen::Cell>& row, std::size_t at, std::string_view stored, int width,
             std::uint8_t attribute) {
  const std::size_t room =
      std::min<std::size_t>(static_cast<std::size_t>(width), row.size() > at ? row.size() - at : 0);
  const auto cells = TableTextCells(stored, room, attribute, ShownCodePage.Page);
  for (std::size_t i = 0; i < room; ++i) {
    row[at + i] = i < cells.size() ? cells[i] : screen::Cell{' ', attribute, 0};
  }
}

void WriteRow(int y, const std::vector<screen::Cell>& cells) {
  screen::ActiveConsole().WriteCells(1, y, cells);
}

void DrawHeader() {
  const auto w = static_cast<std::size_t>(screen::ScreenWidth());
  std::vector<screen::Cell> row(w, screen::Cell{' ', PageColour, 0});
  auto at = static_cast<std::size_t>(ColumnsStart() - 1);
  for (std::int32_t i = List.FirstField; i <= ShownFieldCount() && at < w; ++i) {
    PutText(row, at, engine::FieldLongName(static_cast<std::uint16_t>(i)), Width(i),
            FieldNameColour);
    at += static_cast<std::size_t>(Width(i)) + 1;
  }
  WriteRow(2, row);
}

// The row of the record loaded now, `current` when it is the list's current one.
std::vector<screen::Cell> RecordRow(bool current) {
  const auto w = static_cast<std::size_t>(screen::ScreenWidth());
  const std::uint8_t attribute = current ? ListBarColour : PageColour;
  std::vector<screen::Cell> row(w, screen::Cell{' ', attribute, 0});
  const int number_width = NumberWidth();
  PutText(row, 0, exporting::NumberText(engine::RecordNumber(), number_width), number_width,
          attribute);
  if (engine::IsDeleted()) {
    row[static_cast<std::size_t>(number_width)] =
        screen::Cell{'*', current ? ListBarColour : DeletedLineColour, 0};
  }
  auto at = static_cast<std::size_t>(ColumnsStart() - 1);
  for (std::int32_t i = List.FirstField; i <= ShownFieldCount() && at < w; ++i) {
    const auto field = static_cast<std::uint16_t>(i);
    const bool hit = current && List.HitField == i;
    PutText(row, at, FieldShownText(field), Width(i), hit ? ListHitColour : attribute);
    at += static_cast<std::size_t>(Width(i)) + 1;
  }
  return row;
}

// Draws the top bar and every row from TopRecord on; the table stays on the
// current record.
void DrawList() {
  const std::int32_t current = engine::RecordNumber();
  const std::int32_t record_count = engine::RecordCount();
  const int count_width = static_cast<int>(exporting::NumberText(record_count, 0).size());
  DrawTopBar(exporting::NumberText(current, count_width) + "/" +
             exporting::NumberText(record_count, count_width) + " list");
  DrawHeader();
  const auto w = static_cast<std::size_t>(screen::ScreenWidth());
  const std::vector<screen::Cell> blank(w, screen::Cell{' ', PageColour, 0});
  bool more = record_count > 0;
  if (more) engine::GoToRecord(List.TopRecord);
  for (std::int32_t r = 0; r < RowCount(); ++r) {
    const int y = FirstRecordRow + r;
    if (!more) {
      WriteRow(y, blank);
      continue;
    }
    WriteRow(y, RecordRow(engine::RecordNumber() == current));
    engine::SkipRecords(1);
    more = !engine::AtEof();
  }
  if (record_count > 0) engine::GoToRecord(current);
}

// The record `steps` acceptable records from `from` (fewer at either end).
std::int32_t RecordAfter(std::int32_t from, std::int32_t steps) {
  const std::int32_t current = engine::RecordNumber();
  engine::GoToRecord(from);
  engine::SkipRecords(steps);
  const std::int32_t reached = engine::RecordNumber();
  engine::GoToRecord(current);
  return reached;
}

// The screen row (from 0) of the current record, or nothing when it is not
// on the screen.
std::optional<std::int32_t> CurrentRow() {
  const std::int32_t current = engine::RecordNumber();
  if (current < List.TopRecord) return std::nullopt;
  std::int32_t row = 0;
  engine::GoToRecord(List.TopRecord);
  while (engine::RecordNumber() < current && row < RowCount()) {
    engine::SkipRecords(1);
    if (engine::AtEof()) break;
    ++row;
  }
  engine::GoToRecord(current);
  if (row >= RowCount()) return std::nullopt;
  return row;
}

// Puts the current record on the screen in row `row` (from 0) where it can
// stand there; where the table ends before the screen does, its last record
// stands in the last row, unless the whole table fits.
void PlaceCurrent(std::int32_t row) {
  const std::int32_t current = engine::RecordNumber();
  engine::GoBottom();
  const std::int32_t last = engine::RecordNumber();
  engine::GoToRecord(current);
  List.TopRecord = std::min(RecordAfter(current, -row), RecordAfter(last, -(RowCount() - 1)));
}

// Keeps the current record on the screen after a move of one row.
void FollowCurrent() {
  const std::int32_t current = engine::RecordNumber();
  if (current < List.TopRecord) {
    List.TopRecord = current;
  } else if (!CurrentRow()) {
    List.TopRecord = RecordAfter(current, -(RowCount() - 1));
  }
}

// Moves `steps` records, at most to the first or last one; beeps and stays
// where there is no record that way.
void MoveBy(std::int32_t steps) {
  const std::int32_t current = engine::RecordNumber();
  const std::int32_t row = CurrentRow().value_or(0);
  engine::SkipRecords(steps);
  if (steps > 0 ? engine::AtEof() : engine::AtBof()) {
    if (steps > 0) {
      engine::GoBottom();
    } else {
      engine::GoTop();
    }
  }
  if (engine::RecordNumber() == current) {
    engine::GoToRecord(current);
    ErrorBeep();
    return;
  }
  if (steps == 1 || steps == -1) {
    FollowCurrent();
  } else {
    PlaceCurrent(row);
  }
}

void MoveDown() { MoveBy(1); }
void MoveUp() { MoveBy(-1); }
void PageDown() { MoveBy(RowCount()); }
void PageUp() { MoveBy(-RowCount()); }

void GoFirst() {
  engine::GoTop();
  List.TopRecord = engine::RecordNumber();
}

void GoLast() {
  engine::GoBottom();
  PlaceCurrent(RowCount() - 1);
}

void ColumnRight() {
  if (List.FirstField >= ShownFieldCount()) {
    ErrorBeep();
    return;
  }
  ++List.FirstField;
}

void ColumnLeft() {
  if (List.FirstField <= 1) {
    ErrorBeep();
    return;
  }
  --List.FirstField;
}

void ScreenRight() {
  if (List.FirstField >= ShownFieldCount()) {
    ErrorBeep();
    return;
  }
  List.FirstField = std::min<std::int32_t>(LastWholeField() + 1, ShownFieldCount());
}

void ScreenLeft() {
  if (List.FirstField <= 1) {
    ErrorBeep();
    return;
  }
  const int room = screen::ScreenWidth() - ColumnsStart() + 1;
  int used = Width(List.FirstField - 1);
  std::int32_t first = List.FirstField - 1;
  while (first > 1 && used + 1 + Width(first - 1) <= room) used += 1 + Width(--first);
  List.FirstField = first;
}

void GoToRecord() {
  if (!AskGoToRecord()) return;
  Search.StartField = 1;
  PlaceCurrent(0);
}

// A hit's row comes on the screen; its column too, when it is off the screen.
void ShowHit(bool found) {
  if (!found) {
    ErrorBeep();
    return;
  }
  const std::int32_t field = Search.HitField;
  if (!CurrentRow()) PlaceCurrent(0);
  if (field < List.FirstField || field > LastWholeField()) List.FirstField = field;
  List.HitField = field;
}

void Find() {
  if (AskSearchText()) ShowHit(FindNextHit());
}

void FindNext() {
  if (!Search.Wanted.empty()) ShowHit(FindNextHit());
}

void ToggleMark() { ToggleDeletedMark(); }

void Help();

void Info() {
  ShowStatusBar(StatusBarMode::Exit);
  ShowInfoScreen();
}

void Export() { ShowExportMenu(); }

void BackToPage() { List.Leave = true; }

void AllValues() {
  ShowValueWindow();
  // The window may have moved to another record.
  if (!CurrentRow()) PlaceCurrent(0);
}

using screen::Character;
using screen::Extended;

constexpr std::array ListKeys = {
    KeyBinding{Extended(screen::ScanF1), &Help, Redraw::Nothing, "F^1^         this help"},
    KeyBinding{Extended(screen::ScanUp), &MoveUp, Redraw::Rows, "\x18^          prev rec"},
    KeyBinding{Extended(screen::ScanDown), &MoveDown, Redraw::Rows, "\x19^          next rec"},
    KeyBinding{Extended(screen::ScanPgUp), &PageUp, Redraw::Rows, "P^g^U^p^       prev screen"},
    KeyBinding{Extended(screen::ScanPgDn), &PageDown, Redraw::Rows, "P^g^D^o^w^n^     next screen"},
    KeyBinding{Extended(screen::ScanHome), &GoFirst, Redraw::Rows, "P^o^s^1^       first rec"},
    KeyBinding{Extended(screen::ScanEnd), &GoLast, Redraw::Rows, "E^n^d^        last rec"},
    KeyBinding{Extended(screen::ScanLeft), &ColumnLeft, Redraw::Rows, "\x1B^\x1A^         column"},
    KeyBinding{Extended(screen::ScanRight), &ColumnRight, Redraw::Rows, ""},
    KeyBinding{Extended(screen::ScanCtrlLeft), &ScreenLeft, Redraw::Rows,
               "T^a^b^ S^h^-^T^a^b^ columns"},
    KeyBinding{Extended(screen::ScanCtrlRight), &ScreenRight, Redraw::Rows, ""},
    KeyBinding{Character(screen::KeyTab), &ScreenRight, Redraw::Rows, ""},
    KeyBinding{Extended(screen::ScanShiftTab), &ScreenLeft, Redraw::Rows, ""},
    KeyBinding{Extended(screen::ScanF2), &Info, Redraw::Screen, "F^2^         info"},
    KeyBinding{Extended(screen::ScanF3), &Export, Redraw::Screen, "F^3^         export"},
    KeyBinding{Extended(screen::ScanF4), &BackToPage, Redraw::Leave,
               "F^4^ E^n^t^e^r^   record page"},
    KeyBinding{Character(screen::KeyEnter), &BackToPage, Redraw::Leave, ""},
    KeyBinding{Extended(screen::ScanF5), &GoToRecord, Redraw::Rows, "F^5^         goto rec"},
    KeyBinding{Extended(screen::ScanF7), &Find, Redraw::Rows, "F^7^         find"},
    KeyBinding{Extended(screen::ScanShiftF7), &FindNext, Redraw::Rows, "S^h^-^F^7^      find next"},
    KeyBinding{Extended(screen::ScanF8), &ToggleMark, Redraw::Rows, "F^8^         del mark"},
    KeyBinding{Extended(screen::ScanF9), &AllValues, Redraw::Screen, "F^9^         all values"},
    KeyBinding{Extended(screen::ScanF10), nullptr, Redraw::Quit, "F^1^0^ E^s^c^    quit"},
    KeyBinding{Character(screen::KeyEsc), nullptr, Redraw::Quit, ""},
};

void Help() {
  ShowKeyHelp(ListKeys);
  ShowStatusBar(StatusBarMode::List);
}

}  // namespace

std::span<const KeyBinding> ListViewKeys() { return ListKeys; }

bool ShowListView() {
  auto& console = screen::ActiveConsole();
  List.Widths.clear();
  for (std::int32_t i = 1; i <= ShownFieldCount(); ++i)
    List.Widths.push_back(ColumnWidth(static_cast<std::uint16_t>(i)));
  List.FirstField = 1;
  List.HitField = 0;
  List.Leave = false;
  List.TopRecord = engine::RecordNumber();
  if (engine::RecordCount() > 0) PlaceCurrent(0);
  console.ClearRegion();
  ShowStatusBar(StatusBarMode::List);
  bool quit = false;
  DrawList();
  while (!List.Leave && !quit) {
    platform::EndIfSignalled();
    const auto binding = ReadBoundKey(ListKeys);
    DiscardWaitingKeys();
    List.HitField = 0;
    // Without records only the keys that leave, help and the dialogs act.
    if (binding && binding->Action != nullptr &&
        (engine::RecordCount() > 0 || binding->Then != Redraw::Rows)) {
      binding->Action();
    }
    console.SetCurrentAttribute(PageColour);
    // After any key (the console's Extended(ScanResize) among them) the
    // terminal may have a new size: a dialog open then has closed itself.
    if (screen::ScreenSizeChanged()) {
      LayOutForScreenSize();
      ShowStatusBar(StatusBarMode::List);
      if (engine::RecordCount() > 0) PlaceCurrent(0);
      DrawList();
      continue;
    }
    if (!binding) continue;
    switch (binding->Then) {
      case Redraw::Quit:
        quit = true;
        break;
      case Redraw::Screen:
        console.ClearRegion();
        ShowStatusBar(StatusBarMode::List);
        DrawList();
        break;
      case Redraw::Rows:
        DrawList();
        break;
      default:
        break;
    }
  }
  console.ClearRegion();
  ShowStatusBar(StatusBarMode::Browse);
  return quit;
}

}  // namespace orvel::front
