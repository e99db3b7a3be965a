/*
 * Checks the progress texts, the timing of redraws and the exact bytes written. Times are passed
 * in as arguments and a string stream takes the output, so no test has to sleep or needs a
 * terminal.
 */
#include "tools/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace orvel::tools {
namespace {

using namespace std::chrono_literals;

TEST(ProgressText, RecordsPercentAndElapsedTime) {
  struct Case {
    std::int64_t done, count;
    ProgressClock::duration elapsed;
    const char* text;
  };
  // The last row needs 64-bit arithmetic, as 2147483646 * 100 does not fit in 32 bits.
  const Case cases[] = {
      {0, 5000, 0s, "orvel-export: 0 of 5000 records (0%), 0:00"},
      {1234, 5000, 7900ms, "orvel-export: 1234 of 5000 records (24%), 0:07"},
      {4999, 5000, 61s, "orvel-export: 4999 of 5000 records (99%), 1:01"},
      {6000, 5000, 600s, "orvel-export: 6000 of 5000 records (100%), 10:00"},  // records appended
      {2147483646, 2147483647, 3725s,
       "orvel-export: 2147483646 of 2147483647 records (99%), 1:02:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressText(c.done, c.count, c.elapsed), c.text) << c.text;
}

TEST(ProgressLine, DrawsLateAndSeldomInPlaceAndClearsAtTheEnd) {
  std::ostringstream out;
  const auto start = ProgressClock::time_point{} + 1h;
  const std::string last = "orvel-export: 42 of 100 records (42%), 0:01";
  {
    ProgressLine line(out, start);
    line.Show(1, 100, start);
    line.Show(40, 100, start + 249ms);
    EXPECT_EQ(out.str(), "");  // a short export draws nothing
    // Exactly 250 ms is late enough to draw. The next drawing is then due at 500 ms, so the call
    // at 499 ms is dropped.
    line.Show(41, 100, start + 250ms);
    line.Show(42, 100, start + 499ms);
    line.Show(43, 100, start + 1500ms);
    EXPECT_EQ(out.str(), "\rorvel-export: 40 of 100 records (40%), 0:00\r" + last);
    // Emptied so that only the destructor's output is left to compare after the block.
    out.str("");
  }
  EXPECT_EQ(out.str(), "\r" + std::string(last.size(), ' ') + "\r");
}

TEST(ProgressLine, ClearsNothingWhenNothingWasDrawn) {
  std::ostringstream out;
  {
    ProgressLine line(out, ProgressClock::now());
    line.Clear();
  }
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace orvel::tools
