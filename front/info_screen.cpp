// ShowInfoScreen: the table's file facts, a few lines about the program and
// the scrolling structure list; WriteInfoFile writes the listing.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_slots.h"
#include "export/export_formats.h"
#include "export/number_text.h"
#include "export/structure_listing.h"
#include "front/key_table.h"
#include "front/table_text.h"
#include "front/viewer.h"
#include "platform/cp437.h"
#include "screen/keys.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {
namespace {

constexpr int BarColumn = 2;
constexpr int BarWidth = 27;

// The file info window: frame from column 4, row 3 to column 43, row 11.
constexpr int FileInfoRight = 43;
constexpr int FileInfoBottom = 11;

// The structure window's frame: from column 45 to 75 beside the file facts
// (29 columns inside); for a table whose database container gives long
// names, or whose names are longer than 10 characters, from column 4 to 75
// below them, so that each line holds the whole names, and the database's
// facts (or nothing) go where it was.
struct StructureFrame {
  int Left = 45;
  int Top = 3;
  int Right = 75;
  int Inside() const { return Right - Left - 1; }
};

bool HasLongNames() { return !engine::TableLongName().empty(); }

// Names longer than 10 characters (dBase 7 reaches 31) widen the structure
// lines as long names do.
bool WideStructure() { return HasLongNames() || exporting::NameColumnWidth() > 10; }

StructureFrame FrameOfStructure() {
  return WideStructure() ? StructureFrame{4, FileInfoBottom + 1, 75} : StructureFrame{};
}

// Texts cut into lines of at most `width` characters, at blanks where one is.
std::vector<std::string> WrapText(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t cut = std::min(width, text.size());
    if (cut < text.size()) {
      const std::size_t blank = text.substr(0, cut + 1).rfind(' ');
      if (blank != std::string_view::npos && blank > 0) cut = blank;
    }
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

// The database container's side: the table's long name above the
// structure list, or, when the container could not give the names, why.
void ShowDatabaseInfo() {
  if (HasLongNames()) {
    screen::OpenWindowAt(45, 3, 75, 9, InfoColour, "[ Database ]");
    const StructureFrame frame = FrameOfStructure();
    screen::WriteAt(2, 1, "Table name:", InfoColour);
    int row = 2;
    for (const auto& line : WrapText(engine::TableLongName(), frame.Right - 45 - 3)) {
      if (row > 5) break;
      screen::WriteAt(2, row++, line, InfoColour);
    }
    return;
  }
  screen::OpenWindowAt(4, FileInfoBottom + 1, 41, FileInfoBottom + 7, InfoColour, "[ Database ]");
  int row = 1;
  for (const auto& line : WrapText(engine::LongNamesWarning(), 34)) {
    if (row > 5) break;
    screen::WriteAt(2, row++, line, InfoColour);
  }
}

// The characters a line of it holds from its column 2 on.
constexpr std::size_t FileInfoRoom = FileInfoRight - 4 - 2;

// `line` cut to the file info window's width.
std::string FittedLine(std::string line) {
  if (line.size() > FileInfoRoom) line.resize(FileInfoRoom);
  return line;
}

void ShowFileInfo() {
  screen::OpenWindowAt(4, 3, FileInfoRight, FileInfoBottom, InfoColour, "[ File info ]");
  int row = 1;
  // The file's name as it was opened; a long one keeps its last characters.
  const std::string label = "File name       : ";
  std::string name = platform::Utf8ToCp437(TablePath);
  if (label.size() + name.size() > FileInfoRoom)
    name.erase(0, label.size() + name.size() - FileInfoRoom);
  screen::WriteAt(2, row++, label + name, InfoColour);
  for (const auto& line : exporting::FileFactLines())
    screen::WriteAt(2, row++, FittedLine(line), InfoColour);
  // The table's code page and where it comes from (export/table_code_page.h):
  // one line where it fits, else the source on a line of its own.
  const std::string code_page =
      std::string(exporting::CodePageLabel) + platform::Utf8ToCp437(ShownCodePage.Description());
  if (code_page.size() <= FileInfoRoom) {
    screen::WriteAt(2, row, code_page, InfoColour);
  } else {
    screen::WriteAt(
        2, row++,
        FittedLine(std::string(exporting::CodePageLabel) + ShownCodePage.Page.ShownName()),
        InfoColour);
    screen::WriteAt(2, row,
                    FittedLine("  (" + platform::Utf8ToCp437(ShownCodePage.SourceText()) + ")"),
                    InfoColour);
  }
}

// Below the file facts and left of the structure list, shadows included.
void ShowAboutProgram() {
  screen::OpenWindowAt(4, FileInfoBottom + 1, 41, FileInfoBottom + 7, InfoColour, "[ About ]");
  const std::string lines[] = {
      std::string(ProgramName) + " " + std::string(ProgramVersion),
      "A viewer for dBase tables (.DBF)",
      "and their memo files (.DBT).",
      "Exports MySQL scripts and CSV.",
      "Contact: the Orvel issue tracker",
  };
  int row = 1;
  for (const auto& line : lines) screen::WriteAt(2, row++, line, InfoColour);
}

// The structure line of `field` in row `row` of the structure window, cut to
// the window's width so that it never wraps into the next row.
void WriteStructureRow(int row, std::int32_t field) {
  const auto inside = static_cast<std::size_t>(FrameOfStructure().Inside());
  screen::WriteAt(1, row,
                  exporting::StructureLine(static_cast<std::uint16_t>(field)).substr(0, inside),
                  InfoColour);
}

// Asks for a file name and writes the listing there, with the closing
// message; nothing after a cancelled prompt, the error message when the
// file cannot be created or written.
void WriteListing() {
  const exporting::ExportFormat& listing = *exporting::FormatNamed("info");
  const auto name = AskFileName(listing.ProposedExtension);
  if (!name) return;
  DialogOutput output;
  if (!output.Open(*name, true)) {
    ShowCreateError(DialogColour);
    return;
  }
  if (!output.Write([&listing](std::ostream& out, const std::string& output_name) {
        exporting::WriteFormat(listing, ShownTableFacts(), out, output_name, {});
      })) {
    ShowCreateError(DialogColour);
    return;
  }
  screen::OpenWindow(25, 2, 0, DialogColour, "");
  screen::WriteAt(2, 1, "All done!", DialogColour);
  screen::ActiveConsole().Pause(500);
  screen::CloseWindow();
}

// The structure list's bar: the field it is on and its row in the window.
struct StructureBar {
  std::int32_t Field = 1;
  int Row = 1;
  int Visible = 0;  // rows of the structure window
  std::int32_t FieldCount = 0;
  bool Leave = false;  // Esc: back to the page
};

StructureBar Bar;

void ClearBar() { screen::RecolourCells(BarColumn, Bar.Row, BarWidth, InfoColour); }

// A field down, the list scrolling a row up when the bar is on the last row.
void BarDown() {
  ClearBar();
  if (Bar.Row < Bar.Visible && Bar.Field < Bar.FieldCount) {
    ++Bar.Row;
    ++Bar.Field;
  } else if (Bar.Field < Bar.FieldCount) {
    auto& console = screen::ActiveConsole();
    console.MoveCursor(1, 1);
    console.ScrollRegionUp();
    ++Bar.Field;
    WriteStructureRow(Bar.Visible, Bar.Field);
  }
}

void BarUp() {
  ClearBar();
  if (Bar.Row > 1) {
    --Bar.Row;
    --Bar.Field;
  } else if (Bar.Field > 1) {
    auto& console = screen::ActiveConsole();
    console.MoveCursor(1, 1);
    console.ScrollRegionDown();
    --Bar.Field;
    WriteStructureRow(1, Bar.Field);
  }
}

// PgUp and PgDn move the bar a window's height (stopping at the first and
// last field), Home and End to the first and last field; the list is then
// written anew around it (WriteStructureList).
void MoveBarTo(std::int32_t field) {
  if (Bar.FieldCount >= 1) Bar.Field = std::clamp<std::int32_t>(field, 1, Bar.FieldCount);
}

void BarPageUp() { MoveBarTo(Bar.Field - Bar.Visible); }
void BarPageDown() { MoveBarTo(Bar.Field + Bar.Visible); }
void BarFirst() { MoveBarTo(1); }
void BarLast() { MoveBarTo(Bar.FieldCount); }

// The structure list written anew with the bar's field on the bar's row
// where the list allows.
void WriteStructureList() {
  const std::int32_t last_top = std::max<std::int32_t>(1, Bar.FieldCount - Bar.Visible + 1);
  const std::int32_t top = std::clamp<std::int32_t>(Bar.Field - Bar.Row + 1, 1, last_top);
  Bar.Row = static_cast<int>(Bar.Field - top + 1);
  auto& console = screen::ActiveConsole();
  console.SetCurrentAttribute(InfoColour);
  console.ClearRegion();
  for (int i = 1; i <= Bar.Visible && top + i - 1 <= Bar.FieldCount; ++i)
    WriteStructureRow(i, top + i - 1);
}

void CloseInfo() { Bar.Leave = true; }

using screen::Character;
using screen::Extended;

constexpr std::array InfoKeys = {
    KeyBinding{Extended(screen::ScanUp), &BarUp, Redraw::Nothing, "\x18^      prev field"},
    KeyBinding{Extended(screen::ScanDown), &BarDown, Redraw::Nothing, "\x19^      next field"},
    KeyBinding{Extended(screen::ScanPgUp), &BarPageUp, Redraw::Rows, "P^g^U^p^   prev window"},
    KeyBinding{Extended(screen::ScanPgDn), &BarPageDown, Redraw::Rows, "P^g^D^o^w^n^ next window"},
    KeyBinding{Extended(screen::ScanHome), &BarFirst, Redraw::Rows, "P^o^s^1^   first field"},
    KeyBinding{Extended(screen::ScanEnd), &BarLast, Redraw::Rows, "E^n^d^    last field"},
    KeyBinding{Extended(screen::ScanF2), &WriteInfoFile, Redraw::Nothing, "F^2^     write to file"},
    KeyBinding{Character(screen::KeyEsc), &CloseInfo, Redraw::Leave, "E^s^c^    close"},
};

}  // namespace

std::span<const KeyBinding> InfoScreenKeys() { return InfoKeys; }

void ShowInfoScreen() {
  ShowStatusBar(StatusBarMode::Info);
  ShowFileInfo();
  if (HasLongNames() || !engine::LongNamesWarning().empty()) {
    ShowDatabaseInfo();
  } else if (!WideStructure()) {
    ShowAboutProgram();  // where a wide structure list goes
  }
  const StructureFrame frame = FrameOfStructure();
  Bar = StructureBar{};
  Bar.Visible = screen::ScreenHeight() - 4 - frame.Top;
  Bar.FieldCount = engine::FieldCount();
  screen::OpenWindowAt(frame.Left, frame.Top, frame.Right, screen::ScreenHeight() - 3, InfoColour,
                       "[ Structure info ]");
  for (std::int32_t i = 1; i <= std::min<std::int32_t>(Bar.FieldCount, Bar.Visible); ++i)
    WriteStructureRow(i, i);

  while (!Bar.Leave) {
    screen::RecolourCells(BarColumn, Bar.Row, BarWidth, InfoBarColour);
    const auto binding = ReadBoundKey(InfoKeys);
    if (binding) binding->Action();
    if (binding && binding->Then == Redraw::Rows) WriteStructureList();
    DiscardWaitingKeys();
    // A new screen size closes the info screen; the browse loop lays the screen out anew.
    if (screen::ScreenSizeChanged()) break;
  }
  screen::CloseAllWindows();
  ShowStatusBar(StatusBarMode::Browse);
}

void WriteInfoFile() {
  auto& console = screen::ActiveConsole();
  WriteListing();
  // Whatever the dialogs left (the prompt's PromptColour, the message's DialogColour), lines
  // that scrolling brings into the list take the structure window's colour.
  console.SetCurrentAttribute(InfoColour);
}

}  // namespace orvel::front
