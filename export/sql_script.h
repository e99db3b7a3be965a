#pragma once

// The MySQL script writer: the whole current table as a script that a current
// MySQL or MariaDB server loads in strict mode. Head comments, SET NAMES
// utf8mb4, DROP TABLE, CREATE TABLE with one column per field, then one INSERT
// per record, every line ended by CR LF. Texts from the table (field names,
// character values, memo lines) are converted from code page 437 to UTF-8.
// The writer never touches the screen; the viewer's dialog and orvel-export
// call it alike, so their bytes are identical.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_walk.h"
#include "platform/code_page.h"

namespace orvel::exporting {

// The first lines of every MySQL script: a script of many tables
// (orvel-export's folder run) has them once, before the tables.
inline constexpr std::string_view SqlScriptHead =
    "# MySQL table created by Orvel\r\nSET NAMES utf8mb4;\r\n";
// The lines around the INSERTs, which go in as one transaction: after CREATE
// TABLE, since MySQL commits at every change of a table's structure. A script
// of many tables creates every table first, then inserts all their rows in
// one transaction.
inline constexpr std::string_view SqlInsertsBegin = "START TRANSACTION;\r\n";
inline constexpr std::string_view SqlInsertsEnd = "COMMIT;\r\n";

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
bool WriteSqlScript(std::ostream& out, const std::string& output_name,
                    const std::string& table_file_name, const ExportProgress& progress,
                    std::int64_t* values_made_null = nullptr,
                    const platform::CodePage& code_page = platform::CodePage::Console());

// False for a table without fields, or whose only fields are system fields
// (Visual FoxPro's _NullFlags): CREATE TABLE needs a column.
bool HasSqlScript();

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

}  // namespace orvel::exporting
