/*
 * Turns the records of the current table into lines of JSON, one object a record, with the column
 * names as member names. JsonWriter takes the fields and builds the start of each member once,
 * then hands out line builders of one of two kinds. DirectJsonLine assembles plain records in a
 * buffer of fixed size, while BuildLine appends value by value to the line and also copes with
 * null flags and binary memos. The builders refer to the writer's fields, keys and text form,
 * which stay unchanged after construction, so the writer must outlive them. What a builder
 * changes, its buffer or scratch string, is its own, so two threads can each run one.
 */
#include "export/json_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/table_slots.h"
#include "export/number_text.h"
#include "export/table_names.h"
#include "export/text_form.h"
#include "export/typed_values.h"

namespace orvel::exporting {

namespace {

std::optional<std::string_view> JsonEscape(char byte) {
  static constexpr std::array<std::string_view, 32> Controls = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
  };
  const auto code = static_cast<unsigned char>(byte);
  if (code < Controls.size()) return Controls[code];
  if (byte == '"') return "\\\"";
  if (byte == '\\') return "\\\\";
  return std::nullopt;
}

// The line of a record of a table whose every field is read from the
// record's bytes (no null flags, no binary forms) and whose texts convert a
// byte at a time: written into a buffer with room for the whole line, with
// the values as AppendValueOf reads them. A value whose length has no bound
// (a memo, a number in another form than the field's own digits) goes
// through the line itself.
class DirectJsonLine {
 public:
  DirectJsonLine(const std::vector<ExportField>& fields, const std::vector<std::string>& keys,
                 const TextForm& texts, bool memo_available)
      : fields_(fields), keys_(keys), texts_(texts), memo_available_(memo_available) {
    // The writes in operator() check no bounds, so this sum must cover the longest stretch between
    // two flushes. A new value form, or a longer text for an old one, needs its room added here.
    std::size_t room = 3 + KeyCopy;  // "{}\n", and a short key's whole copy
    for (std::size_t i = 0; i < fields.size(); ++i) {
      room += keys[i].size();
      std::array<char, KeyCopy> padded{};
      std::copy_n(keys[i].begin(), std::min(keys[i].size(), KeyCopy), padded.begin());
      padded_keys_.push_back(padded);
      switch (fields[i].Form) {
        case engine::ValueForm::Integer:
        case engine::ValueForm::Decimal:
          room += std::max<std::size_t>(fields[i].Length, 4);
          break;
        case engine::ValueForm::Date:
          // The date and its two quotes; the null written for an unreadable date is shorter.
          room += IsoDateSize + 2;
          break;
        case engine::ValueForm::Logical:
          room += 5;
          break;
        case engine::ValueForm::Memo:
          room += 2;
          break;
        default:
          room += 2 + texts.MostBytes(fields[i].Length);
      }
    }
    buffer_.resize(room);
  }

  void operator()(const WalkedRecord& record, std::string& line) {
    char* const start = buffer_.data();
    char* to = start;
    const auto put = [&to](std::string_view bytes) {
      std::memcpy(to, bytes.data(), bytes.size());
      to += bytes.size();
    };
    // What the buffer holds goes into the line before a value of no bound.
    const auto flush = [&] {
      line.append(start, static_cast<std::size_t>(to - start));
      to = start;
    };
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const ExportField& field = fields_[i];
      // A short key as one copy of a fixed size, the room being there.
      if (const std::string& key = keys_[i]; key.size() <= KeyCopy) {
        // Copies 16 bytes whatever the key's length, then advances by the real length. The key
        // {"NAME": moves on by 8, and the value or the next write covers the padding; padding left
        // at the end lies past what flush takes.
        std::memcpy(to, padded_keys_[i].data(), KeyCopy);
        to += key.size();
      } else {
        put(key);
      }
      const std::string_view stored = StoredBytes(record.Bytes(), field);
      switch (field.Form) {
        case engine::ValueForm::Integer:
        case engine::ValueForm::Decimal:
          if (const auto written = StoredNumberAsWritten(stored, field.Decimals);
              !written.empty()) {
            put(written);
          } else {
            // AppendStoredNumber writes to the line itself, so the members gathered so far must
            // get there first to keep their order.
            flush();
            if (!AppendStoredNumber(line, stored, field.Decimals)) line += "null";
          }
          break;
        case engine::ValueForm::Date:
          *to = '"';
          // The opening quote is in place but not yet stepped over, so on failure null overwrites
          // it.
          if (WriteIsoDate(to + 1, stored)) {
            to += IsoDateSize + 1;
            *to++ = '"';
          } else {
            put("null");
          }
          break;
        case engine::ValueForm::Logical: {
          const auto value = LogicalValue(stored);
          put(!value ? "null" : *value ? "true" : "false");
          break;
        }
        case engine::ValueForm::Memo:
          *to++ = '"';
          // The memo is appended to the line, and a long one may write the line out as it grows,
          // so the key and opening quote must already be in it. The closing quote starts the
          // emptied buffer.
          flush();
          if (memo_available_) record.AppendMemoText(line, field, texts_);
          *to++ = '"';
          break;
        default:
          *to++ = '"';
          to = texts_.Write(to, TrimControls(stored));
          *to++ = '"';
      }
    }
    // The opening brace is part of the first key, so a table without fields has to write both
    // braces here.
    put(fields_.empty() ? "{}\n" : "}\n");
    flush();
  }

 private:
  const std::vector<ExportField>& fields_;
  const std::vector<std::string>& keys_;
  const TextForm& texts_;
  bool memo_available_;
  static constexpr std::size_t KeyCopy = 16;
  std::vector<std::array<char, KeyCopy>> padded_keys_;
  std::string buffer_;
};

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static const TextForm form(nullptr, JsonEscape);
  out += '"';
  form.Append(out, text);
  out += '"';
}

// Each three bytes become four digits of six bits, and a short last group is filled with zero bits
// and padded. The single byte 0x41 gives the group 0x410000, whose first two digits are both 16,
// hence QQ==. Output of several calls joins up only if every piece but the last is a multiple of
// three bytes long.
void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto byte = [&](std::size_t at) {
    return at < bytes.size() ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]))
                             : 0U;
  };
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::uint32_t group = byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
    const std::size_t present = std::min<std::size_t>(bytes.size() - at, 3);
    for (std::size_t digit = 0; digit < 4; ++digit) {
      out += digit <= present ? Digits[(group >> (18 - 6 * digit)) & 0x3F] : '=';
    }
  }
}

namespace {

// Values go straight into the line: a value read as RecordValues reads it
// is appended after an opening quote at `quote`, then put in its JSON form.
void FinishValue(std::string& line, std::size_t quote, ValueKind kind, std::string& bytes) {
  switch (kind) {
    case ValueKind::Text:  // escaped already
    case ValueKind::Date:
    case ValueKind::DateTime:
      line += '"';
      break;
    case ValueKind::Number:
      // A number takes no quotes: "42 becomes 42 by removing the opening one.
      line.erase(quote, 1);
      break;
    case ValueKind::Null:
    case ValueKind::True:
    case ValueKind::False:
      // Drops the quote and whatever was appended after it.
      line.resize(quote);
      line += kind == ValueKind::Null ? "null" : kind == ValueKind::True ? "true" : "false";
      break;
    case ValueKind::Binary:
      // The raw bytes move to the scratch string first, because their encoding takes their place
      // in the line.
      bytes.assign(line, quote + 1);
      line.resize(quote + 1);
      AppendBase64(line, bytes);
      line += '"';
      break;
  }
}

class JsonWriter final : public TableWriter {
 public:
  explicit JsonWriter(const TableFacts& facts)
      : memo_available_(MemoAvailable(facts.TableFileName)),
        fields_(ExportFields()),
        marks_nulls_(DropNullFlags(fields_)),
        code_page_(*facts.CodePage),
        texts_(&code_page_, JsonEscape) {
    const auto names = ColumnNames(fields_, code_page_);
    // Each member's start, from "{" or "," to ":", built once.
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string key(i == 0 ? "{" : ",");
      AppendJsonString(key, names[i]);
      key += ':';
      keys_.push_back(std::move(key));
    }
    // The direct builder has no handling for nulls or for forms not read from the record's bytes,
    // so a single such field sends the whole table through BuildLine.
    direct_ = !marks_nulls_ && texts_.TakesPieces() &&
              std::all_of(fields_.begin(), fields_.end(), [](const ExportField& field) {
                return engine::IsStoredForm(field.Form);
              });
  }

  // Every line is a complete object, so nothing is needed before the first record or after the
  // last.
  std::string Head() override { return {}; }

  RecordLineBuilder MakeLineBuilder() override {
    if (direct_) return DirectJsonLine(fields_, keys_, texts_, memo_available_);
    return [this, bytes = std::string()](const WalkedRecord& record, std::string& line) mutable {
      BuildLine(record, line, bytes);
    };
  }

  // The conversions of a multi-byte code page share one converter, which two threads may not use
  // at once.
  bool BuildsOnTwoThreads() const override { return !code_page_.IsMultiByte(); }

  std::string Tail(bool) override { return {}; }

 private:
  void BuildLine(const WalkedRecord& record, std::string& line, std::string& bytes) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      line += keys_[i];
      const auto& field = fields_[i];
      const std::size_t quote = line.size();
      if (fields_[i].Form == engine::ValueForm::Memo) {
        if (marks_nulls_ && engine::FieldIsNull(field.Number)) {
          line += "null";
          continue;
        }
        line += '"';
        if (memo_available_) record.AppendMemoText(line, field, texts_);
        line += '"';
        continue;
      }
      if (fields_[i].Form == engine::ValueForm::BinaryMemo) {
        if (BinaryMemoIsNull(field)) {
          line += "null";
        } else {
          line += '"';
          // Groups of three bytes keep padding out of the middle of the value when the memo is
          // read in pieces.
          record.AppendMemoBytes(line, field, AppendBase64, 3);
          line += '"';
        }
        continue;
      }
      line += '"';
      const ValueKind kind =
          !marks_nulls_ && engine::IsStoredForm(field.Form)
              ? AppendValueOf(line, field, StoredBytes(record.Bytes(), field), texts_)
              : AppendFieldValue(line, field, texts_);
      FinishValue(line, quote, kind, bytes);
    }
    line += keys_.empty() ? "{}\n" : "}\n";
  }

  const bool memo_available_;
  std::vector<ExportField> fields_;
  // Must stay declared after fields_: its initialiser removes the null flags from them, before the
  // keys are built, so that keys_ and fields_ match index by index.
  const bool marks_nulls_;
  const platform::CodePage& code_page_;
  const TextForm texts_;
  std::vector<std::string> keys_;
  bool direct_ = false;
};

}  // namespace

std::unique_ptr<TableWriter> MakeJsonWriter(const TableFacts& facts) {
  return std::make_unique<JsonWriter>(facts);
}

}  // namespace orvel::exporting
