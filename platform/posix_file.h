#pragma once

// The operating system's file services for the engine's disk files: open and
// create, positioned reads and writes with 64-bit byte offsets, size, flush
// to disk, truncation, erase and rename, the last-write date, and exclusive
// byte-range locks that work between processes. Every failure comes back as
// a SystemError carrying the system's code (not errno): 2 no such file, 4 too
// many open files, 5 access denied, 33 a lock held by another, 100 disk read
// error, 101 disk write error.
//
// A system call interrupted by a signal is repeated, unless the signal is
// one that ends the program (platform/signals.h): then the call throws
// Terminated, so that the program ends as that signal and never reports an
// interrupted call as a read or write error.
//
// Locks are open-file-description locks (F_OFD_SETLK): classic POSIX record
// locks never conflict inside one process and all vanish when any descriptor
// of the file is closed, so two tables opened on one file would not exclude
// each other.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvel::platform {

// System codes of file failures.
constexpr int FileNotFound = 2;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int LockViolation = 33;
constexpr int DiskReadError = 100;
constexpr int DiskWriteError = 101;

// What Lock gives, Code 1, when the file system takes no byte-range locks.
constexpr int LocksUnsupported = 1;

// Whether a failed call was reading or writing: an error without a closer
// code becomes 100 for a read and 101 for a write.
enum class IoDirection { Read, Write };

// The outcome of a file service: Code 0 on success, else the system code and
// the errno it came from (0 when the failure did not come from errno), or a
// Reason of our own when the system saw no failure.
struct SystemError {
  int Code = 0;
  int Errno = 0;
  const char* Reason = nullptr;
  explicit operator bool() const { return Code != 0; }
  // Reason when there is one, else the system's own text of Errno
  // (strerror); "" when neither.
  std::string Text() const;
};

// The system code for `errno_value` met while reading or writing.
int SystemCode(int errno_value, IoDirection direction);

// A local calendar date.
struct LocalDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

// How long one lock attempt waits for a range held by another before giving
// up, in milliseconds: 2000. Tests shorten it.
extern int LockWaitMilliseconds;

// How to open a file.
enum class OpenAccess {
  ReadOnly,
  ReadWrite,
  // Read and write when the system allows it; otherwise (a read-only file or
  // medium, access refused) read only. IsReadOnly tells which one it became.
  ReadWriteOrReadOnly,
};

// One open file descriptor; closing it releases the locks taken through it.
// Move-only. The destructor closes quietly.
class PosixFile {
 public:
  PosixFile() = default;
  ~PosixFile();
  PosixFile(PosixFile&& other) noexcept;
  PosixFile& operator=(PosixFile&& other) noexcept;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // Opens the existing file `path`; fails with 2 when there is none, and
  // with 5 ("not a regular file") for a directory, a FIFO, a device or a
  // socket, without waiting: opening a FIFO would wait for a writer.
  SystemError OpenExisting(const std::string& path, OpenAccess access);
  // Creates `path` for reading and writing, emptying a file already there.
  SystemError Create(const std::string& path);
  // Closes the file (nothing when it is not open).
  SystemError Close();

  bool IsOpen() const { return fd_ >= 0; }
  bool IsReadOnly() const { return read_only_; }

  // Reads up to `count` bytes at `offset`; `moved` tells how many arrived. A
  // read that meets the end of the file moves fewer and is no failure.
  SystemError ReadAt(std::int64_t offset, void* buffer, std::size_t count, std::size_t& moved);
  // Writes `count` bytes at `offset`; `moved` tells how many were written.
  SystemError WriteAt(std::int64_t offset, const void* buffer, std::size_t count,
                      std::size_t& moved);
  // The size in bytes.
  SystemError Size(std::int64_t& size) const;
  // Forces the file's data to disk (fsync).
  SystemError Flush();
  // Cuts or extends the file to `size` bytes.
  SystemError Truncate(std::int64_t size);
  // The date of the file's last modification in local time.
  SystemError LastWriteDate(LocalDate& date) const;

  // Whether the file system takes byte-range locks on this file.
  bool SupportsLocks() const;
  // Locks `length` bytes from `offset` exclusively. A range held by another
  // open file is retried every 50 ms until LockWaitMilliseconds are spent
  // (0: one attempt); then 33. Gives 1 when the file system takes no locks.
  // A pending SIGTERM or SIGHUP ends the wait (platform/signals.h).
  SystemError Lock(std::int64_t offset, std::int64_t length);
  // Releases a range locked through this file.
  SystemError Unlock(std::int64_t offset, std::int64_t length);

 private:
  int fd_ = -1;
  bool read_only_ = false;
};

// Deletes the file `path`.
SystemError EraseFile(const std::string& path);
// Renames the file `from` to `to`, replacing a file there.
SystemError RenameFile(const std::string& from, const std::string& to);

// True when the open descriptor `descriptor` (STDERR_FILENO is 2) is a
// terminal.
bool IsTerminal(int descriptor);

}  // namespace orvel::platform
