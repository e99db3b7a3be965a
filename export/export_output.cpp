/*
 * Picks where an export goes, then opens and closes it: Choose must succeed first, since
 * CreateReplacing acts on the choice and Close names it in the error.
 */
#include "export/export_output.h"

#include "engine/run_error.h"
#include "export/table_names.h"

namespace orvel::exporting {

bool ExportOutput::Choose(const std::string& name, const std::string& table_path) {
  if (name.empty()) {
    to_standard_output_ = true;
    name_ = StandardOutputName;
    return true;
  }
  // Tested before a member changes, so a refusal leaves an earlier choice standing.
  if (IsTablesOwnFile(name, table_path)) return false;
  to_standard_output_ = false;
  name_ = name;
  return true;
}

platform::SystemError ExportOutput::CreateReplacing(platform::OutputFile::ReadOnlyFile read_only) {
  if (to_standard_output_) {
    file_.UseStandardOutput();
    return {};
  }
  return file_.Replace(name_, read_only);
}

void ExportOutput::Close() {
  if (const auto error = Finish()) EndWithRunError(error.Code, 0, name_, error.Text());
}

}  // namespace orvel::exporting
