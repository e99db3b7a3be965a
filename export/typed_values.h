#pragma once

// The values of the typed exports (the PostgreSQL script, the SQLite database
// and JSON Lines), and how the MySQL script reads the values of the xBase
// family's binary forms: each field of the current record as a null, a
// number, a text, a date, a logical, a date and time or bytes, read once per
// record into one buffer. Texts and memos come in UTF-8, converted from the
// table's code page and trimmed as the MySQL script trims them; numbers as the
// exact decimal text of the stored digits with the field's decimals; dates as
// yyyy-mm-dd. A blank or unreadable number or date, and a logical other than
// T, t, Y, y, F, f, N, n, is null. So is every value the table marks NULL
// (the null flags of Visual FoxPro), a blank date and time and an empty
// binary memo.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_walk.h"
#include "export/text_form.h"
#include "platform/code_page.h"

namespace orvel::exporting {

// What one value of a record is, as the writers put it out: one field gives
// values of several kinds from record to record (a Logical field True, False
// or Null; every field Null when the table marks it NULL), unlike the form
// the field is read in (engine::ValueForm), which is the field's for every
// record.
enum class ValueKind : std::uint8_t { Null, Number, Text, Date, True, False, DateTime, Binary };

// One value of the current record. `Text` holds the decimal text of a Number
// ("-12.50", never a sign before zero, no blanks, no leading zeros; a Double
// as the shortest text that reads back as the same double, "1e+20" too), the
// UTF-8 of a Text, the "yyyy-mm-dd" of a Date, the "yyyy-mm-dd hh:mm:ss" of a
// DateTime, the bytes of a Binary, and nothing otherwise.
struct TypedValue {
  ValueKind Kind = ValueKind::Null;
  std::string_view Text;
};

// Whether Read reads the memos (Held: the whole value in memory, as a
// database binds it) or leaves their texts and bytes to the writer, which
// appends them to its output with AppendMemo and WalkedRecord::AppendMemoBytes,
// so that no
// memo is held whole.
enum class MemoValues : bool { Held, LeftToWriter };

// The fields of the current table, and the values of the record last read.
class RecordValues {
 public:
  // Takes the fields once, without the null flags (DropNullFlags,
  // export/export_walk.h); texts
  // convert from `code_page` (the table's); `memo_available` false gives
  // every memo as "". With `escape`, Text values come in the writer's escaped
  // form (as TextForm writes them).
  RecordValues(std::vector<ExportField> fields, bool memo_available,
               const platform::CodePage& code_page, TextForm::Escape escape = nullptr,
               MemoValues memos = MemoValues::Held);

  const std::vector<ExportField>& Fields() const { return fields_; }
  engine::ValueForm Form(std::size_t field) const { return fields_[field].Form; }

  // Reads every field of `record` (the engine's current record, or a copy
  // of it). The values stay valid until the next call; reading allocates
  // nothing once the buffer has grown to the largest record.
  void Read(const WalkedRecord& record);

  // The value of field `field` (from 0, in field order) of the record last read.
  // With MemoValues::LeftToWriter a memo that is not null is a Text without
  // its text, a binary memo a Binary without its bytes: AppendMemo and
  // AppendMemoBytes write them.
  const TypedValue& operator[](std::size_t field) const { return values_[field]; }

  // Gives back the memory of the values read when they took more than a
  // megabyte (a long memo held whole): the values are gone until the next
  // Read.
  void ReleaseLargeValues();

  // Appends the text of memo field `field` of `record` to `out` as the Text
  // values are written; `out` may be the line buffer of WalkRecords (see
  // WalkedRecord::AppendMemoText).
  void AppendMemo(const WalkedRecord& record, std::size_t field, std::string& out) const;

 private:
  std::vector<ExportField> fields_;
  bool memo_available_;
  MemoValues memos_;
  bool marks_nulls_ = false;  // the table has null flags
  TextForm text_form_;
  std::string buffer_;
  std::vector<std::size_t> ends_;
  std::vector<TypedValue> values_;
};

// True when the binary memo of field `field` of the current record is null:
// marked NULL, or empty (its size from its block header).
bool BinaryMemoIsNull(const ExportField& field);

// Appends the value of field `field` (of any form but Memo) of the current
// record to `out` as a TypedValue holds it, and gives its kind. Texts are
// written as `texts` writes them (converted from the table's code page, and
// escaped when it escapes).
ValueKind AppendFieldValue(std::string& out, const ExportField& field, const TextForm& texts);

// AppendFieldValue of a field that is not NULL and whose value is `stored`
// (engine::FieldBytes), of any form but Memo and BinaryMemo.
ValueKind AppendValueOf(std::string& out, const ExportField& field, std::string_view stored,
                        const TextForm& texts);

// How long a column name the target takes: at most `Bytes` bytes and at most
// `Characters` characters of UTF-8 (MySQL: 64 characters; PostgreSQL cuts
// what passes 63 bytes, so two long names could become one).
struct NameLimit {
  std::size_t Bytes = std::string::npos;
  std::size_t Characters = std::string::npos;
};
constexpr NameLimit MysqlNameLimit{.Characters = 64};
constexpr NameLimit PgsqlNameLimit{.Bytes = 63};

// The column names of `fields` in UTF-8 (converted from `code_page`, without
// trailing blanks), one per field and each used once:
// a field without a name is called "FIELD" + its number, and a name equal to
// an earlier one (ASCII letters in any case) gets "_" and the field's number
// appended ("NAME_7"). A name longer than `limit` is cut to it at a
// character's end (the long names of a database container run to 128
// characters), before the number where one is appended.
std::vector<std::string> ColumnNames(const std::vector<ExportField>& fields,
                                     const platform::CodePage& code_page, NameLimit limit = {});

// The date of a stored "yyyymmdd" text as "yyyy-mm-dd" appended to `out`;
// false, and nothing appended, when it is blank or no valid date.
bool AppendIsoDate(std::string& out, std::string_view stored);
// The same written to `to`, which has room for IsoDateSize bytes.
constexpr std::size_t IsoDateSize = 10;
bool WriteIsoDate(char* to, std::string_view stored);

// The value of a stored logical, read after the codes 0 to 32 at both ends:
// true for T, t, Y, y, false for F, f, N, n, nothing otherwise.
std::optional<bool> LogicalValue(std::string_view stored);

// True when the decimal text `number` (as a Number value holds it) fits a
// signed integer of `bits` bits (32 or 64).
bool FitsInteger(std::string_view number, int bits);

// The number of digits before the point of the decimal text `number`, not
// counting leading zeros ("0.50" has none, "-123.4" three).
std::size_t IntegerDigits(std::string_view number);

}  // namespace orvel::exporting
