/*
 * Does file work through one owned descriptor and turns errno values into the engine's system
 * codes. OpenExisting or Create has to succeed before reads, writes or locks can; both first close
 * what the object held. The read_only_ flag set on opening lets WriteAt and Truncate refuse before
 * they reach the system. Reads, writes and lock attempts move on in loops of their own, while
 * several single calls repeat through Uninterrupted; both leave it to EndIfSignalled whether an
 * interruption ends the program.
 */
#include "platform/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "platform/signals.h"

namespace orvel::platform {
namespace {

constexpr auto LockPollInterval = std::chrono::milliseconds(50);

// Takes errno as a value, so callers must read it before another call, such as close, can
// overwrite it.
SystemError Failure(int errno_value, IoDirection direction) {
  return {SystemCode(errno_value, direction), errno_value};
}

struct flock LockRequest(short type, std::int64_t offset, std::int64_t length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = static_cast<off_t>(length);
  request.l_pid = 0;  // must be 0 for open-file-description locks
  return request;
}

// Runs the system call `call` again while it fails with EINTR, ending the
// program first when the interrupting signal asks for that.
template <typename Call>
auto Uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    // errno means something only after a negative result, and it is left untouched for the caller
    // to read.
    if (result >= 0 || errno != EINTR) return result;
    EndIfSignalled();
  }
}

constexpr char NotRegularFile[] = "not a regular file";

// POSIX lets a refused lock fail with either of these two values.
bool LockRefusedByOther(int errno_value) { return errno_value == EAGAIN || errno_value == EACCES; }

bool LocksNotSupported(int errno_value) {
  return errno_value == ENOLCK || errno_value == EINVAL || errno_value == EOPNOTSUPP;
}

}  // namespace

int LockWaitMilliseconds = 2000;

std::string SystemError::Text() const {
  if (Reason != nullptr) return Reason;
  // Errno 0 yields an empty text, since strerror(0) would describe a success.
  return Errno == 0 ? std::string{} : std::strerror(Errno);
}

int SystemCode(int errno_value, IoDirection direction) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
      return FileNotFound;
    case EACCES:
    case EROFS:
    case EPERM:
      return AccessDenied;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DiskWriteError;
    default:
      // The direction decides only here: EIO gives 100 while reading and 101 while writing,
      // whereas ENOSPC gives 101 either way.
      return direction == IoDirection::Read ? DiskReadError : DiskWriteError;
  }
}

PosixFile::~PosixFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left at -1, so its destructor closes nothing and the locks stay with the
// descriptor that moved.
PosixFile::PosixFile(PosixFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), read_only_(std::exchange(other.read_only_, false)) {}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    read_only_ = std::exchange(other.read_only_, false);
  }
  return *this;
}

SystemError PosixFile::OpenExisting(const std::string& path, OpenAccess access) {
  Close();
  // Special files are refused before they are opened, since opening a device
  // may act on it; O_NONBLOCK keeps the open of a FIFO that takes the place
  // of the file meanwhile from waiting for its other end, and the check after
  // opening refuses it. Regular files ignore the flag.
  struct stat info {};
  // A failing stat is not reported here: the open below meets the missing file or the refused path
  // itself and supplies the errno.
  if (Uninterrupted([&] { return ::stat(path.c_str(), &info); }) == 0 && !S_ISREG(info.st_mode)) {
    return {AccessDenied, S_ISDIR(info.st_mode) ? EISDIR : 0, NotRegularFile};
  }
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const auto open_with = [&path](int more) {
    return Uninterrupted([&] { return ::open(path.c_str(), flags | more); });
  };
  int fd = open_with(access == OpenAccess::ReadOnly ? O_RDONLY : O_RDWR);
  bool read_only = access == OpenAccess::ReadOnly;
  // Only a refusal of write access leads to the second, read-only attempt; a missing file or a
  // lack of descriptors would fail again in the same way.
  if (fd < 0 && access == OpenAccess::ReadWriteOrReadOnly &&
      (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = open_with(O_RDONLY);
    read_only = true;
  }
  if (fd < 0) {
    if (errno == EISDIR) return {AccessDenied, EISDIR, NotRegularFile};
    return Failure(errno, IoDirection::Read);
  }
  if (Uninterrupted([&] { return ::fstat(fd, &info); }) != 0) {
    // Saved first because close may change errno.
    const int error = errno;
    ::close(fd);
    return Failure(error, IoDirection::Read);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return {AccessDenied, S_ISDIR(info.st_mode) ? EISDIR : 0, NotRegularFile};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The members are set only after the last check, so a failed open leaves the object closed.
  fd_ = fd;
  read_only_ = read_only;
  return {};
}

SystemError PosixFile::Create(const std::string& path) {
  Close();
  // O_TRUNC empties an existing file at once, and the umask takes its bits from 0666 for a new
  // one.
  const int fd = Uninterrupted(
      [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
  if (fd < 0) return Failure(errno, IoDirection::Write);
  fd_ = fd;
  read_only_ = false;
  return {};
}

SystemError PosixFile::Close() {
  if (fd_ < 0) return {};
  // fd_ is cleared before the close, so that neither a failure here nor the destructor closes the
  // number again after the system may have given it to another file.
  const int fd = std::exchange(fd_, -1);
  read_only_ = false;
  // Linux has already released the descriptor when close reports EINTR, so this counts as closed
  // and must not be repeated.
  if (::close(fd) != 0 && errno != EINTR) return Failure(errno, IoDirection::Write);
  return {};
}

SystemError PosixFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count,
                              std::size_t& moved) {
  moved = 0;
  if (offset < 0) return {DiskReadError, EINVAL};
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (moved < count) {
    // Each round asks for what is still missing. With 16 bytes wanted at offset 6 of a 10-byte
    // file, the first call brings 4, the next one at offset 10 brings 0, and the loop ends with
    // moved at 4.
    const ssize_t got = ::pread(fd_, bytes + moved, count - moved,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(moved)));
    if (got < 0) {
      if (errno == EINTR) {
        EndIfSignalled();
        continue;
      }
      return Failure(errno, IoDirection::Read);
    }
    if (got == 0) break;  // end of file
    moved += static_cast<std::size_t>(got);
  }
  return {};
}

SystemError PosixFile::WriteAt(std::int64_t offset, const void* buffer, std::size_t count,
                               std::size_t& moved) {
  moved = 0;
  if (offset < 0) return {DiskWriteError, EINVAL};
  // Checked here because the system's own EBADF would pass through SystemCode as 101 instead of 5.
  if (read_only_) return {AccessDenied, EBADF};
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (moved < count) {
    const ssize_t put = ::pwrite(fd_, bytes + moved, count - moved,
                                 static_cast<off_t>(offset + static_cast<std::int64_t>(moved)));
    if (put < 0) {
      if (errno == EINTR) {
        EndIfSignalled();
        continue;
      }
      return Failure(errno, IoDirection::Write);
    }
    // A write that moves nothing would keep this loop running forever, so it is reported as a full
    // disk. moved still tells how much was written before.
    if (put == 0) return {DiskWriteError, ENOSPC};
    moved += static_cast<std::size_t>(put);
  }
  return {};
}

SystemError PosixFile::Size(std::int64_t& size) const {
  size = 0;
  struct stat info {};
  if (Uninterrupted([&] { return ::fstat(fd_, &info); }) != 0) {
    return Failure(errno, IoDirection::Read);
  }
  size = static_cast<std::int64_t>(info.st_size);
  return {};
}

SystemError PosixFile::Flush() {
  // fsync answers EINVAL for a file that does not support syncing, and that is not treated as a
  // failure.
  if (Uninterrupted([&] { return ::fsync(fd_); }) != 0 && errno != EINVAL)
    return Failure(errno, IoDirection::Write);
  return {};
}

SystemError PosixFile::Truncate(std::int64_t size) {
  if (read_only_) return {AccessDenied, EBADF};
  if (Uninterrupted([&] { return ::ftruncate(fd_, static_cast<off_t>(size)); }) != 0)
    return Failure(errno, IoDirection::Write);
  return {};
}

SystemError PosixFile::LastWriteDate(LocalDate& date) const {
  date = {};
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return Failure(errno, IoDirection::Read);
  std::tm local{};
  const std::time_t seconds = info.st_mtime;
  if (::localtime_r(&seconds, &local) == nullptr) return {DiskReadError, EOVERFLOW};
  // tm_year counts from 1900 and tm_mon from 0: 124, 6, 14 becomes 2024, 7, 14.
  date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  return {};
}

bool PosixFile::SupportsLocks() const {
  if (fd_ < 0) return false;
  // F_OFD_GETLK only asks whether the lock could be had and takes nothing. A conflicting lock is
  // reported in probe with result 0, so it still counts as support.
  struct flock probe = LockRequest(F_WRLCK, 0, 1);
  return ::fcntl(fd_, F_OFD_GETLK, &probe) == 0 || !LocksNotSupported(errno);
}

SystemError PosixFile::Lock(std::int64_t offset, std::int64_t length) {
  // POSIX has no lock call with a timeout, so we poll the non-blocking one
  // every 50 ms until the wait is spent.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMilliseconds);
  for (;;) {
    // The system accepts an exclusive lock only on a descriptor open for writing; on a read-only
    // one the EBADF ends in Failure as 101.
    struct flock request = LockRequest(F_WRLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &request) == 0) return {};
    const int error = errno;
    if (error == EINTR) {
      EndIfSignalled();
      continue;
    }
    if (LocksNotSupported(error)) return {LocksUnsupported, error};
    if (!LockRefusedByOther(error)) return Failure(error, IoDirection::Write);
    // Tested after an attempt, so a wait of 0 still tries once. With 150 the attempts fall at
    // about 0, 50, 100 and 150 ms.
    if (std::chrono::steady_clock::now() >= deadline) return {LockViolation, error};
    std::this_thread::sleep_for(LockPollInterval);
    // The sleep does not report an interruption, so a signal that came during it is looked for
    // here.
    EndIfSignalled();
  }
}

SystemError PosixFile::Unlock(std::int64_t offset, std::int64_t length) {
  struct flock request = LockRequest(F_UNLCK, offset, length);
  if (::fcntl(fd_, F_OFD_SETLK, &request) != 0) return Failure(errno, IoDirection::Write);
  return {};
}

SystemError EraseFile(const std::string& path) {
  // Only the name goes away; descriptors already open on the file keep working until they are
  // closed.
  if (::unlink(path.c_str()) != 0) return Failure(errno, IoDirection::Write);
  return {};
}

SystemError RenameFile(const std::string& from, const std::string& to) {
  // The replacement is atomic but works only within one file system; across two, EXDEV comes back
  // as 101.
  if (::rename(from.c_str(), to.c_str()) != 0) return Failure(errno, IoDirection::Write);
  return {};
}

bool IsTerminal(int descriptor) { return ::isatty(descriptor) == 1; }

}  // namespace orvel::platform
