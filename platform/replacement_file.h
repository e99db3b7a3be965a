#pragma once

// ReplacementFile: the new version of an output file, written beside it
// under a temporary name and put in its place only when complete. A write
// that fails, a program that ends early, or a SIGTERM, SIGHUP or SIGINT
// meanwhile leaves the previous file as it was and no half-written one. A
// name that is a symbolic link has its target replaced, so the link stays.
// A name that is no regular file (a device such as /dev/null, a FIFO) is
// written in place, since it cannot be replaced.

#include <string>

#include "platform/posix_file.h"

namespace orvel::platform {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  // Removes the temporary file when Commit did not run.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file for `path` (or opens a special file for
  // writing). Codes as PosixFile's: 2 for a folder that does not exist, 5
  // for one that may not be written ...
  SystemError Open(const std::string& path);
  // Hands the descriptor to write to over to the caller, who closes it
  // (and checks that close) before Commit; -1 before Open.
  int ReleaseDescriptor();
  // The file the writes go to, for a writer that opens files by name (a
  // database library): the temporary file, or the file itself when it is
  // written in place; "" before Open.
  const std::string& WrittenPath() const { return temporary_.empty() ? target_ : temporary_; }
  // Closes the descriptor unless it was released, then renames the
  // temporary file over the file it replaces, which keeps its permission
  // bits. On a failure the temporary file goes and the previous file stays.
  SystemError Commit();

 private:
  void Discard();

  int fd_ = -1;
  std::string temporary_;  // "" when writing in place
  std::string target_;
};

}  // namespace orvel::platform
