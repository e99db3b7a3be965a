// orvel-export, the batch exporter: writes a table as the viewer's MySQL
// script, its comma-separated file or its structure listing, byte for byte,
// or as a PostgreSQL script, a SQLite database or JSON Lines, to a file or to
// standard output. Engine and writers only, no screen.
//
//   orvel-export [-q] [--skip-deleted] [-j N] sql|csv|info|pgsql|sqlite|json TABLE [OUT]
//
// TABLE may also be a folder or a Visual FoxPro database container: every
// table of it is exported, by processes of their own (tools/folder_export.h).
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

#include <sys/stat.h>  // mkdir
#include <unistd.h>    // STDERR_FILENO, rmdir

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "export/export_formats.h"
#include "export/export_output.h"
#include "export/sql_script.h"
#include "export/table_code_page.h"
#include "export/table_folder.h"
#include "export/table_names.h"
#include "platform/code_page.h"
#include "platform/exit_steps.h"
#include "platform/file_lookup.h"
#include "platform/locale.h"
#include "platform/posix_file.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"
#include "tools/folder_export.h"
#include "tools/progress_line.h"

namespace {

using orvel::RunError;

constexpr int UsageStatus = 2;
constexpr int ErrorStatus = 1;
constexpr char ProgramName[] = "orvel-export";

struct Arguments {
  const orvel::exporting::ExportFormat* Format = nullptr;
  std::string TablePath;
  std::string OutputPath;  // "-" for standard output
  bool Quiet = false;      // -q: no progress line
  bool SkipDeleted = false;
  bool Verbose = false;  // -v: the code page on standard error
  bool Utf8 = false;     // --utf8: the CSV file in UTF-8
  int Jobs = 0;          // -j: tables exported at once from a folder; 0 for one per processor
  std::optional<orvel::platform::CodePage> CodePage;  // -c
  std::string Problem;  // why the arguments are wrong, when a usage line is too little
};

// What the command line asks for: an export, or one of the two answers.
enum class Request { Export, Help, Version };

constexpr char UsageText[] =
    "usage: orvel-export [-q] [--skip-deleted] [-j N] sql|csv|info|pgsql|sqlite|json TABLE [OUT]\n";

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
    "TABLE may be a folder, for every table in it (files ending in .dbf, in\n"
    "name order), or a Visual FoxPro database container (.dbc), for its tables\n"
    "in its order: sql, pgsql and sqlite put them into one script (one\n"
    "transaction) or database; csv, json and info write one file per table into\n"
    "the folder OUT. A table of a container is named by its long names. One line\n"
    "per table tells its records, time and warnings, or its error; the others\n"
    "go on, and the exit status is 1 when any failed.\n"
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
    "  -j N            export N tables of a folder at once (default: one per\n"
    "                  processor); the output is the same whatever N\n"
    "  --help          show this help and exit\n"
    "  --version       show the name and version and exit\n"
    "\n"
    "Exit status: 0 done (also after a warning), 1 after a run-time error (on\n"
    "standard error) or for a table the format cannot hold, 2 for wrong arguments.\n"
    "More in the manual: man orvel-export\n";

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
    if (option == "-j" && next + 1 < argc) {
      const std::string count = argv[++next];
      char* end = nullptr;
      const long jobs = std::strtol(count.c_str(), &end, 10);
      if (count.empty() || *end != '\0' || jobs < 1 || jobs > 1024) {
        arguments.Problem = "-j needs a number of tables from 1 to 1024, not \"" + count + "\"";
        return std::nullopt;
      }
      arguments.Jobs = static_cast<int>(jobs);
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
  arguments.Format = orvel::exporting::FormatNamed(argv[next]);
  if (arguments.Format == nullptr) return std::nullopt;
  const auto& format = *arguments.Format;
  arguments.TablePath = argv[next + 1];
  arguments.OutputPath = positional == 3 ? argv[next + 2] : "-";
  if (arguments.TablePath.empty() || arguments.OutputPath.empty()) return std::nullopt;
  // A database file cannot go to standard output.
  if (format.Output == orvel::exporting::FormatOutput::DatabaseFile &&
      arguments.OutputPath == "-") {
    return std::nullopt;
  }
  // The files of many tables go into a folder.
  if (!format.ManyTablesInOne && arguments.OutputPath == "-" &&
      (orvel::platform::IsFolder(arguments.TablePath) ||
       orvel::exporting::IsContainerPath(arguments.TablePath))) {
    arguments.Problem = "the files of many tables need a folder OUT";
    return std::nullopt;
  }
  if (arguments.Utf8 && !format.Utf8Option) {
    arguments.Problem = "--utf8 applies to csv only";
    return std::nullopt;
  }
  return Request::Export;
}

// Exports the table `table_path` to `output_path` ("-" for standard output)
// as `arguments` ask; its warnings go to `report`, with the records written.
// `records_done`, when given, hears of the records written as they go; a
// progress line shows on a terminal with `show_progress`. A failure ends it
// with RunError or another exception.
void ExportTable(const Arguments& arguments, const std::string& table_path,
                 const std::string& output_path, orvel::tools::TableReport& report,
                 const std::function<void(std::int64_t)>& records_done, bool show_progress) {
  namespace engine = orvel::engine;
  namespace exporting = orvel::exporting;
  namespace platform = orvel::platform;
  const exporting::ExportFormat& format = *arguments.Format;
  const std::string table_file_name = exporting::PathWithoutExtension(table_path);

  if (!platform::PathExists(table_path)) {
    orvel::EndWithRunError(platform::FileNotFound, 0, table_path);
  }
  // Checked before anything is opened: writing there would destroy the data being read.
  exporting::ExportOutput output;
  const std::string chosen_path = output_path == "-" ? "" : output_path;
  if (!output.Choose(chosen_path, table_path)) {
    throw std::runtime_error(
        "will not write over the table or one of its files (memo, code page, index): " +
        chosen_path);
  }

  engine::StartEngine();
  engine::ShowDeleted = !arguments.SkipDeleted;
  engine::SelectTable(1);
  engine::UseTableFile(table_path);
  if (const std::string warning = engine::LongNamesWarning(); !warning.empty()) {
    report.Warnings.push_back(warning + "; the stored names are used");
  }
  if (format.HasRecords && !exporting::MemoAvailable(table_file_name)) {
    report.Warnings.push_back("memo file not found: " + exporting::MemoFileName(table_file_name) +
                              "; memo fields are exported empty");
  }

  if (format.NeedsColumns && !exporting::HasSqlScript()) {
    throw std::runtime_error("the table has no fields, so it has no SQL script: " + table_path);
  }

  // Goes before the output is closed, and on any failure before its message.
  std::optional<orvel::tools::ProgressLine> progress_line;
  exporting::ExportProgress progress;
  std::int64_t records = 0;
  if (show_progress) {
    progress_line.emplace(std::cerr, orvel::tools::ProgressClock::now());
  }
  if (progress_line || records_done) {
    progress = [&](std::int32_t record_number, std::int32_t record_count) {
      ++records;
      if (progress_line) {
        progress_line->Show(record_number, record_count, orvel::tools::ProgressClock::now());
      }
      if (records_done) records_done(records);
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
  const exporting::TableFacts facts{
      table_path,           table_file_name,           &chosen.Page,
      chosen.Description(), platform::DateSeparator(), arguments.Utf8};
  std::int64_t values_made_null = 0;
  if (format.Output == exporting::FormatOutput::DatabaseFile) {
    values_made_null =
        exporting::WriteFormat(format, facts, output.Stream(), output_path, progress).NulledValues;
  } else {
    // The output is written beside the file it replaces and takes its place
    // only once complete, so a failed export leaves the previous file as it was.
    if (const auto error = output.CreateReplacing()) {
      orvel::EndWithRunError(error.Code, 0, output.Name(), error.Text());
    }
    values_made_null =
        exporting::WriteFormat(format, facts, output.Stream(), output.Name(), progress)
            .NulledValues;
    progress_line.reset();
    output.Close();
  }
  progress_line.reset();
  report.Records = format.HasRecords ? records : engine::RecordCount();
  engine::CloseAllTables();
  if (values_made_null > 0) {
    report.Warnings.push_back(std::to_string(values_made_null) +
                              (values_made_null == 1 ? " number does not fit its column"
                                                     : " numbers do not fit their column") +
                              " and became NULL");
  }
}

// The one table of the command line; its warnings go to standard error,
// also when it fails.
void Export(const Arguments& arguments) {
  orvel::tools::TableReport report;
  const auto warn = [&report] {
    for (const auto& warning : report.Warnings) {
      std::cerr << ProgramName << ": warning: " << warning << "\n";
    }
  };
  try {
    ExportTable(arguments, arguments.TablePath, arguments.OutputPath, report, {},
                !arguments.Quiet && orvel::platform::IsTerminal(STDERR_FILENO));
  } catch (...) {
    warn();
    throw;
  }
  warn();
}

// `name` as a file name: no "/" and no NUL, not "." or "..".
std::string FileNameOf(std::string name) {
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name == "." || name == "..") name.assign(name.size(), '_');
  return name;
}

// The temporary folder for the parts of one script or database: beside OUT,
// or in TMPDIR for standard output. Removed with what is in it.
class PartsFolder {
 public:
  explicit PartsFolder(const std::string& output_path) {
    std::string base;
    if (output_path == "-") {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    } else {
      const std::size_t slash = output_path.rfind('/');
      base = slash == std::string::npos ? "." : output_path.substr(0, slash + 1);
    }
    std::string pattern = base + "/.orvel-export-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      orvel::EndWithRunError(
          orvel::platform::SystemCode(errno, orvel::platform::IoDirection::Write), 0, pattern,
          std::strerror(errno));
    }
    path_ = pattern;
  }
  ~PartsFolder() {
    for (const auto& part : parts_) std::remove(part.c_str());
    ::rmdir(path_.c_str());
  }
  PartsFolder(const PartsFolder&) = delete;
  PartsFolder& operator=(const PartsFolder&) = delete;

  const std::string& Path() const { return path_; }
  const std::vector<std::string>& Parts() const { return parts_; }

  std::string NewPart(std::size_t index) {
    parts_.push_back(path_ + "/" + std::to_string(index + 1) + ".part");
    return parts_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> parts_;
};

// Exports every table of the folder or database container `arguments.TablePath`
// (export/table_folder.h); gives the exit status.
int ExportMany(const Arguments& arguments) {
  namespace exporting = orvel::exporting;
  namespace tools = orvel::tools;
  const std::string& source = arguments.TablePath;
  const std::vector<std::string> paths = orvel::platform::IsFolder(source)
                                             ? exporting::FolderTables(source)
                                             : exporting::ContainerTables(source);
  if (paths.empty()) {
    orvel::EndWithRunError(orvel::platform::FileNotFound, 0, source, "no tables there");
  }
  const exporting::ExportFormat& format = *arguments.Format;
  const bool one_output = format.ManyTablesInOne;
  std::vector<std::string> names;
  for (const auto& path : paths) names.push_back(exporting::ExportedTableName(path));
  // SQL names: at most 63 bytes, as PostgreSQL keeps them; file names: room for the extension.
  names = exporting::NumberedNames(names, one_output ? 63 : 250);

  std::optional<PartsFolder> parts_folder;
  if (one_output) {
    parts_folder.emplace(arguments.OutputPath);
  } else if (!orvel::platform::IsFolder(arguments.OutputPath) &&
             ::mkdir(arguments.OutputPath.c_str(), 0777) != 0) {
    orvel::EndWithRunError(orvel::platform::SystemCode(errno, orvel::platform::IoDirection::Write),
                           0, arguments.OutputPath, std::strerror(errno));
  }
  std::vector<tools::FolderTable> tables;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string output = one_output ? parts_folder->NewPart(i)
                                          : arguments.OutputPath + "/" + FileNameOf(names[i]) +
                                                std::string(format.FileExtension);
    tables.push_back({paths[i], names[i], output});
  }
  // An ending signal takes the tables' processes and the parts with it.
  std::vector<std::string> removed_on_signal;
  if (parts_folder) removed_on_signal = parts_folder->Parts();
  if (format.Output == exporting::FormatOutput::DatabaseFile) {
    removed_on_signal.push_back(tools::JoinedSqlitePath(arguments.OutputPath));
  }
  const tools::FolderRunCleanup cleanup(std::move(removed_on_signal),
                                        parts_folder ? parts_folder->Path() : std::string());
  const auto export_one = [&arguments](const tools::FolderTable& table, tools::TableReport& report,
                                       const std::function<void(std::int64_t)>& records_done) {
    exporting::GiveTableName(table.Name);
    std::exception_ptr ended_by;
    try {
      ExportTable(arguments, table.Path, table.Output, report, records_done, false);
    } catch (...) {
      ended_by = std::current_exception();
    }
    const auto step_error = orvel::platform::RunExitSteps();
    if (!ended_by) ended_by = step_error;
    if (ended_by) std::rethrow_exception(ended_by);
  };
  const bool show_progress = !arguments.Quiet && orvel::platform::IsTerminal(STDERR_FILENO);
  const int jobs = arguments.Jobs > 0 ? arguments.Jobs : tools::ProcessorCount();
  const std::vector<bool> succeeded =
      tools::RunTables(tables, jobs, export_one, std::cerr, show_progress);

  std::vector<std::string> parts;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (succeeded[i]) parts.push_back(tables[i].Output);
  }
  if (format.Output == exporting::FormatOutput::DatabaseFile) {
    tools::JoinSqliteParts(arguments.OutputPath, parts);
  } else if (one_output) {
    exporting::ExportOutput output;
    output.Choose(arguments.OutputPath == "-" ? "" : arguments.OutputPath, "");
    if (const auto error = output.CreateReplacing()) {
      orvel::EndWithRunError(error.Code, 0, output.Name(), error.Text());
    }
    const tools::ScriptFrame frame{format.ScriptHead, format.ScriptTail, format.ScriptHead,
                                   format.ScriptTail, format.ScriptRows};
    tools::JoinScriptParts(output.Stream(), output.Name(), parts, frame);
    output.Close();
  }
  const auto failed =
      static_cast<std::size_t>(std::count(succeeded.begin(), succeeded.end(), false));
  if (failed > 0) {
    std::cerr << ProgramName << ": " << failed << " of " << tables.size()
              << (tables.size() == 1 ? " table" : " tables") << " failed\n";
    return ErrorStatus;
  }
  return 0;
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
  int status = 0;
  try {
    if (orvel::platform::IsFolder(arguments.TablePath) ||
        orvel::exporting::IsContainerPath(arguments.TablePath)) {
      status = ExportMany(arguments);
    } else {
      Export(arguments);
    }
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
  return status;
}
