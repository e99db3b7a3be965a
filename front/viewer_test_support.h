#pragma once

// What the viewer's headless tests share: a fixture that works in a fresh
// temporary directory (the current directory while the test runs, so that
// the table can be named as a user types it and exports land beside it), and
// running the viewer on a RecordingConsole.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "front/viewer.h"
#include "screen/keys.h"
#include "testkit/dbf_builder.h"
#include "testkit/recording_console.h"
#include "testkit/temp_dir.h"

namespace orvel::front {

inline screen::KeyPress Key(std::uint8_t scan) { return screen::Extended(scan); }
inline constexpr screen::KeyPress Esc = screen::Character(screen::KeyEsc);
inline constexpr screen::KeyPress Enter = screen::Character(screen::KeyEnter);
// Alt-Y blanks a prompt's field, so a test can type a name of its own.
inline screen::KeyPress ClearField() { return screen::Extended(screen::ScanAltY); }

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  void TearDown() override { std::filesystem::current_path(previous_directory_); }

  // Runs the viewer on the table `table` (a path as typed on the command
  // line) with the keys scripted on `console`; gives the exit status.
  static int RunOn(testkit::RecordingConsole& console, const std::string& table) {
    return RunViewer(console, {"orvel", table});
  }

  static std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
    return testkit::ReadFileBytes(path);
  }

  const testkit::TempDir& Dir() const { return dir_; }

 private:
  testkit::TempDir dir_;
  std::filesystem::path previous_directory_;
};

// Checks that `screen` shows the create-failure message with its text in
// `attribute`.
inline void ExpectCreateError(const testkit::ScreenSnapshot& screen, std::uint8_t attribute) {
  EXPECT_NE(screen.Line(12).find("Error writing file! Press any key to continue."),
            std::string::npos)
      << screen.Picture();
  EXPECT_EQ(screen.At(18, 12).Attribute, attribute);
}

// A recording console that also keeps the screen at each pause, where the
// dialogs show their closing messages ("All done!") without asking for a key.
class PauseRecordingConsole : public testkit::RecordingConsole {
 public:
  using RecordingConsole::RecordingConsole;
  void Pause(int ms) override {
    PausedScreens.push_back(Snapshot());
    RecordingConsole::Pause(ms);
  }
  std::vector<testkit::ScreenSnapshot> PausedScreens;
};

}  // namespace orvel::front
