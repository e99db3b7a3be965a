// orvel TABLE: the viewer on the controlling terminal. main owns the terminal
// console, runs the viewer, and ends every way out the same: exit steps (the
// tables closed), the terminal given back, then a one-line message on
// standard error and the exit status. `orvel --help` and `orvel --version`
// answer on standard output before any terminal is taken.

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_error.h"
#include "front/viewer.h"
#include "platform/exit_steps.h"
#include "platform/ncurses_console.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"

namespace {

// Without a terminal the usage line still reaches the user, on standard
// error.
int ExitWithoutTerminal(const std::vector<std::string>& args,
                        const orvel::platform::TerminalError& error) {
  if (!orvel::front::TableArgumentValid(args)) {
    for (const auto& line : orvel::front::BannerLines()) std::cerr << line << '\n';
    std::cerr << '\n' << orvel::front::UsageLine(args) << '\n';
    return 1;
  }
  std::cerr << "orvel: " << error.what() << '\n';
  return error.ExitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  using orvel::platform::Terminated;
  // Before anything is opened: the table must never become standard output.
  if (!orvel::platform::FillClosedStandardDescriptors()) return 1;
  orvel::platform::InstallSignalHandlers();
  const std::vector<std::string> args(argv, argv + argc);
  if (const auto answer = orvel::front::CommandLineAnswer(args)) {
    std::cout << *answer << std::flush;
    return std::cout ? 0 : 1;
  }

  // Why the table cannot be opened goes first, on standard error, before the
  // banner and the usage line.
  if (const auto problem = orvel::front::CommandLineProblem(args)) std::cerr << *problem << '\n';

  std::unique_ptr<orvel::platform::NcursesConsole> console;
  try {
    console = std::make_unique<orvel::platform::NcursesConsole>();
  } catch (const orvel::platform::TerminalError& error) {
    return ExitWithoutTerminal(args, error);
  }

  int status = 0;
  std::exception_ptr ended_by;
  try {
    status = orvel::front::RunViewer(*console, args);
  } catch (...) {
    ended_by = std::current_exception();
  }
  // The tables are closed before the terminal goes back, so that a failure
  // while closing is reported like any other.
  std::exception_ptr step_error = orvel::platform::RunExitSteps();
  if (!ended_by) ended_by = step_error;
  console.reset();

  if (!ended_by) return status;
  if (const auto error = orvel::AsRunError(ended_by)) {
    std::cerr << "orvel: " << error->what() << '\n';
    return orvel::RunErrorExitStatus(error->Code());
  }
  try {
    std::rethrow_exception(ended_by);
  } catch (const Terminated& terminated) {
    std::cerr << "orvel: ended by signal " << terminated.Signal << '\n';
    return terminated.ExitStatus();
  } catch (const std::exception& error) {
    std::cerr << "orvel: " << error.what() << '\n';
    return 1;
  }
}
