/*
 * Keeps the one table of output formats and runs an export through a chosen entry. A caller finds
 * an entry with FormatNamed or in the span of ExportFormats and hands it to WriteFormat, which has
 * the entry's MakeWriter build a writer for the current table and lets WriteTable drive it. Stream
 * formats write to the caller's stream; a database format gets one that swallows bytes, as its
 * writer opens the output by name.
 */
#include "export/export_formats.h"

#include <array>
#include <streambuf>

#include "export/csv_file.h"
#include "export/json_lines.h"
#include "export/pgsql_script.h"
#include "export/sql_script.h"
#include "export/sqlite_database.h"
#include "export/structure_listing.h"

namespace orvel::exporting {

namespace {

// The writers of the formats whose output is a stream do not need its name.
template <std::unique_ptr<TableWriter> (*Make)(const TableFacts&)>
std::unique_ptr<TableWriter> StreamWriter(const TableFacts& facts, const std::string&) {
  return Make(facts);
}

// Designated initializers must keep the order in which ExportFormat declares its members, and what
// an entry leaves out takes its default: info has no MenuEntry, so it is not in the viewer's menu.
// Each entry must set MakeWriter, which is null by default and called unchecked.
constexpr std::array Formats = {
    ExportFormat{.Name = "sql",
                 .Title = "MySQL script",
                 .MenuEntry = "mySQL",
                 .ProposedExtension = ".Sql",
                 .FileExtension = ".txt",
                 .ManyTablesInOne = true,
                 .NeedsColumns = true,
                 .ScriptHead = SqlScriptHead,
                 .ScriptTail = SqlInsertsEnd,
                 .ScriptRows = SqlInsertsBegin,
                 .MakeWriter = StreamWriter<MakeSqlWriter>},
    ExportFormat{.Name = "csv",
                 .Title = "CSV file",
                 .MenuEntry = "CSV",
                 .ProposedExtension = ".CSV",
                 .FileExtension = ".csv",
                 .Utf8Option = true,
                 .MakeWriter = StreamWriter<MakeCsvWriter>},
    ExportFormat{.Name = "info",
                 .Title = "structure listing",
                 .ProposedExtension = ".Txt",
                 .FileExtension = ".txt",
                 .HasRecords = false,
                 .MakeWriter = StreamWriter<MakeInfoWriter>},
    ExportFormat{.Name = "pgsql",
                 .Title = "PostgreSQL script",
                 .ProposedExtension = ".sql",
                 .FileExtension = ".txt",
                 .ManyTablesInOne = true,
                 .ScriptHead = PgsqlScriptHead,
                 .ScriptTail = PgsqlScriptTail,
                 .MakeWriter = StreamWriter<MakePgsqlWriter>},
    ExportFormat{.Name = "sqlite",
                 .Title = "SQLite database",
                 .ProposedExtension = ".sqlite",
                 .FileExtension = ".sqlite",
                 .Output = FormatOutput::DatabaseFile,
                 .ManyTablesInOne = true,
                 .MakeWriter = MakeSqliteWriter},
    ExportFormat{.Name = "json",
                 .Title = "JSON Lines",
                 .ProposedExtension = ".json",
                 .FileExtension = ".json",
                 .MakeWriter = StreamWriter<MakeJsonWriter>},
};

// The stream of a writer whose output is a database: it takes no bytes.
class NoBytes final : public std::streambuf {
 protected:
  // A result other than eof means success; not_eof ensures that even when c itself is eof, so the
  // stream does not go bad.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  // Claiming fewer bytes than count would make the stream report a failed write.
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

std::span<const ExportFormat> ExportFormats() { return Formats; }

const ExportFormat* FormatNamed(std::string_view name) {
  for (const auto& format : Formats) {
    // The match is exact, so "CSV" finds nothing. The address stays valid for the whole run, as
    // Formats has static storage.
    if (format.Name == name) return &format;
  }
  return nullptr;
}

ExportOutcome WriteFormat(const ExportFormat& format, const TableFacts& facts, std::ostream& out,
                          const std::string& output_name, const ExportProgress& progress) {
  const auto writer = format.MakeWriter(facts, output_name);
  if (format.Output == FormatOutput::DatabaseFile) {
    NoBytes nothing;
    std::ostream none(&nothing);
    return WriteTable(*writer, none, output_name, progress);
  }
  return WriteTable(*writer, out, output_name, progress);
}

}  // namespace orvel::exporting
