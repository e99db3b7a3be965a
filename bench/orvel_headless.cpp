// orvel-headless TABLE [KEY...]: the viewer on a console without a terminal,
// for timing what a user does with the viewer (open, F7, F3) in benchmarks.
// The keys are pressed in order; each argument is one of F3, F4, F5, F7, F9,
// Enter, Esc, Home, End, PgUp, PgDn, or text typed as it stands. With
// ORVEL_KEY_TIMES set, the time from each named key to the viewer's next
// wait for a key is written to standard error at the end ("End 1.234 ms"). When they are used up,
// every further key is Esc; a viewer that still asks after a few of those ends with status 3. The
// screen is kept in memory only; pauses and tones take no time.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

using Clock = std::chrono::steady_clock;

// A key press with the name it was given by, for the times.
struct NamedKey {
  KeyPress Press;
  std::string Name;  // empty for a typed character
};

class HeadlessConsole : public orvel::screen::Console {
 public:
  explicit HeadlessConsole(std::deque<NamedKey> keys)
      : Console(ScreenColumns, ScreenRows), keys_(std::move(keys)) {}

  // Each named key with the milliseconds until the next wait for a key.
  const std::vector<std::pair<std::string, double>>& Times() const { return times_; }

  void Pause(int) override {}
  void PlayTone(int, int) override {}

 protected:
  KeyPress ReadPress() override {
    const auto now = Clock::now();
    if (!last_name_.empty()) {
      times_.emplace_back(last_name_,
                          std::chrono::duration<double, std::milli>(now - last_given_).count());
    }
    last_name_.clear();
    if (keys_.empty()) {
      if (++escapes_ > SpareEscapes) throw Stuck("the viewer did not end after the last key");
      return KeyPress{orvel::screen::KeyEsc, 0};
    }
    const NamedKey key = keys_.front();
    keys_.pop_front();
    last_name_ = key.Name;
    last_given_ = Clock::now();
    return key.Press;
  }
  // Keys count as typed one at a time, so loops that discard typed-ahead
  // keys leave the script alone.
  bool PressWaiting() override { return false; }

 private:
  std::deque<NamedKey> keys_;
  int escapes_ = 0;
  std::string last_name_;
  Clock::time_point last_given_;
  std::vector<std::pair<std::string, double>> times_;
};

void AddKeys(std::deque<NamedKey>& keys, std::string_view argument) {
  using namespace orvel::screen;
  struct Named {
    std::string_view Name;
    KeyPress Press;
  };
  static constexpr Named named[] = {
      {"F3", {KeyExtended, ScanF3}},
      {"F4", {KeyExtended, ScanF4}},
      {"F5", {KeyExtended, ScanF5}},
      {"F7", {KeyExtended, ScanF7}},
      {"F9", {KeyExtended, ScanF9}},
      {"Enter", {KeyEnter, 0}},
      {"Esc", {KeyEsc, 0}},
      {"Home", {KeyExtended, ScanHome}},
      {"End", {KeyExtended, ScanEnd}},
      {"PgUp", {KeyExtended, ScanPgUp}},
      {"PgDn", {KeyExtended, ScanPgDn}},
  };
  for (const auto& key : named) {
    if (argument == key.Name) {
      keys.push_back({key.Press, std::string(key.Name)});
      return;
    }
  }
  for (const char c : argument) keys.push_back({{static_cast<std::uint8_t>(c), 0}, ""});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr
        << "usage: orvel-headless TABLE [F3|F4|F5|F7|F9|Enter|Esc|Home|End|PgUp|PgDn|TEXT]...\n";
    return 2;
  }
  std::deque<NamedKey> keys;
  for (int i = 2; i < argc; ++i) AddKeys(keys, argv[i]);
  HeadlessConsole console(std::move(keys));
  int status = 0;
  std::exception_ptr ended_by;
  try {
    status = orvel::front::RunViewer(console, {argv[0], argv[1]});
  } catch (...) {
    ended_by = std::current_exception();
  }
  if (std::getenv("ORVEL_KEY_TIMES") != nullptr) {
    for (const auto& [name, ms] : console.Times())
      std::fprintf(stderr, "%s %.3f ms\n", name.c_str(), ms);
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
