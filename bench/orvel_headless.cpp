// orvel-headless TABLE [KEY...]: the viewer on a console without a terminal,
// for timing what a user does with the viewer (open, F7, F3) in benchmarks.
// The keys are pressed in order; each argument is one of F3, F7, Enter, Esc,
// or text typed as it stands. When they are used up, every further key is
// Esc; a viewer that still asks after a few of those ends with status 3.
// The screen is kept in memory only; pauses and tones take no time.

#include <cstdint>
#include <deque>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_error.h"
#include "front/viewer.h"
#include "platform/exit_steps.h"
#include "screen/console.h"
#include "screen/keys.h"

namespace {

using orvel::screen::KeyPress;

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int SpareEscapes = 8;
constexpr int StuckStatus = 3;

struct Stuck : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HeadlessConsole : public orvel::screen::Console {
 public:
  explicit HeadlessConsole(std::deque<KeyPress> keys)
      : Console(ScreenColumns, ScreenRows), keys_(std::move(keys)) {}

  void Pause(int) override {}
  void PlayTone(int, int) override {}

 protected:
  KeyPress ReadPress() override {
    if (keys_.empty()) {
      if (++escapes_ > SpareEscapes) throw Stuck("the viewer did not end after the last key");
      return KeyPress{orvel::screen::KeyEsc, 0};
    }
    const KeyPress press = keys_.front();
    keys_.pop_front();
    return press;
  }
  // Keys count as typed one at a time, so loops that discard typed-ahead
  // keys leave the script alone.
  bool PressWaiting() override { return false; }

 private:
  std::deque<KeyPress> keys_;
  int escapes_ = 0;
};

void AddKeys(std::deque<KeyPress>& keys, std::string_view argument) {
  using namespace orvel::screen;
  if (argument == "F3") {
    keys.push_back({KeyExtended, ScanF3});
  } else if (argument == "F7") {
    keys.push_back({KeyExtended, ScanF7});
  } else if (argument == "Enter") {
    keys.push_back({KeyEnter, 0});
  } else if (argument == "Esc") {
    keys.push_back({KeyEsc, 0});
  } else {
    for (const char c : argument) keys.push_back({static_cast<std::uint8_t>(c), 0});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: orvel-headless TABLE [F3|F7|Enter|Esc|TEXT]...\n";
    return 2;
  }
  std::deque<KeyPress> keys;
  for (int i = 2; i < argc; ++i) AddKeys(keys, argv[i]);
  HeadlessConsole console(std::move(keys));
  int status = 0;
  std::exception_ptr ended_by;
  try {
    status = orvel::front::RunViewer(console, {argv[0], argv[1]});
  } catch (...) {
    ended_by = std::current_exception();
  }
  const std::exception_ptr step_error = orvel::platform::RunExitSteps();
  if (!ended_by) ended_by = step_error;
  if (!ended_by) return status;
  try {
    std::rethrow_exception(ended_by);
  } catch (const orvel::RunError& error) {
    std::cerr << "orvel-headless: " << error.what() << '\n';
    return orvel::RunErrorExitStatus(error.Code());
  } catch (const Stuck& error) {
    std::cerr << "orvel-headless: " << error.what() << '\n';
    return StuckStatus;
  } catch (const std::exception& error) {
    std::cerr << "orvel-headless: " << error.what() << '\n';
    return 1;
  }
}
