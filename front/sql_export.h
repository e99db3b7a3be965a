#pragma once

// The MySQL script writer: the whole current table as a script that a current
// MySQL or MariaDB server loads in strict mode. Head comments, SET NAMES
// utf8mb4, DROP TABLE, CREATE TABLE with one column per field, then one INSERT
// per record, every line ended by CR LF. Texts from the table (field names,
// character values, memo lines) are converted from code page 437 to UTF-8.
// Also the walk both exports share: progress before each record, a stop
// between two records, and the write check. The writer never touches the
// screen; the viewer's dialog and orvel-export call it alike, so their bytes
// are identical.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_slots.h"
#include "platform/code_page.h"

namespace orvel::front {

// Called before each record is written, with that record's number and the
// table's record count. Returns true to go on, false to stop the walk there
// (the record is then not written). An empty function never stops.
using ExportProgress = std::function<bool(std::int32_t record_number, std::int32_t record_count)>;

// Writes the current table to `out` as a MySQL script. `table_file_name` is
// the table path without extension (`TableFileName`): its name part names the
// table in the script, and it locates the memo file (MemoAvailable; without
// the memo file, memo values are empty). The walk runs from the first record
// to the last with read-ahead on, deleted records included, and leaves the
// table at its end, or after a stop on the first record not written. Returns
// true when every record was written, false when `progress` stopped the walk.
// A write that fails ends the program with run-time error 101 (disk write
// error) naming `output_name`, with the system's text when there is one.
//
// The script loads into MariaDB in strict mode with every value: a number
// beyond its column's range is written as NULL (counted in
// `values_made_null` when given); character columns become Text, widest
// first, while a row would exceed the server's row limits, and a table that
// InnoDB cannot hold even then is created with ENGINE=MyISAM; empty and
// repeated column names get the field number. A table without fields has no
// script (HasSqlScript): callers do not call this for it.
bool ExportSqlScript(std::ostream& out, const std::string& output_name,
                     const std::string& table_file_name, const ExportProgress& progress,
                     std::int64_t* values_made_null = nullptr,
                     const platform::CodePage& code_page = platform::CodePage::Console());

// False for a table without fields: CREATE TABLE needs a column.
bool HasSqlScript();

// The name of the table in the scripts and databases: the table's file name
// without directory and extension, taken as code page 437 unless it is UTF-8
// already, without trailing blanks, at most 64 characters ("TABLE" when
// nothing is left).
std::string SqlTableName(const std::string& table_file_name);

// Appends `text` (bytes in `code_page`) to `out` as the inside of an SQL
// string literal: converted to UTF-8, with a backslash before ' " and \, and
// NUL, LF, CR, TAB and backspace written as \0 \n \r \t \b. Percent signs and
// underscores stay as they are.
void AppendSqlText(std::string& out, std::string_view text,
                   const platform::CodePage& code_page = platform::CodePage::Console());

// Appends `name` to `out` as an SQL identifier: unchanged when it consists
// only of ASCII letters, digits, "_" and "$", does not start with a digit and
// is not a reserved word of MariaDB; otherwise in backticks, with a backtick
// inside doubled. `name` is UTF-8 (a converted field name, or a file name).
void AppendSqlIdentifier(std::string& out, std::string_view name);

// Appends `bytes` to `out` as hexadecimal digits, two a byte, in capitals.
void AppendHex(std::string& out, std::string_view bytes);

// Appends code page 437 `text` to `out` converted to UTF-8.
void AppendCp437AsUtf8(std::string& out, std::string_view text);

// ---- What both exports share ----

// The facts of one field, taken once before a walk.
struct ExportField {
  std::uint16_t Number = 0;
  std::string Name;  // as the table stores it (code page 437)
  char Type = 0;
  std::uint16_t Length = 0;
  std::uint8_t Decimals = 0;
  engine::FieldKind Kind = engine::FieldKind::Stored;
};

// The fields of the current table, in order.
std::vector<ExportField> ExportFields();

// `text` without the characters of code 0 to 32 at both ends.
std::string_view TrimControls(std::string_view text);

// Builds the line of the current record into `line` (which comes empty).
using RecordLineBuilder = std::function<void(std::string& line)>;

// Walks the current table from GoTop to its end with read-ahead on: for each
// acceptable record (every record unless the engine's ShowDeleted is off)
// calls `progress` with the record count taken at the start (a false result
// stops the walk), then `visit`. Returns true when the end was reached.
bool WalkTable(const ExportProgress& progress, const std::function<void()>& visit);

// WalkTable writing one line per record: builds the record's line and writes
// it to `out`; flushes `out` at the end. Returns true when the end was
// reached. A failed write ends the program with run-time error 101 naming
// `output_name`.
bool WalkRecords(std::ostream& out, const std::string& output_name, const ExportProgress& progress,
                 const RecordLineBuilder& build_line);

// Writes `bytes` to `out`; a failed write ends the program with run-time
// error 101 naming `output_name`.
void WriteChecked(std::ostream& out, const std::string& output_name, std::string_view bytes);

// Flushes `out`; a failure ends the program with run-time error 101 naming
// `output_name`.
void FlushChecked(std::ostream& out, const std::string& output_name);

// Loads the memo of field `field_name` of the current record and hands its
// lines to `append_line`, joined: one blank after a hard line end and nothing
// after a soft one (a line that the memo reader wrapped), so wrapped words
// and paths come back whole. The text comes in pieces that need not end at
// lines; the joining blanks pass through `append_line` with the text.
void AppendMemoValue(
    std::string& value, const std::string& field_name,
    const std::function<void(std::string& value, std::string_view line)>& append_line);

}  // namespace orvel::front
