#include "export/json_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "export/table_names.h"
#include "export/text_form.h"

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

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static const TextForm form(nullptr, JsonEscape);
  out += '"';
  form.Append(out, text);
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
  const bool memo_available = MemoAvailable(table_file_name);
  auto fields = ExportFields();
  DropNullFlags(fields);
  const auto names = ColumnNames(fields, code_page);
  // Each member's start, from "{" or "," to ":", built once.
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string key(i == 0 ? "{" : ",");
    AppendJsonString(key, names[i]);
    key += ':';
    keys.push_back(std::move(key));
  }

  ExportOutcome outcome;
  const auto make_builder = [&]() -> RecordLineBuilder {
    auto own = std::make_shared<RecordValues>(ExportFields(), memo_available, code_page, JsonEscape,
                                              MemoValues::LeftToWriter);
    return [&keys, own](std::string& line) {
      RecordValues& values = *own;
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
            AppendJsonString(line, value.Text);
            break;
          case ValueKind::Text:
            // Escaped already.
            line += '"';
            if (values.Kind(i) == FieldContent::Memo) {
              values.AppendMemo(i, line);
            } else {
              line.append(value.Text);
            }
            line += '"';
            break;
          case ValueKind::Binary:
            line += '"';
            AppendBase64(line, value.Text);
            line += '"';
            break;
        }
      }
      line += keys.empty() ? "{}\n" : "}\n";
    };
  };
  outcome.Complete = WalkRecords(out, output_name, progress, make_builder, &code_page);
  return outcome;
}

}  // namespace orvel::exporting
