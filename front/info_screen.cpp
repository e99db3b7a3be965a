// ShowInfoScreen: the table's file facts, a few lines about the program and
// the scrolling structure list; WriteInfoFile writes the listing.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_slots.h"
#include "export/number_text.h"
#include "export/structure_listing.h"
#include "front/table_text.h"
#include "front/viewer.h"
#include "platform/ascii_case.h"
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

// The field the bar goes to for PgUp and PgDn (a page of `visible` rows up
// or down, stopping at the first and last field), Home and End (the first
// and last field); `field` itself for any other key.
std::int32_t PageTarget(std::uint8_t scan, std::int32_t field, int visible,
                        std::int32_t field_count) {
  if (field_count < 1) return field;
  switch (scan) {
    case screen::ScanPgUp:
      return std::max<std::int32_t>(1, field - visible);
    case screen::ScanPgDn:
      return std::min<std::int32_t>(field_count, field + visible);
    case screen::ScanHome:
      return 1;
    case screen::ScanEnd:
      return field_count;
    default:
      return field;
  }
}

// Asks for a file name and writes the listing there, with the closing
// message; nothing after a cancelled prompt, the error message when the
// file cannot be created or written.
void WriteListing() {
  const auto name = AskFileName(".Txt");
  if (!name) return;
  DialogOutput output;
  if (!output.Open(*name, true)) {
    ShowCreateError(DialogColour);
    return;
  }
  if (!output.Write([](std::ostream& out, const std::string& output_name) {
        exporting::WriteInfoLines(out, output_name, TablePath, ShownCodePage.Description());
      })) {
    ShowCreateError(DialogColour);
    return;
  }
  screen::OpenWindow(25, 2, 0, DialogColour, "");
  screen::WriteAt(2, 1, "All done!", DialogColour);
  screen::ActiveConsole().Pause(500);
  screen::CloseWindow();
}

}  // namespace

void ShowInfoScreen() {
  auto& console = screen::ActiveConsole();
  ShowStatusBar(StatusBarMode::Info);
  ShowFileInfo();
  if (HasLongNames() || !engine::LongNamesWarning().empty()) {
    ShowDatabaseInfo();
  } else if (!WideStructure()) {
    ShowAboutProgram();  // where a wide structure list goes
  }
  const StructureFrame frame = FrameOfStructure();
  const int visible = screen::ScreenHeight() - 4 - frame.Top;
  screen::OpenWindowAt(frame.Left, frame.Top, frame.Right, screen::ScreenHeight() - 3, InfoColour,
                       "[ Structure info ]");
  const std::int32_t field_count = engine::FieldCount();
  for (std::int32_t i = 1; i <= std::min<std::int32_t>(field_count, visible); ++i)
    WriteStructureRow(i, i);

  int row = 1;
  std::int32_t field = 1;
  for (;;) {
    screen::RecolourCells(BarColumn, row, BarWidth, InfoBarColour);
    std::uint8_t character = console.GetKey();
    character = static_cast<std::uint8_t>(platform::UpperAscii(static_cast<char>(character)));
    const std::uint8_t scan = character == screen::KeyExtended ? console.GetKey() : 0;
    if (scan == screen::ScanDown) {
      screen::RecolourCells(BarColumn, row, BarWidth, InfoColour);
      if (row < visible && field < field_count) {
        ++row;
        ++field;
      } else if (field < field_count) {
        console.MoveCursor(1, 1);
        console.ScrollRegionUp();
        ++field;
        WriteStructureRow(visible, field);
      }
    } else if (scan == screen::ScanUp) {
      screen::RecolourCells(BarColumn, row, BarWidth, InfoColour);
      if (row > 1) {
        --row;
        --field;
      } else if (field > 1) {
        console.MoveCursor(1, 1);
        console.ScrollRegionDown();
        --field;
        WriteStructureRow(1, field);
      }
    } else if (const std::int32_t target = PageTarget(scan, field, visible, field_count);
               target != field) {
      // PgUp, PgDn, Home and End: the list is written anew with the bar's
      // row kept where the list allows.
      screen::RecolourCells(BarColumn, row, BarWidth, InfoColour);
      const std::int32_t last_top = std::max<std::int32_t>(1, field_count - visible + 1);
      const std::int32_t top =
          std::clamp<std::int32_t>(target - row + 1, 1, std::max<std::int32_t>(1, last_top));
      field = target;
      row = static_cast<int>(field - top + 1);
      console.SetCurrentAttribute(InfoColour);
      console.ClearRegion();
      for (int i = 1; i <= visible && top + i - 1 <= field_count; ++i)
        WriteStructureRow(i, top + i - 1);
    } else if (scan == screen::ScanF2) {
      WriteInfoFile();
    }
    DiscardWaitingKeys();
    // A new screen size closes the info screen; the browse loop lays the screen out anew.
    if (character == screen::KeyEsc || screen::ScreenSizeChanged()) break;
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
