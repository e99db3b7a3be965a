#pragma once

// The SQLite writer: the whole current table as a SQLite database file,
// written through the SQLite library. The database holds one table named like
// the MySQL script's, with one typed column per field: INTEGER for numbers
// without decimals, NUMERIC for numbers with decimals (bound as their exact
// decimal text, which SQLite keeps to 15 significant digits), TEXT for
// characters and memos in UTF-8, DATE holding "yyyy-mm-dd" text, BOOLEAN
// holding 0 or 1; for the binary forms of Visual FoxPro and dBase 7 INTEGER
// (I, +), REAL (B, O), NUMERIC (Y, bound as its exact decimal text), DATETIME
// holding "yyyy-mm-dd hh:mm:ss" text (T, @), TEXT (V) and BLOB (Q and the
// binary memos); null where the typed values give null. All rows go in one
// transaction through one prepared statement, stored by a thread of the
// writer's own while the calling thread reads the next records; the engine
// and the progress callback are used by the calling thread only.

#include <memory>
#include <string>

#include "export/table_writer.h"

namespace orvel::exporting {

// The writer of the current table into a new SQLite database that replaces
// the file `path` only once it is complete: it is written beside it under a
// temporary name and renamed at the end of the tail; after a failure the
// temporary file is removed and `path` is untouched. The facts'
// TableFileName names the table and locates the memo file. Its head, lines
// and tail have no bytes: WriteTable is given a stream that takes none
// (export/export_formats.h). A stop commits the rows written so far. A
// table without fields cannot be a SQLite table: std::runtime_error from the
// head, before any file is made. A file that cannot be created ends the
// program with the run-time error of the system's code; a failure of SQLite
// while writing with run-time error 101, both naming `path`.
std::unique_ptr<TableWriter> MakeSqliteWriter(const TableFacts& facts, const std::string& path);

}  // namespace orvel::exporting
