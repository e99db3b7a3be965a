#pragma once

// The viewer: start-up, the browse screen and its dialogs over one table
// opened in table slot 1. The front end reaches the table only through the
// procedural interface (engine/table_slots.h) and the screen only through the
// window layer's active console (screen/window_stack.h), which RunViewer sets
// to the console main hands it.
//
// Screen layout, W columns by H rows (ScreenWidth, ScreenHeight): row 1 the
// top bar (record and page indicators, the table's name from column 24), rows
// 2 to H-1 the page region (the console's text region while the browse loop
// runs), row H the status bar.
//
// Texts on the screen are code page 437, except the table's own texts (field
// names and values, memo lines, the find prompt), which are shown in the
// table's code page (front/table_text.h); file names are UTF-8 as the system
// gives them and are converted where they are shown or typed.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_slots.h"
#include "export/export_output.h"
#include "export/table_writer.h"
#include "front/colours.h"
#include "platform/code_page.h"
#include "screen/console.h"

namespace orvel::front {

inline constexpr std::string_view ProgramName = "Orvel";
inline constexpr std::string_view ProgramVersion = ORVEL_VERSION;  // from CMakeLists.txt

// The state of the browse loop, read by the record page display.
struct BrowseState {
  std::int32_t PageFirstField = 1;  // the first field shown on the page
  std::int32_t PageLastField = 0;   // the last one, set by each DrawRecordPage
  std::int32_t PageSize = 20;       // fields per page: ScreenHeight - 5
  bool MemoFileFound = false;       // exporting::MemoAvailable, taken once after opening
  int NameWidth = 10;               // the name column: RecordPageNameWidth, taken likewise
};

extern BrowseState Browse;

// The table path of the command line without its extension (UTF-8, as the
// system gives it). The memo file is found, the top bar labelled and export
// file names proposed from it.
extern std::string TableFileName;
// The table path of the command line as given: the file the engine opens,
// whatever its extension.
extern std::string TablePath;

// The code page the user named with the option -c, when one was named; the
// browse loop decides the table's code page with it (export/table_code_page.h).
extern std::optional<platform::CodePage> UserCodePage;

// ---- Start-up (startup.cpp) ----

// Runs the viewer on `console` with the command line `args` (args[0] the
// program's path, args[1] the table file with its extension; further
// arguments are ignored). Starts the engine and the window layer, writes the
// banner, checks the argument, draws the screen and runs the browse loop.
// Gives the exit status: 1 after the usage line (no argument, or no such
// file), 0 after a normal quit. Engine failures end it with RunError; a
// signal noted meanwhile ends it with platform::Terminated.
int RunViewer(screen::Console& console, const std::vector<std::string>& args);

// The lines of the start-up banner, without line ends (code page 437).
std::vector<std::string> BannerLines();

// True when `args` names a table file that exists (anything but a
// directory). An empty or missing name never exists.
bool TableArgumentValid(const std::vector<std::string>& args);

// Why the command line `args` names no table to open, as the one line that
// goes to standard error before the banner and the usage line: "orvel:
// NAME: no such file", "orvel: NAME: is a directory", or for an argument
// that starts with "-" and names no file "orvel: unknown option -x".
// Nothing when the table argument names a file, or is missing or empty
// (the usage line says enough), or when the option -c names an unknown code
// page (UnknownCodePageLine says so).
std::optional<std::string> CommandLineProblem(const std::vector<std::string>& args);

// The usage line: the program's own path as it was started, then
// " <dBasefile>".
std::string UsageLine(const std::vector<std::string>& args);

// The line that refuses the code page `name` given with -c to `program`.
std::string UnknownCodePageLine(const std::string& program, const std::string& name);

// What the viewer prints on standard output for `orvel --help` (the usage,
// the options and the keys) or `orvel --version` (its name and version), when
// args[1] is one of the two and names no table file (TableArgumentValid), so
// that a table of that name still opens. Nothing for any other command line.
std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& args);

// Clears the screen, switches on bright backgrounds, draws the top bar with
// the table's label and the status bar, and makes the page region the text
// region.
void DrawScreenFrame();

// The top bar's column for the table's label while the indicators leave it free.
constexpr int LabelColumn = 24;

// The label of the top bar: TablePath (the file's name as it was opened) in
// code page 437, cut from the left so that it fits from `column` to the last screen
// column but one (its last W - 24 characters at the usual column 24).
std::string TopBarLabel(int column = LabelColumn);

// Draws the top bar anew in BarColour, so that nothing of wider indicators
// drawn before stays: `indicators` from column 2, then the label at column
// 24, or one blank behind the indicators when they reach that far.
void DrawTopBar(std::string_view indicators);

// ---- Shared routines (startup.cpp) ----

// The error beep: 600 Hz for 30 ms. Sounds for every refused movement, a
// search without a hit and the usage exit.
void ErrorBeep();

// A refused action: the error beep, and `why` on the status bar for
// RefusalShownMs (as the closing messages of the dialogs stay), then the
// key hints of `then` (the browse screen's unless given) again.
void ShowRefusal(std::string_view why, StatusBarMode then = StatusBarMode::Browse);
inline constexpr int RefusalShownMs = 1500;

// Reads one key, then discards every key still waiting.
void WaitAnyKey();

// Discards every key waiting (the scan code of an extended key included).
void DiscardWaitingKeys();

// The text read as a whole number: leading blanks skipped, an optional "+"
// or "-", then decimal digits, or "$" and hexadecimal digits. Gives the value
// when the text is such a number within the signed 32-bit range and greater
// than 0; 0 for anything else (another character, an empty text, an
// overflow).
std::int32_t ParseRecordNumber(std::string_view text);

// ---- Browse loop (browse_loop.cpp) ----

// Opens TablePath in slot 1 and runs the loop until Esc or F10; then
// closes every table and clears the screen in LeftScreenColour.
void BrowseLoop();

// Takes the terminal's new size: the window layer, the page's size and the
// screen's frame anew, the page region cleared.
void LayOutForScreenSize();

// Finds the next hit of the find text (FindNextHit, front/search.h) and
// shows it highlighted on the record page (the page moves to the hit's field
// when needed; a memo's whole row is marked); no hit shows the record of the
// last hit again and beeps.
void SearchRecords();

// The find prompt: sets the text to find (SetSearchText) and gives true unless cancelled.
bool AskSearchText();

// The go-to prompt: moves to the record typed and gives true; false when
// cancelled or the number is no record of the table.
bool AskGoToRecord();

// Sets or clears the current record's deleted mark in the file (F8); beeps
// where there is no record or the table is read only.
void ToggleDeletedMark();

// ---- List view (list_view.cpp) ----

// Shows the records as rows, one field a column, from the current record on,
// until F4 or Enter go back to the record page (false) or Esc or F10 quit
// (true). The table stays on the record that was current in the list.
bool ShowListView();

// ---- List of tables (table_list.cpp) ----

// True when the command line's `path` names a list of tables rather than
// one table: a folder, or a Visual FoxPro database container
// (exporting::IsContainerPath).
bool IsTableListPath(const std::string& path);

// Lists the tables of TablePath, a folder or a database container (front/
// table_facts.h), one a row, until Esc or F10; Enter opens the highlighted
// one in BrowseLoop, which comes back to the list on the same row. Leaves
// the screen cleared in LeftScreenColour. A folder or container that cannot
// be read ends with its RunError.
void TableListLoop();

// ---- Full-value window (value_window.cpp) ----

// Shows every value of the current record in full in a window over the page,
// until Esc or F9; Left and Right move to the previous and next record
// meanwhile. The caller draws the page again afterwards.
void ShowValueWindow();

// ---- Record page (record_page.cpp) ----

// The page's layout: a field's name from column 2 of the page region, its
// value from ValueColumn; the fields of the page from row 3 on, after the
// deleted line in row 2.
inline constexpr int FieldNameColumn = 2;
// The value column: after the name column (BrowseState::NameWidth) and a
// blank; column 13 for names of at most 10 characters.
int ValueColumn();

// The row of the page region where field `field` of the page shown stands.
int FieldRow(std::int32_t field);

// The width of the record page's name column for the table just opened: 10,
// or the length of its longest shown name (long names included) up to
// MaxNameWidth, so that a dBase 7 name of 31 characters shows whole.
int RecordPageNameWidth();
inline constexpr int MaxNameWidth = 31;

// The columns from ValueColumn to the screen's right edge, where values show.
int ValueRoom();

// Draws the record and page indicators, the deleted line and the page of
// fields of the current record; sets PageLastField.
void DrawRecordPage();

// What the page and the list show of field `field` of the current record: a
// memo's first line ("memofile not found" without the memo file), else
// FieldText (NULL as "", a binary memo as "<binary, N bytes>").
engine::Text FieldShownText(std::uint16_t field);

// The fields the browse screen shows: all but the NullFlags system field
// that Visual FoxPro keeps after the others.
std::int32_t ShownFieldCount();

// Paints the status bar with the key hints of `mode`. Leaves the page
// region as the text region and CurrentAttribute at PageColour.
void ShowStatusBar(StatusBarMode mode);

// ---- Info screen (info_screen.cpp) ----

// The table's file facts, a few lines about the program and the scrolling
// structure list; F2 writes the listing, Esc closes.
void ShowInfoScreen();

// Asks for a file name and writes the structure listing there.
void WriteInfoFile();

// ---- Exports (export_menu.cpp) ----

// The menu of F3: the formats of the list (export/export_formats.h) that
// have a menu entry, numbered from 1 ("1" the MySQL script, "2" the CSV
// file), Esc nothing. A choice opens the dialogs around the writer: file
// name, progress window, Esc abort and closing message; the table goes back
// to the record that was current.
void ShowExportMenu();

// The facts of the shown table that the writers take.
exporting::TableFacts ShownTableFacts();

// Asks for a file name in a window, proposing the table's name followed by
// `extension`. Gives the name as typed, converted to UTF-8 for the file
// system (empty: standard output), or nothing when the user cancelled. The
// proposal accepted unchanged gives the table's name as the system spells
// it, also where the field could not show it exactly.
std::optional<std::string> AskFileName(std::string_view extension);

// "Error writing file! Press any key to continue." in `attribute`, a beep,
// and a wait for a key: for a file that cannot be created and for a write
// that failed.
void ShowCreateError(std::uint8_t attribute);

// Where an export or the structure listing goes: the file of the name the
// user gave, written beside one of that name and put in its place only when
// complete, or standard output for an empty name unless that is the terminal
// the screen is on.
class DialogOutput {
 public:
  // Starts the file `name` (UTF-8); an empty name opens nothing and chooses
  // standard output, or fails when standard output is the screen's
  // terminal. An existing file that is not writable is refused, or with
  // `replace_read_only` given its owner's write permission and replaced.
  // False, with nothing created or changed, when the name is the open table
  // or its memo file, or the file cannot be created.
  bool Open(const std::string& name, bool replace_read_only);

  // Runs `write` with the output's stream and name, then closes the output,
  // so that the file takes the place of the previous one. False when a write
  // failed (a full disk, a file grown past the size limit, a closed pipe) or
  // the file could not be put in place: the previous file then stays as it
  // was and no part of the new one is left. Every other failure, such as a
  // record the engine cannot read, ends the program as usual.
  using WriteFunction = std::function<void(std::ostream& out, const std::string& output_name)>;
  bool Write(const WriteFunction& write);

 private:
  exporting::ExportOutput output_;
};

}  // namespace orvel::front
