/*
 * Builds progress texts and keeps one of them on a single terminal line. Show and ShowTables
 * compare the caller's time with next_draw_ and, once it is reached, pass a fresh text to Draw,
 * which overwrites the old one and sets the next due time. Drawing and erasing share shown_width_,
 * the widest text since the last Clear, so that Clear blanks every column used.
 */
#include "tools/progress_line.h"

#include <algorithm>
#include <string>

namespace orvel::tools {
namespace {

std::string TwoDigits(long long value) {
  return std::string(value < 10 ? "0" : "") + std::to_string(value);
}

// The time as m:ss, or h:mm:ss from one hour on.
std::string ElapsedText(ProgressClock::duration elapsed) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  const long long hours = seconds / 3600;
  // Whole minutes left after the hours: 3725 s gives 62 % 60 = 2, so the text is 1:02:05.
  const long long minutes = seconds / 60 % 60;
  std::string time =
      hours > 0 ? std::to_string(hours) + ":" + TwoDigits(minutes) : std::to_string(minutes);
  return time + ":" + TwoDigits(seconds % 60);
}

}  // namespace

std::string ProgressText(std::int64_t records_done, std::int64_t record_count,
                         ProgressClock::duration elapsed) {
  // An empty table counts as complete, which also avoids dividing by zero. Division truncates, so
  // 4999 of 5000 stays at 99.
  const std::int64_t percent =
      record_count > 0 ? std::min<std::int64_t>(100, records_done * 100 / record_count) : 100;
  return "orvel-export: " + std::to_string(records_done) + " of " + std::to_string(record_count) +
         " records (" + std::to_string(percent) + "%), " + ElapsedText(elapsed);
}

ProgressLine::ProgressLine(std::ostream& out, ProgressClock::time_point start)
    : out_(out), start_(start), next_draw_(start + FirstDrawDelay) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Show(std::int32_t record_number, std::int32_t record_count,
                        ProgressClock::time_point now) {
  if (now < next_draw_) return;
  // The record named is still to be written, so one fewer is done.
  Draw(ProgressText(record_number - 1, record_count, now - start_), now);
}

void ProgressLine::ShowTables(std::int64_t tables_done, std::int64_t table_count,
                              std::int64_t records_done, ProgressClock::time_point now) {
  if (now < next_draw_) return;
  Draw("orvel-export: " + std::to_string(tables_done) + " of " + std::to_string(table_count) +
           " tables, " + std::to_string(records_done) + " records, " + ElapsedText(now - start_),
       now);
}

void ProgressLine::Draw(const std::string& text, ProgressClock::time_point now) {
  // Counted from this drawing, not from the missed due time, so a long gap brings no burst of
  // redraws.
  next_draw_ = now + RedrawInterval;
  // A shorter text is padded, so that each drawing covers the one before it.
  out_ << '\r' << text;
  if (text.size() < shown_width_) out_ << std::string(shown_width_ - text.size(), ' ');
  out_ << std::flush;
  shown_width_ = std::max(shown_width_, text.size());
}

void ProgressLine::Clear() {
  if (shown_width_ == 0) return;
  out_ << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
  shown_width_ = 0;
}

}  // namespace orvel::tools
