#pragma once

// SIGTERM and SIGHUP end the program the way a run-time error does: their
// handlers only note the signal, and the places that may wait long (key
// reads, the lock retry loop, walks through a whole table) call
// EndIfSignalled, which unwinds to main. main then runs the exit steps,
// restores the terminal and exits with 128 + the signal. SIGINT (Ctrl-C),
// SIGPIPE and SIGXFSZ are ignored for the whole run: a closed pipe and a file
// past the size limit are write errors.

namespace orvel::platform {

// Thrown by EndIfSignalled; caught only in main.
struct Terminated {
  int Signal;
  int ExitStatus() const { return 128 + Signal; }
};

// Installs the handlers described above. Call once, early in main.
void InstallSignalHandlers();

// Throws Terminated when a signal was noted; otherwise returns.
void EndIfSignalled();

// Notes `signal` as if its handler had run (tests, and a terminal that went away).
void NoteSignal(int signal);

}  // namespace orvel::platform
