#include "platform/replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/file_lookup.h"
#include "platform/signals.h"

namespace orvel::platform {
namespace {

constexpr int NameAttempts = 100;
constexpr char TemporaryMark[] = "XXXXXX";

// The temporary file to remove when an ending signal arrives while it is
// written; a handler may only touch plain memory.
char pending_removal[PATH_MAX + 1] = {};

extern "C" void RemoveAndEnd(int signal) {
  if (pending_removal[0] != '\0') ::unlink(pending_removal);
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The ending signals whose disposition is the default action.
sigset_t DefaultEndingSignals() {
  sigset_t set{};
  sigemptyset(&set);
  for (const int signal : EndingSignals()) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
      sigaddset(&set, signal);
    }
  }
  return set;
}

// Blocks every ending signal while it lives: a signal that arrives between
// two steps that belong together waits until both are done.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t all{};
    sigemptyset(&all);
    for (const int signal : EndingSignals()) sigaddset(&all, signal);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // The output is in place: the ending signals left at their default action
  // stay blocked when this object goes.
  void KeepDefaultOnesBlocked() {
    const sigset_t defaults = DefaultEndingSignals();
    for (const int signal : EndingSignals()) {
      if (sigismember(&defaults, signal) == 1) sigaddset(&previous_, signal);
    }
  }

 private:
  sigset_t previous_{};
};

void ArmRemoval(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(pending_removal, path.c_str(), path.size() + 1);
  const sigset_t defaults = DefaultEndingSignals();
  for (const int signal : EndingSignals()) {
    if (sigismember(&defaults, signal) != 1) continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

void DisarmRemoval() {
  for (const int signal : EndingSignals()) {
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

// A temporary name beside `target` ending in TemporaryMark: ".NAME.XXXXXX"
// where that is a name the folder can hold, else the short ".orvel.XXXXXX".
std::string TemporaryPattern(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string name = target.substr(folder.size());
  const std::string suffix = std::string(".") + TemporaryMark;
  if (name.size() + 1 + suffix.size() <= NAME_MAX) return folder + "." + name + suffix;
  return folder + ".orvel" + suffix;
}

// `pattern` with its TemporaryMark replaced by random letters and digits.
std::string RandomName(std::string pattern) {
  constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[sizeof TemporaryMark - 1] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No randomness to be had: the process and a count still differ between tries.
    static unsigned count = 0;
    const unsigned long seed = static_cast<unsigned long>(::getpid()) * 7919 + ++count;
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
      bytes[i] = static_cast<unsigned char>(seed >> (5 * i));
    }
  }
  const std::size_t start = pattern.size() - (sizeof TemporaryMark - 1);
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    pattern[start + i] = Letters[bytes[i] % (sizeof Letters - 1)];
  }
  return pattern;
}

// The mode a new version gets: the replaced file's, else what any new file gets.
mode_t ModeFor(const struct stat& existing) {
  if (existing.st_mode != 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

SystemError Failure(int errno_value) {
  return {SystemCode(errno_value, IoDirection::Write), errno_value};
}

// True when `errno_value` from open(O_TMPFILE) means that the file system
// (or the kernel) cannot create a file without a name.
bool LacksUnnamedFiles(int errno_value) {
  return errno_value == EOPNOTSUPP || errno_value == EISDIR || errno_value == EINVAL;
}

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (unnamed_ >= 0) ::close(unnamed_);
  unnamed_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    DisarmRemoval();
  }
  temporary_.clear();
  in_place_ = false;
}

SystemError ReplacementFile::Open(const std::string& path, Naming naming) {
  Discard();
  target_ = FinalLinkTarget(path);
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    in_place_ = fd_ >= 0;
    return fd_ < 0 ? Failure(errno) : SystemError{};
  }
  const mode_t mode = ModeFor(existing);
  if (naming == Naming::Unnamed) {
    const std::string folder = FolderOf(target_);
    unnamed_ =
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (unnamed_ >= 0) {
      ::fchmod(unnamed_, mode);  // the umask takes no bits from a replaced file's mode
      return {};
    }
    if (!LacksUnnamedFiles(errno)) return Failure(errno);
  }
  std::string pattern = TemporaryPattern(target_);
  int error = 0;
  {
    // A signal between creating the file and arming its removal would leave
    // it behind: such a signal waits until the removal is armed.
    const EndingSignalsHeld held;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    error = errno;
    if (fd_ >= 0) {
      temporary_ = pattern;
      ArmRemoval(temporary_);
    }
  }
  if (fd_ < 0) return Failure(error);
  ::fchmod(fd_, mode);
  return {};
}

int ReplacementFile::ReleaseDescriptor() {
  // The file without a name keeps a descriptor of its own to be linked by.
  if (unnamed_ >= 0 && fd_ < 0) return ::fcntl(unnamed_, F_DUPFD_CLOEXEC, 0);
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

const std::string& ReplacementFile::WrittenPath() const {
  static const std::string none;
  if (!temporary_.empty()) return temporary_;
  return in_place_ ? target_ : none;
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
  if (in_place_) {
    in_place_ = false;
    return {};
  }
  if (const auto error = PutInPlace()) {
    Discard();
    return error;
  }
  return {};
}

SystemError ReplacementFile::PutInPlace() {
  EndingSignalsHeld held;
  if (unnamed_ >= 0) {
    // A link cannot replace a file: the new version gets a short name of its
    // own first, which the rename below takes away again.
    const std::string own_name = "/proc/self/fd/" + std::to_string(unnamed_);
    const std::string pattern = TemporaryPattern(target_);
    for (int attempt = 0; attempt < NameAttempts && temporary_.empty(); ++attempt) {
      const std::string name = RandomName(pattern);
      int linked = ::linkat(AT_FDCWD, own_name.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      // Without /proc, the descriptor itself, where this process may link by it.
      if (linked != 0 && errno == ENOENT) {
        linked = ::linkat(unnamed_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
      }
      if (linked == 0) {
        temporary_ = name;
      } else if (errno != EEXIST) {
        return Failure(errno);
      }
    }
    if (temporary_.empty()) return Failure(EEXIST);
    ::close(unnamed_);
    unnamed_ = -1;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return Failure(errno);
  temporary_.clear();
  DisarmRemoval();
  held.KeepDefaultOnesBlocked();
  return {};
}

}  // namespace orvel::platform
