#pragma once

// Key expressions: the text form of a sort key and its parsed form,
// KeyDescriptor. An expression is a list of items joined by "+"; an item is a
// field name, or "STR(", "DTOC(" or "DTOS(" followed by a field name and an
// optional ")". Case and blanks around items do not matter, anything after an
// item's ")" is ignored, and at most KeyItemLimit items are used. The
// wrappers convert nothing: a key is always the concatenation of the fields'
// stored texts (a date contributes YYYYMMDD, a number its right-aligned
// digits). The table's KeyedTable level offers these as its built-in ParseKey
// and EvaluateKey.

#include <array>
#include <cstdint>

#include "engine/text.h"

namespace orvel::engine {

class DbfTable;

// The most items a key uses; later items are ignored.
constexpr int KeyItemLimit = 32;

// A parsed key expression, passed by value.
struct KeyDescriptor {
  // 'C' for a character key, or the type letter of the one field of a key
  // whose first item is a bare non-character field.
  char KeyType = 'C';
  // The decimal count of that field; 0 for a character key.
  std::uint8_t KeyDecimals = 0;
  // The sum of the lengths of all fields in the key.
  std::int16_t KeyLength = 0;
  // The numbers (from 1) of the key's fields in key order. The first 0 ends
  // the list; an empty item keeps its place as a 0. The last place is always 0.
  std::array<std::int16_t, KeyItemLimit + 1> FieldNumbers{};

  friend bool operator==(const KeyDescriptor&, const KeyDescriptor&) = default;
};

// Parses `expression` (its first 255 characters) against the fields of
// `table`. An item naming no field of the table is reported through the
// table's ReportError with code 1006 and context 2101 (the default hook ends
// the program with run-time error 1006); should the hook return, that item
// adds nothing to the key.
KeyDescriptor ParseKey(DbfTable& table, const Text& expression);

// The key text of the record in the table's RecordBuffer: the stored texts of
// the descriptor's fields up to its first 0, joined, at most 255 characters.
Text EvaluateKey(DbfTable& table, const KeyDescriptor& descriptor);

}  // namespace orvel::engine
