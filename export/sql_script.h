#pragma once

// The MySQL script writer: the whole current table as a script that a current
// MySQL or MariaDB server loads in strict mode. Head comments, SET NAMES
// utf8mb4, DROP TABLE, CREATE TABLE with one column per field, then one INSERT
// per record, every line ended by CR LF. Texts from the table (field names,
// character values, memo lines) are converted from code page 437 to UTF-8.
// The writer never touches the screen; the viewer's dialog and orvel-export
// call it alike, so their bytes are identical.

#include <memory>
#include <string>
#include <string_view>

#include "export/table_writer.h"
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

// The writer of the current table as a MySQL script. The facts'
// TableFileName names the table in the script (its name part), and locates
// the memo file (MemoAvailable; without the memo file, memo values are
// empty). The rows go in one transaction; a walk that was stopped leaves it
// without its COMMIT, so that nothing of it stays.
//
// The script loads into MariaDB in strict mode with every value: a number
// beyond its column's range is written as NULL (counted in NulledValues);
// character columns become Text, widest first, while a row would exceed the
// server's row limits, and a table that InnoDB cannot hold even then is
// created with ENGINE=MyISAM; empty and repeated column names get the field
// number. A table without fields has no script (HasSqlScript): callers do
// not make this writer for it.
std::unique_ptr<TableWriter> MakeSqlWriter(const TableFacts& facts);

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
