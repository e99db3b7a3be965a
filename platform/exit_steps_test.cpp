/*
 * Checks the order, replacement and error reporting of exit steps, and that the clock's date can
 * be fixed and released. Both work on state that outlives a single test, so each test sets that
 * state itself.
 */
#include "platform/exit_steps.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/clock.h"

namespace orvel::platform {
namespace {

TEST(ExitSteps, RunInReverseOrderOnceEachAndPastAFailingStep) {
  // Steps left registered by other code would otherwise run here too.
  ClearExitSteps();
  std::string order;
  RegisterExitStep("locks", [&] { order += "L"; });
  RegisterExitStep("tables", [&] {
    order += "T";
    throw std::runtime_error("header not written");
  });
  RegisterExitStep("screen", [&] {
    order += "S";
    throw std::runtime_error("second failure");
  });
  // The order stays locks, tables, screen, so the reverse run gives "S", "t", "L"; the replaced
  // "T" never appears.
  RegisterExitStep("tables", [&] {  // again: keeps its place, runs once
    order += "t";
    throw std::runtime_error("header not written");
  });
  testing::internal::CaptureStderr();
  const std::exception_ptr first = RunExitSteps();
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_EQ(order, "StL");
  // Stops the test here on null, which rethrow_exception must not be given.
  ASSERT_TRUE(first);
  try {
    std::rethrow_exception(first);
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "second failure");  // the first one thrown
  }
  EXPECT_EQ(reported, "exit step screen: second failure\nexit step tables: header not written\n");
  EXPECT_FALSE(RunExitSteps()) << "every step ran already";
  EXPECT_EQ(order, "StL");
}

TEST(Clock, TodayCanBeFixed) {
  SetToday(LocalDate{1999, 12, 31});
  EXPECT_EQ(Today(), (LocalDate{1999, 12, 31}));
  // Releases the date, so that it does not stay at 1999 for later tests.
  SetToday(std::nullopt);
  const LocalDate today = Today();
  EXPECT_GE(today.Year, 2024);
  EXPECT_TRUE(today.Month >= 1 && today.Month <= 12);
}

}  // namespace
}  // namespace orvel::platform
