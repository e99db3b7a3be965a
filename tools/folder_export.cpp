/*
 * Runs one forked process per table and later joins the files they wrote into one script or SQLite
 * database. In RunTables a single loop forks, polls the pipes and reaps; RunChild does the export
 * and reports through SendLine, and TakeLines turns those lines back into a Running entry. The
 * process table and the two removal pointers are globals because the signal handler has no other
 * way to reach them. FolderRunCleanup must therefore exist before RunTables starts, and the join
 * functions come after it, given the files of the tables that succeeded.
 */
#include "tools/folder_export.h"

#include <poll.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "engine/run_error.h"
#include "export/export_walk.h"
#include "platform/posix_file.h"
#include "platform/signals.h"
#include "tools/progress_line.h"

namespace orvel::tools {
namespace {

using Clock = ProgressClock;

// The lines a table's process writes to its pipe: "r N" records written so
// far, "w TEXT" a warning, then "d N" done with N records or "e TEXT" failed.
void SendLine(int fd, char kind, std::string_view text) {
  std::string line;
  line += kind;
  line += ' ';
  // A newline inside a warning or error would split the message in two for TakeLines, so it
  // becomes a space.
  for (const char c : text) line += c == '\n' ? ' ' : c;
  line += '\n';
  std::size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = ::write(fd, line.data() + sent, line.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    // The rest of the line is dropped when the pipe cannot be written. If that was the "d" line,
    // the parent does not count the table as succeeded.
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// The child's whole life after EndWithParent. Exceptions stop here, because the stack above
// belongs to the parent's run and must not be unwound in the child.
[[noreturn]] void RunChild(const FolderTable& table, const ExportOneTable& export_one, int fd) {
  TableReport report;
  auto next_report = Clock::now();
  const auto records_done = [&](std::int64_t records) {
    const auto now = Clock::now();
    // The first call reports at once, later ones at most every 100 ms, so a big table does not
    // flood the pipe. Counts skipped here are made up for by the "d" line, which carries the final
    // number.
    if (now < next_report) return;
    next_report = now + std::chrono::milliseconds(100);
    SendLine(fd, 'r', std::to_string(records));
  };
  int status = 0;
  std::string error;
  try {
    export_one(table, report, records_done);
  } catch (const std::exception& e) {
    error = e.what();
    status = 1;
  } catch (...) {
    error = "unknown failure";
    status = 1;
  }
  for (const auto& warning : report.Warnings) SendLine(fd, 'w', warning);
  if (status == 0) {
    SendLine(fd, 'd', std::to_string(report.Records));
  } else {
    SendLine(fd, 'e', error);
  }
  // The process leaves through _exit, which runs no destructors or exit handlers: the child's
  // copies of the parent's objects must not remove files the parent still needs. Nothing flushes
  // the streams then, so it is done by hand.
  std::cout.flush();
  std::cerr.flush();
  ::_exit(status);
}

// The processes of the tables that run, for the handler of an ending
// signal: a slot holds a process id, or 0. One process a job, at most
// 1024 jobs (orvel-export's -j).
constexpr std::size_t MostProcesses = 1024;
// Written by the main code and read by the handler at any moment, hence volatile sig_atomic_t.
volatile std::sig_atomic_t table_processes[MostProcesses] = {};

// What the handler removes: set before it is installed, unchanged while it is.
const std::vector<std::string>* removed_files = nullptr;
const std::string* removed_folder = nullptr;

// All processes are signalled first and waited for afterwards, so they end side by side. The files
// go only after the waiting, when no table process is left to write or create them, and the folder
// goes last because rmdir takes an empty folder only.
extern "C" void EndFolderRun(int signal) {
  const int saved_errno = errno;
  for (const auto& slot : table_processes) {
    if (slot > 0) ::kill(static_cast<pid_t>(slot), SIGTERM);
  }
  for (const auto& slot : table_processes) {
    if (slot <= 0) continue;
    while (::waitpid(static_cast<pid_t>(slot), nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (removed_files != nullptr) {
    for (const auto& file : *removed_files) ::unlink(file.c_str());
  }
  if (removed_folder != nullptr && !removed_folder->empty()) ::rmdir(removed_folder->c_str());
  errno = saved_errno;
  // The signal is blocked while its handler runs, so the raise below stays pending until the
  // handler returns. The default action then ends the program, and its parent sees the real signal
  // as the cause.
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Blocks the ending signals while it lives, so that a process is never
// started without being noted.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t all;
    sigemptyset(&all);
    for (const int signal : platform::EndingSignals()) sigaddset(&all, signal);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~EndingSignalsHeld() { Release(); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // Called early in both parent and child, and again by the destructor. Setting the same saved
  // mask twice changes nothing.
  void Release() const { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// In a table's process, just started: the ending signals take their default
// action again (not the parent's cleanup), and the process ends with its
// parent, also one that is already gone.
void EndWithParent(pid_t parent) {
  // Must run while the signals are still held: a signal let through earlier would run the parent's
  // handler in the child and remove the files of the whole run. Signals with another action, such
  // as ignored ones, are left as they are.
  for (const int signal : platform::EndingSignals()) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == EndFolderRun) {
      std::signal(signal, SIG_DFL);
    }
  }
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The death signal covers a parent that ends after the prctl call. One that ended before it
  // sends nothing, but the child then has a new parent, which this comparison finds.
  if (::getppid() != parent) ::_exit(1);
}

void NoteProcess(pid_t pid) {
  for (auto& slot : table_processes) {
    if (slot == 0) {
      slot = pid;
      return;
    }
  }
}

// Called once the process has been waited for. From then on the system may give its id to a
// stranger, which the handler must not signal.
void ForgetProcess(pid_t pid) {
  for (auto& slot : table_processes) {
    if (slot == pid) slot = 0;
  }
}

// The parent's view of one live process. Index is the table's place in the list, which can differ
// from the place in `running`, since tables end in any order.
struct Running {
  std::size_t Index = 0;
  pid_t Pid = -1;
  int Fd = -1;
  Clock::time_point Start;
  std::string Pending;  // a line not yet complete
  std::int64_t Records = 0;
  std::vector<std::string> Warnings;
  std::optional<std::string> Error;
  bool Done = false;
};

// Takes the complete lines of `running`'s pipe.
void TakeLines(Running& running) {
  // A read can stop in the middle of a line. With "r 10\nr 2" pending, Records becomes 10 and "r
  // 2" stays; when "5\n" arrives the line is whole and Records becomes 25.
  std::size_t end = 0;
  while ((end = running.Pending.find('\n')) != std::string::npos) {
    const std::string line = running.Pending.substr(0, end);
    running.Pending.erase(0, end + 1);
    // A line needs its kind and the space after it, otherwise substr(2) would throw. A warning
    // with empty text has exactly these two characters and is kept.
    if (line.size() < 2) continue;
    const std::string text = line.substr(2);
    switch (line[0]) {
      case 'r':
        running.Records = std::atoll(text.c_str());
        break;
      case 'w':
        running.Warnings.push_back(text);
        break;
      case 'd':
        running.Records = std::atoll(text.c_str());
        running.Done = true;
        break;
      case 'e':
        running.Error = text;
        break;
      default:
        break;
    }
  }
}

std::string Seconds(Clock::duration elapsed) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << std::chrono::duration<double>(elapsed).count()
       << " s";
  return text.str();
}

// The status a table's process ended with, as words for its line.
std::string EndOf(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

// The affinity mask comes first because it respects a limit set on this process, for example 2 of
// 16 processors. The count of online processors serves when the mask cannot be read.
int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// Each round fills the free places with new processes, waits for pipe traffic, reads once from
// each pipe that has something, and settles the tables whose pipe has closed. Results are stored
// by table index, so their order does not depend on which process ends first.
std::vector<bool> RunTables(const std::vector<FolderTable>& tables, int jobs,
                            const ExportOneTable& export_one, std::ostream& log, bool progress) {
  std::vector<bool> succeeded(tables.size(), false);
  std::vector<Running> running;
  std::size_t next = 0;
  std::size_t finished = 0;
  std::int64_t records_of_finished = 0;
  std::optional<ProgressLine> line;
  if (progress) line.emplace(log, Clock::now());

  while (finished < tables.size()) {
    // A `jobs` of 0 or less counts as 1; without that no process would start and the outer loop
    // would never finish.
    while (next < tables.size() && static_cast<int>(running.size()) < std::max(1, jobs)) {
      int fds[2];
      if (::pipe(fds) != 0) EndWithRunError(platform::TooManyOpenFiles, 0, "pipe");
      // What is buffered must not be written twice, by the child too.
      std::cout.flush();
      log.flush();
      // Taken before the fork, so that the child compares against the true parent even if that has
      // already gone.
      const pid_t parent = ::getpid();
      const EndingSignalsHeld held;
      const pid_t pid = ::fork();
      if (pid < 0) EndWithRunError(platform::TooManyOpenFiles, 0, "fork");
      if (pid == 0) {
        // The order matters: the parent's handler is dropped first, and only then are the held
        // signals let through, to act on the child alone.
        EndWithParent(parent);
        held.Release();
        ::close(fds[0]);
        // The child inherits the read ends of the other tables' pipes and has no use for them.
        for (const auto& other : running) ::close(other.Fd);
        RunChild(tables[next], export_one, fds[1]);
      }
      // Noted before the signals are released, so a handler that runs right after already finds
      // this process.
      NoteProcess(pid);
      // The parent's write end is closed next, before another fork can inherit it. A copy left
      // open here or in a later child would keep the pipe from reaching its end, which is how the
      // loop learns that a table is finished.
      held.Release();
      ::close(fds[1]);
      Running started;
      started.Index = next++;
      started.Pid = pid;
      started.Fd = fds[0];
      started.Start = Clock::now();
      running.push_back(std::move(started));
    }

    // Built in the same order as `running`, so index i means the same process in both. The 250 ms
    // limit lets the progress line be redrawn while no process reports.
    std::vector<pollfd> waiting;
    for (const auto& r : running) waiting.push_back({r.Fd, POLLIN, 0});
    if (::poll(waiting.data(), waiting.size(), 250) < 0 && errno != EINTR) {
      EndWithRunError(platform::DiskReadError, 0, "poll");
    }
    // i advances only past a process that goes on. When one is erased, the next moves into its
    // place and is looked at under the same i.
    for (std::size_t i = 0; i < running.size();) {
      Running& r = running[i];
      bool ended = false;
      // Any event leads to a read, a hang-up too: text still in the pipe comes first, in later
      // rounds if it exceeds the buffer, and a read of 0 bytes marks the end.
      if (waiting[i].revents != 0) {
        char buffer[4096];
        const ssize_t n = ::read(r.Fd, buffer, sizeof buffer);
        if (n > 0) {
          r.Pending.append(buffer, static_cast<std::size_t>(n));
          TakeLines(r);
        } else if (n == 0 || errno != EINTR) {
          ended = true;
        }
      }
      if (!ended) {
        ++i;
        continue;
      }
      ::close(r.Fd);
      int status = 0;
      while (::waitpid(r.Pid, &status, 0) < 0 && errno == EINTR) {
      }
      ForgetProcess(r.Pid);
      const FolderTable& table = tables[r.Index];
      // All three are needed. A process that sends "d" and then crashes has failed, and so has one
      // that exits with 0 without having sent "d".
      const bool ok = r.Done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      succeeded[r.Index] = ok;
      std::string text = "orvel-export: " + table.Name + ": ";
      if (ok) {
        text += std::to_string(r.Records) + (r.Records == 1 ? " record, " : " records, ") +
                Seconds(Clock::now() - r.Start);
        records_of_finished += r.Records;
      } else {
        // The process's own message is preferred. One killed by signal 11 before sending any gives
        // "failed: ended by signal 11" and the table's path.
        text += "failed: " + (r.Error ? *r.Error : EndOf(status)) + " (" + table.Path + ")";
      }
      for (const auto& warning : r.Warnings) text += "; warning: " + warning;
      if (line) line->Clear();
      log << text << '\n' << std::flush;
      ++finished;
      // Both lists lose the same entry, which keeps their indices matched for the rest of the
      // round.
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (line) {
      // Finished tables with 100 and 50 records and a running one at 30 show 180. What a failed
      // table had written drops out of the sum.
      std::int64_t records = records_of_finished;
      for (const auto& r : running) records += r.Records;
      line->ShowTables(static_cast<std::int64_t>(finished),
                       static_cast<std::int64_t>(tables.size()), records, Clock::now());
    }
  }
  return succeeded;
}

FolderRunCleanup::FolderRunCleanup(std::vector<std::string> files, std::string folder)
    : files_(std::move(files)), folder_(std::move(folder)) {
  // Set before any handler is installed, since a signal may arrive right after. They point into
  // this object, so it cannot be copied, and two of them alive at once would overwrite each
  // other's pointers.
  removed_files = &files_;
  removed_folder = &folder_;
  for (const int signal : platform::EndingSignals()) {
    struct sigaction action {};
    // Only signals with the default action are taken over; an ignored signal or one with a handler
    // of its own keeps it.
    if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) continue;
    action.sa_handler = EndFolderRun;
    sigemptyset(&action.sa_mask);
    // Another ending signal waits while the first one cleans up.
    for (const int other : platform::EndingSignals()) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, &action, nullptr) == 0) handled_.push_back(signal);
  }
}

FolderRunCleanup::~FolderRunCleanup() {
  // The handlers go before the pointers and the members they point to, so no handler can meet a
  // list that is being destroyed.
  for (const int signal : handled_) std::signal(signal, SIG_DFL);
  removed_files = nullptr;
  removed_folder = nullptr;
}

namespace {

// A part of the script: its file and where its pieces lie.
struct ScriptPart {
  std::string Path;
  std::int64_t Start = 0;       // after its head
  std::int64_t SplitStart = 0;  // where its split line starts (End without a split)
  std::int64_t SplitEnd = 0;    // after its split line
  std::int64_t End = 0;         // before its tail
};

// Where `text` starts at or after `from` in `in`; -1 when nowhere.
std::int64_t FindInFile(std::ifstream& in, std::string_view text, std::int64_t from) {
  // `text` must not be empty, as the kept length is its size less one. LocatePart calls this only
  // with a split that has text.
  std::string window;
  std::vector<char> buffer(std::size_t{1} << 16);
  in.clear();
  in.seekg(from);
  std::int64_t window_start = from;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    window.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    const std::size_t found = window.find(text);
    if (found != std::string::npos) return window_start + static_cast<std::int64_t>(found);
    // The last size - 1 bytes stay, so a match lying across two reads is still found. With a
    // 10-byte text and a first window of 65536 bytes, 9 stay and window_start moves on by 65527.
    if (window.size() >= text.size()) {
      const std::size_t keep = text.size() - 1;
      window_start += static_cast<std::int64_t>(window.size() - keep);
      window.erase(0, window.size() - keep);
    }
  }
  return -1;
}

// Checks the head and tail and works out the offsets without keeping the part in memory. With a
// head of 10 bytes, a tail of 5, a size of 100 and an 8-byte split at 40, Start is 10, SplitStart
// 40, SplitEnd 48 and End 95.
ScriptPart LocatePart(const std::string& path, const ScriptFrame& frame) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::int64_t>(in.tellg());
  const auto head = static_cast<std::int64_t>(frame.PartHead.size());
  const auto tail = static_cast<std::int64_t>(frame.PartTail.size());
  std::string found_head(frame.PartHead.size(), '\0');
  std::string found_tail(frame.PartTail.size(), '\0');
  in.seekg(0);
  in.read(found_head.data(), head);
  if (in && size >= head + tail) {
    in.seekg(size - tail);
    in.read(found_tail.data(), tail);
  }
  // A file that cannot be opened or is too short leaves the stream failed, so it ends here as
  // well. The size check also keeps head and tail from overlapping.
  if (!in || size < head + tail || found_head != frame.PartHead || found_tail != frame.PartTail) {
    throw std::runtime_error("the script of one table is not whole: " + path);
  }
  // Without a split both split offsets equal End: the first piece is then the whole body and the
  // second is empty.
  ScriptPart part{path, head, size - tail, size - tail, size - tail};
  if (!frame.Split.empty()) {
    const std::int64_t split = FindInFile(in, frame.Split, head);
    // A match that reaches into the tail does not count as the split.
    if (split < 0 || split + static_cast<std::int64_t>(frame.Split.size()) > part.End) {
      throw std::runtime_error("the script of one table is not whole: " + path);
    }
    part.SplitStart = split;
    part.SplitEnd = split + static_cast<std::int64_t>(frame.Split.size());
  }
  return part;
}

// Copies the bytes from `from` to `to` of the file `path` to `out`.
void CopyPiece(std::ostream& out, const std::string& output_name, const std::string& path,
               std::int64_t from, std::int64_t to) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(from);
  std::vector<char> buffer(std::size_t{1} << 20);
  // Goes in steps of at most 1 MiB, so a piece of 2.5 MiB takes three; an empty piece writes
  // nothing.
  for (std::int64_t left = to - from; left > 0;) {
    const auto count = static_cast<std::streamsize>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    in.read(buffer.data(), count);
    // The offsets were measured beforehand, so a short read means the file could not be read as it
    // was then.
    if (in.gcount() != count) EndWithRunError(platform::DiskReadError, 0, path);
    exporting::WriteChecked(out, output_name,
                            std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    left -= count;
  }
}

}  // namespace

void JoinScriptParts(std::ostream& out, const std::string& output_name,
                     const std::vector<std::string>& parts, const ScriptFrame& frame) {
  std::vector<ScriptPart> located;
  // All parts are checked before the first byte is written, so a broken one ends the join with
  // nothing sent to `out`.
  for (const auto& path : parts) located.push_back(LocatePart(path, frame));
  exporting::WriteChecked(out, output_name, frame.Head);
  // Parts A and B with a split give Head, A1, B1, Split, A2, B2, Tail. With no parts the frame is
  // still written, as an empty script.
  for (const auto& part : located) {
    CopyPiece(out, output_name, part.Path, part.Start, part.SplitStart);
  }
  if (!frame.Split.empty()) {
    exporting::WriteChecked(out, output_name, frame.Split);
    for (const auto& part : located) {
      CopyPiece(out, output_name, part.Path, part.SplitEnd, part.End);
    }
  }
  exporting::WriteChecked(out, output_name, frame.Tail);
  exporting::FlushChecked(out, output_name);
}

// ExportMany lists this same path for removal on a signal, so both must get the name from here.
std::string JoinedSqlitePath(const std::string& path) { return path + ".part"; }

void JoinSqliteParts(const std::string& path, const std::vector<std::string>& parts) {
  const std::string building = JoinedSqlitePath(path);
  // A file left by an earlier run would be opened as it is, and its tables would clash with the
  // new ones.
  std::remove(building.c_str());
  sqlite3* database = nullptr;
  const auto fail = [&](const std::string& what) {
    // The message is copied before the close, because its text belongs to the connection.
    const std::string message = database != nullptr ? sqlite3_errmsg(database) : "out of memory";
    sqlite3_close(database);
    std::remove(building.c_str());
    EndWithRunError(platform::DiskWriteError, 0, path, what + ": " + message);
  };
  if (sqlite3_open(building.c_str(), &database) != SQLITE_OK) fail("open");
  const auto execute = [&](const std::string& sql) {
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  };
  const auto quoted = [](const std::string& name) {
    std::string text = "\"";
    // Doubles a quote inside the name, as SQL asks: a"b becomes "a""b".
    for (const char c : name) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
  };
  // With no journal SQLite cannot roll back. That is acceptable here because the file is new and
  // `fail` removes it whole.
  execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;");
  for (const auto& part : parts) {
    sqlite3_stmt* attach = nullptr;
    if (sqlite3_prepare_v2(database, "ATTACH DATABASE ? AS part", -1, &attach, nullptr) !=
        SQLITE_OK) {
      fail("attach");
    }
    // The path is bound as a value, so quotes in a file name need no care.
    sqlite3_bind_text(attach, 1, part.c_str(), -1, SQLITE_TRANSIENT);
    const int attached = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (attached != SQLITE_DONE) fail("attach " + part);
    std::vector<std::pair<std::string, std::string>> made;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(database,
                           "SELECT name, sql FROM part.sqlite_master WHERE type = 'table' "
                           "ORDER BY rowid",
                           -1, &list, nullptr) != SQLITE_OK) {
      fail("read " + part);
    }
    // The texts are copied because SQLite keeps a column's text only until the next step or
    // finalize.
    while (sqlite3_step(list) == SQLITE_ROW) {
      made.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(list, 1)));
    }
    sqlite3_finalize(list);
    for (const auto& [name, sql] : made) {
      // The stored CREATE TABLE names no database, so it makes the table in main, not in the
      // attached part. The columns then stand in the same order, which SELECT * relies on.
      execute(sql);
      execute("INSERT INTO main." + quoted(name) + " SELECT * FROM part." + quoted(name));
    }
    // DETACH fails inside a transaction, so each part is committed first. The new BEGIN serves the
    // next part, or is closed by the COMMIT after the loop.
    execute("COMMIT; DETACH DATABASE part; BEGIN;");
  }
  execute("COMMIT;");
  // The close must succeed before the rename, so that `path` is replaced only by a finished
  // database.
  if (sqlite3_close(database) != SQLITE_OK) fail("close");
  if (std::rename(building.c_str(), path.c_str()) != 0) {
    std::remove(building.c_str());
    EndWithRunError(platform::SystemCode(errno, platform::IoDirection::Write), 0, path,
                    std::strerror(errno));
  }
}

}  // namespace orvel::tools
