#include "platform/signals.h"

#include <csignal>

namespace orvel::platform {
namespace {

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void NoteSignalHandler(int signal) { pending_signal = signal; }

}  // namespace

void InstallSignalHandlers() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // A file grown past the size limit is a write error (EFBIG) like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = NoteSignalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the flag is seen
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void EndIfSignalled() {
  if (pending_signal != 0) throw Terminated{pending_signal};
}

void NoteSignal(int signal) { pending_signal = signal; }

}  // namespace orvel::platform
