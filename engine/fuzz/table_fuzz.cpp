// libFuzzer target of the table engine: one input is a table file and its
// memo file (written both as ".DBT" and as ".FPT", so that every version byte
// finds the memo file of its form); the engine opens them and walks every
// record the way the viewer and the exports do (all fields, every memo line,
// and the first line alone as the record page reads it), then moves around
// and toggles a deleted mark, and at last plays another program that shortens
// the table under the viewer's last record before the mark and PutRecord are
// tried on it. A run-time error is a normal ending; anything the sanitizers
// see, a crash, a hang, a first line that differs from the whole memo's, or a
// write beyond the record after the last is a fault. Before that the table
// is exported as JSON Lines, the MySQL script and the PostgreSQL script, in
// the code page it names, and each output must keep its form
// (engine/fuzz/output_checks.h): a line that is no JSON object, a statement
// the writer does not write, a second CREATE TABLE or a data line of another
// column count is a fault too.
//
// Input layout: a 4-byte little-endian length n, then n bytes of the table
// file, then the bytes of the memo file. An input shorter than 4 bytes, or an
// n beyond its end, is a table file alone (no memo file). The input's last
// byte also says how many records the other program cuts (0 to 3).
//
// `make test-fuzz` (part of `make test`) builds it with clang and runs it
// (engine/fuzz/run_fuzz.sh): every input of engine/fuzz/regressions once,
// then about a minute of fuzzing from the seeds in engine/fuzz/corpus.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "engine/fuzz/output_checks.h"
#include "engine/run_error.h"
#include "engine/slot_table.h"
#include "engine/table_slots.h"
#include "export/export_formats.h"
#include "export/sql_script.h"
#include "export/table_code_page.h"
#include "platform/exit_steps.h"

namespace {

namespace engine = orvel::engine;

// Walks are bounded so that a long table is a slow input, not a hang.
constexpr std::int32_t RecordLimit = 2000;
constexpr std::int32_t MemoLineLimit = 5000;

const std::string& CaseFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvel-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

// Reads every field of the current record, and every line of its memos.
void ReadRecord() {
  const std::uint16_t field_count = engine::FieldCount();
  for (std::uint16_t field = 1; field <= field_count; ++field) {
    engine::FieldName(field);
    engine::FieldLength(field);
    engine::FieldDecimals(field);
    engine::FieldText(field);
    engine::FieldNumericValue(field);
    engine::FieldIsNull(field);
    engine::FieldMemoBytes(field);
    if (engine::FieldType(field) != 'M') continue;
    engine::LoadMemoFirstLine(engine::FieldName(field));
    const bool has_first_line = engine::MemoLineCount() > 0;
    const engine::Text first_line = has_first_line ? engine::MemoLine(1) : engine::Text();
    engine::LoadMemo(engine::FieldName(field));
    const std::int32_t line_count = engine::MemoLineCount();
    if (has_first_line != (line_count > 0)) std::abort();
    if (has_first_line && engine::MemoLine(1) != first_line) std::abort();
    for (std::int32_t line = 1; line <= line_count && line <= MemoLineLimit; ++line) {
      engine::MemoLine(line);
      engine::MemoLineEnd(line);
    }
  }
  engine::IsDeleted();
}

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// Another program cuts `cut` records off the end while the last record is
// current: the deleted mark of a record that is gone writes nothing, and
// PutRecord of it appends right after the last record the file still holds.
void ShortenUnderTheLastRecord(const std::string& path, int cut) {
  engine::GoBottom();
  const std::int32_t last = engine::RecordNumber();
  if (last < 1 || engine::AtEof()) return;
  engine::SlotTable& table = *engine::CurrentSlotTable();
  const std::int64_t header_length = table.HeaderLength();
  const std::int64_t record_length = table.RecordLength();
  const std::int64_t kept = std::max<std::int64_t>(engine::RecordCount() - cut, 0);
  if (::truncate(path.c_str(), header_length + kept * record_length) != 0) std::abort();
  const std::int64_t shortened = FileSize(path);
  const bool written = engine::DeleteRecord();
  if (last > kept && (written || FileSize(path) != shortened)) std::abort();
  table.PutRecord(last);
  if (FileSize(path) > header_length + (kept + 1) * record_length + 1) std::abort();
}

// Ends the run with the problem an output check found.
void Require(const std::string& problem, const char* output) {
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: %s\n", output, problem.c_str());
  std::abort();
}

void CheckExports(const std::string& name) {
  namespace exporting = orvel::exporting;
  engine::SelectTable(1);
  engine::UseTable(name);
  const exporting::TableCodePage chosen = exporting::ChooseTableCodePage(name, std::nullopt);
  const exporting::TableFacts facts{.TableFileName = name, .CodePage = &chosen.Page};
  std::ostringstream json;
  exporting::WriteFormat(*exporting::FormatNamed("json"), facts, json, "json", {});
  Require(orvel::fuzz::CheckJsonLines(json.str()), "JSON Lines");
  if (exporting::HasSqlScript()) {
    std::ostringstream sql;
    exporting::WriteFormat(*exporting::FormatNamed("sql"), facts, sql, "sql", {});
    Require(orvel::fuzz::CheckMysqlScript(sql.str()), "MySQL script");
  }
  std::ostringstream pgsql;
  exporting::WriteFormat(*exporting::FormatNamed("pgsql"), facts, pgsql, "pgsql", {});
  Require(orvel::fuzz::CheckPgsqlScript(pgsql.str()), "PostgreSQL script");
  engine::CloseAllTables();
}

void ExerciseTable(const std::string& name, int cut) {
  engine::SelectTable(1);
  engine::UseTable(name);
  engine::SetReadAhead(true);
  engine::GoTop();
  for (std::int32_t walked = 0; !engine::AtEof() && walked < RecordLimit; ++walked) {
    ReadRecord();
    engine::SkipRecords(1);
  }
  engine::SetReadAhead(false);
  engine::GoBottom();
  engine::SkipRecords(-1);
  engine::GoToRecord(engine::RecordCount() / 2 + 1);
  if (engine::RecordNumber() > 0 && !engine::AtEof()) {
    ReadRecord();
    if (engine::IsDeleted()) {
      engine::RecallRecord();
    } else {
      engine::DeleteRecord();
    }
  }
  engine::TableFileDate();
  ShortenUnderTheLastRecord(name + ".DBF", cut);
  engine::CloseAllTables();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = CaseFolder() + "/CASE";
  std::size_t table_size = size;
  const std::uint8_t* table = data;
  const std::uint8_t* memo = nullptr;
  std::size_t memo_size = 0;
  if (size >= 4) {
    const std::size_t declared =
        data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::size_t>(data[3]) << 24;
    if (declared <= size - 4) {
      table = data + 4;
      table_size = declared;
      memo = table + table_size;
      memo_size = size - 4 - table_size;
    }
  }
  WriteFile(name + ".DBF", table, table_size);
  for (const char* extension : {".DBT", ".FPT"}) {
    ::unlink((name + extension).c_str());
    if (memo != nullptr) WriteFile(name + extension, memo, memo_size);
  }

  // A run-time error is how the engine refuses a bad file.
  engine::StartEngine();
  try {
    CheckExports(name);
  } catch (const orvel::RunError&) {
  }
  engine::StartEngine();
  try {
    ExerciseTable(name, size > 0 ? data[size - 1] % 4 : 0);
  } catch (const orvel::RunError&) {
  }
  engine::StartEngine();
  orvel::platform::ClearExitSteps();
  return 0;
}
