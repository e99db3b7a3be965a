#include "export/json_lines.h"

#include <algorithm>
#include <cstdint>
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
        case ValueKind::DateTime:
        case ValueKind::Text:
          AppendJsonString(line, value.Text);
          break;
        case ValueKind::Binary:
          line += '"';
          AppendBase64(line, value.Text);
          line += '"';
          break;
      }
    }
    line += keys.empty() ? "{}\n" : "}\n";
  });
  return outcome;
}

}  // namespace orvel::exporting
