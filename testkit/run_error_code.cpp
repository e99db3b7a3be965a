/*
 * Turns run-time errors into values a test can compare, by catching the exception or by replacing
 * the engine's error hook.
 */
#include "testkit/run_error_code.h"

#include <gtest/gtest.h>

#include "engine/table_slots.h"

namespace orvel::testkit {

std::optional<RunError> RunErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error;
  }
  ADD_FAILURE() << "the action ended normally, without a run-time error";
  return std::nullopt;
}

int RunErrorCode(const std::function<void()>& action) {
  const auto error = RunErrorOf(action);
  return error ? error->Code() : 0;
}

ErrorRecorder::ErrorRecorder() : previous_(engine::EngineErrorHook) {
  engine::EngineErrorHook = [this](int code, std::int32_t context, const std::string&) {
    errors_.push_back({code, context});
  };
}

// Nested recorders must go in reverse order of creation, since each puts back the hook it found.
ErrorRecorder::~ErrorRecorder() { engine::EngineErrorHook = previous_; }

}  // namespace orvel::testkit
