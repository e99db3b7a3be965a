#pragma once

// The signals that end a program by default (EndingSignals) end the viewer
// the way a run-time error does: their handlers only note the signal, and the
// places that may wait long (key reads, the lock retry loop, walks through a
// whole table) call EndIfSignalled, which unwinds to main. main then runs the
// exit steps, restores the terminal and exits with 128 + the signal. SIGINT
// (Ctrl-C) is ignored for the whole run; SIGPIPE and SIGXFSZ are ignored in
// both programs (IgnoreWriteSignals), so that a closed pipe and a file past
// the size limit are write errors, reported like a full disk.

#include <vector>

namespace orvel::platform {

// Thrown by EndIfSignalled; caught only in main.
struct Terminated {
  int Signal;
  int ExitStatus() const { return 128 + Signal; }
};

// The signals whose default action ends the program and which a program may
// handle: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and the real-time
// signals. Not among them: SIGPIPE and SIGXFSZ (ignored, see above), SIGKILL
// (it cannot be handled; an output being written has no name, see
// platform/replacement_file.h, so it leaves nothing), and the signals of a
// fault in the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP, SIGSYS), after which nothing the program would do is safe.
const std::vector<int>& EndingSignals();

// Ignores SIGPIPE and SIGXFSZ: a write to a closed pipe then fails with
// EPIPE, one past the file size limit with EFBIG.
void IgnoreWriteSignals();

// Installs the viewer's handlers described above. Call once, early in main.
void InstallSignalHandlers();

// Throws Terminated when a signal was noted; otherwise returns.
void EndIfSignalled();

// Notes `signal` as if its handler had run (tests, and a terminal that went away).
void NoteSignal(int signal);

}  // namespace orvel::platform
