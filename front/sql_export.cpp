#include "front/sql_export.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/dates.h"
#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "front/number_text.h"
#include "front/table_names.h"
#include "platform/cp437.h"

namespace orvel::front {

namespace {

constexpr int DiskWriteError = 101;
constexpr char LineEnd[] = "\r\n";

// Words that MariaDB refuses as an unquoted table or column name (every
// keyword of its information_schema.KEYWORDS that a CREATE TABLE or INSERT
// rejects as a name).
// clang-format off
constexpr std::string_view ReservedWords[] = {
    "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE",
    "BETWEEN", "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE",
    "CHAR", "CHARACTER", "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT", "CONTINUE",
    "CONVERT", "CREATE", "CROSS", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASES", "DAY_HOUR", "DAY_MICROSECOND",
    "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELAYED", "DELETE",
    "DELETE_DOMAIN_ID", "DESC", "DESCRIBE", "DETERMINISTIC", "DISTINCT", "DISTINCTROW", "DIV",
    "DOUBLE", "DO_DOMAIN_IDS", "DROP", "DUAL", "EACH", "ELSE", "ELSEIF", "ENCLOSED", "ESCAPED",
    "EXCEPT", "EXISTS", "EXIT", "EXPLAIN", "FALSE", "FETCH", "FLOAT", "FLOAT4", "FLOAT8", "FOR",
    "FORCE", "FOREIGN", "FROM", "FULLTEXT", "GRANT", "GROUP", "HAVING", "HIGH_PRIORITY",
    "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE", "IGNORE_DOMAIN_IDS", "IN",
    "INDEX", "INFILE", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT", "INT1", "INT2", "INT3",
    "INT4", "INT8", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ITERATE", "JOIN", "KEY",
    "KEYS", "KILL", "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT", "LINEAR", "LINES", "LOAD",
    "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB", "LONGTEXT", "LOOP", "LOW_PRIORITY",
    "MASTER_DEMOTE_TO_REPLICA", "MASTER_DEMOTE_TO_SLAVE", "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH",
    "MAXVALUE", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT", "MIDDLEINT", "MINUTE_MICROSECOND",
    "MINUTE_SECOND", "MOD", "MODIFIES", "NATURAL", "NOT", "NO_WRITE_TO_BINLOG", "NULL", "NUMERIC",
    "OFFSET", "ON", "OPTIMIZE", "OPTIONALLY", "OR", "ORDER", "OUT", "OUTER", "OUTFILE", "OVER",
    "PAGE_CHECKSUM", "PARSE_VCOL_EXPR", "PARTITION", "PORTION", "PRECISION", "PRIMARY", "PROCEDURE",
    "PURGE", "RANGE", "READ", "READS", "READ_WRITE", "REAL", "RECURSIVE", "REFERENCES",
    "REF_SYSTEM_ID", "REGEXP", "RELEASE", "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL",
    "RESTRICT", "RETURN", "RETURNING", "REVOKE", "RIGHT", "RLIKE", "ROWS", "ROW_NUMBER", "SCHEMAS",
    "SECOND_MICROSECOND", "SELECT", "SENSITIVE", "SEPARATOR", "SET", "SHOW", "SIGNAL", "SMALLINT",
    "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION", "SQLSTATE", "SQLWARNING", "SQL_BIG_RESULT",
    "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL", "STARTING", "STATS_AUTO_RECALC",
    "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STRAIGHT_JOIN", "TABLE", "TERMINATED", "THEN",
    "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING", "TRIGGER", "TRUE", "UNDO", "UNION",
    "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE", "USING", "UTC_DATE", "UTC_TIME",
    "UTC_TIMESTAMP", "VALUE", "VALUES", "VARBINARY", "VARCHAR", "VARCHARACTER", "VARYING", "WHEN",
    "WHERE", "WHILE", "WITH", "WRITE", "XOR", "YEAR_MONTH", "ZEROFILL",
};
// clang-format on

bool IsReservedWord(std::string_view name) {
  std::string upper(name);
  for (auto& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::find(std::begin(ReservedWords), std::end(ReservedWords), upper) !=
         std::end(ReservedWords);
}

// The UTF-8 bytes of the code page 437 bytes 0x80 to 0xFF, built once.
struct Utf8Sequence {
  std::array<char, 3> Bytes{};
  std::uint8_t Length = 0;
};

const std::array<Utf8Sequence, 128>& HighBytesInUtf8() {
  static const auto table = [] {
    std::array<Utf8Sequence, 128> built{};
    for (int i = 0; i < 128; ++i) {
      const std::string utf8 =
          platform::EncodeUtf8(platform::Cp437Glyph(static_cast<std::uint8_t>(0x80 + i)));
      built[i].Length = static_cast<std::uint8_t>(utf8.size());
      std::copy(utf8.begin(), utf8.end(), built[i].Bytes.begin());
    }
    return built;
  }();
  return table;
}

void AppendHighByte(std::string& out, unsigned char byte) {
  const auto& sequence = HighBytesInUtf8()[byte - 0x80];
  out.append(sequence.Bytes.data(), sequence.Length);
}

[[noreturn]] void EndWithWriteError(const std::string& output_name, int error_number) {
  EndWithRunError(DiskWriteError, 0, output_name,
                  error_number != 0 ? std::strerror(error_number) : std::string());
}

std::string ColumnType(const ExportField& field) {
  const auto length = std::to_string(field.Length);
  switch (field.Type) {
    case 'C':
      return "Char(" + length + ")";
    case 'N':
    case 'F':
      if (field.Decimals > 0)
        return "Double(" + length + "," + std::to_string(field.Decimals) + ")";
      if (field.Length <= 9) return "Int(" + length + ")";
      if (field.Length <= 18) return "BigInt(" + length + ")";
      // A DECIMAL holds at most 65 digits.
      return "Decimal(" + std::to_string(std::min<int>(field.Length, 65)) + ",0)";
    case 'M':
      return "MediumText";
    case 'L':
      return "ENum('T','F')";
    case 'D':
      return "Date";
    default:
      return "Text";
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends a stored date as 'yyyy-mm-dd', or NULL when it is blank or no
// valid date.
void AppendSqlDate(std::string& line, std::string_view stored) {
  if (stored.size() != 8 || !std::all_of(stored.begin(), stored.end(), IsDigit)) {
    line += "NULL";
    return;
  }
  const auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (stored[i] - '0');
    return value;
  };
  if (!engine::IsValidDate(number(4, 2), number(6, 2), number(0, 4))) {
    line += "NULL";
    return;
  }
  line += '\'';
  line.append(stored.substr(0, 4));
  line += '-';
  line.append(stored.substr(4, 2));
  line += '-';
  line.append(stored.substr(6, 2));
  line += '\'';
}

void AppendSqlLogical(std::string& line, std::string_view stored) {
  const auto value = TrimControls(stored);
  if (value.size() == 1 && std::strchr("TtYy", value[0]) != nullptr) {
    line += "'T'";
  } else if (value.size() == 1 && std::strchr("FfNn", value[0]) != nullptr) {
    line += "'F'";
  } else {
    line += "NULL";
  }
}

}  // namespace

std::string_view TrimControls(std::string_view text) {
  const auto is_control = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && is_control(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_control(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<ExportField> ExportFields() {
  std::vector<ExportField> fields;
  const int field_count = engine::FieldCount();
  for (int number = 1; number <= field_count; ++number) {
    const auto field = static_cast<std::uint16_t>(number);
    fields.push_back({field, engine::FieldName(field), engine::FieldType(field),
                      engine::FieldLength(field), engine::FieldDecimals(field)});
  }
  return fields;
}

void AppendCp437AsUtf8(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendHighByte(out, byte);
    }
  }
}

void AppendSqlText(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\'':
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      case 0x00:
        out += "\\0";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      default:
        if (byte < 0x80) {
          out += c;
        } else {
          AppendHighByte(out, byte);
        }
    }
  }
}

void AppendSqlIdentifier(std::string& out, std::string_view name) {
  const auto plain_character = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '$';
  };
  // A name that starts with a digit could read as a number (1E5, 0x1F).
  const bool plain = !name.empty() && !IsDigit(name.front()) &&
                     std::all_of(name.begin(), name.end(), plain_character) &&
                     !IsReservedWord(name);
  if (plain) {
    out.append(name);
    return;
  }
  out += '`';
  for (const char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  out += '`';
}

void WriteChecked(std::ostream& out, const std::string& output_name, std::string_view bytes) {
  errno = 0;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) EndWithWriteError(output_name, errno);
}

void FlushChecked(std::ostream& out, const std::string& output_name) {
  errno = 0;
  out.flush();
  if (!out) EndWithWriteError(output_name, errno);
}

bool WalkRecords(std::ostream& out, const std::string& output_name, const ExportProgress& progress,
                 const RecordLineBuilder& build_line) {
  if (!out) EndWithWriteError(output_name, 0);
  engine::SetReadAhead(true);
  std::string line;
  bool complete = true;
  // The count comes from the file's size; asking once spares a system call per record.
  const std::int32_t record_count = progress ? engine::RecordCount() : 0;
  engine::GoTop();
  while (!engine::AtEof()) {
    if (progress && !progress(engine::RecordNumber(), record_count)) {
      complete = false;
      break;
    }
    line.clear();
    build_line(line);
    WriteChecked(out, output_name, line);
    engine::SkipRecords(1);
  }
  engine::SetReadAhead(false);
  FlushChecked(out, output_name);
  return complete;
}

void AppendMemoValue(
    std::string& value, const std::string& field_name,
    const std::function<void(std::string& value, std::string_view line)>& append_line) {
  engine::LoadMemo(field_name);
  const std::int32_t line_count = engine::MemoLineCount();
  for (std::int32_t line = 1; line <= line_count; ++line) {
    append_line(value, engine::MemoLine(line));
    if (line < line_count && engine::MemoLineEnd(line) == engine::LineEnd::Hard) value += ' ';
  }
}

bool ExportSqlScript(std::ostream& out, const std::string& output_name,
                     const std::string& table_file_name, const ExportProgress& progress) {
  const bool memo_available = MemoAvailable(table_file_name);
  const auto fields = ExportFields();
  std::string table_name;
  AppendSqlIdentifier(table_name, TableBaseName(table_file_name));

  std::string head;
  head += "# MySQL table created by Orvel\r\n";
  head += "SET NAMES utf8mb4;\r\n";
  head += "\r\n";
  head += "# delete table if already exists\r\n";
  head += "DROP TABLE IF EXISTS " + table_name + ";\r\n";
  head += "\r\n";
  head += "# create a new table\r\n";
  head += "CREATE table " + table_name + " (\r\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string name;
    AppendCp437AsUtf8(name, fields[i].Name);
    head += "       ";
    AppendSqlIdentifier(head, name);
    head += ' ';
    head += ColumnType(fields[i]);
    if (i + 1 < fields.size()) head += ',';
    head += LineEnd;
  }
  head += ") DEFAULT CHARSET=utf8mb4;\r\n";
  head += LineEnd;
  WriteChecked(out, output_name, head);

  const std::string insert_start = "INSERT into " + table_name + " Values (";
  const auto append_memo_line = [](std::string& value, std::string_view text) {
    AppendSqlText(value, text);
  };
  return WalkRecords(out, output_name, progress, [&](std::string& line) {
    line += insert_start;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto& field = fields[i];
      if (i > 0) line += ',';
      if (field.Type == 'M') {
        line += '\'';
        if (memo_available) AppendMemoValue(line, field.Name, append_memo_line);
        line += '\'';
        continue;
      }
      const engine::Text stored = engine::FieldText(field.Number);
      switch (field.Type) {
        case 'N':
        case 'F':
          AppendFixedPoint(line, stored, field.Decimals);
          break;
        case 'D':
          AppendSqlDate(line, stored);
          break;
        case 'L':
          AppendSqlLogical(line, stored);
          break;
        default:
          line += '\'';
          AppendSqlText(line, TrimControls(stored));
          line += '\'';
      }
    }
    line += ");\r\n";
  });
}

}  // namespace orvel::front
