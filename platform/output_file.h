#pragma once

// OutputFile: a file written once from start to end, or standard output, as a
// std::ostream over a buffer of its own. The exports and the structure
// listing write through it. A failed write sets the stream's badbit and
// keeps the failure's system code (posix_file.h) for Error() and Close();
// errno keeps the system's value, so a writer that sees the stream fail can
// report it.
//
// A file is either written in place (Create: emptied, then written) or as a
// new version beside the file of that name that takes its place when closed
// (Replace, through platform/replacement_file.h: a failed write, an early end
// or an ending signal leaves the previous file as it was).

#include <memory>
#include <ostream>
#include <string>

#include "platform/posix_file.h"
#include "platform/replacement_file.h"

namespace orvel::platform {

class OutputFile {
 public:
  OutputFile();
  // Closes quietly: what the buffer still holds is written, failures
  // ignored; a replacement not yet closed is dropped and the previous file
  // stays.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates `path` for writing in place (mode 0666 before the umask),
  // emptying a file already there. With `make_writable`, an existing regular
  // file that this process may not write is given its owner's write
  // permission first.
  SystemError Create(const std::string& path, bool make_writable);
  // What Replace does with an existing regular file that this process may
  // not write: replace it all the same, refuse it (code 5, as creating it in
  // place would), or give it its owner's write permission first, which the
  // new version then keeps.
  enum class ReadOnlyFile { Replace, Refuse, MakeWritable };
  // Starts the new version of `path` beside it (ReplacementFile::Open); Close
  // puts it in place.
  SystemError Replace(const std::string& path, ReadOnlyFile read_only = ReadOnlyFile::Replace);
  // Writes to standard output, which Close leaves open.
  void UseStandardOutput();

  std::ostream& Stream() { return stream_; }
  // The first failure of a write, Code 0 while there was none.
  SystemError Error() const;

  // Writes what the buffer holds and closes the file (a replacement then
  // takes the place of the previous file); standard output is only flushed.
  // Gives the first failure of any write, of the close or of the renaming.
  SystemError Close();

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
  std::ostream stream_;
  ReplacementFile replacement_;
  bool replacing_ = false;
};

}  // namespace orvel::platform
