#pragma once

// The progress line of orvel-export: one line on standard error, drawn only
// when that is a terminal, redrawn in place with a carriage return at most
// every RedrawInterval and blanked out again at the end, so that nothing of it
// stays on the screen and the exported bytes never see it.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace orvel::tools {

using ProgressClock = std::chrono::steady_clock;

// "orvel-export: 1234 of 5000 records (24%), 0:07": the records done of the
// total, the share done in whole percent (never above 100) and the elapsed
// time as m:ss, or h:mm:ss from one hour on.
std::string ProgressText(std::int64_t records_done, std::int64_t record_count,
                         ProgressClock::duration elapsed);

class ProgressLine {
 public:
  // Nothing is drawn during the first FirstDrawDelay after `start`, so a
  // short export leaves the terminal untouched.
  static constexpr std::chrono::milliseconds FirstDrawDelay{250};
  static constexpr std::chrono::milliseconds RedrawInterval{250};

  // Draws on `out`, which the caller has found to be a terminal; `start` is
  // when the export began.
  ProgressLine(std::ostream& out, ProgressClock::time_point start);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // Clears the line, also when an error unwinds the export, so that the
  // error message starts on a clean line.
  ~ProgressLine();

  // Called before record `record_number` of `record_count` is written, at
  // time `now`: redraws the line when its time has come, else does nothing.
  void Show(std::int32_t record_number, std::int32_t record_count, ProgressClock::time_point now);

  // For a run over many tables: "orvel-export: 12 of 200 tables, 34567
  // records, 0:07", redrawn when its time has come.
  void ShowTables(std::int64_t tables_done, std::int64_t table_count, std::int64_t records_done,
                  ProgressClock::time_point now);

  // Blanks the line out and puts the cursor back at its start; nothing when
  // no line is shown.
  void Clear();

 private:
  // Draws `text` when its time has come.
  void Draw(const std::string& text, ProgressClock::time_point now);

  std::ostream& out_;
  ProgressClock::time_point start_;
  ProgressClock::time_point next_draw_;
  std::size_t shown_width_ = 0;
};

}  // namespace orvel::tools
