#pragma once

// NcursesConsole: the console on the controlling terminal, through the
// wide-character ncurses library. It opens /dev/tty itself, so standard
// output stays free for data (`orvel t.dbf > t.sql` works), shows every cell
// as the Unicode glyph of its code page 437 byte in the nearest colours the
// terminal has (reverse video standing in for a bright background a terminal
// of 8 colours or none lacks), and turns the terminal's keys into the console's byte and
// scan-code protocol (screen/keys.h).
//
// Use from main: call InstallSignalHandlers (platform/signals.h) first, then
// construct one NcursesConsole in a block of its own; construction throws
// TerminalError when there is no terminal, its type is unknown or it is
// smaller than 80 x 24 (print what() and exit with ExitStatus()). When the
// terminal changes its size later, the console takes the new size (capped at
// 255 x 255), shows its cells again and gives the key press
// Extended(ScanResize); a terminal smaller than 80 x 24 shows one line that
// says so instead, and keys typed meanwhile are dropped, until it is large
// enough again. The
// terminal is given back when the console goes (its destructor), or earlier
// with Restore; so a message printed after the console's block (a run-time
// error, a Terminated signal, see platform/signals.h) lands on a sane
// terminal below the screen. An uncaught exception and exit() also restore
// the terminal. While the console waits for a key, a noted SIGTERM or SIGHUP
// ends the program through EndIfSignalled (throws Terminated); a terminal
// that went away counts as SIGHUP.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/console.h"

namespace orvel::platform {

// The terminal cannot be used: no controlling terminal, an unknown terminal
// type, or too small a terminal. what() is the message for the user, without
// the program's name.
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  int ExitStatus() const { return 1; }
};

inline constexpr int MinimumColumns = 80;
inline constexpr int MinimumRows = 24;

// The message that refuses a terminal of `columns` x `rows`, or an empty
// text when it is large enough.
std::string ScreenSizeProblem(int columns, int rows);

class NcursesConsole final : public screen::Console {
 public:
  // Takes over the terminal: the screen size is read here once (capped at
  // 255 x 255). Throws TerminalError as described above. Only one
  // NcursesConsole may be open at a time.
  NcursesConsole();
  ~NcursesConsole() override;

  // Gives the terminal back: the screen's last state shown (what stays on a
  // terminal without an alternate screen), cursor visible in the terminal's
  // own shape, normal screen and modes; then repeats on the terminal what
  // WriteText wrote before the screen was used as a screen (TeletypeText),
  // such as a usage line. Later calls do nothing; the console must not be
  // used after.
  void Restore();

  // Waits `ms` milliseconds with the screen up to date.
  void Pause(int ms) override;
  // Rings the terminal's bell and waits `ms` milliseconds; a terminal
  // cannot play the frequency.
  void PlayTone(int hz, int ms) override;

 protected:
  screen::KeyPress ReadPress() override;
  bool PressWaiting() override;

 private:
  struct Opened;
  // Opens /dev/tty and starts ncurses on it; throws TerminalError.
  static Opened OpenTerminal();
  explicit NcursesConsole(Opened opened);

  // Draws the whole grid again, after the terminal changed its size.
  void Repaint();
  // Follows the terminal's new size (KEY_RESIZE): see the class comment.
  void TakeTerminalSize();
  // The one line shown while the terminal is too small.
  void ShowSizeProblem(const std::string& problem);
  // Brings the terminal up to date with the grid, the cursor and its shape.
  void Present();
  // Draws the cells that changed since the last time into ncurses' screen.
  void DrawChangedCells();
  void DrawCell(int x, int y, screen::Cell cell);
  void ShowCursor();
  // Reads one key from the terminal and appends what it means to queue_;
  // `wait` false returns at once when no key is there. Gives false when no
  // key was read.
  bool ReadTerminalKey(bool wait);
  void TranslateAfterEscape();
  void QueueSpecialKey(int code);
  void QueueCharacter(char32_t character);
  void CheckTerminalStillThere();

  std::FILE* tty_;
  void* screen_;  // the ncurses SCREEN
  bool open_ = true;
  bool too_small_ = false;
  int colour_mode_ = 0;
  std::vector<screen::Cell> shown_;  // what the terminal shows, row by row
  bool shown_bright_background_ = false;
  bool shown_valid_ = false;
  int shown_visibility_ = -1;
  int shown_shape_ = -1;
  std::vector<screen::KeyPress> queue_;
};

// Gives the terminal of the open NcursesConsole back, if there is one (for
// paths that bypass its destructor).
void RestoreTerminal();

// True when standard output is the controlling terminal, the one an
// NcursesConsole draws on: whatever is written there lands on the screen.
bool StandardOutputIsTheTerminal();

}  // namespace orvel::platform
