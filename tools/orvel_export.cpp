// orvel-export, the batch exporter: writes a table as the viewer's MySQL
// script, its comma-separated file or its structure listing, byte for byte,
// or as a PostgreSQL script, a SQLite database or JSON Lines, to a file or to
// standard output. Engine and writers only, no screen.
//
//   orvel-export [-q] [--skip-deleted] sql|csv|info|pgsql|sqlite|json TABLE [OUT]
//   orvel-export --help | --version
//
// While the records are written, a standard error that is a terminal shows a
// progress line (tools/progress_line.h); -q leaves it out.
//
// An output file is written beside the one it replaces and renamed over it
// at the end (platform/replacement_file.h): a failed export leaves the
// previous file in place and no half file.
//
// Exit status: 0 on success (also after a warning), 1 after a run-time error
// (the table cannot be read, the output cannot be created or written, the
// output is the table or one of its files) or for a table the format cannot
// hold, 2 for wrong arguments.

#include <unistd.h>  // STDERR_FILENO

#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "export/csv_file.h"
#include "export/export_output.h"
#include "export/json_lines.h"
#include "export/pgsql_script.h"
#include "export/sql_script.h"
#include "export/sqlite_database.h"
#include "export/structure_listing.h"
#include "export/table_code_page.h"
#include "export/table_names.h"
#include "platform/code_page.h"
#include "platform/exit_steps.h"
#include "platform/file_lookup.h"
#include "platform/locale.h"
#include "platform/posix_file.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"
#include "tools/progress_line.h"

namespace {

using orvel::RunError;

constexpr int UsageStatus = 2;
constexpr int ErrorStatus = 1;
constexpr char ProgramName[] = "orvel-export";

enum class ExportKind { Sql, Csv, Info, Pgsql, Sqlite, Json };

struct Arguments {
  ExportKind Kind = ExportKind::Sql;
  std::string TablePath;
  std::string OutputPath;  // "-" for standard output
  bool Quiet = false;      // -q: no progress line
  bool SkipDeleted = false;
  bool Verbose = false;                               // -v: the code page on standard error
  bool Utf8 = false;                                  // --utf8: the CSV file in UTF-8
  std::optional<orvel::platform::CodePage> CodePage;  // -c
  std::string Problem;  // why the arguments are wrong, when a usage line is too little
};

// What the command line asks for: an export, or one of the two answers.
enum class Request { Export, Help, Version };

constexpr char UsageText[] =
    "usage: orvel-export [-q] [--skip-deleted] sql|csv|info|pgsql|sqlite|json TABLE [OUT]\n";

constexpr char HelpText[] =
    "Usage: orvel-export [OPTION]... sql|csv|info|pgsql|sqlite|json TABLE [OUT]\n"
    "Write a dBase table (.DBF, with its memo file .DBT) as the viewer's exports do,\n"
    "or for PostgreSQL, SQLite or JSON tools.\n"
    "\n"
    "  sql     the MySQL script: CREATE TABLE and one INSERT per record, UTF-8\n"
    "  csv     the comma-separated file, a header line and one line per record\n"
    "  info    the structure listing: the table's facts and one line per field\n"
    "  pgsql   a PostgreSQL script for psql -v ON_ERROR_STOP=1 -f: one transaction,\n"
    "          CREATE TABLE and one COPY block, UTF-8\n"
    "  sqlite  a SQLite database file with one typed table; OUT is needed, and an\n"
    "          existing OUT is replaced only once the new database is complete\n"
    "  json    JSON Lines: one object per record, numbers exactly as stored, UTF-8\n"
    "OUT omitted or - writes to standard output.\n"
    "\n"
    "  -q              no progress line (it shows only when standard error is a\n"
    "                  terminal)\n"
    "  --skip-deleted  leave out the records marked as deleted (by default every\n"
    "                  record is written; info lists no records)\n"
    "  -v              the table's code page and where it comes from, on standard\n"
    "                  error\n"
    "  -c CODEPAGE     read the table's texts in this code page: a number (1252,\n"
    "                  866) or a name iconv knows (CP1251, ISO-8859-15, UTF-8);\n"
    "                  without it, a .cpg file beside the table, the language\n"
    "                  driver byte, else 437\n"
    "  --utf8          csv only: the texts in UTF-8 instead of the table's bytes\n"
    "  --help          show this help and exit\n"
    "  --version       show the name and version and exit\n"
    "\n"
    "Exit status: 0 done (also after a warning), 1 after a run-time error (on\n"
    "standard error) or for a table the format cannot hold, 2 for wrong arguments.\n"
    "More in the manual: man orvel-export\n";

std::optional<ExportKind> KindNamed(std::string_view name) {
  constexpr std::pair<std::string_view, ExportKind> kinds[] = {
      {"sql", ExportKind::Sql},     {"csv", ExportKind::Csv},       {"info", ExportKind::Info},
      {"pgsql", ExportKind::Pgsql}, {"sqlite", ExportKind::Sqlite}, {"json", ExportKind::Json},
  };
  for (const auto& [kind_name, kind] : kinds) {
    if (name == kind_name) return kind;
  }
  return std::nullopt;
}

// Options come first; "--" ends them. Gives nothing for wrong arguments.
std::optional<Request> ParseArguments(int argc, char** argv, Arguments& arguments) {
  int next = 1;
  for (; next < argc && argv[next][0] == '-' && argv[next][1] != '\0'; ++next) {
    const std::string option = argv[next];
    if (option == "--") {
      ++next;
      break;
    }
    if (option == "--help") return Request::Help;
    if (option == "--version") return Request::Version;
    if (option == "-q") {
      arguments.Quiet = true;
      continue;
    }
    if (option == "--skip-deleted") {
      arguments.SkipDeleted = true;
      continue;
    }
    if (option == "-v") {
      arguments.Verbose = true;
      continue;
    }
    if (option == "--utf8") {
      arguments.Utf8 = true;
      continue;
    }
    if (option == "-c" && next + 1 < argc) {
      const std::string name = argv[++next];
      arguments.CodePage = orvel::platform::CodePage::Open(name);
      if (!arguments.CodePage) {
        arguments.Problem = "unknown code page \"" + name +
                            "\": give a number such as 1252 or 866, or a name iconv knows such "
                            "as CP1251 or UTF-8";
        return std::nullopt;
      }
      continue;
    }
    return std::nullopt;
  }
  const int positional = argc - next;
  if (positional < 2 || positional > 3) return std::nullopt;
  const auto kind = KindNamed(argv[next]);
  if (!kind) return std::nullopt;
  arguments.Kind = *kind;
  arguments.TablePath = argv[next + 1];
  arguments.OutputPath = positional == 3 ? argv[next + 2] : "-";
  if (arguments.TablePath.empty() || arguments.OutputPath.empty()) return std::nullopt;
  // A database file cannot go to standard output.
  if (arguments.Kind == ExportKind::Sqlite && arguments.OutputPath == "-") return std::nullopt;
  if (arguments.Utf8 && arguments.Kind != ExportKind::Csv) {
    arguments.Problem = "--utf8 applies to csv only";
    return std::nullopt;
  }
  return Request::Export;
}

// Runs the export; a failure ends it with RunError.
void Export(const Arguments& arguments) {
  namespace engine = orvel::engine;
  namespace exporting = orvel::exporting;
  namespace platform = orvel::platform;
  const std::string table_file_name = exporting::PathWithoutExtension(arguments.TablePath);

  if (!platform::PathExists(arguments.TablePath)) {
    orvel::EndWithRunError(platform::FileNotFound, 0, arguments.TablePath);
  }
  // Checked before anything is opened: writing there would destroy the data being read.
  exporting::ExportOutput output;
  const std::string output_path = arguments.OutputPath == "-" ? "" : arguments.OutputPath;
  if (!output.Choose(output_path, arguments.TablePath)) {
    throw std::runtime_error(
        "will not write over the table or one of its files (memo, code page, index): " +
        output_path);
  }

  engine::StartEngine();
  engine::ShowDeleted = !arguments.SkipDeleted;
  engine::SelectTable(1);
  engine::UseTableFile(arguments.TablePath);
  if (const std::string warning = engine::LongNamesWarning(); !warning.empty()) {
    std::cerr << ProgramName << ": warning: " << warning << "; the stored names are used\n";
  }
  if (arguments.Kind != ExportKind::Info && !exporting::MemoAvailable(table_file_name)) {
    std::cerr << ProgramName
              << ": warning: memo file not found: " << exporting::MemoFileName(table_file_name)
              << "; memo fields are exported empty\n";
  }

  if (arguments.Kind == ExportKind::Sql && !exporting::HasSqlScript()) {
    throw std::runtime_error("the table has no fields, so it has no SQL script: " +
                             arguments.TablePath);
  }

  // Goes before the output is closed, and on any failure before its message.
  std::optional<orvel::tools::ProgressLine> progress_line;
  exporting::ExportProgress progress;
  if (!arguments.Quiet && platform::IsTerminal(STDERR_FILENO)) {
    progress_line.emplace(std::cerr, orvel::tools::ProgressClock::now());
    progress = [&progress_line](std::int32_t record_number, std::int32_t record_count) {
      progress_line->Show(record_number, record_count, orvel::tools::ProgressClock::now());
      return true;
    };
  }
  if (!arguments.CodePage) {
    const std::string problem = platform::CodePageFileProblem(table_file_name);
    if (!problem.empty()) {
      std::cerr << ProgramName << ": warning: code page file not read: "
                << platform::ResolveFileName(table_file_name + ".cpg") << ": " << problem
                << "; the code page comes from the table\n";
    }
  }
  const exporting::TableCodePage chosen =
      exporting::ChooseTableCodePage(table_file_name, arguments.CodePage);
  if (arguments.Verbose) {
    std::cerr << ProgramName << ": code page " << chosen.Description() << "\n";
  }
  const platform::CodePage& code_page = chosen.Page;
  if (arguments.Kind == ExportKind::Sqlite) {
    exporting::WriteSqliteDatabase(arguments.OutputPath, table_file_name, code_page, progress);
    progress_line.reset();
    engine::CloseAllTables();
    return;
  }

  // The output is written beside the file it replaces and takes its place
  // only once complete, so a failed export leaves the previous file as it was.
  if (const auto error = output.CreateReplacing()) {
    orvel::EndWithRunError(error.Code, 0, output.Name(), error.Text());
  }
  std::ostream& out = output.Stream();
  const std::string& output_name = output.Name();
  std::int64_t values_made_null = 0;
  switch (arguments.Kind) {
    case ExportKind::Sql:
      exporting::WriteSqlScript(out, output_name, table_file_name, progress, &values_made_null,
                                code_page);
      break;
    case ExportKind::Csv:
      exporting::WriteCsvFile(out, output_name, table_file_name, platform::DateSeparator(),
                              progress, arguments.Utf8 ? &code_page : nullptr);
      break;
    case ExportKind::Info:
      exporting::WriteInfoLines(out, output_name, arguments.TablePath, chosen.Description());
      break;
    case ExportKind::Pgsql:
      values_made_null =
          exporting::WritePgsqlScript(out, output_name, table_file_name, code_page, progress)
              .NulledValues;
      break;
    case ExportKind::Json:
      exporting::WriteJsonLines(out, output_name, table_file_name, code_page, progress);
      break;
    case ExportKind::Sqlite:
      break;
  }
  progress_line.reset();
  output.Close();
  engine::CloseAllTables();
  if (values_made_null > 0) {
    std::cerr << ProgramName << ": warning: " << values_made_null
              << (values_made_null == 1 ? " number does not fit its column"
                                        : " numbers do not fit their column")
              << " and became NULL\n";
  }
}

// The one-line message of whatever ended the export.
std::string Message(const std::exception_ptr& error) {
  if (const auto run_error = orvel::AsRunError(error)) return run_error->what();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: the table must never become standard output.
  if (!orvel::platform::FillClosedStandardDescriptors()) return ErrorStatus;
  // A closed pipe and a file past the size limit are write errors like any
  // other, reported and never silent.
  orvel::platform::IgnoreWriteSignals();
  Arguments arguments;
  const auto request = ParseArguments(argc, argv, arguments);
  if (!request) {
    if (!arguments.Problem.empty()) std::cerr << ProgramName << ": " << arguments.Problem << "\n";
    std::cerr << UsageText;
    return UsageStatus;
  }
  if (*request != Request::Export) {
    if (*request == Request::Help) {
      std::cout << HelpText;
    } else {
      std::cout << ProgramName << " (Orvel) " << ORVEL_VERSION << "\n";
    }
    return std::cout.flush() ? 0 : ErrorStatus;
  }
  std::exception_ptr ended_by;
  try {
    Export(arguments);
  } catch (...) {
    ended_by = std::current_exception();
  }
  // Tables are closed and locks released whatever happened above.
  const auto step_error = orvel::platform::RunExitSteps();
  if (!ended_by) ended_by = step_error;
  if (ended_by) {
    std::cerr << ProgramName << ": " << Message(ended_by) << "\n";
    return ErrorStatus;
  }
  return 0;
}
