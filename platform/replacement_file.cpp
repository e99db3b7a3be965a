#include "platform/replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace orvel::platform {
namespace {

constexpr int SymbolicLinkLimit = 40;

// The temporary file to remove when an ending signal arrives while it is
// written; a handler may only touch plain memory.
char pending_removal[PATH_MAX + 1] = {};

extern "C" void RemoveAndEnd(int signal) {
  if (pending_removal[0] != '\0') ::unlink(pending_removal);
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

// A signal that the program handles itself (the viewer notes it and unwinds,
// which removes the file) or ignores keeps its disposition.
void ArmRemoval(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(pending_removal, path.c_str(), path.size() + 1);
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) continue;
    action = {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

void DisarmRemoval() {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == RemoveAndEnd) {
      std::signal(signal, SIG_DFL);
    }
  }
  pending_removal[0] = '\0';
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// `path` with its symbolic links followed to the name they finally point
// at, which need not exist yet.
std::string LinkTarget(std::string path) {
  for (int i = 0; i < SymbolicLinkLimit; ++i) {
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size() - 1);
    if (length < 0) break;
    const std::string target(link.data(), static_cast<std::size_t>(length));
    path = !target.empty() && target[0] == '/' ? target : FolderOf(path) + target;
  }
  return path;
}

SystemError Failure(int errno_value) {
  return {SystemCode(errno_value, IoDirection::Write), errno_value};
}

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    DisarmRemoval();
  }
  temporary_.clear();
}

SystemError ReplacementFile::Open(const std::string& path) {
  Discard();
  target_ = LinkTarget(path);
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return fd_ < 0 ? Failure(errno) : SystemError{};
  }
  std::string name = target_.substr(FolderOf(target_).size());
  std::string pattern = FolderOf(target_) + "." + name + ".XXXXXX";
  // A signal between creating the file and arming its removal would leave
  // it behind: such a signal waits until the removal is armed.
  sigset_t ending{};
  sigset_t previous{};
  sigemptyset(&ending);
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &previous);
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  const int error = errno;
  if (fd_ >= 0) {
    temporary_ = pattern;
    ArmRemoval(temporary_);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd_ < 0) return Failure(error);
  // A new file gets the permissions any new file gets; a replaced one keeps its own.
  mode_t mode = existing.st_mode & 07777;
  if (existing.st_mode == 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
  return {};
}

int ReplacementFile::ReleaseDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

SystemError ReplacementFile::Commit() {
  if (fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
      const int error = errno;
      Discard();
      return Failure(error);
    }
  }
  if (temporary_.empty()) return {};
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    return Failure(error);
  }
  temporary_.clear();
  DisarmRemoval();
  return {};
}

}  // namespace orvel::platform
