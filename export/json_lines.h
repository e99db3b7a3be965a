#pragma once

// The JSON Lines writer: the whole current table as one JSON object per
// record, each on a line of its own ended by LF, in UTF-8. An object holds the
// fields in their order, named by ColumnNames: numbers as JSON numbers with
// the exact decimal text of the stored digits (0.1 stays 0.1) and doubles as
// the shortest text that reads back as the same double, dates as
// "yyyy-mm-dd", dates and times as "yyyy-mm-dd hh:mm:ss", logicals as true or
// false, texts and memos as strings, bytes as base64 strings, and null where
// the typed values give null.

#include <memory>
#include <string>
#include <string_view>

#include "export/table_writer.h"

namespace orvel::exporting {

// The writer of the current table as JSON Lines, its texts converted from
// the facts' code page; without the memo file (MemoAvailable), memo values
// are empty strings.
std::unique_ptr<TableWriter> MakeJsonWriter(const TableFacts& facts);

// Appends UTF-8 `text` to `out` as a JSON string in double quotes: a double
// quote and a backslash after a backslash, the codes below 0x20 as \b \f \n \r
// \t or \u00XX, everything else as it is.
void AppendJsonString(std::string& out, std::string_view text);

// Appends `bytes` to `out` in base64 (RFC 4648: the alphabet A-Z a-z 0-9 + /,
// padded with "=" to a multiple of 4 characters).
void AppendBase64(std::string& out, std::string_view bytes);

}  // namespace orvel::exporting
