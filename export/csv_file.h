#pragma once

// The comma-separated writer: a header line of the field names (quoted like
// the values when one holds a comma, a double quote or a line break, or is
// empty, so that the header has as many columns as the lines), then one line
// per record with every value between double quotes, every line ended by CR
// LF. Texts keep the table's bytes, or are converted to UTF-8 on request; a
// double quote inside a value becomes a grave accent. Never touches the screen; the viewer's dialog
// and orvel-export call it alike.

#include <ostream>
#include <string>
#include <string_view>

#include "export/export_walk.h"
#include "platform/code_page.h"

namespace orvel::exporting {

// Writes the current table to `out` as comma-separated text. Dates are the
// stored yyyymmdd text, untrimmed, with `date_separator` after the year and
// after the month (the viewer and orvel-export pass platform::DateSeparator).
// `table_file_name` locates the memo file (MemoAvailable). The walk, the
// result, the stop through `progress` and the handling of failed writes are
// those of WriteSqlScript. Texts (field names, character and memo values)
// keep their stored bytes without `utf8_from`; with it they are converted
// from that code page (the table's) to UTF-8.
bool WriteCsvFile(std::ostream& out, const std::string& output_name,
                  const std::string& table_file_name, char date_separator,
                  const ExportProgress& progress, const platform::CodePage* utf8_from = nullptr);

}  // namespace orvel::exporting
