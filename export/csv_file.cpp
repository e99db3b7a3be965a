#include "export/csv_file.h"

#include <algorithm>

#include "engine/table_slots.h"
#include "export/number_text.h"
#include "export/table_names.h"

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

}  // namespace

void AppendReplacingDoubleQuotes(std::string& out, std::string_view text) {
  for (const char c : text) out += c == '"' ? '`' : c;
}

bool WriteCsvFile(std::ostream& out, const std::string& output_name,
                  const std::string& table_file_name, char date_separator,
                  const ExportProgress& progress, const platform::CodePage* utf8_from) {
  const bool memo_available = MemoAvailable(table_file_name);
  const auto fields = ExportFields();
  std::string converted;
  const auto text_of = [&](std::string_view stored) -> std::string_view {
    if (utf8_from == nullptr) return stored;
    converted.clear();
    utf8_from->AppendUtf8(converted, stored);
    return converted;
  };

  std::string header;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) header += ',';
    header += text_of(fields[i].Name);
  }
  header += CrLf;
  WriteChecked(out, output_name, header);

  // A memo is converted whole: a line the memo reader wrapped may end inside a
  // character of a multi-byte code page.
  std::string memo;
  const auto append_memo_line = [](std::string& value, std::string_view text) {
    value.append(text);
  };
  return WalkRecords(out, output_name, progress, [&](std::string& line) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto& field = fields[i];
      line += i > 0 ? ",\"" : "\"";
      if (engine::FieldIsNull(field.Number) || field.Kind == engine::FieldKind::BinaryMemo) {
        // NULL values, and binary data, which has no text, are empty.
      } else if (field.Kind == engine::FieldKind::VarBinary) {
        AppendHex(line, engine::FieldText(field.Number));
      } else if (field.Kind != engine::FieldKind::Stored) {
        AppendReplacingDoubleQuotes(line, text_of(engine::FieldText(field.Number)));
      } else if (field.Type == 'M') {
        if (memo_available) {
          memo.clear();
          AppendMemoValue(memo, field.Name, append_memo_line);
          AppendReplacingDoubleQuotes(line, text_of(memo));
        }
      } else {
        const engine::Text stored = engine::FieldText(field.Number);
        switch (field.Type) {
          case 'N':
            AppendFixedPoint(line, stored, field.Decimals);
            break;
          case 'D':
            AppendCsvDate(line, stored, date_separator);
            break;
          default:
            AppendReplacingDoubleQuotes(line, text_of(TrimControls(stored)));
        }
      }
      line += '"';
    }
    line += CrLf;
  });
}

}  // namespace orvel::exporting
