#pragma once

// The comma-separated writer: a header line of the field names (quoted like
// the values when one holds a comma, a double quote or a line break, or is
// empty, so that the header has as many columns as the lines), then one line
// per record with every value between double quotes, every line ended by CR
// LF. Texts keep the table's bytes, or are converted to UTF-8 on request; a
// double quote inside a value becomes a grave accent. Never touches the screen; the viewer's dialog
// and orvel-export call it alike.

#include <memory>

#include "export/table_writer.h"

namespace orvel::exporting {

// The writer of the current table as comma-separated text. Dates are the
// stored yyyymmdd text, untrimmed, with the facts' DateSeparator after the
// year and after the month (the viewer and orvel-export pass
// platform::DateSeparator). Texts (field names, character and memo values)
// keep their stored bytes, or with the facts' Utf8 are converted from the
// table's code page to UTF-8. Without the memo file (MemoAvailable), memo
// values are empty.
std::unique_ptr<TableWriter> MakeCsvWriter(const TableFacts& facts);

}  // namespace orvel::exporting
