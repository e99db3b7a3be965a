#pragma once

// The structure listing of the current table: the record size, one structure
// line per field, and the text that "Write Info to file" writes. The info
// screen shows the same lines; this file never touches the screen.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/table_slots.h"
#include "export/table_writer.h"

namespace orvel::exporting {

// The sum of the field lengths of the current table, without the deletion
// flag byte: one less than the record length in the header; 0 without fields.
std::int32_t RecordSize();

// The width of the name column of the structure lines: 10, or the length of
// the current table's longest field name when that is longer (dBase 7 names
// reach 31 characters).
std::size_t NameColumnWidth();

// The structure line of field `field` of the current table: the field number
// in 5 columns, two blanks, the name right-aligned in NameColumnWidth (10 for
// names of at most 10 characters), two blanks, the type
// letter, two blanks, the length in 2 columns, a comma and the decimal count
// in 1 column. A wider number takes the columns it needs. Field 3 NAME, C, 20,
// 0 gives "    3        NAME  C  20,0". A field whose database container gives
// it a long name (engine::FieldLongName) has two blanks and that name after
// it: "    3  SOCIALSECU  C  20,0  socialsecuritynumber".
engine::Text StructureLine(std::uint16_t field);

// The number of fields a user sees, with the system fields (Visual FoxPro's
// _NullFlags) counted apart: "10", or "10 (1 system)" for a table of 11.
std::string FieldCountText();

// The table's facts in the four lines that the info screen shows and the
// listing writes: "Last update     : " and TableFileDate, then "Number of
// fields: " and FieldCountText, "Number of recs  : " and "Record size     : "
// with the numbers (NumberText, width 0).
std::array<std::string, 4> FileFactLines();

// The writer of the listing of the current table, each line ended by CR LF,
// without record lines: the file line ("FileName        : " + the facts'
// TablePath, the table file's name as it was opened), for a table of a
// database container "Table name      : " and its long name, the last
// update, the numbers of fields and records, the record size, the code page
// line (CodePageLabel + the facts' CodePageDescription, its name and where it
// comes from), an empty line, "Structure info:", an empty line, and the
// structure line of every field.
std::unique_ptr<TableWriter> MakeInfoWriter(const TableFacts& facts);

// The label of the code page line of the info screen and the listing.
inline constexpr std::string_view CodePageLabel = "Code page       : ";

}  // namespace orvel::exporting
