#pragma once

// ExportOutput: where an export or the structure listing goes, for the
// viewer's dialogs and orvel-export alike: a file of the name given, or
// standard output; never the table being read or a file read with it. Every write
// and the close are checked, and a failure of the close ends the program
// with the run-time error of its system code (platform/posix_file.h).

#include <ostream>
#include <string>

#include "platform/output_file.h"
#include "platform/posix_file.h"

namespace orvel::exporting {

// The name of standard output in reports.
inline constexpr char StandardOutputName[] = "standard output";

class ExportOutput {
 public:
  // Chooses the output for the table file `table_path`: standard output for
  // an empty `name`, else the file `name`. False, with nothing chosen, when
  // `name` is the table file or a file read with it (its memo, code page or
  // index file) however it is spelled, symbolic links followed
  // (IsTablesOwnFile): writing there would destroy the data being read.
  bool Choose(const std::string& name, const std::string& table_path);

  // Starts the chosen file as a new version beside one of that name, which
  // it replaces on Close (platform::ReplacementFile); standard output needs
  // nothing. `read_only` tells what becomes of an existing file that may not
  // be written (platform::OutputFile::Replace). Gives the failure's system code.
  platform::SystemError CreateReplacing(
      platform::OutputFile::ReadOnlyFile read_only = platform::OutputFile::ReadOnlyFile::Replace);

  std::ostream& Stream() { return file_.Stream(); }
  // The name for reports: the file's, or StandardOutputName.
  const std::string& Name() const { return name_; }

  // True once a write to the output failed (a writer that saw it ends with
  // run-time error 101).
  bool WriteFailed() const { return static_cast<bool>(file_.Error()); }

  // Writes what is left and closes the file (standard output is flushed);
  // a replacement takes its place. Gives the first failure of a write, of
  // the close or of putting the file in place; the previous file then stays.
  platform::SystemError Finish() { return file_.Close(); }
  // Finish, where a failure ends the program with the run-time error of its
  // system code, naming Name(), with the system's text.
  void Close();

 private:
  platform::OutputFile file_;
  std::string name_;
  bool to_standard_output_ = false;
};

}  // namespace orvel::exporting
