#pragma once

// The PostgreSQL script writer: the whole current table as a script that
// `psql -v ON_ERROR_STOP=1 -f` loads in one transaction. It sets the client
// encoding to UTF-8, drops and creates the table, then carries every record in
// one COPY block in COPY's text format. Names are written as PostgreSQL keeps
// them (ASCII letters in lower case), in double quotes only where PostgreSQL
// needs them. Lines end with LF.

#include <memory>
#include <string>
#include <string_view>

#include "export/table_writer.h"

namespace orvel::exporting {

// The first lines and the last line of every PostgreSQL script: a script of
// many tables (orvel-export's folder run) has them once, around the tables.
inline constexpr std::string_view PgsqlScriptHead =
    "-- PostgreSQL table created by Orvel\nSET client_encoding = 'UTF8';\nBEGIN;\n";
inline constexpr std::string_view PgsqlScriptTail = "COMMIT;\n";

// The writer of the current table as a PostgreSQL script (deleted records
// included unless the engine's ShowDeleted is off). The facts' TableFileName
// names the table, and locates the memo file. Column types: C
// varchar(length); N and F without decimals integer, bigint or numeric(length)
// by length; with decimals numeric(length + decimals, decimals); D date; L
// boolean; M and every other type text; the binary forms of Visual FoxPro and
// dBase 7: I and + integer, B and O double precision, Y numeric(19,4), T and @
// timestamp, V varchar(length), Q and the binary memos bytea (in COPY as
// \\x and hex digits). Nulls of the typed values are \N; a
// number outside its column's range is \N too, and counted in the outcome.
// PostgreSQL keeps no NUL character in a text, so NUL bytes are
// left out of texts. After a stop the script still ends the COPY block and
// commits, so it loads the records written.
std::unique_ptr<TableWriter> MakePgsqlWriter(const TableFacts& facts);

// Appends `name` (UTF-8) to `out` as a PostgreSQL identifier: ASCII letters in
// lower case, at most 63 bytes (cut before a whole character), in double
// quotes (a double quote inside doubled) unless it is made of a to z, digits,
// "_" and "$", starts with a letter or "_", and is no reserved word.
void AppendPgsqlIdentifier(std::string& out, std::string_view name);

// Appends UTF-8 `text` to `out` as a value of COPY's text format: backslash,
// TAB, LF and CR as \\ \t \n \r, NUL left out, everything else as it is.
void AppendCopyText(std::string& out, std::string_view text);

}  // namespace orvel::exporting
