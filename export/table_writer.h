#pragma once

// TableWriter: what every format's writer is. It is made for the current
// table from the table's facts, and gives what comes before the records (a
// script's head, a header line, the structure listing), the line of each
// record, and what comes after them; WriteTable writes the three to an output
// with the walk of export/export_walk.h. The viewer's dialogs, orvel-export
// and its folder run write every format through it (export/export_formats.h).

#include <cstdint>
#include <ostream>
#include <string>

#include "export/export_walk.h"
#include "platform/code_page.h"

namespace orvel::exporting {

// The facts of the table being written that are not in the engine, taken
// once it is open.
struct TableFacts {
  std::string TablePath{};      // the table file as it was opened
  std::string TableFileName{};  // without its extension: names the table, finds its memo file
  const platform::CodePage* CodePage = &platform::CodePage::Console();  // the table's
  std::string CodePageDescription{};  // the code page and where it comes from, for the listing
  char DateSeparator = '/';           // between the parts of a date in the CSV file
  bool Utf8 = false;                  // the CSV file's texts in UTF-8 rather than as stored
};

// How a walk of an export ended.
struct ExportOutcome {
  bool Complete = true;           // false when the progress callback stopped the walk
  std::int64_t NulledValues = 0;  // values outside their column's range, written as null
};

class TableWriter {
 public:
  virtual ~TableWriter() = default;

  // Written before the records.
  virtual std::string Head() = 0;
  // False for a writer without record lines (the structure listing).
  virtual bool WritesRecords() const { return true; }
  // A builder of record lines with state of its own (LineBuilderMaker).
  virtual RecordLineBuilder MakeLineBuilder() = 0;
  // False when the lines must be built on the walking thread (texts of a
  // multi-byte code page, rows stored by a thread of the writer's own).
  virtual bool BuildsOnTwoThreads() const = 0;
  // Written after the records; `complete` is false after a stop.
  virtual std::string Tail(bool complete) = 0;
  // Called when the walk ends with an exception, before it goes on; the
  // writer may throw one of its own that came first.
  virtual void WalkFailed() {}
  // The values written as null because they do not fit their column.
  virtual std::int64_t NulledValues() const { return 0; }
};

// Writes the head, the lines of the records (WalkRecords, `progress` before
// each) and the tail of `writer` to `out`, and flushes it. A failed write
// ends the program with run-time error 101 naming `output_name`.
ExportOutcome WriteTable(TableWriter& writer, std::ostream& out, const std::string& output_name,
                         const ExportProgress& progress);

}  // namespace orvel::exporting
