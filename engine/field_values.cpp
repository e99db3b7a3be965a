// The field operations of DbfTable: values of the record in RecordBuffer read
// and changed by field number or by name.

#include <algorithm>

#include "engine/dates.h"
#include "engine/dbf_table.h"
#include "engine/field_forms.h"
#include "engine/run_error.h"
#include "engine/table_slots.h"

namespace orvel::engine {
namespace {

// Shown for a D field that holds no date; DisplayText adds two more zeros when CenturyOn is set,
// giving 00/00/0000.
constexpr const char* EmptyDateText = "00/00/00";
// Capitals mean that the field holds a block number, small letters that it holds none.
constexpr const char* MemoInUse = "---MEMO---";
constexpr const char* MemoEmpty = "---memo---";

// Decides on which side StoreText pads, and so which end is lost when a text is too long: these
// types keep their first characters, the others their last.
bool IsLeftAligned(char type) { return type == 'C' || type == 'D' || type == 'L'; }

}  // namespace

// Only the wanted name is put in capitals, so a field whose stored name has small letters is not
// found. Trailing blanks are dropped while leading ones count. The current field stays as it was.
const FieldDescriptor* DbfTable::FindField(const Text& name) {
  const Text wanted = TrimRight(UpperText(name));
  for (const auto& field : FieldArea()) {
    if (field.StoredName() == wanted) return &field;
  }
  return nullptr;
}

// Field numbers start at 1. A number out of range returns nullptr and leaves current_field_ alone,
// whereas the lookups by name set it to nullptr when they find nothing.
const FieldDescriptor* DbfTable::SelectField(std::int32_t field) {
  if (field < 1 || field > FieldCount()) return nullptr;
  current_field_ = &FieldArea()[static_cast<std::size_t>(field - 1)];
  return current_field_;
}

// A wrong type is reported, but the field is still returned: if ReportError comes back, the caller
// goes on with that field. A number read from an F field by name is reported and then delivered.
const FieldDescriptor* DbfTable::SelectTypedField(const Text& name, char type) {
  current_field_ = FindField(name);
  if (current_field_ == nullptr) {
    ReportError(NoSuchField, ContextFieldLookup);
  } else if (current_field_->Type != type) {
    ReportError(WrongFieldType, ContextFieldLookup);
  }
  return current_field_;
}

// Returns the full width of the field, padding included. Position + Length must lie within the
// record buffer, as nothing is checked here.
Text DbfTable::StoredText(const FieldDescriptor* field) const {
  if (field == nullptr) return {};
  const auto& record = RecordBuffer();
  return Text(record.begin() + field->Position, record.begin() + field->Position + field->Length);
}

// The padding functions also cut, so `placed` has exactly Length characters and the copy cannot
// run into the next field. In an N field of 8, "12.50" becomes "   12.50" and "123456789" becomes
// "23456789".
void DbfTable::StoreText(const FieldDescriptor* field, const Text& text) {
  if (field == nullptr) return;
  const Text placed =
      IsLeftAligned(field->Type) ? PadRight(text, field->Length) : PadLeft(text, field->Length);
  std::copy(placed.begin(), placed.end(), MutableRecordBuffer().begin() + field->Position);
}

Text DbfTable::DisplayText(const FieldDescriptor* field) const {
  if (field == nullptr) return {};
  const Text text = TrimRight(StoredText(field));
  switch (field->Type) {
    case 'D': {
      const std::int32_t day_number = TextToDayNumberOrZero(text);
      // Blanks and 00000000 both come back as 0 and fall through to the empty date.
      if (day_number > 0) return DateToText(day_number);
      return CenturyOn ? Text(EmptyDateText) + "00" : Text(EmptyDateText);
    }
    case 'L':
      return LogicalToText(TextToLogical(text));
    case 'M':
      // Compared as text, not as a number: "12" sorts after "0", while an empty field and a single
      // "0" do not.
      return TrimLeft(text) > Text("0") ? MemoInUse : MemoEmpty;
    case 'N':
    case 'F':
      return TrimLeft(text);
    default:
      return text;
  }
}

// Looks the field up directly instead of through SelectField, so the question does not change the
// current field. Without a null flags field in the table no value is null.
bool DbfTable::FieldIsNull(std::int32_t field) {
  if (field < 1 || field > FieldCount() || null_flags_ == nullptr) return false;
  const auto& flags = FieldArea()[static_cast<std::size_t>(field - 1)];
  return FlagBitSet(RecordBuffer().data() + null_flags_->Position, null_flags_->Length,
                    flags.NullBit);
}

// Null values, the flags field itself and numbers out of range all give an empty text. The null
// test comes before the bytes are decoded, so what a null field still holds is not shown.
Text DbfTable::GetValueText(std::int32_t field) {
  const FieldDescriptor* selected = SelectField(field);
  if (selected == nullptr) return {};
  if (selected->Form == ValueForm::NullFlags || FieldIsNull(field)) return {};
  if (IsStoredForm(selected->Form)) return StoredText(selected);
  const std::uint8_t* bytes = RecordBuffer().data() + selected->Position;
  std::size_t length = selected->Length;
  if (selected->Form == ValueForm::VarChar || selected->Form == ValueForm::VarBinary) {
    // A value shorter than the field keeps its length in the last byte.
    if (length > 0 && null_flags_ != nullptr &&
        FlagBitSet(RecordBuffer().data() + null_flags_->Position, null_flags_->Length,
                   selected->LengthBit)) {
      // With a field length of 10 and a last byte of 3, the value is the first 3 bytes. The upper
      // limit of 9 keeps a larger length byte from reaching beyond the field.
      length = std::min<std::size_t>(bytes[length - 1], length - 1);
    }
    return Text(reinterpret_cast<const char*>(bytes), length);
  }
  return FormValueText(selected->Form, Family(), bytes, length);
}

// A four-byte field outside dBase tables holds the number in binary, other fields as digits.
// Binary numbers too large for int32 become 0, which FoxProMemo takes as no memo.
std::int32_t DbfTable::MemoBlockNumber(const FieldDescriptor& field) const {
  if (field.Length == 4 && Family() != TableFamily::Dbase) {
    const std::uint32_t block = ReadUint32(RecordBuffer().data() + field.Position);
    return block > static_cast<std::uint32_t>(INT32_MAX) ? 0 : static_cast<std::int32_t>(block);
  }
  // Block numbers are right-aligned; some writers leave them left-aligned.
  return TextToInteger(TrimRight(StoredText(&field)));
}

// A date is typed in display form and has to be converted first: 12/31/1999 is stored as 19991231.
// Other types are stored as given.
void DbfTable::StoreDisplayText(const FieldDescriptor* field, const Text& text) {
  if (field == nullptr) return;
  StoreText(field, field->Type == 'D' ? DateToStored(TextToDate(text)) : text);
}

// The last byte of the buffer is kept, as it does not belong to the record. The test for an empty
// buffer protects end() - 1.
void DbfTable::BlankRecord() {
  auto& record = MutableRecordBuffer();
  if (record.empty()) return;
  std::fill(record.begin(), record.end() - 1, ' ');
}

// Returns 0 for a missing field as well as for one without a date, so the result alone does not
// tell them apart.
std::int32_t DbfTable::GetDateByName(const Text& name) {
  const auto* field = SelectTypedField(name, 'D');
  return field == nullptr ? 0 : TextToDayNumberOrZero(StoredText(field));
}

// Access by number checks no type, unlike access by name; the text of any field is tried as a
// date.
std::int32_t DbfTable::GetDate(std::int32_t field) {
  const auto* selected = SelectField(field);
  return selected == nullptr ? 0 : TextToDayNumberOrZero(StoredText(selected));
}

void DbfTable::PutDateByName(const Text& name, std::int32_t day_number) {
  StoreText(SelectTypedField(name, 'D'), DateToStored(day_number));
}

void DbfTable::PutDate(std::int32_t field, std::int32_t day_number) {
  StoreText(SelectField(field), DateToStored(day_number));
}

// Lookups without a type report no error: an unknown name gives an empty text and leaves no
// current field.
Text DbfTable::GetStoredTextByName(const Text& name) {
  current_field_ = FindField(name);
  return StoredText(current_field_);
}

Text DbfTable::GetStoredText(std::int32_t field) { return StoredText(SelectField(field)); }

// The view points into the record buffer and is good only while that buffer keeps its place and
// content. No field is selected.
std::string_view DbfTable::StoredBytes(std::int32_t field) const {
  if (field < 1 || field > FieldCount()) return {};
  const FieldDescriptor& descriptor = FieldArea()[static_cast<std::size_t>(field - 1)];
  return {reinterpret_cast<const char*>(RecordBuffer().data()) + descriptor.Position,
          descriptor.Length};
}

void DbfTable::PutStoredTextByName(const Text& name, const Text& text) {
  current_field_ = FindField(name);
  StoreText(current_field_, text);
}

void DbfTable::PutStoredText(std::int32_t field, const Text& text) {
  StoreText(SelectField(field), text);
}

std::uint8_t DbfTable::GetFieldDecimals(std::int32_t field) {
  const auto* selected = SelectField(field);
  return selected == nullptr ? 0 : selected->Decimals;
}

std::uint16_t DbfTable::GetFieldLength(std::int32_t field) {
  const auto* selected = SelectField(field);
  return selected == nullptr ? 0 : selected->Length;
}

Text DbfTable::GetFieldName(std::int32_t field) {
  const auto* selected = SelectField(field);
  return selected == nullptr ? Text{} : selected->StoredName();
}

char DbfTable::GetFieldType(std::int32_t field) {
  const auto* selected = SelectField(field);
  return selected == nullptr ? '\0' : selected->Type;
}

bool DbfTable::GetLogicalByName(const Text& name) {
  const auto* field = SelectTypedField(name, 'L');
  return field != nullptr && TextToLogical(StoredText(field));
}

bool DbfTable::GetLogical(std::int32_t field) {
  const auto* selected = SelectField(field);
  return selected != nullptr && TextToLogical(StoredText(selected));
}

void DbfTable::PutLogicalByName(const Text& name, bool value) {
  StoreText(SelectTypedField(name, 'L'), LogicalToText(value));
}

void DbfTable::PutLogical(std::int32_t field, bool value) {
  StoreText(SelectField(field), LogicalToText(value));
}

long double DbfTable::GetNumberByName(const Text& name) {
  const auto* field = SelectTypedField(name, 'N');
  return field == nullptr ? 0.0L : TextToNumber(StoredText(field));
}

long double DbfTable::GetNumber(std::int32_t field) {
  const auto* selected = SelectField(field);
  return selected == nullptr ? 0.0L : TextToNumber(StoredText(selected));
}

void DbfTable::PutNumberByName(const Text& name, long double value) {
  const auto* field = SelectTypedField(name, 'N');
  // StoreText accepts nullptr, but Length and Decimals are read before it is called, so the test
  // is needed here.
  if (field != nullptr) StoreText(field, NumberToText(value, field->Length, field->Decimals));
}

void DbfTable::PutNumber(std::int32_t field, long double value) {
  const auto* selected = SelectField(field);
  if (selected != nullptr) {
    // The field's own width and decimals shape the text: 3.14159 in a field of 8 with 2 decimals
    // is stored as "    3.14".
    StoreText(selected, NumberToText(value, selected->Length, selected->Decimals));
  }
}

Text DbfTable::GetDisplayTextByName(const Text& name) {
  current_field_ = FindField(name);
  return DisplayText(current_field_);
}

Text DbfTable::GetDisplayText(std::int32_t field) { return DisplayText(SelectField(field)); }

void DbfTable::PutDisplayTextByName(const Text& name, const Text& text) {
  current_field_ = FindField(name);
  StoreDisplayText(current_field_, text);
}

void DbfTable::PutDisplayText(std::int32_t field, const Text& text) {
  StoreDisplayText(SelectField(field), text);
}

}  // namespace orvel::engine
