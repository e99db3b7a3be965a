#include "platform/signals.h"

#include <csignal>

namespace orvel::platform {
namespace {

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void NoteSignalHandler(int signal) { pending_signal = signal; }

}  // namespace

const std::vector<int>& EndingSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> list = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                             SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) list.push_back(signal);
    return list;
  }();
  return signals;
}

void IgnoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void InstallSignalHandlers() {
  IgnoreWriteSignals();
  struct sigaction action {};
  action.sa_handler = NoteSignalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the flag is seen
  for (const int signal : EndingSignals()) sigaction(signal, &action, nullptr);
  // Ctrl-C arrives as a key in raw mode; sent as a signal it does nothing.
  std::signal(SIGINT, SIG_IGN);
}

void EndIfSignalled() {
  if (pending_signal != 0) throw Terminated{pending_signal};
}

void NoteSignal(int signal) { pending_signal = signal; }

}  // namespace orvel::platform
