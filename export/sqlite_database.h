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

#include <string>

#include "export/export_walk.h"
#include "export/typed_values.h"

namespace orvel::exporting {

// Writes the current table into a new SQLite database that replaces the file
// `path` only once it is complete: it is written beside it under a temporary
// name and renamed at the end; after a failure the temporary file is removed
// and `path` is untouched. `table_file_name` names the table and locates the
// memo file. The walk is WalkTable's (a stop commits the rows written so far).
// A table without fields cannot be a SQLite table: std::runtime_error, before
// any file is made. A file that cannot be created ends the program with the
// run-time error of the system's code; a failure of SQLite while writing
// with run-time error 101, both naming `path`.
ExportOutcome WriteSqliteDatabase(const std::string& path, const std::string& table_file_name,
                                  const platform::CodePage& code_page,
                                  const ExportProgress& progress);

}  // namespace orvel::exporting
