#include "export/csv_file.h"

#include <algorithm>
#include <optional>

#include "engine/table_slots.h"
#include "export/number_text.h"
#include "export/table_names.h"
#include "export/text_form.h"

namespace orvel::exporting {

namespace {

// A stored date with `separator` after its fourth and after its sixth
// character, untrimmed: yyyy/mm/dd, or four blanks, "/", two blanks, "/", two
// blanks for a blank date.
void AppendCsvDate(std::string& line, std::string_view stored, char separator) {
  const auto year_end = std::min<std::size_t>(stored.size(), 4);
  const auto month_end = std::min<std::size_t>(stored.size(), 6);
  line.append(stored.substr(0, year_end));
  line += separator;
  line.append(stored.substr(year_end, month_end - year_end));
  line += separator;
  line.append(stored.substr(month_end));
}

std::optional<std::string_view> CsvEscape(char byte) {
  if (byte == '"') return "`";
  return std::nullopt;
}

class CsvWriter final : public TableWriter {
 public:
  explicit CsvWriter(const TableFacts& facts)
      : memo_available_(MemoAvailable(facts.TableFileName)),
        fields_(ExportFields()),
        // Visual FoxPro's null flags are no column: a value they mark NULL
        // is an empty cell.
        nullable_(DropNullFlags(fields_)),
        utf8_from_(facts.Utf8 ? facts.CodePage : nullptr),
        form_(utf8_from_, CsvEscape),
        date_separator_(facts.DateSeparator) {}

  std::string Head() override {
    std::string header;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) header += ',';
      const std::string& name = fields_[i].Name;
      // A name that would split or end the header's column is quoted as a
      // value is, so the header has as many columns as every line.
      if (name.empty() || name.find_first_of(",\"\r\n") != std::string::npos) {
        header += '"';
        form_.Append(header, name);
        header += '"';
      } else {
        header += utf8_from_ == nullptr ? name : utf8_from_->ToUtf8(name);
      }
    }
    header += CrLf;
    return header;
  }

  // Every builder is alike: it keeps no state of its own.
  RecordLineBuilder MakeLineBuilder() override {
    return [this](const WalkedRecord& record, std::string& line) { BuildLine(record, line); };
  }

  bool BuildsOnTwoThreads() const override {
    return utf8_from_ == nullptr || !utf8_from_->IsMultiByte();
  }

  std::string Tail(bool) override { return {}; }

 private:
  void BuildLine(const WalkedRecord& record, std::string& line) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const auto& field = fields_[i];
      line += i > 0 ? ",\"" : "\"";
      if ((nullable_ && engine::FieldIsNull(field.Number)) ||
          field.Form == engine::ValueForm::BinaryMemo) {
        // NULL values, and binary data, which has no text, are empty.
      } else if (field.Form == engine::ValueForm::VarBinary) {
        AppendHex(line, engine::FieldBytes(field.Number));
      } else if (!engine::IsStoredForm(field.Form)) {
        form_.Append(line, engine::FieldBytes(field.Number));
      } else if (field.Type == 'M') {
        if (memo_available_) record.AppendMemoText(line, field, form_);
      } else {
        const std::string_view stored = StoredBytes(record.Bytes(), field);
        switch (field.Type) {
          case 'N':
            AppendFixedPoint(line, stored, field.Decimals);
            break;
          case 'D':
            AppendCsvDate(line, stored, date_separator_);
            break;
          default:
            form_.Append(line, TrimControls(stored));
        }
      }
      line += '"';
    }
    line += CrLf;
  }

  const bool memo_available_;
  std::vector<ExportField> fields_;
  const bool nullable_;
  const platform::CodePage* const utf8_from_;
  const TextForm form_;
  const char date_separator_;
};

}  // namespace

std::unique_ptr<TableWriter> MakeCsvWriter(const TableFacts& facts) {
  return std::make_unique<CsvWriter>(facts);
}

}  // namespace orvel::exporting
