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

}  // namespace

bool WriteCsvFile(std::ostream& out, const std::string& output_name,
                  const std::string& table_file_name, char date_separator,
                  const ExportProgress& progress, const platform::CodePage* utf8_from) {
  const bool memo_available = MemoAvailable(table_file_name);
  // Visual FoxPro's null flags are no column: a value they mark NULL is an
  // empty cell.
  auto fields = ExportFields();
  const bool nullable = DropNullFlags(fields);
  const TextForm form(utf8_from, CsvEscape);

  std::string header;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) header += ',';
    const std::string& name = fields[i].Name;
    // A name that would split or end the header's column is quoted as a
    // value is, so the header has as many columns as every line.
    if (name.empty() || name.find_first_of(",\"\r\n") != std::string::npos) {
      header += '"';
      form.Append(header, name);
      header += '"';
    } else {
      header += utf8_from == nullptr ? name : utf8_from->ToUtf8(name);
    }
  }
  header += CrLf;
  WriteChecked(out, output_name, header);

  // Every builder shares this one: it keeps no state of its own.
  const RecordLineBuilder build_line = [&](const WalkedRecord& record, std::string& line) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto& field = fields[i];
      line += i > 0 ? ",\"" : "\"";
      if ((nullable && engine::FieldIsNull(field.Number)) ||
          field.Form == engine::ValueForm::BinaryMemo) {
        // NULL values, and binary data, which has no text, are empty.
      } else if (field.Form == engine::ValueForm::VarBinary) {
        AppendHex(line, engine::FieldBytes(field.Number));
      } else if (!engine::IsStoredForm(field.Form)) {
        form.Append(line, engine::FieldBytes(field.Number));
      } else if (field.Type == 'M') {
        if (memo_available) record.AppendMemoText(line, field, form);
      } else {
        const std::string_view stored = StoredBytes(record.Bytes(), field);
        switch (field.Type) {
          case 'N':
            AppendFixedPoint(line, stored, field.Decimals);
            break;
          case 'D':
            AppendCsvDate(line, stored, date_separator);
            break;
          default:
            form.Append(line, TrimControls(stored));
        }
      }
      line += '"';
    }
    line += CrLf;
  };
  return WalkRecords(
      out, output_name, progress, [&] { return build_line; }, utf8_from);
}

}  // namespace orvel::exporting
