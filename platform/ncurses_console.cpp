#include "platform/ncurses_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/cp437.h"
#include "platform/signals.h"

// term.h defines these as macros for terminfo capabilities; they clash with
// ordinary words below.
#undef lines
#undef columns

namespace orvel::platform {
namespace {

using screen::Cell;
using screen::KeyPress;

// How attribute bytes become terminal colours.
enum ColourMode {
  SixteenColours = 0,
  SixteenColoursIn256Pairs = 1,
  EightColours = 2,
  NoColours = 3
};

// Codes of our own for keys some terminal types do not name.
constexpr int CtrlLeftCode = 0x1001;
constexpr int CtrlRightCode = 0x1002;

// Waiting for a key wakes this often to look for a noted signal.
constexpr int KeyPollMs = 250;

// A lone Esc is told from an Alt key (Esc and the key in one write) after
// this many milliseconds.
constexpr int EscapeDelayMs = 25;

NcursesConsole* open_console = nullptr;
std::terminate_handler previous_terminate = nullptr;

// PC colour number (0 to 7) to curses colour.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The colour pair of foreground and background 0 to 15 on a terminal with
// 16 colours and only 256 pairs (0 to 255): the numbering puts light grey on
// black on pair 0, which is that already and cannot be set.
int PairIn256(int foreground, int background) { return (foreground + 16 * background) ^ 7; }

bool HasUtf8Codeset() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// Only the character type follows the environment: numbers keep the "C"
// decimal point. Without a UTF-8 character type every glyph beyond ASCII
// would vanish and typed accented letters would block the keyboard.
void ChooseCharacterType() {
  std::setlocale(LC_CTYPE, "");
  if (HasUtf8Codeset()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && HasUtf8Codeset()) return;
  }
}

void RestoreOnTerminate() {
  RestoreTerminal();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void RestoreAtExit() { RestoreTerminal(); }

void InstallRestoreHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  previous_terminate = std::set_terminate(RestoreOnTerminate);
  std::atexit(RestoreAtExit);
}

// The terminfo string of capability `name`, or nullptr.
const char* Capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// Key sequences that some terminal types send but do not describe.
void DefineMissingKeys() {
  struct Sequence {
    const char* bytes;
    int code;
  };
  const Sequence sequences[] = {
      {"\033[1;5D", CtrlLeftCode},
      {"\033[1;5C", CtrlRightCode},
      {"\033[18;2~", KEY_F(19)},
      {"\033[1~", KEY_HOME},
      {"\033[H", KEY_HOME},
      {"\033OH", KEY_HOME},
      {"\033[4~", KEY_END},
      {"\033[F", KEY_END},
      {"\033OF", KEY_END},
      {"\033OM", KEY_ENTER},
      // What xterm-like terminals, tmux among them, send for the keys the
      // viewer uses, in case TERM names a terminal that sends them otherwise.
      {"\033OP", KEY_F(1)},
      {"\033OQ", KEY_F(2)},
      {"\033OR", KEY_F(3)},
      {"\033OS", KEY_F(4)},
      {"\033[11~", KEY_F(1)},
      {"\033[12~", KEY_F(2)},
      {"\033[13~", KEY_F(3)},
      {"\033[14~", KEY_F(4)},
      {"\033[15~", KEY_F(5)},
      {"\033[17~", KEY_F(6)},
      {"\033[18~", KEY_F(7)},
      {"\033[19~", KEY_F(8)},
      {"\033[20~", KEY_F(9)},
      {"\033[21~", KEY_F(10)},
      {"\033[Z", KEY_BTAB},
      {"\033[A", KEY_UP},
      {"\033[B", KEY_DOWN},
      {"\033[C", KEY_RIGHT},
      {"\033[D", KEY_LEFT},
      {"\033OA", KEY_UP},
      {"\033OB", KEY_DOWN},
      {"\033OC", KEY_RIGHT},
      {"\033OD", KEY_LEFT},
      {"\033[2~", KEY_IC},
      {"\033[3~", KEY_DC},
      {"\033[5~", KEY_PPAGE},
      {"\033[6~", KEY_NPAGE},
  };
  for (const auto& s : sequences) define_key(s.bytes, s.code);
  // The terminfo names of Ctrl-Left and Ctrl-Right get their codes per
  // terminal type; ours replace them.
  if (const char* left = Capability("kLFT5")) define_key(left, CtrlLeftCode);
  if (const char* right = Capability("kRIT5")) define_key(right, CtrlRightCode);
}

int ChooseColourMode() {
  if (!has_colors() || start_color() == ERR) return NoColours;
  if (COLORS >= 16 && COLOR_PAIRS >= 256) {
    const int mode = COLOR_PAIRS >= 257 ? SixteenColours : SixteenColoursIn256Pairs;
    for (int background = 0; background < 16; ++background) {
      for (int foreground = 0; foreground < 16; ++foreground) {
        const int pair = mode == SixteenColours ? 1 + foreground + 16 * background
                                                : PairIn256(foreground, background);
        if (pair != 0)
          init_pair(static_cast<short>(pair),
                    static_cast<short>(CursesColour[foreground & 7] + (foreground & 8)),
                    static_cast<short>(CursesColour[background & 7] + (background & 8)));
      }
    }
    return mode;
  }
  if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // Pair 0 is light grey on black already and cannot be set.
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < 8; ++foreground) {
        const int pair = background * 8 + (7 - foreground);
        if (pair != 0)
          init_pair(static_cast<short>(pair), CursesColour[foreground], CursesColour[background]);
      }
    }
    return EightColours;
  }
  return NoColours;
}

// The curses attributes and colour pair of a PC attribute byte. A terminal
// of 8 colours or none cannot show the bright backgrounds: such a cell turns
// to reverse video instead, so that it stays apart from the same colours on
// the dark background (a search hit and the bars from the page, a prompt's
// edit field from its window).
void CursesLook(int mode, std::uint8_t attribute, bool bright_background, attr_t& look,
                short& pair) {
  const int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  look = A_NORMAL;
  if ((attribute & 0x80) != 0) {
    if (bright_background) {
      background |= 8;
    } else {
      look |= A_BLINK;
    }
  }
  const bool bright = (background & 8) != 0;
  switch (mode) {
    case SixteenColours:
      pair = static_cast<short>(1 + foreground + 16 * background);
      break;
    case SixteenColoursIn256Pairs:
      pair = static_cast<short>(PairIn256(foreground, background));
      break;
    case EightColours:
      pair = static_cast<short>((background & 7) * 8 + (7 - (foreground & 7)));
      if ((foreground & 8) != 0) look |= A_BOLD;
      if (bright) look |= A_REVERSE;
      break;
    default:
      // Without colours a coloured background is reverse video, a bright
      // one the opposite of its dark neighbour; but dark red, the colour of
      // a bar over a chosen line (the info screen's structure list), is
      // normal video, so that the bar stands out of its reversed window,
      // and bright red the opposite. A bright foreground is
      // bold, but yellow, the colour of marked keys and names (the export
      // menu's choices, the status bar's keys), which so stays apart from
      // the white text beside it.
      pair = 0;
      if ((background & 7) == 4 ? bright : ((background & 7) != 0) != bright) look |= A_REVERSE;
      if ((foreground & 8) != 0 && (foreground & 7) != 6) look |= A_BOLD;
      break;
  }
}

// The sequence that gives the terminal its own cursor shape back: the
// terminal type's reset (Se), unless that sets a shape of its own (several
// types reset to the steady block), then DECSCUSR 0, the terminal's default.
std::string CursorShapeReset(const char* set_shape) {
  const char* reset = Capability("Se");
  if (reset != nullptr) {
    bool fixed_shape = false;
    for (int shape = 1; shape <= 6; ++shape)
      if (std::strcmp(reset, tiparm(set_shape, shape)) == 0) fixed_shape = true;
    if (!fixed_shape) return reset;
  }
  return tiparm(set_shape, 0);
}

// The DECSCUSR number of a visible cursor: a block when it reaches into the
// upper half of the cell, else an underline.
int ShapeNumber(screen::CursorShape shape) { return shape.First < 8 ? 2 : 4; }

}  // namespace

std::string ScreenSizeProblem(int columns, int rows) {
  if (columns >= MinimumColumns && rows >= MinimumRows) return {};
  return "the terminal has " + std::to_string(columns) + " columns and " + std::to_string(rows) +
         " rows; at least " + std::to_string(MinimumColumns) + " columns and " +
         std::to_string(MinimumRows) + " rows are needed";
}

// The terminal as opened, before the console's grid exists.
struct NcursesConsole::Opened {
  std::FILE* Tty = nullptr;
  SCREEN* Screen = nullptr;
  int Columns = 0;
  int Rows = 0;
  int ColourMode = NoColours;
};

NcursesConsole::Opened NcursesConsole::OpenTerminal() {
  if (open_console != nullptr) throw TerminalError("the terminal is already in use");
  ChooseCharacterType();
  InstallSignalHandlers();  // before ncurses, which then leaves SIGTERM alone

  Opened opened;
  opened.Tty = std::fopen("/dev/tty", "r+");
  if (opened.Tty == nullptr)
    throw TerminalError(std::string("no terminal (/dev/tty: ") + std::strerror(errno) + ")");

  // A terminal that is too small is refused before anything is drawn.
  winsize size{};
  if (ioctl(fileno(opened.Tty), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    const std::string problem = ScreenSizeProblem(size.ws_col, size.ws_row);
    if (!problem.empty()) {
      std::fclose(opened.Tty);
      throw TerminalError(problem);
    }
  }

  const char* type = std::getenv("TERM");
  opened.Screen = newterm(nullptr, opened.Tty, opened.Tty);
  if (opened.Screen == nullptr) {
    std::fclose(opened.Tty);
    throw TerminalError(type == nullptr || *type == '\0'
                            ? "unknown terminal type (TERM is not set)"
                            : std::string("unknown terminal type \"") + type + "\"");
  }
  set_term(opened.Screen);
  const auto give_up = [&](const std::string& message) {
    endwin();
    delscreen(opened.Screen);
    std::fclose(opened.Tty);
    throw TerminalError(message);
  };
  if (Capability("cup") == nullptr)
    give_up(std::string("the terminal type \"") + (type ? type : "") +
            "\" cannot place the cursor");
  opened.Columns = std::min(COLS, 255);
  opened.Rows = std::min(LINES, 255);
  if (const std::string problem = ScreenSizeProblem(COLS, LINES); !problem.empty())
    give_up(problem);

  raw();  // Ctrl-C, Ctrl-Z and Ctrl-\ arrive as keys and raise no signal
  noecho();
  nonl();  // so that Enter (13) and Ctrl-J (10) stay apart
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(EscapeDelayMs);
  wtimeout(stdscr, KeyPollMs);
  DefineMissingKeys();
  opened.ColourMode = ChooseColourMode();
  return opened;
}

NcursesConsole::NcursesConsole() : NcursesConsole(OpenTerminal()) {}

NcursesConsole::NcursesConsole(Opened opened)
    : Console(opened.Columns, opened.Rows),
      tty_(opened.Tty),
      screen_(opened.Screen),
      colour_mode_(opened.ColourMode) {
  open_console = this;
  SetCharacterEncoder(UnicodeToCp437);
  InstallRestoreHooks();
  // The cursor keeps the terminal's own shape until the program sets one.
  DrawChangedCells();
  refresh();
}

NcursesConsole::~NcursesConsole() { Restore(); }

void NcursesConsole::Restore() {
  if (!open_) return;
  open_ = false;
  if (open_console == this) open_console = nullptr;
  set_term(static_cast<SCREEN*>(screen_));
  // A terminal without an alternate screen keeps what it shows at the end:
  // the last state of the screen (cleared after a quit) must reach it. A
  // usage line instead is written again below, after the screen is gone.
  if (TeletypeText().empty()) {
    DrawChangedCells();
    refresh();
  }
  // Only a program that changed the cursor's shape gives it back.
  const char* set_shape = Capability("Ss");
  if (shown_shape_ != -1 && set_shape != nullptr)
    std::fputs(CursorShapeReset(set_shape).c_str(), tty_);
  std::fflush(tty_);
  endwin();
  delscreen(static_cast<SCREEN*>(screen_));
  const std::string_view teletype = TeletypeText();
  if (!teletype.empty()) std::fputs(Cp437ToUtf8(teletype).c_str(), tty_);
  std::fclose(tty_);
}

void RestoreTerminal() {
  if (open_console != nullptr) open_console->Restore();
}

bool StandardOutputIsTheTerminal() {
  // The foreground process group is known only for the caller's own
  // controlling terminal; any other terminal gives ENOTTY.
  return ::isatty(STDOUT_FILENO) == 1 && ::tcgetpgrp(STDOUT_FILENO) != -1;
}

void NcursesConsole::Pause(int ms) {
  Present();
  napms(ms);
}

void NcursesConsole::PlayTone(int /*hz*/, int ms) {
  Present();
  beep();
  napms(ms);
}

void NcursesConsole::DrawCell(int x, int y, Cell cell) {
  attr_t look = A_NORMAL;
  short pair = 0;
  CursesLook(colour_mode_, cell.Attribute, BrightBackground(), look, pair);
  if (cell.Glyph == screen::WideGlyphRest) return;  // drawn with the character to its left
  const char32_t shown = cell.Glyph != 0 ? cell.Glyph : Cp437Glyph(cell.Character);
  const wchar_t glyph[2] = {static_cast<wchar_t>(shown), L'\0'};
  cchar_t drawn;
  setcchar(&drawn, glyph, look, pair, nullptr);
  // Writing the bottom-right cell reports an error although the cell shows.
  mvadd_wch(y - 1, x - 1, &drawn);
}

void NcursesConsole::Present() {
  if (too_small_) return;
  DrawChangedCells();
  ShowCursor();
}

void NcursesConsole::DrawChangedCells() {
  const int visible_columns = std::min(COLS, Columns());
  const int visible_rows = std::min(LINES, Rows());
  const auto cells = Cells();
  if (!shown_valid_ || shown_bright_background_ != BrightBackground()) {
    shown_.assign(cells.size(), Cell{});
    for (int y = 1; y <= visible_rows; ++y)
      for (int x = 1; x <= visible_columns; ++x)
        DrawCell(x, y, cells[static_cast<std::size_t>(y - 1) * Columns() + (x - 1)]);
    shown_.assign(cells.begin(), cells.end());
    shown_valid_ = true;
    shown_bright_background_ = BrightBackground();
  } else {
    for (int y = 1; y <= visible_rows; ++y) {
      for (int x = 1; x <= visible_columns; ++x) {
        const std::size_t index = static_cast<std::size_t>(y - 1) * Columns() + (x - 1);
        if (cells[index] == shown_[index]) continue;
        DrawCell(x, y, cells[index]);
        shown_[index] = cells[index];
        // The right half of a wide character comes back with the character:
        // drawing the cell that covered it had erased the character.
        if (cells[index].Glyph == screen::WideGlyphRest && x > 1)
          DrawCell(x - 1, y, cells[index - 1]);
      }
    }
  }
}

void NcursesConsole::ShowCursor() {
  const screen::CursorShape shape = GetCursorShape();
  const bool visible = !shape.Hidden && CursorX() <= COLS && CursorY() <= LINES;
  if (visible) move(CursorY() - 1, CursorX() - 1);
  if (static_cast<int>(visible) != shown_visibility_) {
    curs_set(visible ? 1 : 0);
    shown_visibility_ = visible ? 1 : 0;
  }
  refresh();
  if (visible && ShapeNumber(shape) != shown_shape_) {
    // The shape goes straight to the terminal: putp would write to standard output.
    if (const char* set_shape = Capability("Ss")) {
      std::fputs(tiparm(set_shape, ShapeNumber(shape)), tty_);
      std::fflush(tty_);
    }
    shown_shape_ = ShapeNumber(shape);
  }
}

void NcursesConsole::Repaint() {
  erase();
  clearok(curscr, TRUE);
  shown_valid_ = false;
  Present();
}

void NcursesConsole::TakeTerminalSize() {
  too_small_ = !ScreenSizeProblem(COLS, LINES).empty();
  if (too_small_) {
    // Short, so that it fits even a narrow terminal.
    ShowSizeProblem("Terminal " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                    " too small: needs " + std::to_string(MinimumColumns) + "x" +
                    std::to_string(MinimumRows));
    return;
  }
  Resize(std::min(COLS, 255), std::min(LINES, 255));
  Repaint();
  queue_.push_back(screen::Extended(screen::ScanResize));
}

void NcursesConsole::ShowSizeProblem(const std::string& problem) {
  erase();
  attrset(A_NORMAL);
  mvaddnstr(0, 0, problem.c_str(), COLS);
  curs_set(0);
  shown_visibility_ = 0;
  refresh();
}

KeyPress NcursesConsole::ReadPress() {
  Present();
  while (queue_.empty()) ReadTerminalKey(true);
  const KeyPress press = queue_.front();
  queue_.erase(queue_.begin());
  return press;
}

bool NcursesConsole::PressWaiting() {
  if (!queue_.empty()) return true;
  Present();
  // Keys ncurses has read ahead wait in its own buffer, not on the file
  // descriptor: only a read tells.
  while (queue_.empty() && ReadTerminalKey(false)) {
  }
  return !queue_.empty();
}

bool NcursesConsole::ReadTerminalKey(bool wait) {
  for (;;) {
    EndIfSignalled();
    wint_t key = 0;
    if (!wait) wtimeout(stdscr, 0);
    const int result = wget_wch(stdscr, &key);
    if (!wait) wtimeout(stdscr, KeyPollMs);
    if (result == ERR) {
      EndIfSignalled();
      CheckTerminalStillThere();
      if (!wait) return false;
      continue;
    }
    if (result == KEY_CODE_YES) {
      if (key == KEY_RESIZE) {
        TakeTerminalSize();
        if (queue_.empty()) continue;
        return true;
      }
      // Keys typed while the terminal is too small to show the screen are dropped.
      if (too_small_) continue;
      QueueSpecialKey(static_cast<int>(key));
    } else if (too_small_) {
      continue;
    } else if (key == 27) {
      TranslateAfterEscape();
    } else {
      QueueCharacter(static_cast<char32_t>(key));
    }
    return true;
  }
}

void NcursesConsole::CheckTerminalStillThere() {
  pollfd descriptor{fileno(tty_), POLLIN, 0};
  if (poll(&descriptor, 1, 0) == 1 && (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    NoteSignal(SIGHUP);
    EndIfSignalled();
  }
}

// An Alt key arrives as Esc and the key in one write; a lone Esc has nothing
// behind it once the escape delay has passed.
void NcursesConsole::TranslateAfterEscape() {
  wint_t key = 0;
  wtimeout(stdscr, 0);
  const int result = wget_wch(stdscr, &key);
  if (result == ERR) {
    wtimeout(stdscr, KeyPollMs);
    queue_.push_back(screen::Character(screen::KeyEsc));
    return;
  }
  if (result == KEY_CODE_YES) {
    wtimeout(stdscr, KeyPollMs);
    if (key == KEY_BACKSPACE) {
      queue_.push_back(screen::Extended(screen::ScanAltBackspace));
    } else if (key == KEY_RESIZE) {
      // The terminal changed its size just after a lone Esc.
      queue_.push_back(screen::Character(screen::KeyEsc));
      TakeTerminalSize();
    } else {
      QueueSpecialKey(static_cast<int>(key));  // Alt with a special key: the key alone
    }
    return;
  }
  if (key == '[' || key == 'O') {
    // A sequence the terminal type does not describe: drop it whole.
    wint_t rest = 0;
    if (key == 'O') {
      wget_wch(stdscr, &rest);
    } else {
      while (wget_wch(stdscr, &rest) == OK && !(rest >= 0x40 && rest <= 0x7E)) {
      }
    }
  } else if (const std::uint8_t scan = screen::AltLetterScan(static_cast<char>(key));
             key < 0x80 && scan != 0) {
    queue_.push_back(screen::Extended(scan));
  } else if (key >= '0' && key <= '9') {
    // Alt-1 to Alt-9 are 0x78 to 0x80, Alt-0 0x81.
    queue_.push_back(
        screen::Extended(static_cast<std::uint8_t>(key == '0' ? 0x81 : 0x77 + (key - '0'))));
  } else if (key == 127 || key == 8) {
    queue_.push_back(screen::Extended(screen::ScanAltBackspace));
  } else if (key == 27) {
    queue_.push_back(screen::Character(screen::KeyEsc));
    queue_.push_back(screen::Character(screen::KeyEsc));
  }
  wtimeout(stdscr, KeyPollMs);
}

void NcursesConsole::QueueSpecialKey(int code) {
  struct Mapping {
    int code;
    KeyPress press;
  };
  static const Mapping mappings[] = {
      {KEY_HOME, screen::Extended(screen::ScanHome)},
      {KEY_A1, screen::Extended(screen::ScanHome)},
      {KEY_FIND, screen::Extended(screen::ScanHome)},
      {KEY_UP, screen::Extended(screen::ScanUp)},
      {KEY_PPAGE, screen::Extended(screen::ScanPgUp)},
      {KEY_A3, screen::Extended(screen::ScanPgUp)},
      {KEY_LEFT, screen::Extended(screen::ScanLeft)},
      {KEY_RIGHT, screen::Extended(screen::ScanRight)},
      {KEY_END, screen::Extended(screen::ScanEnd)},
      {KEY_C1, screen::Extended(screen::ScanEnd)},
      {KEY_SELECT, screen::Extended(screen::ScanEnd)},
      {KEY_DOWN, screen::Extended(screen::ScanDown)},
      {KEY_NPAGE, screen::Extended(screen::ScanPgDn)},
      {KEY_C3, screen::Extended(screen::ScanPgDn)},
      {KEY_IC, screen::Extended(screen::ScanIns)},
      {KEY_DC, screen::Extended(screen::ScanDel)},
      {KEY_BTAB, screen::Extended(screen::ScanShiftTab)},
      {CtrlLeftCode, screen::Extended(screen::ScanCtrlLeft)},
      {CtrlRightCode, screen::Extended(screen::ScanCtrlRight)},
      {KEY_F(11), screen::Extended(screen::ScanF11)},
      {KEY_F(12), screen::Extended(screen::ScanF12)},
      {KEY_BACKSPACE, screen::Character(screen::KeyBackspace)},
      {KEY_ENTER, screen::Character(screen::KeyEnter)},
  };
  for (const auto& m : mappings) {
    if (m.code == code) {
      queue_.push_back(m.press);
      return;
    }
  }
  // Function keys: F1 to F10, with Shift (F13 to F22), Ctrl (F25 to F34)
  // and Alt (F49 to F58) as terminfo numbers them.
  struct FunctionRow {
    int first_code;
    std::uint8_t first_scan;
  };
  const FunctionRow rows[] = {{KEY_F(1), screen::ScanF1},
                              {KEY_F(13), screen::ScanShiftF1},
                              {KEY_F(25), screen::ScanCtrlF1},
                              {KEY_F(49), screen::ScanAltF1}};
  for (const auto& row : rows) {
    if (code >= row.first_code && code < row.first_code + 10) {
      queue_.push_back(
          screen::Extended(static_cast<std::uint8_t>(row.first_scan + (code - row.first_code))));
      return;
    }
  }
  // Any other key means nothing here.
}

void NcursesConsole::QueueCharacter(char32_t character) {
  if (character == 127) {
    queue_.push_back(screen::Character(screen::KeyBackspace));
    return;
  }
  if (character == 0) return;  // Ctrl-Space: byte 0 would read as an extended key
  if (const auto byte = TypedCharacterByte(character)) queue_.push_back(screen::Character(*byte));
}

}  // namespace orvel::platform
