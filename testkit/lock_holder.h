#pragma once

// LockHolder: another process that holds an exclusive byte-range lock on a
// file, the way a second program sharing a table does. The constructor
// returns once the child holds the lock; the destructor lets it go and
// waits for it to end.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace orvel::testkit {

class LockHolder {
 public:
  // Forks a child that opens `path` on its own and locks `length` bytes from
  // `offset` with an open-file-description lock.
  LockHolder(const std::filesystem::path& path, std::int64_t offset, std::int64_t length);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // False when the child could not take the lock (the test then fails).
  bool Holding() const { return holding_; }

 private:
  pid_t child_ = -1;
  int release_fd_ = -1;
  bool holding_ = false;
};

}  // namespace orvel::testkit
