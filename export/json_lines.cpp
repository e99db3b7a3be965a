#include "export/json_lines.h"

#include <vector>

#include "export/table_names.h"

namespace orvel::exporting {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char HexDigits[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && c != '"' && c != '\\') {
      out += c;
      continue;
    }
    out += '\\';
    switch (c) {
      case '"':
      case '\\':
        out += c;
        break;
      case '\b':
        out += 'b';
        break;
      case '\f':
        out += 'f';
        break;
      case '\n':
        out += 'n';
        break;
      case '\r':
        out += 'r';
        break;
      case '\t':
        out += 't';
        break;
      default:
        out += "u00";
        out += HexDigits[byte >> 4];
        out += HexDigits[byte & 0x0F];
    }
  }
  out += '"';
}

ExportOutcome WriteJsonLines(std::ostream& out, const std::string& output_name,
                             const std::string& table_file_name,
                             const platform::CodePage& code_page, const ExportProgress& progress) {
  RecordValues values(ExportFields(), MemoAvailable(table_file_name), code_page);
  const auto names = ColumnNames(values.Fields(), code_page);
  // Each member's start, from "{" or "," to ":", built once.
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string key(i == 0 ? "{" : ",");
    AppendJsonString(key, names[i]);
    key += ':';
    keys.push_back(std::move(key));
  }

  ExportOutcome outcome;
  outcome.Complete = WalkRecords(out, output_name, progress, [&](std::string& line) {
    values.Read();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      line += keys[i];
      const auto& value = values[i];
      switch (value.Kind) {
        case ValueKind::Null:
          line += "null";
          break;
        case ValueKind::Number:
          line.append(value.Text);
          break;
        case ValueKind::True:
          line += "true";
          break;
        case ValueKind::False:
          line += "false";
          break;
        case ValueKind::Date:
        case ValueKind::Text:
          AppendJsonString(line, value.Text);
          break;
      }
    }
    line += keys.empty() ? "{}\n" : "}\n";
  });
  return outcome;
}

}  // namespace orvel::exporting
