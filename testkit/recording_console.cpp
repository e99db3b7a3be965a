#include "testkit/recording_console.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace orvel::testkit {

screen::Cell ScreenSnapshot::At(int x, int y) const {
  if (x < 1 || y < 1 || x > Columns || y > Rows) return screen::Cell{};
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

std::string ScreenSnapshot::Picture() const {
  std::string picture;
  for (int y = 1; y <= Rows; ++y) {
    for (int x = 1; x <= Columns; ++x)
      picture += platform::EncodeUtf8(platform::Cp437Glyph(At(x, y).Character));
    picture += "\n";
  }
  return picture;
}

RecordingConsole::RecordingConsole(int columns, int rows) : Console(columns, rows) {}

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

void RecordingConsole::TypeAhead(screen::KeyPress press) {
  script_.push_back(Scripted{press, true});
}

const ScreenSnapshot& RecordingConsole::SnapshotBeforeKey(std::size_t n) const {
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
  snapshots_.push_back(Snapshot());
  if (script_.empty()) {
    ADD_FAILURE() << "the program asked for key " << snapshots_.size()
                  << " but the script has no more; the screen:\n"
                  << snapshots_.back().Picture();
    throw OutOfKeys("the key script is used up");
  }
  const screen::KeyPress press = script_.front().Press;
  script_.pop_front();
  return press;
}

bool RecordingConsole::PressWaiting() { return !script_.empty() && script_.front().Ahead; }

}  // namespace orvel::testkit
