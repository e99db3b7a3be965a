#pragma once

// orvel-export's run over many tables (a folder, or a database container):
// each table is exported by a process of its own, forked from orvel-export,
// at most `jobs` at a time. The engine keeps its tables, settings and hooks
// for the whole process (engine/table_slots.h), so two tables are never read
// by two threads of one process; a process per table also keeps a table that
// fails, even by a crash, from touching the others. Each process writes its
// table's output to a file of its own; the parts of a single script or
// database are then put together in the order of the tables, so the output
// is the same whatever the number of jobs.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::tools {

// One table of the run.
struct FolderTable {
  std::string Path;    // the table file
  std::string Name;    // its name in the output, distinct among the run's tables
  std::string Output;  // the file its process writes
};

// What a table's process tells: the records written, and its warnings.
struct TableReport {
  std::int64_t Records = 0;
  std::vector<std::string> Warnings;
};

// Exports one table in its own process; `records_done` may be called with the
// records written so far (for the progress line). A failure ends it with an
// exception whose text names the error.
using ExportOneTable = std::function<void(const FolderTable& table, TableReport& report,
                                          const std::function<void(std::int64_t)>& records_done)>;

// Runs `export_one` for every table, at most `jobs` processes at a time, the
// tables started in their order. As each ends, one line goes to `log`: the
// table's name, its records, its time and its warnings, or its error. With
// `progress` on (a terminal), a line counting the tables done and the
// records written is redrawn below them. Gives for each table whether it
// succeeded.
std::vector<bool> RunTables(const std::vector<FolderTable>& tables, int jobs,
                            const ExportOneTable& export_one, std::ostream& log, bool progress);

// While it lives, an ending signal (platform::EndingSignals: SIGTERM, SIGINT
// and the others whose action is to end the program) ends the processes of
// the tables that RunTables runs and waits for them, removes `files` and
// then the folder `folder` (none when empty), and ends the program as the
// signal would have. A signal that this process ignores stays ignored. The
// processes of the tables end with their parent in any case, also when it
// is killed (SIGKILL), but then nothing is removed.
class FolderRunCleanup {
 public:
  FolderRunCleanup(std::vector<std::string> files, std::string folder);
  ~FolderRunCleanup();
  FolderRunCleanup(const FolderRunCleanup&) = delete;
  FolderRunCleanup& operator=(const FolderRunCleanup&) = delete;

 private:
  std::vector<std::string> files_;
  std::string folder_;
  std::vector<int> handled_;  // the signals whose handler this installed
};

// How the parts of one script come together: every part starts with
// `PartHead` and ends with `PartTail`, which are left out; the script starts
// with `Head` and ends with `Tail` instead, once. With a `Split`, each part
// is cut at the first line that is `Split` (left out too): the script holds
// the first pieces of every part, then `Split` once, then the second pieces
// (the MySQL script creates every table before one transaction of rows).
struct ScriptFrame {
  std::string_view PartHead;
  std::string_view PartTail;
  std::string_view Head;
  std::string_view Tail;
  std::string_view Split;
};

// Writes the script of `parts` (the files of the tables that succeeded, in
// order) to `out`. A part that lacks its head or tail ends with a
// runtime_error naming it; a failed write ends with run-time error 101
// naming `output_name`.
void JoinScriptParts(std::ostream& out, const std::string& output_name,
                     const std::vector<std::string>& parts, const ScriptFrame& frame);

// Copies every table of the SQLite databases `parts`, in order, into the new
// database `path`, made beside it (JoinedSqlitePath) and renamed over it when
// complete.
void JoinSqliteParts(const std::string& path, const std::vector<std::string>& parts);

// The file JoinSqliteParts makes beside `path` before it is complete.
std::string JoinedSqlitePath(const std::string& path);

// The number of processors this process may run on, at least 1.
int ProcessorCount();

}  // namespace orvel::tools
