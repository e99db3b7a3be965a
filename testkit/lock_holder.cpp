/*
 * Forks a child that takes a write lock and keeps it until told to stop. Two pipes join the
 * processes: one brings a status byte to the waiting constructor, the other signals release when
 * the parent closes its write end.
 */
#include "testkit/lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvel::testkit {

LockHolder::LockHolder(const std::filesystem::path& path, std::int64_t offset,
                       std::int64_t length) {
  int ready[2];
  int release[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(release) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  child_ = ::fork();
  if (child_ == 0) {
    // The child: only async-signal-safe calls until _exit.
    ::close(ready[0]);
    ::close(release[1]);
    char status = 'n';
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd >= 0) {
      struct flock request {};
      request.l_type = F_WRLCK;
      request.l_whence = SEEK_SET;
      request.l_start = static_cast<off_t>(offset);
      request.l_len = static_cast<off_t>(length);
      if (::fcntl(fd, F_OFD_SETLKW, &request) == 0) status = 'y';
    }
    (void)!::write(ready[1], &status, 1);
    char ignored;
    (void)!::read(release[0], &ignored, 1);  // returns when the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_fd_ = release[1];
  char status = 'n';
  if (child_ > 0 && ::read(ready[0], &status, 1) == 1) holding_ = status == 'y';
  ::close(ready[0]);
}

LockHolder::~LockHolder() {
  // The close must come before waitpid: the child leaves its read only at end of file, so the
  // opposite order would wait forever.
  if (release_fd_ >= 0) ::close(release_fd_);
  if (child_ > 0) {
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
}

}  // namespace orvel::testkit
