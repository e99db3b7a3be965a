// orvel-export, the batch exporter: writes a table as the viewer's MySQL
// script, its comma-separated file or its structure listing, byte for byte,
// to a file or to standard output. Engine and writers only, no screen.
//
//   orvel-export sql|csv|info TABLE [OUT]
//
// Exit status: 0 on success (also after a warning about a missing memo file),
// 1 after a run-time error (the table cannot be read, the output cannot be
// created or written, the output is the table or its memo file), 2 for wrong
// arguments.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "front/csv_export.h"
#include "front/sql_export.h"
#include "front/structure_listing.h"
#include "front/table_names.h"
#include "platform/exit_steps.h"
#include "platform/locale.h"
#include "platform/posix_file.h"

namespace {

using orvel::RunError;

constexpr int UsageStatus = 2;
constexpr int ErrorStatus = 1;
constexpr std::size_t OutputBufferSize = 1 << 16;
constexpr char ProgramName[] = "orvel-export";

enum class ExportKind { Sql, Csv, Info };

struct Arguments {
  ExportKind Kind = ExportKind::Sql;
  std::string TablePath;
  std::string OutputPath;  // "-" for standard output
};

std::optional<Arguments> ParseArguments(int argc, char** argv) {
  if (argc < 3 || argc > 4) return std::nullopt;
  Arguments arguments;
  const std::string kind = argv[1];
  if (kind == "sql") {
    arguments.Kind = ExportKind::Sql;
  } else if (kind == "csv") {
    arguments.Kind = ExportKind::Csv;
  } else if (kind == "info") {
    arguments.Kind = ExportKind::Info;
  } else {
    return std::nullopt;
  }
  arguments.TablePath = argv[2];
  arguments.OutputPath = argc == 4 ? argv[3] : "-";
  if (arguments.TablePath.empty() || arguments.OutputPath.empty()) return std::nullopt;
  return arguments;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Runs the export; a failure ends it with RunError.
void Export(const Arguments& arguments) {
  namespace engine = orvel::engine;
  namespace front = orvel::front;
  const bool to_standard_output = arguments.OutputPath == "-";
  const std::string output_name = to_standard_output ? "standard output" : arguments.OutputPath;
  const std::string table_file_name = front::PathWithoutExtension(arguments.TablePath);

  struct stat table_status {};
  if (::stat(arguments.TablePath.c_str(), &table_status) != 0) {
    orvel::EndWithRunError(orvel::platform::FileNotFound, 0, arguments.TablePath);
  }
  // Checked before anything is opened: writing there would destroy the data being read.
  if (!to_standard_output && (SameFile(arguments.OutputPath, arguments.TablePath) ||
                              front::IsTableOrMemoFile(arguments.OutputPath, table_file_name))) {
    throw std::runtime_error("will not write over the table or its memo file: " +
                             arguments.OutputPath);
  }

  engine::StartEngine();
  engine::SelectTable(1);
  engine::UseTable(table_file_name);
  if (arguments.Kind != ExportKind::Info && !front::MemoAvailable(table_file_name)) {
    std::cerr << ProgramName
              << ": warning: memo file not found: " << front::MemoFileName(table_file_name)
              << "; memo fields are exported empty\n";
  }

  int descriptor = STDOUT_FILENO;
  if (!to_standard_output) {
    descriptor =
        ::open(arguments.OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      const int error_number = errno;
      orvel::EndWithRunError(
          orvel::platform::SystemCode(error_number, orvel::platform::IoDirection::Write), 0,
          arguments.OutputPath, std::strerror(error_number));
    }
  }
  __gnu_cxx::stdio_filebuf<char> buffer(descriptor, std::ios::out, OutputBufferSize);
  std::ostream out(&buffer);
  switch (arguments.Kind) {
    case ExportKind::Sql:
      front::ExportSqlScript(out, output_name, table_file_name, {});
      break;
    case ExportKind::Csv:
      front::ExportCsvFile(out, output_name, table_file_name, orvel::platform::DateSeparator(), {});
      break;
    case ExportKind::Info:
      front::WriteInfoLines(out, output_name, table_file_name);
      break;
  }
  errno = 0;
  if (buffer.close() == nullptr) {
    orvel::EndWithRunError(orvel::platform::DiskWriteError, 0, output_name,
                           errno != 0 ? std::strerror(errno) : std::string());
  }
  engine::CloseAllTables();
}

// The one-line message of whatever ended the export.
std::string Message(const std::exception_ptr& error) {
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
  // A closed pipe is a write error like any other, reported and never silent.
  std::signal(SIGPIPE, SIG_IGN);
  const auto arguments = ParseArguments(argc, argv);
  if (!arguments) {
    std::cerr << "usage: " << ProgramName << " sql|csv|info TABLE [OUT]\n";
    return UsageStatus;
  }
  std::exception_ptr ended_by;
  try {
    Export(*arguments);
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
