/*
 * Checks that the lists grow in proportion to their size, keep item order and reject bad positions
 * without changing. The pointer tests store addresses of locals, which is fine because the base
 * list neither reads nor frees its items. The last test runs the same growth and position checks
 * through LineList, whose items must be released.
 */
#include "engine/pointer_list.h"

#include <gtest/gtest.h>

#include "engine/line_list.h"
#include "testkit/run_error_code.h"

namespace orvel::engine {
namespace {

using testkit::RunErrorCode;

TEST(PointerList, GrowsByItsDeltaAndKeepsOrder) {
  PointerList list(32, 16);
  int items[50];
  for (int i = 0; i < 32; ++i) list.Insert(&items[i]);
  EXPECT_EQ(list.Limit(), 32);
  list.Insert(&items[32]);
  EXPECT_EQ(list.Limit(), 48);
  EXPECT_EQ(list.Count(), 33);
  list.AtInsert(0, &items[40]);
  EXPECT_EQ(list.At(0), &items[40]);
  EXPECT_EQ(list.At(1), &items[0]);
  // The insertion at the front moved this item from position 32 to 33.
  EXPECT_EQ(list.IndexOf(&items[32]), 33);
  list.Delete(&items[40]);
  EXPECT_EQ(list.At(0), &items[0]);
  EXPECT_EQ(list.IndexOf(&items[40]), -1);
  list.SetLimit(10);  // never below the count
  EXPECT_EQ(list.Limit(), 33);
  list.FreeAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Limit(), 33);
}

TEST(PointerList, AMillionInsertionsGrowTheCapacityAFewDozenTimes) {
  // Each growth copies the whole list; with a fixed step of 10 a million
  // lines meant 100,000 copies.
  PointerList list(50, 10);
  int item = 0;
  int growths = 0;
  for (int i = 0; i < 1000000; ++i) {
    const std::int32_t limit = list.Limit();
    list.Insert(&item);
    if (list.Limit() != limit) ++growths;
  }
  EXPECT_EQ(list.Count(), 1000000);
  // Growing by half takes 25 steps here: 50, 75, 112, 168 and so on up to 1255722.
  EXPECT_LE(growths, 40);
  EXPECT_LT(list.Limit(), 1500000 + 1);
}

TEST(PointerList, PositionsOutsideTheListAreRunTimeError213AndChangeNothing) {
  PointerList list(2, 1);
  int a = 0, b = 0;
  list.Insert(&a);
  list.Insert(&b);
  EXPECT_EQ(RunErrorCode([&] { list.At(2); }), 213);
  EXPECT_EQ(RunErrorCode([&] { list.At(-1); }), 213);
  EXPECT_EQ(RunErrorCode([&] { list.AtDelete(2); }), 213);
  // Position 2 equals Count and would append, so 3 is the first invalid one.
  EXPECT_EQ(RunErrorCode([&] { list.AtInsert(3, &a); }), 213);
  int other = 0;
  // IndexOf returns -1 for an absent item, which AtDelete then rejects.
  EXPECT_EQ(RunErrorCode([&] { list.Delete(&other); }), 213);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(1), &b);
}

TEST(LineList, HoldsLinesWithTheirMarks) {
  LineList lines(50, 10);
  lines.AddLine("first", HardLineEnd);
  lines.AddLine("", HardLineEnd);
  lines.InsertLine(1, "wrapped ", SoftLineEnd);
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.LineText(1), "wrapped ");
  EXPECT_EQ(lines.LineMark(1), SoftLineEnd);
  EXPECT_EQ(lines.LineText(2), "");
  // Each line adds two to its text length, even an empty one.
  EXPECT_EQ(lines.TextSize(), 5 + 2 + 8 + 2 + 0 + 2);
  for (int i = 0; i < 60; ++i) lines.AddLine("x", HardLineEnd);
  // The 51st line grows the capacity by max(10, 25, 1), from 50 to 75.
  EXPECT_EQ(lines.Limit(), 75);
  EXPECT_EQ(RunErrorCode([&] { lines.LineText(63); }), 213);
  lines.FreeAll();  // frees every line; the sanitizer build sees a leak otherwise
  EXPECT_EQ(lines.Count(), 0);
}

}  // namespace
}  // namespace orvel::engine
