#pragma once

// DbfTable: the dBase level with its field operations. Reads and changes the
// fields of the record in RecordBuffer by field number (from 1) or by name;
// a changed value reaches the file only when the record is written
// (PutRecord). Every value is stored as text of exactly the field's length.
//
// Names given by a caller are compared in capitals without trailing blanks
// (leading blanks stay and so find nothing) with the stored names, which are
// taken as stored. A field number outside 1..FieldCount is no error: it gives
// "", 0, character 0, false or 0.0, and a put does nothing. The typed
// operations by name (dates "D", logicals "L", numbers "N") report 1003 /
// 1299 for a name that is no field, and 1004 / 1299 for a field of another
// type (after which, should the hook return, they go on with that field).

#include <cstdint>
#include <string_view>

#include "engine/dbf_file.h"

namespace orvel::engine {

// The context of the field operations' errors.
constexpr std::int32_t ContextFieldLookup = 1299;

class DbfTable : public DbfFile {
 public:
  // Constructs the dBase level (DbfFile) and places the fields in the record.
  explicit DbfTable(const Text& name, const Text& extension = DefaultTableExtension);
  ~DbfTable() override;

  // ---- Field operations, in order ----
  // The field named `name`, or nullptr. Reports nothing.
  virtual const FieldDescriptor* FindField(const Text& name);
  // Every byte of the record, its deletion flag included, becomes a blank.
  virtual void BlankRecord();
  // The date of a "D" field as a day number; 0 for a text that is no date.
  virtual std::int32_t GetDateByName(const Text& name);
  virtual std::int32_t GetDate(std::int32_t field);
  // Stores the day number in the stored form YYYYMMDD.
  virtual void PutDateByName(const Text& name, std::int32_t day_number);
  virtual void PutDate(std::int32_t field, std::int32_t day_number);
  // Marks the current record deleted ("*") in the file at once: the record
  // is read again under its lock and only its mark changes (see
  // RewriteDeletedMark). Nothing happens while no record is current or when
  // it no longer exists; MarkWritten() tells.
  virtual void SetDeletedMark();
  // Exactly the field's stored bytes.
  virtual Text GetStoredTextByName(const Text& name);
  virtual Text GetStoredText(std::int32_t field);
  // GetStoredText without a copy: the bytes in the record buffer, valid
  // until the next record is loaded or the record changes. Empty for a
  // number outside 1..FieldCount. Leaves CurrentField unchanged.
  std::string_view StoredBytes(std::int32_t field) const;
  // Stores `text`: padded on the right or cut to its first characters for
  // "C", "D" and "L" fields; right-aligned or cut to its last characters for
  // all other types.
  virtual void PutStoredTextByName(const Text& name, const Text& text);
  virtual void PutStoredText(std::int32_t field, const Text& text);
  virtual std::uint8_t GetFieldDecimals(std::int32_t field);
  virtual std::uint16_t GetFieldLength(std::int32_t field);
  // The name, at most its first 10 characters.
  virtual Text GetFieldName(std::int32_t field);
  virtual char GetFieldType(std::int32_t field);
  // True only for a stored "T", "t", "Y" or "y".
  virtual bool GetLogicalByName(const Text& name);
  virtual bool GetLogical(std::int32_t field);
  // Stores "T" or "F".
  virtual void PutLogicalByName(const Text& name, bool value);
  virtual void PutLogical(std::int32_t field, bool value);
  // The stored text read as a decimal number between blanks; 0.0 for a text
  // that is no number.
  virtual long double GetNumberByName(const Text& name);
  virtual long double GetNumber(std::int32_t field);
  // Stores the number right-aligned with the field's decimal count.
  virtual void PutNumberByName(const Text& name, long double value);
  virtual void PutNumber(std::int32_t field, long double value);
  // The value as a user reads it: dates in the active picture ("00/00/00"
  // for none), logicals "T" or "F", memo fields "---MEMO---" when they name a
  // memo block and "---memo---" otherwise, numbers without leading blanks,
  // other texts without trailing blanks.
  virtual Text GetDisplayTextByName(const Text& name);
  virtual Text GetDisplayText(std::int32_t field);
  // Stores a display text; a date text (stored form or active picture)
  // becomes the stored form.
  virtual void PutDisplayTextByName(const Text& name, const Text& text);
  virtual void PutDisplayText(std::int32_t field, const Text& text);
  // Clears the deleted mark of the current record (" ") in the same way.
  virtual void ClearDeletedMark();

  // ---- Values of every version ----
  // True when the table's _NullFlags field (Visual FoxPro) marks the value
  // of field `field` NULL; false outside 1..FieldCount and in other versions.
  bool FieldIsNull(std::int32_t field);
  // The value of field `field` as a user reads it: the stored text for the
  // text types and for every field of the engine's own versions, the decoded
  // value of the binary forms (engine/field_forms.h), a V or Q field cut to
  // its length, "" for a NULL value and for the _NullFlags field. A memo of
  // binary data gives the stored block number here (KeyedTable reads it).
  // Sets CurrentField; "" outside 1..FieldCount.
  Text GetValueText(std::int32_t field);
  // The memo block number field `field` holds: 10 digits, or 4 binary bytes
  // (little-endian) in a FoxPro field of length 4. 0 for none.
  std::int32_t MemoBlockNumber(const FieldDescriptor& field) const;

  // ---- Queries ----
  // True for the version bytes of tables with memo fields (0x83, 0x8B, 0xF5 ...).
  bool MemoFlag() const { return memo_flag_; }
  // The field selected by the last field operation; nullptr for none.
  const FieldDescriptor* CurrentField() const { return current_field_; }
  // True when the last SetDeletedMark or ClearDeletedMark wrote the mark.
  bool MarkWritten() const { return mark_written_; }

 protected:
  // Memo fields stay readable only while a memo object is attached.
  void ClearMemoFlag() { memo_flag_ = false; }

 private:
  // The field with number `field`, which becomes CurrentField; nullptr (and
  // CurrentField unchanged) outside 1..FieldCount.
  const FieldDescriptor* SelectField(std::int32_t field);
  // FindField with the type check of the typed operations by name.
  const FieldDescriptor* SelectTypedField(const Text& name, char type);
  Text StoredText(const FieldDescriptor* field) const;
  void StoreText(const FieldDescriptor* field, const Text& text);
  Text DisplayText(const FieldDescriptor* field) const;
  void StoreDisplayText(const FieldDescriptor* field, const Text& text);
  void WriteDeletedMark(bool deleted);

  bool memo_flag_ = false;
  bool mark_written_ = false;
  const FieldDescriptor* current_field_ = nullptr;
  // The _NullFlags field, or nullptr.
  const FieldDescriptor* null_flags_ = nullptr;
};

}  // namespace orvel::engine
