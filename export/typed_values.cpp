/*
 * Turns the fields of a record into typed values: a kind, and where the kind needs it the text a
 * writer puts out. RecordValues reads a whole record into one buffer and hands out views of it,
 * which hold until the next Read or a release. The free functions do the same for a single field,
 * taken from the engine or from bytes already at hand. The rest makes unique column names within a
 * length limit, and reads dates, logical values and the size of numbers.
 */
#include "export/typed_values.h"

#include <algorithm>
#include <cstring>

#include "engine/dates.h"
#include "engine/table_slots.h"
#include "export/number_text.h"
#include "platform/ascii_case.h"

namespace orvel::exporting {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when every character of `text` is one of `allowed`: a value that the
// writers put out without quotes holds nothing else.
bool OnlyCharacters(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

}  // namespace

RecordValues::RecordValues(std::vector<ExportField> fields, bool memo_available,
                           const platform::CodePage& code_page, TextForm::Escape escape,
                           MemoValues memos)
    : fields_(std::move(fields)),
      memo_available_(memo_available),
      memos_(memos),
      text_form_(&code_page, escape) {
  // Comes before the two resizes: ends_ and values_ run parallel to the fields_ that DropNullFlags
  // leaves.
  marks_nulls_ = DropNullFlags(fields_);
  ends_.resize(fields_.size());
  values_.resize(fields_.size());
}

// Appends the texts of all fields back to back, ends_[i] marking where field i stops, and cuts the
// buffer into views afterwards. Ends of 3, 3 and 13 give the first field three bytes, the second
// an empty text and the third ten bytes.
void RecordValues::Read(const WalkedRecord& record) {
  buffer_.clear();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const auto& field = fields_[i];
    auto& kind = values_[i].Kind;
    if (field.Form == engine::ValueForm::Memo) {
      if (marks_nulls_ && engine::FieldIsNull(field.Number)) {
        kind = ValueKind::Null;
      } else {
        // A memo that is not held still counts as Text, with an empty view; AppendMemo puts its
        // text straight into an output.
        if (memos_ == MemoValues::Held) AppendMemo(record, i, buffer_);
        kind = ValueKind::Text;
      }
    } else if (field.Form == engine::ValueForm::BinaryMemo && memos_ == MemoValues::LeftToWriter) {
      // Only the kind is settled here; the buffer gets none of the memo's bytes.
      kind = BinaryMemoIsNull(field) ? ValueKind::Null : ValueKind::Binary;
    } else if (!marks_nulls_ && engine::IsStoredForm(field.Form)) {
      // Without null flags a stored value is its bytes in the record.
      kind = AppendValueOf(buffer_, field, StoredBytes(record.Bytes(), field), text_form_);
    } else {
      kind = AppendFieldValue(buffer_, field, text_form_);
    }
    ends_[i] = buffer_.size();
  }
  // The views are taken last: the buffer may move while it grows.
  std::size_t start = 0;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    values_[i].Text = std::string_view(buffer_).substr(start, ends_[i] - start);
    start = ends_[i];
  }
}

// Keeps a buffer of up to 1 MiB for the next record. A larger one is swapped with an empty string,
// which gives up the memory where clear() would keep the capacity.
void RecordValues::ReleaseLargeValues() {
  if (buffer_.capacity() <= (std::size_t{1} << 20)) return;
  std::string().swap(buffer_);
  // The views pointed into the buffer just given up, so they are reset with it.
  for (auto& value : values_) value = TypedValue{};
}

void RecordValues::AppendMemo(const WalkedRecord& record, std::size_t field,
                              std::string& out) const {
  // Without its memo file the memo adds nothing, so that Read gives an empty text rather than
  // null.
  if (memo_available_) record.AppendMemoText(out, fields_[field], text_form_);
}

// An empty binary memo counts as null, as it does in AppendFieldValue after reading the bytes; the
// two have to agree.
bool BinaryMemoIsNull(const ExportField& field) {
  return engine::FieldIsNull(field.Number) || engine::FieldMemoSize(field.Number) == 0;
}

ValueKind AppendFieldValue(std::string& out, const ExportField& field, const TextForm& texts) {
  // The null flag is asked first, since the bytes of a null field may look like a value.
  if (engine::FieldIsNull(field.Number)) return ValueKind::Null;
  if (field.Form == engine::ValueForm::BinaryMemo) {
    const std::string bytes = engine::FieldMemoBytes(field.Number);
    out += bytes;
    return bytes.empty() ? ValueKind::Null : ValueKind::Binary;
  }
  return AppendValueOf(out, field, engine::FieldBytes(field.Number), texts);
}

ValueKind AppendValueOf(std::string& out, const ExportField& field, std::string_view stored,
                        const TextForm& texts) {
  switch (field.Form) {
    case engine::ValueForm::Integer:
    case engine::ValueForm::Decimal:
      return AppendStoredNumber(out, stored, field.Decimals) ? ValueKind::Number : ValueKind::Null;
    case engine::ValueForm::Date:
      return AppendIsoDate(out, stored) ? ValueKind::Date : ValueKind::Null;
    // The kind alone carries the value and `out` stays as it is: "T" gives True, "n" gives False,
    // a blank or "?" gives Null.
    case engine::ValueForm::Logical: {
      const auto value = LogicalValue(stored);
      return !value ? ValueKind::Null : *value ? ValueKind::True : ValueKind::False;
    }
    case engine::ValueForm::Int32:
    case engine::ValueForm::Double:
    case engine::ValueForm::Currency:
      // The engine's decimal text; none for a blank value (or a double that
      // is no finite number). The writers put numbers out bare, so anything
      // but a number's characters is null, whatever the table holds.
      if (stored.empty() || !OnlyCharacters(stored, "0123456789-+.e")) return ValueKind::Null;
      out += stored;
      return ValueKind::Number;
    case engine::ValueForm::DateTime:
      if (stored.empty() || !OnlyCharacters(stored, "0123456789-: ")) return ValueKind::Null;
      out += stored;
      return ValueKind::DateTime;
    case engine::ValueForm::VarBinary:
      // Raw bytes, neither converted nor escaped; putting them in the format's notation is left to
      // the writer.
      out += stored;
      return ValueKind::Binary;
    case engine::ValueForm::VarChar:
      // Its length is stored: blanks at its end are part of the value.
      texts.Append(out, stored);
      return ValueKind::Text;
    case engine::ValueForm::NullFlags:
    // The bytes of a binary memo are not in `stored`; AppendFieldValue deals with this form before
    // it gets here.
    case engine::ValueForm::BinaryMemo:
      return ValueKind::Null;
    default:
      texts.Append(out, TrimControls(stored));
      return ValueKind::Text;
  }
}

namespace {

// `name` cut to `limit` less `room` bytes or characters, at the end of a
// UTF-8 character, without blanks at its end (MySQL takes no name ending in
// one).
std::string_view CutName(std::string_view name, NameLimit limit, std::size_t room) {
  // No limit (npos) allows the whole name and ignores `room`. Otherwise the room is taken off
  // without going below zero: 64 less 3 is 61, 2 less 3 is 0.
  const auto less_room = [&](std::size_t most) {
    return most == std::string::npos ? name.size() : most - std::min(most, room);
  };
  const std::size_t bytes = less_room(limit.Bytes);
  const std::size_t characters = less_room(limit.Characters);
  std::size_t end = 0;
  std::size_t counted = 0;
  while (end < name.size() && counted < characters) {
    std::size_t next = end + 1;
    while (next < name.size() && (static_cast<std::uint8_t>(name[next]) & 0xC0) == 0x80) ++next;
    // A character that would cross the byte limit is left out whole: with 4 bytes allowed, "abcé"
    // ends after "abc", because "é" takes the fourth and fifth.
    if (next > bytes) break;
    end = next;
    ++counted;
  }
  if (end < name.size()) {
    while (end > 0 && name[end - 1] == ' ') --end;
  }
  return name.substr(0, end);
}

}  // namespace

std::vector<std::string> ColumnNames(const std::vector<ExportField>& fields,
                                     const platform::CodePage& code_page, NameLimit limit) {
  std::vector<std::string> names;
  for (const auto& field : fields) {
    std::string name = code_page.ToUtf8(field.Name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Compares without regard to ASCII case, so "Name" after "NAME" is taken; the earlier field
    // keeps its name.
    const auto taken = [&](std::string_view candidate) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& earlier) {
        return platform::EqualIgnoringAsciiCase(earlier, candidate);
      });
    };
    const std::string number = std::to_string(field.Number);
    if (name.empty()) name = "FIELD" + number;
    std::string unique(CutName(name, limit, 0));
    // Each "_" + number appended makes room for itself within the limit.
    for (std::string suffix = "_" + number; taken(unique); suffix += "_" + number) {
      // Cuts from the full name each time, not from the last try. With a limit of 10 characters, a
      // second "CUSTOMERNO" in field 7 becomes "CUSTOMER_7", and if that is taken too,
      // "CUSTOM_7_7".
      unique = std::string(CutName(name, limit, suffix.size())) + suffix;
    }
    names.push_back(std::move(unique));
  }
  return names;
}

// Turns "20240229" into "2024-02-29". `to` needs room for ten bytes, gets no terminating zero, and
// is untouched when the result is false.
bool WriteIsoDate(char* to, std::string_view stored) {
  if (stored.size() != 8 || !std::all_of(stored.begin(), stored.end(), IsDigit)) return false;
  const auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (stored[i] - '0');
    return value;
  };
  if (!engine::IsValidDate(number(4, 2), number(6, 2), number(0, 4))) return false;
  std::memcpy(to, stored.data(), 4);
  to[4] = '-';
  std::memcpy(to + 5, stored.data() + 4, 2);
  to[7] = '-';
  std::memcpy(to + 8, stored.data() + 6, 2);
  return true;
}

bool AppendIsoDate(std::string& out, std::string_view stored) {
  char date[IsoDateSize];
  if (!WriteIsoDate(date, stored)) return false;
  out.append(date, IsoDateSize);
  return true;
}

std::optional<bool> LogicalValue(std::string_view stored) {
  const auto value = TrimControls(stored);
  if (value.size() != 1) return std::nullopt;
  switch (value[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      return false;
    default:
      return std::nullopt;
  }
}

namespace {

// The digits before the point of a decimal text, without a sign and leading zeros.
std::string_view WholeDigits(std::string_view number) {
  if (!number.empty() && number.front() == '-') number.remove_prefix(1);
  // A text without a point is kept whole. "-007.50" ends up as "7" and "0.5" as nothing, which
  // counts as no digits and as the value 0.
  number = number.substr(0, number.find('.'));
  while (!number.empty() && number.front() == '0') number.remove_prefix(1);
  return number;
}

}  // namespace

// Looks at the whole part only, so a fraction does not matter. Expects plain digits without an
// exponent, and `bits` from 1 to 64.
bool FitsInteger(std::string_view number, int bits) {
  const bool negative = !number.empty() && number.front() == '-';
  number = WholeDigits(number);
  // 19 digits always fit 64 unsigned bits; more never fit 63.
  if (number.size() > 19) return false;
  std::uint64_t value = 0;
  for (const char c : number) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  const std::uint64_t limit = std::uint64_t{1} << (bits - 1);
  // The negative side reaches one further: for 16 bits the limit is 32768, so "-32768" fits and
  // "32768" does not.
  return negative ? value <= limit : value < limit;
}

std::size_t IntegerDigits(std::string_view number) { return WholeDigits(number).size(); }

}  // namespace orvel::exporting
