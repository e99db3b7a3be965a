#pragma once

// Exit steps: actions that run when the program ends for any reason (a
// normal quit, a run-time error, a signal), in reverse order of their
// registration. The engine registers two: the disk-file layer's step that
// releases byte-range locks, then the table slots' step that closes every
// table, so the tables are closed first.

#include <exception>
#include <functional>
#include <string>

namespace orvel::platform {

// Registers `step` under `name` to run at the end. A name registered again
// keeps its place in the order and gets the new step.
void RegisterExitStep(const std::string& name, std::function<void()> step);

// Runs every registered step once, last registered first, and forgets them.
// A step that throws is reported on stderr as one line ("exit step <name>:
// <what>") and the later steps still run. Gives the first error thrown (null
// when every step ended normally), so the caller can let it decide the
// program's message and exit status.
std::exception_ptr RunExitSteps();

// Forgets every registered step without running it (tests).
void ClearExitSteps();

}  // namespace orvel::platform
