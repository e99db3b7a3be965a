/*
 * Feeds scripted key presses to a program and records the screen before each request. The methods
 * that add presses, text or resizes append to one queue; ReadPress takes from its front and
 * PressWaiting only looks at it. A snapshot copies the cells, so later drawing does not change it,
 * and its text methods read them through At, which answers positions off the screen with a default
 * cell.
 */
#include "testkit/recording_console.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace orvel::testkit {

screen::Cell ScreenSnapshot::At(int x, int y) const {
  if (x < 1 || y < 1 || x > Columns || y > Rows) return screen::Cell{};
  // Rows lie one after another: with 80 columns, position (3, 2) is index 82.
  return Cells[static_cast<std::size_t>(y - 1) * Columns + (x - 1)];
}

std::string ScreenSnapshot::Line(int y) const {
  std::string line;
  for (int x = 1; x <= Columns; ++x) line.push_back(static_cast<char>(At(x, y).Character));
  return line;
}

std::string ScreenSnapshot::Text() const {
  std::string text;
  for (int y = 1; y <= Rows; ++y) text += Line(y) + "\n";
  return text;
}

std::string ScreenSnapshot::Shown(int y) const {
  std::string shown;
  for (int x = 1; x <= Columns; ++x) {
    const screen::Cell cell = At(x, y);
    // The first cell of a wide character already gave the whole glyph, so its second cell adds
    // nothing.
    if (cell.Glyph == screen::WideGlyphRest) continue;
    shown +=
        platform::EncodeUtf8(cell.Glyph != 0 ? cell.Glyph : platform::Cp437Glyph(cell.Character));
  }
  return shown;
}

std::string ScreenSnapshot::Picture() const {
  std::string picture;
  for (int y = 1; y <= Rows; ++y) picture += Shown(y) + "\n";
  return picture;
}

RecordingConsole::RecordingConsole(int columns, int rows) : Console(columns, rows) {
  SetCharacterEncoder(platform::UnicodeToCp437);
}

void RecordingConsole::PressKeys(std::initializer_list<screen::KeyPress> presses) {
  for (const screen::KeyPress& press : presses) script_.push_back(Scripted{press, false});
}

void RecordingConsole::PressKeys(const std::vector<screen::KeyPress>& presses) {
  for (const screen::KeyPress& press : presses) script_.push_back(Scripted{press, false});
}

void RecordingConsole::TypeText(std::string_view text) {
  for (const char c : text)
    script_.push_back(Scripted{screen::Character(static_cast<std::uint8_t>(c)), false});
}

void RecordingConsole::TypeUnicode(std::u32string_view text) {
  for (const char32_t c : text) script_.push_back(Scripted{screen::KeyPress{}, false, c});
}

void RecordingConsole::ResizeScreen(int columns, int rows) {
  script_.push_back(Scripted{screen::KeyPress{}, false, 0, columns, rows});
}

void RecordingConsole::TypeAhead(screen::KeyPress press) {
  script_.push_back(Scripted{press, true});
}

const ScreenSnapshot& RecordingConsole::SnapshotBeforeKey(std::size_t n) const {
  // Static because the method returns a reference, which must outlive the call. ADD_FAILURE only
  // records the failure and carries on, so something still has to be returned.
  static const ScreenSnapshot none;
  if (n < 1 || n > snapshots_.size()) {
    ADD_FAILURE() << "the program asked for " << snapshots_.size() << " keys, not " << n;
    return none;
  }
  return snapshots_[n - 1];
}

ScreenSnapshot RecordingConsole::Snapshot() const {
  const auto cells = Cells();
  return ScreenSnapshot{Columns(), Rows(),    std::vector<screen::Cell>(cells.begin(), cells.end()),
                        CursorX(), CursorY(), GetCursorShape()};
}

screen::KeyPress RecordingConsole::ReadPress() {
  // Taken once per call and before the loop, so dropped characters add no snapshots and entry n -
  // 1 belongs to the n-th key asked for.
  snapshots_.push_back(Snapshot());
  for (;;) {
    if (script_.empty()) {
      ADD_FAILURE() << "the program asked for key " << snapshots_.size()
                    << " but the script has no more; the screen:\n"
                    << snapshots_.back().Picture();
      throw OutOfKeys("the key script is used up");
    }
    const Scripted next = script_.front();
    script_.pop_front();
    // A positive column count marks a resize entry; other entries leave it at 0.
    if (next.Columns > 0) {
      Resize(next.Columns, next.Rows);
      return screen::Extended(screen::ScanResize);
    }
    if (next.Typed == 0) return next.Press;
    // A character that makes no key is dropped, as the terminal console drops it.
    if (const auto byte = TypedCharacterByte(next.Typed)) return screen::Character(*byte);
  }
}

// Only the front entry counts, so an ordinary press hides a typed-ahead one behind it until it has
// been read.
bool RecordingConsole::PressWaiting() { return !script_.empty() && script_.front().Ahead; }

}  // namespace orvel::testkit
