#pragma once

// Running an action that should end the program with a run-time error, and
// recording the errors the engine reports through its hook.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/run_error.h"

namespace orvel::testkit {

// The run-time error number `action` ended with. Fails the calling test (and
// gives 0) when it ended normally.
int RunErrorCode(const std::function<void()>& action);

// The RunError `action` ended with; std::nullopt (and a failed test) when it
// ended normally.
std::optional<RunError> RunErrorOf(const std::function<void()>& action);

// One report that reached EngineErrorHook.
struct ReportedError {
  int Code;
  std::int32_t Context;
  friend bool operator==(const ReportedError&, const ReportedError&) = default;
  // Shown as "(code, context)" in test failures.
  friend std::ostream& operator<<(std::ostream& out, const ReportedError& error) {
    return out << '(' << error.Code << ", " << error.Context << ')';
  }
};

// While it exists, EngineErrorHook records each report and returns instead of
// ending the program, so a test can check the (code, context) pairs and that
// the operation stopped as it should. The hook in place before comes back
// when it goes.
class ErrorRecorder {
 public:
  ErrorRecorder();
  ~ErrorRecorder();
  ErrorRecorder(const ErrorRecorder&) = delete;
  ErrorRecorder& operator=(const ErrorRecorder&) = delete;

  const std::vector<ReportedError>& Errors() const { return errors_; }
  void Clear() { errors_.clear(); }

 private:
  std::vector<ReportedError> errors_;
  std::function<void(int, std::int32_t, const std::string&)> previous_;
};

}  // namespace orvel::testkit
