/*
 * Forks, runs a callable in the child and carries its int result back to the parent through the
 * exit status.
 */
#include "testkit/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace orvel::testkit {
namespace {

constexpr uid_t Nobody = 65534;

}  // namespace

int RunInChild(const std::function<int()>& body, bool as_ordinary_user) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    int result = 255;
    // The group changes first: once setuid has given up root, setgid would be refused.
    if (as_ordinary_user && ::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
      ::_exit(254);
    }
    try {
      result = body();
    } catch (...) {
      result = 255;
    }
    ::_exit(result);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace orvel::testkit
