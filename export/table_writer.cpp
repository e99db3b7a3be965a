/*
 * Writes one export from start to end: head, record lines, tail, then a flush, with the outcome
 * gathered along the way.
 */
#include "export/table_writer.h"

namespace orvel::exporting {

ExportOutcome WriteTable(TableWriter& writer, std::ostream& out, const std::string& output_name,
                         const ExportProgress& progress) {
  ExportOutcome outcome;
  WriteChecked(out, output_name, writer.Head());
  if (writer.WritesRecords()) {
    try {
      outcome.Complete = WalkRecords(
          out, output_name, progress, [&writer] { return writer.MakeLineBuilder(); },
          writer.BuildsOnTwoThreads());
    } catch (...) {
      writer.WalkFailed();
      throw;
    }
  }
  // A stopped walk still gets its tail, told that it is incomplete; an exception skips it.
  WriteChecked(out, output_name, writer.Tail(outcome.Complete));
  FlushChecked(out, output_name);
  outcome.NulledValues = writer.NulledValues();
  return outcome;
}

}  // namespace orvel::exporting
