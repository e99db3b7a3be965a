#pragma once

// ReplacementFile: the new version of an output file, written beside it and
// put in its place only when complete. A write that fails, a program that
// ends early, or any signal that ends it meanwhile, SIGKILL included, leaves
// the previous file as it was and no half-written one: the new version is
// created without a name (O_TMPFILE) in the target's folder and given one
// only when complete, by a link under a short temporary name renamed over the
// target. Where the file system cannot create a file without a name, and for
// a writer that opens the file by name (a database library), it is a file of
// a temporary name in the same folder instead, removed when the program ends
// early; only SIGKILL can leave that one behind.
//
// A name that is a symbolic link has its target replaced, so the link stays.
// A name that is no regular file (a device such as /dev/null, a FIFO) is
// written in place, since it cannot be replaced. The temporary names are
// never longer than the target's name allows: an OUT name of 255 bytes works.
//
// Signals (platform/signals.h): while a named temporary file exists, an
// ending signal that the program leaves at its default action removes it and
// then ends the program as that signal; a signal the program handles itself
// (the viewer, which unwinds and drops the file) or ignores keeps its
// disposition. Once the new version is in place, the ending signals left at
// their default action stay blocked for the rest of the run: the work is
// done, so a signal that arrives after the rename never turns a complete
// output into a failure, and the program ends with its own status.

#include <string>

#include "platform/posix_file.h"

namespace orvel::platform {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  // Drops the new version when Commit did not run.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // How the new version comes into being: without a name where the file
  // system allows, or always under a temporary name, for a writer that opens
  // it by name (WrittenPath).
  enum class Naming { Unnamed, Named };

  // Creates the new version for `path` (or opens a special file for
  // writing). Codes as PosixFile's: 2 for a folder that does not exist, 5
  // for one that may not be written ...
  SystemError Open(const std::string& path, Naming naming = Naming::Unnamed);
  // Hands a descriptor to write to over to the caller, who closes it (and
  // checks that close) before Commit; -1 before Open.
  int ReleaseDescriptor();
  // The file the writes go to, for a writer that opens files by name: the
  // temporary file (Naming::Named), or the file itself when it is written in
  // place; "" before Open and for a file without a name.
  const std::string& WrittenPath() const;
  // Closes the descriptor unless it was released, then puts the new version
  // in place of the file it replaces, whose permission bits it keeps. On a
  // failure the new version goes and the previous file stays.
  SystemError Commit();

 private:
  void Discard();
  SystemError PutInPlace();

  int fd_ = -1;            // the descriptor to write to, until released
  int unnamed_ = -1;       // the file without a name, linked into place by Commit
  std::string temporary_;  // the named temporary file; "" for none
  std::string target_;
  bool in_place_ = false;  // a special file written in place
};

}  // namespace orvel::platform
