#pragma once

// RecordingConsole: a console without a terminal, for tests. Keys come from a
// script given beforehand; each time the program asks for a key, the console
// first keeps a snapshot of the screen (every cell's character and
// attribute, the cursor's position and shape), then hands over the next
// scripted press. An extended press is one key here: GetKey gives its 0 and
// then its scan code without a second snapshot. A scripted press counts as waiting only once the
// program has asked for it, so a loop that discards typed-ahead keys does not eat the script;
// presses given with TypeAhead wait at once. Asking for a key when the script is used up fails the
// test and throws OutOfKeys, which unwinds the program instead of letting it hang.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"
#include "screen/keys.h"

namespace orvel::testkit {

// Thrown when the program asks for a key after the script's last one.
struct OutOfKeys : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The screen as the program left it before asking for a key.
struct ScreenSnapshot {
  int Columns = 0;
  int Rows = 0;
  std::vector<screen::Cell> Cells;  // row by row
  int CursorX = 1;                  // absolute
  int CursorY = 1;
  screen::CursorShape Shape;

  // The cell at the absolute position (1-based).
  screen::Cell At(int x, int y) const;
  // Row `y` (1-based) as code page 437 bytes, one per cell.
  std::string Line(int y) const;
  // Row `y` in UTF-8 as a terminal shows it: each cell's glyph, a wide
  // character once.
  std::string Shown(int y) const;
  // Every row as Line gives it, each followed by "\n".
  std::string Text() const;
  // The same in UTF-8, the way a terminal shows it (for failure messages
  // and readable whole-screen comparisons).
  std::string Picture() const;
};

// One PlayTone call.
struct Tone {
  int Hz = 0;
  int Ms = 0;
};

class RecordingConsole : public screen::Console {
 public:
  explicit RecordingConsole(int columns = 80, int rows = 25);

  // Appends presses to the script.
  void PressKeys(std::initializer_list<screen::KeyPress> presses);
  void PressKeys(const std::vector<screen::KeyPress>& presses);
  // Appends one character press per byte of `text` (code page 437).
  void TypeText(std::string_view text);
  // Appends one press per character of `text`, typed on a Unicode terminal:
  // each becomes a key byte when the program reads it, through the
  // console's character encoder in force then; one that makes no key is
  // dropped, as the terminal console drops it.
  void TypeUnicode(std::u32string_view text);
  // Appends a press that counts as waiting as soon as everything before it
  // has been read, as a key typed ahead during an action would.
  void TypeAhead(screen::KeyPress press);
  // Appends a change of the screen's size to `columns` x `rows`: when the
  // program reads it, the screen takes that size and the program gets
  // Extended(ScanResize), as from a terminal that was resized.
  void ResizeScreen(int columns, int rows);
  // The presses not yet read.
  std::size_t KeysLeft() const { return script_.size(); }

  // One snapshot per key the program asked for, in order.
  const std::vector<ScreenSnapshot>& Snapshots() const { return snapshots_; }
  // The snapshot taken when the program asked for its n-th key (from 1).
  // Fails the test and gives an empty snapshot when there is none.
  const ScreenSnapshot& SnapshotBeforeKey(std::size_t n) const;
  // The text of that snapshot (ScreenSnapshot::Text).
  std::string ScreenBeforeKey(std::size_t n) const { return SnapshotBeforeKey(n).Text(); }
  // The screen as it is now.
  ScreenSnapshot Snapshot() const;

  // Every tone played, and the sum of all pauses in milliseconds.
  const std::vector<Tone>& Tones() const { return tones_; }
  int PausedMs() const { return paused_ms_; }

  void Pause(int ms) override { paused_ms_ += ms; }
  void PlayTone(int hz, int ms) override { tones_.push_back(Tone{hz, ms}); }

 protected:
  screen::KeyPress ReadPress() override;
  bool PressWaiting() override;

 private:
  struct Scripted {
    screen::KeyPress Press;
    bool Ahead = false;
    char32_t Typed = 0;  // a character typed on a Unicode terminal, Press unused
    int Columns = 0;     // with Rows: a size change, Press unused
    int Rows = 0;
  };
  std::deque<Scripted> script_;
  std::vector<ScreenSnapshot> snapshots_;
  std::vector<Tone> tones_;
  int paused_ms_ = 0;
};

}  // namespace orvel::testkit
