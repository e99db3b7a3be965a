// The export menu and the dialogs around the writers: the file-name prompt,
// the create-failure message, the progress window with its Esc abort, and
// the closing message. The writers themselves (export/sql_script.h,
// export/csv_file.h) never touch the screen.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "export/export_formats.h"
#include "export/number_text.h"
#include "export/sql_script.h"
#include "export/table_names.h"
#include "front/line_editor.h"
#include "front/table_text.h"
#include "front/viewer.h"
#include "platform/cp437.h"
#include "platform/locale.h"
#include "platform/ncurses_console.h"
#include "platform/signals.h"
#include "screen/keys.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {

namespace {

// The progress of a walk through the table: the record number shown in the
// progress window and Esc looked for between two records. Both are done at
// the first record and then at most every ProgressInterval, so that a walk
// through millions of records does not spend its time on the screen.
class WalkProgress {
 public:
  bool operator()(std::int32_t record_number, std::int32_t record_count) {
    platform::EndIfSignalled();
    // The clock itself is read every ClockStride records only.
    if (!first_ && ++since_clock_ < ClockStride) return true;
    since_clock_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (!first_ && now < next_look_) return true;
    first_ = false;
    next_look_ = now + ProgressInterval;
    auto& console = screen::ActiveConsole();
    if (console.KeyWaiting()) {
      const std::uint8_t character = console.GetKey();
      // An extended key is read whole, so its scan code is never taken for Esc.
      if (character == screen::KeyExtended) {
        console.GetKey();
      } else if (character == screen::KeyEsc) {
        aborted_ = true;
        return false;
      }
    }
    screen::WriteAt(
        2, 1,
        exporting::NumberText(record_number, 0) + "/" + exporting::NumberText(record_count, 0),
        DialogColour);
    return true;
  }

  bool Aborted() const { return aborted_; }

 private:
  static constexpr std::chrono::milliseconds ProgressInterval{50};
  static constexpr int ClockStride = 64;
  int since_clock_ = 0;
  bool first_ = true;
  bool aborted_ = false;
  std::chrono::steady_clock::time_point next_look_;
};

// The export dialog of every format: name, file, progress, message. The
// table goes back to the record that was current before, so the page on the
// screen and the table agree again. A format that a table without fields
// cannot have is refused for one, saying so, before any name is asked for.
void RunExport(const exporting::ExportFormat& format) {
  if (format.NeedsColumns && !exporting::HasSqlScript()) {
    ShowRefusal("A table without fields has no " + std::string(format.Title));
    return;
  }
  const auto name = AskFileName(format.ProposedExtension);
  if (!name) return;
  DialogOutput output;
  if (!output.Open(*name, false)) {
    ShowCreateError(DialogKeyColour);
    return;
  }
  ShowStatusBar(StatusBarMode::Abort);
  screen::OpenWindow(20, 2, 0, DialogColour, "");
  const std::int32_t current_record = engine::RecordNumber();
  WalkProgress progress;
  const bool written = output.Write([&](std::ostream& out, const std::string& output_name) {
    exporting::WriteFormat(
        format, ShownTableFacts(), out, output_name,
        [&progress](std::int32_t record, std::int32_t count) { return progress(record, count); });
  });
  if (current_record >= 1) engine::GoToRecord(current_record);

  auto& console = screen::ActiveConsole();
  if (!written) {
    screen::CloseWindow();
    ShowCreateError(DialogKeyColour);
    ShowStatusBar(StatusBarMode::Browse);
    return;
  }
  console.ClearRegion();
  screen::WriteAt(2, 1, progress.Aborted() ? "Aborted by user!" : "All done!", DialogColour);
  console.Pause(500);
  screen::CloseWindow();
  ShowStatusBar(StatusBarMode::Browse);
}

}  // namespace

bool DialogOutput::Open(const std::string& name, bool replace_read_only) {
  // On the terminal the screen is on, the text would be painted over.
  if (name.empty() && platform::StandardOutputIsTheTerminal()) return false;
  using ReadOnlyFile = platform::OutputFile::ReadOnlyFile;
  return output_.Choose(name, TablePath) &&
         !output_.CreateReplacing(replace_read_only ? ReadOnlyFile::MakeWritable
                                                    : ReadOnlyFile::Refuse);
}

bool DialogOutput::Write(const WriteFunction& write) {
  try {
    write(output_.Stream(), output_.Name());
  } catch (const RunError&) {
    // The writer ends with a run-time error when a write fails; the output
    // is dropped with the previous file kept when this object goes.
    if (!output_.WriteFailed()) throw;
    return false;
  }
  return !output_.Finish();
}

std::optional<std::string> AskFileName(std::string_view extension) {
  constexpr int FieldWidth = 50;
  screen::OpenWindow(69, 2, 0, DialogColour, "");
  const std::string proposed_name =
      exporting::TableBaseName(TableFileName) + std::string(extension);
  std::string proposed = platform::Utf8ToCp437(proposed_name);
  if (proposed.size() > FieldWidth) proposed.resize(FieldWidth);
  screen::WriteAt(2, 1, "Enter filename: " + proposed, DialogColour);
  const auto typed = EditPrompt(18, 1, PromptColour, FieldWidth, true);
  screen::CloseWindow();
  if (!typed) return std::nullopt;
  // The field shows the proposal only as far as code page 437 and the
  // field's width allow ("?" for a character such as the euro sign); taken
  // as it stands, it means the name the table's own name gives.
  if (*typed == proposed) return proposed_name;
  return platform::Cp437ToUtf8(*typed);
}

void ShowCreateError(std::uint8_t attribute) {
  screen::OpenWindow(52, 2, 0, DialogColour, "");
  screen::WriteAt(4, 1, "Error writing file! Press any key to continue.", attribute);
  ErrorBeep();
  WaitAnyKey();
  screen::CloseWindow();
}

exporting::TableFacts ShownTableFacts() {
  return {TablePath,
          TableFileName,
          &ShownCodePage.Page,
          ShownCodePage.Description(),
          platform::DateSeparator(),
          false};
}

void ShowExportMenu() {
  // The formats of the menu, numbered from 1 in the order of the list.
  std::vector<const exporting::ExportFormat*> entries;
  for (const auto& format : exporting::ExportFormats()) {
    if (!format.MenuEntry.empty()) entries.push_back(&format);
  }
  const int rows = static_cast<int>(entries.size());
  auto& console = screen::ActiveConsole();
  screen::OpenWindow(37, rows + 3, 0, DialogColour, "");
  for (int i = 0; i < rows; ++i) {
    screen::WriteAt(2, i + 1, std::string(1, static_cast<char>('1' + i)), DialogKeyColour);
    screen::WriteAt(4, i + 1, std::string(entries[static_cast<std::size_t>(i)]->MenuEntry),
                    DialogColour);
  }
  screen::WriteAt(2, rows + 2, "Press 1.. to select, Esc to cancel", DialogKeyColour);
  for (;;) {
    std::uint8_t key = console.GetKey();
    // An extended key is read whole, so that its scan code is never taken for a choice.
    if (key == screen::KeyExtended) console.GetKey();
    // A new screen size closes the menu as Esc does.
    if (screen::ScreenSizeChanged()) key = screen::KeyEsc;
    bool chosen = true;
    if (key >= '1' && key < '1' + rows) {
      screen::CloseWindow();
      RunExport(*entries[key - '1']);
    } else if (key == screen::KeyEsc) {
      screen::CloseWindow();
    } else {
      chosen = false;
    }
    DiscardWaitingKeys();
    if (chosen) return;
  }
}

}  // namespace orvel::front
