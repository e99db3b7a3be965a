/*
 * Restarts the engine around each test and overrides the clock only when the fixture was given a
 * date.
 */
#include "testkit/engine_fixture.h"

#include "engine/table_slots.h"
#include "platform/exit_steps.h"

namespace orvel::testkit {

void EngineFixture::SetUp() {
  engine::StartEngine();
  if (today_) platform::SetToday(today_);
}

void EngineFixture::TearDown() {
  engine::StartEngine();
  platform::ClearExitSteps();
  if (today_) platform::SetToday(std::nullopt);
}

}  // namespace orvel::testkit
