#pragma once

// EngineFixture: the base of engine tests that start from a clean engine.
// Before each test the engine starts afresh (built-in settings, empty slots,
// default hooks, a new OpenFilesList); afterwards it starts afresh again,
// dropping any tables the test left open, and forgets the exit steps.

#include <gtest/gtest.h>

#include <optional>

#include "platform/clock.h"

namespace orvel::testkit {

class EngineFixture : public ::testing::Test {
 protected:
  // `today`, when given, is what Today() returns while each test runs; the
  // system clock serves again after it.
  explicit EngineFixture(std::optional<platform::LocalDate> today = std::nullopt) : today_(today) {}

  void SetUp() override;
  void TearDown() override;

 private:
  std::optional<platform::LocalDate> today_;
};

}  // namespace orvel::testkit
