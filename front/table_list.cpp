// TableListLoop: the tables of a folder or of a Visual FoxPro database
// container, one a row with the facts of its header; Enter opens one in the
// browse loop as if it had been named on the command line, and quitting it
// comes back to the list on the same row.
//
// Layout, W columns by H rows: row 1 the top bar (the current row's number,
// the count, and the folder or container), row 2 the column titles, rows 3
// to H-1 the tables, row H the status bar. A row holds the table's file name
// from column 2, then the other columns from TableList::FirstColumn on, two
// blanks apart; a table that cannot be read shows its reason in their place.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/number_text.h"
#include "export/table_folder.h"
#include "export/table_names.h"
#include "front/key_table.h"
#include "front/table_facts.h"
#include "front/viewer.h"
#include "platform/cp437.h"
#include "platform/file_lookup.h"
#include "platform/signals.h"
#include "screen/keys.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {
namespace {

constexpr int FirstTableRow = 3;
constexpr int WidestName = 30;
constexpr std::size_t ColumnGap = 2;

struct Column {
  std::string_view Title;
  bool RightAligned;
  int Widest;                              // the most cells it takes, 0 for no limit
  std::string (*Text)(const TableFacts&);  // code page 437
};

const std::array<Column, 7> Columns = {
    Column{"Name", false, WidestName,
           [](const TableFacts& t) { return platform::Utf8ToCp437(t.Name); }},
    Column{"Long name", false, WidestName, [](const TableFacts& t) { return t.LongName; }},
    Column{"Records", true, 0,
           [](const TableFacts& t) { return exporting::NumberText(t.Records, 0); }},
    Column{"Size", true, 0, [](const TableFacts& t) { return std::to_string(t.Size); }},
    Column{"Version", false, 0, [](const TableFacts& t) { return VersionText(t.Version); }},
    Column{"Code page", false, 0,
           [](const TableFacts& t) {
             return t.CodePage.empty() ? std::string("none") : platform::Utf8ToCp437(t.CodePage);
           }},
    Column{"Last update", false, 0, [](const TableFacts& t) { return std::string(t.LastUpdate); }},
};

struct TableListState {
  std::string Path;  // the folder or container, as the command line named it
  std::vector<TableFacts> Tables;
  std::size_t Current = 0;      // the highlighted row's table
  std::size_t Top = 0;          // the table in the first row
  std::size_t FirstColumn = 1;  // the column after the name, from Long name on
  std::array<int, Columns.size()> Widths{};
};

TableListState List;

// The rows that show tables: H - 3.
std::size_t RowCount() {
  return static_cast<std::size_t>(std::max(1, screen::ScreenHeight() - FirstTableRow));
}

// Each column as wide as its title and its longest text, up to its limit.
void MeasureColumns() {
  for (std::size_t c = 0; c < Columns.size(); ++c) {
    std::size_t width = Columns[c].Title.size();
    for (const auto& table : List.Tables) {
      if (table.Problem.empty() || c == 0) width = std::max(width, Columns[c].Text(table).size());
    }
    if (Columns[c].Widest > 0) width = std::min<std::size_t>(width, Columns[c].Widest);
    List.Widths[c] = static_cast<int>(width);
  }
}

// Where column `c` starts (a cell index from 0) with FirstColumn leftmost
// after the name; columns left of it give nothing.
std::size_t ColumnStart(std::size_t c) {
  std::size_t at = 1 + static_cast<std::size_t>(List.Widths[0]) + ColumnGap;
  for (std::size_t i = List.FirstColumn; i < c; ++i)
    at += static_cast<std::size_t>(List.Widths[i]) + ColumnGap;
  return at;
}

// True when the last column ends within the screen.
bool LastColumnShown() {
  const std::size_t last = Columns.size() - 1;
  return ColumnStart(last) + static_cast<std::size_t>(List.Widths[last]) <=
         static_cast<std::size_t>(screen::ScreenWidth());
}

// `text` in `width` cells from `at` of `row` (cut at the row's end), on the
// left or, `right_aligned`, on the right.
void PutText(std::vector<screen::Cell>& row, std::size_t at, std::string_view text,
             std::size_t width, bool right_aligned, std::uint8_t attribute) {
  text = text.substr(0, width);
  const std::size_t from = at + (right_aligned ? width - text.size() : 0);
  for (std::size_t i = 0; i < text.size() && from + i < row.size(); ++i)
    row[from + i] = screen::Cell{static_cast<std::uint8_t>(text[i]), attribute, 0};
}

// The name and the columns from FirstColumn on of `table` (or of the titles
// when there is none) in the cells of one screen row.
std::vector<screen::Cell> RowCells(const TableFacts* table, std::uint8_t attribute) {
  std::vector<screen::Cell> row(static_cast<std::size_t>(screen::ScreenWidth()),
                                screen::Cell{' ', attribute, 0});
  const auto text = [table](std::size_t c) {
    return table != nullptr ? Columns[c].Text(*table) : std::string(Columns[c].Title);
  };
  const auto put = [&](std::size_t c, std::size_t at) {
    PutText(row, at, text(c), static_cast<std::size_t>(List.Widths[c]), Columns[c].RightAligned,
            attribute);
  };
  put(0, 1);
  if (table != nullptr && !table->Problem.empty()) {
    PutText(row, ColumnStart(List.FirstColumn), table->Problem, row.size(), false, attribute);
    return row;
  }
  for (std::size_t c = List.FirstColumn; c < Columns.size(); ++c) {
    const std::size_t at = ColumnStart(c);
    if (at >= row.size()) break;
    put(c, at);
  }
  return row;
}

void FollowCurrent();

void DrawList() {
  FollowCurrent();
  const std::int32_t count = static_cast<std::int32_t>(List.Tables.size());
  const int count_width = static_cast<int>(exporting::NumberText(count, 0).size());
  const std::int32_t current = count > 0 ? static_cast<std::int32_t>(List.Current) + 1 : 0;
  DrawTopBar(exporting::NumberText(current, count_width) + "/" +
             exporting::NumberText(count, count_width) + " tables");
  auto& console = screen::ActiveConsole();
  console.WriteCells(1, 2, RowCells(nullptr, FieldNameColour));
  for (std::size_t r = 0; r < RowCount(); ++r) {
    const std::size_t i = List.Top + r;
    const int y = FirstTableRow + static_cast<int>(r);
    if (i < List.Tables.size()) {
      const TableFacts& table = List.Tables[i];
      const bool highlighted = i == List.Current;
      const std::uint8_t attribute = highlighted             ? ListBarColour
                                     : table.Problem.empty() ? PageColour
                                                             : TableProblemColour;
      console.WriteCells(1, y, RowCells(&table, attribute));
      continue;
    }
    std::vector<screen::Cell> blank(static_cast<std::size_t>(screen::ScreenWidth()),
                                    screen::Cell{' ', PageColour, 0});
    if (List.Tables.empty() && r == 0) {
      PutText(blank, 1,
              exporting::IsContainerPath(List.Path) ? "The database container lists no tables."
                                                    : "No tables.",
              blank.size(), false, PageColour);
    }
    console.WriteCells(1, y, blank);
  }
}

// Keeps the current table on the screen, the first row no further down than
// a full screen before the last table needs.
void FollowCurrent() {
  const std::size_t rows = RowCount();
  if (List.Current < List.Top) List.Top = List.Current;
  if (List.Current >= List.Top + rows) List.Top = List.Current + 1 - rows;
  const std::size_t last_top = List.Tables.size() > rows ? List.Tables.size() - rows : 0;
  List.Top = std::min(List.Top, last_top);
}

// Moves the highlight by `steps` rows, at most to the first or last table;
// beeps where it cannot move. A page moves the screen with it.
void MoveBy(std::ptrdiff_t steps) {
  if (List.Tables.empty()) {
    ErrorBeep();
    return;
  }
  const auto last = static_cast<std::ptrdiff_t>(List.Tables.size()) - 1;
  const auto from = static_cast<std::ptrdiff_t>(List.Current);
  const std::ptrdiff_t to = std::clamp<std::ptrdiff_t>(from + steps, 0, last);
  if (to == from) {
    ErrorBeep();
    return;
  }
  List.Current = static_cast<std::size_t>(to);
  if (steps > 1 || steps < -1) {
    const auto top = static_cast<std::ptrdiff_t>(List.Top) + (to - from);
    List.Top = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, top));
  }
  FollowCurrent();
}

void MoveDown() { MoveBy(1); }
void MoveUp() { MoveBy(-1); }
void PageDown() { MoveBy(static_cast<std::ptrdiff_t>(RowCount())); }
void PageUp() { MoveBy(-static_cast<std::ptrdiff_t>(RowCount())); }
void GoFirst() { MoveBy(-static_cast<std::ptrdiff_t>(List.Tables.size())); }
void GoLast() { MoveBy(static_cast<std::ptrdiff_t>(List.Tables.size())); }

void ColumnRight() {
  if (LastColumnShown()) {
    ErrorBeep();
    return;
  }
  ++List.FirstColumn;
}

void ColumnLeft() {
  if (List.FirstColumn <= 1) {
    ErrorBeep();
    return;
  }
  --List.FirstColumn;
}

// The list's own screen: the frame with the folder's label, its status bar.
void DrawListFrame() {
  TablePath = List.Path;
  TableFileName = exporting::PathWithoutExtension(List.Path);
  DrawScreenFrame();
  ShowStatusBar(StatusBarMode::Tables);
}

// Opens the current table in the browse loop, or says why it cannot be
// opened; its facts are read again afterwards, since marking records
// deleted changes its header.
void OpenCurrent() {
  if (List.Tables.empty()) {
    ErrorBeep();
    return;
  }
  TableFacts& table = List.Tables[List.Current];
  if (!table.Problem.empty()) {
    ShowRefusal(platform::Utf8ToCp437(table.Name) + ": " + table.Problem, StatusBarMode::Tables);
    return;
  }
  TablePath = table.Path;
  TableFileName = exporting::PathWithoutExtension(table.Path);
  DrawScreenFrame();
  BrowseLoop();
  table = ReadTableFacts(table.Path, UserCodePage);
  MeasureColumns();
  DrawListFrame();
}

void Help();

using screen::Character;
using screen::Extended;

constexpr std::array TableListKeyTable = {
    KeyBinding{Extended(screen::ScanF1), &Help, Redraw::Nothing, "F^1^        this help"},
    KeyBinding{Extended(screen::ScanUp), &MoveUp, Redraw::Rows, "\x18^         prev table"},
    KeyBinding{Extended(screen::ScanDown), &MoveDown, Redraw::Rows, "\x19^         next table"},
    KeyBinding{Extended(screen::ScanPgUp), &PageUp, Redraw::Rows, "P^g^U^p^      prev screen"},
    KeyBinding{Extended(screen::ScanPgDn), &PageDown, Redraw::Rows, "P^g^D^o^w^n^    next screen"},
    KeyBinding{Extended(screen::ScanHome), &GoFirst, Redraw::Rows, "P^o^s^1^      first table"},
    KeyBinding{Extended(screen::ScanEnd), &GoLast, Redraw::Rows, "E^n^d^       last table"},
    KeyBinding{Extended(screen::ScanLeft), &ColumnLeft, Redraw::Rows, "\x1B^\x1A^        columns"},
    KeyBinding{Extended(screen::ScanRight), &ColumnRight, Redraw::Rows, ""},
    KeyBinding{Character(screen::KeyEnter), &OpenCurrent, Redraw::Rows,
               "E^n^t^e^r^     open the table"},
    KeyBinding{Extended(screen::ScanF10), nullptr, Redraw::Quit, "F^1^0^ E^s^c^   quit"},
    KeyBinding{Character(screen::KeyEsc), nullptr, Redraw::Quit, ""},
};

void Help() {
  ShowKeyHelp(TableListKeyTable);
  ShowStatusBar(StatusBarMode::Tables);
}

}  // namespace

std::span<const KeyBinding> TableListKeys() { return TableListKeyTable; }

bool IsTableListPath(const std::string& path) {
  return platform::IsFolder(path) || exporting::IsContainerPath(path);
}

void TableListLoop() {
  auto& console = screen::ActiveConsole();
  List = TableListState{};
  List.Path = TablePath;
  List.Tables = ReadTableList(List.Path, UserCodePage);
  MeasureColumns();
  DrawListFrame();
  DrawList();
  for (;;) {
    platform::EndIfSignalled();
    const auto binding = ReadBoundKey(TableListKeyTable);
    DiscardWaitingKeys();
    if (binding && binding->Action != nullptr) binding->Action();
    console.SetCurrentAttribute(PageColour);
    if (binding && binding->Then == Redraw::Quit) break;
    // After any key (the console's Extended(ScanResize) among them) the
    // terminal may have a new size: a dialog open then has closed itself.
    if (screen::ScreenSizeChanged()) {
      LayOutForScreenSize();
      ShowStatusBar(StatusBarMode::Tables);
      DrawList();
      continue;
    }
    if (binding && binding->Then == Redraw::Rows) DrawList();
  }
  console.SetTextRegion(1, 1, screen::ScreenWidth(), screen::ScreenHeight());
  console.SetCurrentAttribute(LeftScreenColour);
  console.ClearRegion();
}

}  // namespace orvel::front
