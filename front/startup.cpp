// RunViewer: the banner, the argument check with its usage line, the screen
// frame; and the small routines every dialog shares.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "export/table_folder.h"
#include "export/table_names.h"
#include "front/key_table.h"
#include "front/line_editor.h"
#include "front/viewer.h"
#include "platform/cp437.h"
#include "platform/file_lookup.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {

// Runs the viewer from its arguments to its exit status. RunViewer readies the engine and the
// windows, prints the banner, takes the code page option out of the arguments, checks the table
// name, then hands control to the list loop or the browse loop. The command line functions only
// return text for a caller to print, while the drawing and key routines work on the active
// console, so they need the windows set up first. The globals here carry the chosen table and code
// page into the loops.
BrowseState Browse;
// Holds the argument as given until the check has passed, then the same path without its
// extension.
std::string TableFileName;
std::string TablePath;
// Empty unless -c named a code page that could be opened.
std::optional<platform::CodePage> UserCodePage;

namespace {

// True for a folder without tables. A folder that cannot be read counts as
// one with tables, so that opening it ends with the reason.
bool IsFolderWithoutTables(const std::string& path) {
  if (!platform::IsFolder(path)) return false;
  try {
    return exporting::FolderTables(path).empty();
  } catch (const RunError&) {
    return false;
  }
}

void WriteConsoleLine(screen::Console& console, std::string_view line) {
  console.WriteText(line);
  console.WriteText("\r\n");
}

}  // namespace

std::vector<std::string> BannerLines() {
  return {
      std::string(ProgramName) + " " + std::string(ProgramVersion) +
          " - viewer for dBase tables and their memo files",
      "Browse and search records, mark them deleted, export as MySQL script or CSV.",
      "Contact: the Orvel project's issue tracker",
  };
}

// Looks at args[1] alone, so an option in front must be removed first, as RunViewer does. The
// error_code overload turns a failed lookup into false instead of an exception.
bool TableArgumentValid(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1].empty()) return false;
  std::error_code error;
  const auto status = std::filesystem::status(args[1], error);
  return !error && std::filesystem::exists(status) && !IsFolderWithoutTables(args[1]);
}

// Gives the message for a table name that cannot be opened. No value means there is nothing to say
// here: the name exists, or the case is one RunViewer reports itself, such as an unknown code page
// or a missing table name.
std::optional<std::string> CommandLineProblem(const std::vector<std::string>& args) {
  std::size_t table = 1;
  if (args.size() > table && args[table] == "-c") {
    if (args.size() > table + 1 && !platform::CodePage::Open(args[table + 1])) return std::nullopt;
    // With "orvel -c 1252 X.DBF" the table moves from index 1 to 3. After a bare "-c" the index
    // lies past the end, which the size check below catches.
    table += 2;
  }
  if (args.size() <= table || args[table].empty()) return std::nullopt;
  const std::string& name = args[table];
  std::error_code error;
  const auto status = std::filesystem::status(name, error);
  if (IsFolderWithoutTables(name)) {
    return "orvel: " + name + ": no tables in this folder (no file ending in .dbf)";
  }
  // Tested before the dash, so an existing file whose name starts with "-" is still taken as a
  // table.
  if (std::filesystem::exists(status)) return std::nullopt;
  if (name.front() == '-') return "orvel: unknown option " + name;
  return "orvel: " + name + ": no such file";
}

std::string UsageLine(const std::vector<std::string>& args) {
  return (args.empty() ? std::string() : args[0]) + " <dBasefile>";
}

std::string UnknownCodePageLine(const std::string& program, const std::string& name) {
  return program + ": unknown code page \"" + name +
         "\": give a number such as 1252 or 866, or a name iconv knows such as CP1251 or UTF-8";
}

// Answers --help and --version only as the first argument, and only after the table check has
// failed. No value means that the viewer should start as usual.
std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& args) {
  if (args.size() < 2 || TableArgumentValid(args)) return std::nullopt;
  if (args[1] == "--version") {
    return "orvel (" + std::string(ProgramName) + ") " + std::string(ProgramVersion) + "\n";
  }
  if (args[1] != "--help") return std::nullopt;
  // The key sections come from the key tables, so a key changed there shows up here without an
  // edit; the text around them is fixed.
  return "Usage: orvel [-c CODEPAGE] TABLE.DBF | FOLDER | DATABASE.DBC\n"
         "View a dBase table (.DBF) and its memo file (.DBT), one record at a time;\n"
         "or list the tables of a folder or of a Visual FoxPro database and open them.\n"
         "\n"
         "  -c CODEPAGE  read the table's texts in this code page: a number (1252, 866)\n"
         "               or a name iconv knows (CP1251, ISO-8859-15, UTF-8); without it,\n"
         "               a .cpg file beside the table, the table's language driver byte,\n"
         "               else code page 437\n"
         "  --help       show this help and exit\n"
         "  --version    show the name and version and exit\n"
         "A table named --help or --version opens as a table when such a file exists.\n"
         "\n"
         "Keys on the browse screen (one record a page):\n" +
         PlainHelpLines(RecordPageKeys()) +
         "\n"
         "Keys in the list view (one record a row):\n" +
         PlainHelpLines(ListViewKeys()) +
         "\n"
         "Keys in the window of every value in full:\n" +
         PlainHelpLines(ValueWindowKeys()) +
         "\n"
         "Keys on the info screen:\n" +
         PlainHelpLines(InfoScreenKeys()) +
         "\n"
         "Keys in the list of tables (orvel FOLDER, orvel DATABASE.DBC):\n" +
         PlainHelpLines(TableListKeys()) +
         "\n"
         "The viewer changes a table only in its deleted marks and the header's date and\n"
         "record count. Exit status: 0 after a normal quit, 1 for a missing table or no\n"
         "terminal, otherwise the run-time error's status. More in the manual: man orvel\n";
}

// Returns 0 when the loop ends and 1 for a code page or table it refuses. The cursor is hidden
// early, so each of these returns restores it first.
int RunViewer(screen::Console& console, const std::vector<std::string>& args) {
  engine::StartEngine();
  screen::InitWindows(console);
  // The state is global, so it is reset here to keep a second call from starting with what the
  // first one left.
  Browse = BrowseState{};
  EditClipboard.clear();

  screen::HideCursor();
  for (const auto& line : BannerLines()) WriteConsoleLine(console, line);
  InsertMode = true;
  // The option -c CODEPAGE may come before the table.
  std::vector<std::string> table_args = args;
  const bool option_given = table_args.size() >= 2 && table_args[1] == "-c";
  UserCodePage.reset();
  if (option_given) {
    // Copied out before the erase below, which removes the string from table_args.
    const std::optional<std::string> name =
        table_args.size() >= 3 ? std::optional<std::string>(table_args[2]) : std::nullopt;
    // Removes the option and its value if there is one: {orvel, -c, 1252, X.DBF} becomes {orvel,
    // X.DBF}, and {orvel, -c} becomes {orvel}. The table is then at index 1, where the check
    // expects it.
    table_args.erase(table_args.begin() + 1, table_args.begin() + (name ? 3 : 2));
    if (name) UserCodePage = platform::CodePage::Open(*name);
    if (name && !UserCodePage) {
      console.WriteText("\r\n");
      WriteConsoleLine(console, platform::Utf8ToCp437(UnknownCodePageLine(args[0], *name)));
      ErrorBeep();
      screen::RestoreCursor();
      return 1;
    }
  }
  TableFileName = table_args.size() >= 2 ? table_args[1] : std::string();
  if (!TableArgumentValid(table_args)) {
    console.WriteText("\r\n");
    const std::string usage =
        option_given ? args[0] + " [-c CODEPAGE] <dBasefile>" : UsageLine(args);
    WriteConsoleLine(console, platform::Utf8ToCp437(usage));
    ErrorBeep();
    screen::RestoreCursor();
    return 1;
  }
  // Must come before the extension is cut: the list test and the top bar need the full path.
  TablePath = TableFileName;
  TableFileName = exporting::PathWithoutExtension(TableFileName);
  if (IsTableListPath(TablePath)) {
    TableListLoop();
  } else {
    DrawScreenFrame();
    BrowseLoop();
  }
  screen::RestoreCursor();
  return 0;
}

// Keeps the end of a path that is too long, since the file name stands there. In code page 437 a
// character is one byte, so the size counts screen cells. With width 80 and column 30 there is
// room for 50, so a label of 60 loses its first 10, and column 80 stays blank.
std::string TopBarLabel(int column) {
  std::string label = platform::Utf8ToCp437(TablePath);
  const int free = screen::ScreenWidth() - column;
  const std::size_t room = free > 0 ? static_cast<std::size_t>(free) : 0;
  if (label.size() > room) label.erase(0, label.size() - room);
  return label;
}

void DrawTopBar(std::string_view indicators) {
  const int w = screen::ScreenWidth();
  // Blanks the whole row first, so nothing remains of longer indicators or an older label.
  screen::WriteAbsolute(1, 1, std::string(static_cast<std::size_t>(w), ' '), BarColour);
  screen::WriteAbsolute(2, 1, indicators, BarColour);
  const int indicators_end = 1 + static_cast<int>(indicators.size());
  // Keeps one blank between the two texts: indicators of 10 characters fill columns 2 to 11, so
  // the label starts at column 13 or at LabelColumn, whichever is further right.
  const int column = std::max(LabelColumn, indicators_end + 2);
  if (column <= w) screen::WriteAbsolute(column, 1, TopBarLabel(column), BarKeyColour);
}

void DrawScreenFrame() {
  auto& console = screen::ActiveConsole();
  const int w = screen::ScreenWidth();
  const int h = screen::ScreenHeight();
  console.ClearRegion();
  console.SetBrightBackground();
  console.SetCurrentAttribute(PageColour);
  screen::FillArea(1, h, w, h, BarColour, ' ');
  screen::FillArea(1, 1, w, 1, BarColour, ' ');
  console.SetCurrentAttribute(BarColour);
  screen::WriteAbsolute(LabelColumn, 1, TopBarLabel(), BarKeyColour);
  // Page text is confined to the rows between the two bars, rows 2 to 24 on a screen of 25.
  console.SetTextRegion(1, 2, w, h - 1);
  console.SetCurrentAttribute(PageColour);
  ShowStatusBar(StatusBarMode::Browse);
}

void ErrorBeep() { screen::ActiveConsole().PlayTone(600, 30); }

// Borrows the status bar's row for the message, holds it for RefusalShownMs, then draws the bar of
// mode `then` over it. The caller passes the mode it was in.
void ShowRefusal(std::string_view why, StatusBarMode then) {
  auto& console = screen::ActiveConsole();
  const int w = screen::ScreenWidth();
  const int h = screen::ScreenHeight();
  screen::WriteAbsolute(1, h, std::string(static_cast<std::size_t>(w), ' '), BarColour);
  // Starts at column 2 and is cut to w - 2 characters, which leaves a blank cell at either end.
  screen::WriteAbsolute(2, h, why.substr(0, static_cast<std::size_t>(w - 2)), BarKeyColour);
  ErrorBeep();
  console.Pause(RefusalShownMs);
  ShowStatusBar(then);
}

void DiscardWaitingKeys() {
  auto& console = screen::ActiveConsole();
  while (console.KeyWaiting()) console.GetKey();
}

// Keys queued behind the first are dropped too, so they do not act on whatever comes next.
void WaitAnyKey() {
  screen::ActiveConsole().GetKey();
  DiscardWaitingKeys();
}

// Reads blanks, an optional sign, an optional "$" for hexadecimal, then digits up to the end of
// the text. "$1F" gives 1 * 16 + 15 = 31. Anything else gives 0, trailing blanks, negative numbers
// and values too large included, so 0 serves as "no record number".
std::int32_t ParseRecordNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    if (digit < 0) return 0;
    value = value * base + digit;
    // Stopping here keeps the 64-bit value from overflowing however many digits follow. 2147483648
    // itself passes this test and is refused after the loop.
    if (value > 2147483648LL) return 0;
  }
  if (negative || value > 2147483647LL) return 0;
  return static_cast<std::int32_t>(value);
}

}  // namespace orvel::front
