#pragma once

// How a field's value is read: decided once per field by its type in the
// table's family and, for numbers stored as digits, its decimals. The engine
// reads the bytes by it (FieldText decodes the binary forms), the viewer lays
// out its columns and the writers pick their column types and value syntax
// by it; engine::FieldValueForm gives it for a field of the current table.

#include <cstdint>

namespace orvel::engine {

enum class ValueForm : std::uint8_t {
  // The value is the bytes as stored, read by the field's type.
  Character,  // C, and every type without a form of its own
  Integer,    // N or F without decimals
  Decimal,    // N or F with decimals
  Date,       // D: yyyymmdd
  Logical,    // L
  Memo,       // M: the block of a memo of text
  // The binary forms of Visual FoxPro and dBase 7, decoded by the engine; the
  // table's family says how their bytes are laid out (FormValueText).
  Int32,       // I (4 bytes), and + of dBase 7
  Double,      // B of Visual FoxPro, O of dBase 7 (8 bytes)
  Currency,    // Y: 8 bytes, the value x 10000, 4 decimals shown
  DateTime,    // T of Visual FoxPro, @ of dBase 7 (8 bytes): "YYYY-MM-DD hh:mm:ss"
  VarChar,     // V: a text whose length may be in its last byte
  VarBinary,   // Q: bytes whose length may be in their last byte
  BinaryMemo,  // G P W, B and G of dBase 7: a memo block of binary data
  NullFlags,   // 0: the _NullFlags system field, a bit per nullable field; no value
};

// True for the forms whose value is the stored bytes (Character to Memo):
// such a field is read from the record without decoding.
constexpr bool IsStoredForm(ValueForm form) { return form <= ValueForm::Memo; }

}  // namespace orvel::engine
