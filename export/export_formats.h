#pragma once

// The formats Orvel writes, in one list: what orvel-export calls them on its
// command line, what the viewer's export menu shows, the extensions of their
// files, where their output goes, how the scripts of many tables come
// together, and the writer of each (export/table_writer.h). The viewer's
// dialogs, orvel-export and its folder run read this list and write every
// format through WriteFormat.

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "export/table_writer.h"

namespace orvel::exporting {

// Where a format's output goes.
enum class FormatOutput : std::uint8_t {
  Stream,        // a file, or standard output
  DatabaseFile,  // a database file, which the writer opens by its name
};

struct ExportFormat {
  std::string_view Name{};               // on orvel-export's command line: "sql"
  std::string_view Title{};              // in words: "MySQL script"
  std::string_view MenuEntry{};          // in the viewer's export menu; empty when it is not there
  std::string_view ProposedExtension{};  // of the file name the viewer proposes
  std::string_view FileExtension{};      // of a table's file in the folder of many tables
  FormatOutput Output = FormatOutput::Stream;
  bool ManyTablesInOne = false;  // many tables go into one script or database, else a file each
  bool NeedsColumns = false;     // a table without fields has none (see HasSqlScript)
  bool HasRecords = true;        // false for the structure listing
  bool Utf8Option = false;       // --utf8 converts its texts (else they keep the stored bytes)
  // The lines every script of the format starts and ends with, and the line
  // after which the rows of a script of many tables go (empty where none).
  std::string_view ScriptHead{};
  std::string_view ScriptTail{};
  std::string_view ScriptRows{};
  // The writer of the current table; `output` is the database file's path
  // for a DatabaseFile format.
  std::unique_ptr<TableWriter> (*MakeWriter)(const TableFacts& facts,
                                             const std::string& output) = nullptr;
};

// Every format, in the order orvel-export's help lists them.
std::span<const ExportFormat> ExportFormats();

// The format of that command-line name; null for none.
const ExportFormat* FormatNamed(std::string_view name);

// Writes the current table in `format`: to `out` for a Stream format, into
// the database file `output_name` for a DatabaseFile format (`out` is then
// not used). Failures end the program as WriteTable and the writer say.
ExportOutcome WriteFormat(const ExportFormat& format, const TableFacts& facts, std::ostream& out,
                          const std::string& output_name, const ExportProgress& progress);

}  // namespace orvel::exporting
