#include "front/sql_export.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "front/number_text.h"
#include "front/table_names.h"
#include "front/typed_values.h"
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

// The limits of the server that the CREATE TABLE statement must respect.
constexpr int RowLimit = 65535;          // bytes of a row, TEXT columns counted by their reference
constexpr int InnoDbRecordLimit = 8126;  // bytes of an InnoDB record (half a 16 KiB page)
constexpr int InnoDbColumnLimit = 1017;
constexpr int DoubleDigitLimit = 255;   // M of Double(M,D)
constexpr int DoubleDecimalLimit = 30;  // D of Double(M,D)
constexpr int DecimalDigitLimit = 65;
constexpr std::size_t IdentifierLimit = 64;  // characters of a table name

enum class ColumnKind {
  Char,
  Int,
  BigInt,
  Decimal,
  Double,
  Text,
  MediumText,
  Logical,
  Date,
  // The binary field forms of the xBase family
  Integer,
  Float,
  Currency,
  DateTime,
  VarChar,
  VarBinary,
  Blob,
};

// The column a field becomes.
struct SqlColumn {
  ColumnKind Kind = ColumnKind::Text;
  int Digits = 0;    // Char: its length; Decimal and Double: M
  int Decimals = 0;  // Double: D
};

SqlColumn ColumnOf(const ExportField& field) {
  switch (field.Kind) {
    case engine::FieldKind::Integer:
      return {ColumnKind::Integer};
    case engine::FieldKind::Double:
      return {ColumnKind::Float};
    case engine::FieldKind::Currency:
      return {ColumnKind::Currency, 19, 4};
    case engine::FieldKind::DateTime:
      return {ColumnKind::DateTime};
    case engine::FieldKind::VarChar:
      return {ColumnKind::VarChar, field.Length};
    case engine::FieldKind::VarBinary:
      return {ColumnKind::VarBinary, field.Length};
    case engine::FieldKind::BinaryMemo:
      return {ColumnKind::Blob};
    default:
      break;
  }
  switch (field.Type) {
    case 'C':
      return {ColumnKind::Char, field.Length};
    case 'N':
    case 'F':
      // A writer may store fewer decimals than declared and so more integer
      // digits than length - decimals - 1: M counts the decimals on top of
      // the length.
      if (field.Decimals > 0) {
        return {ColumnKind::Double, std::min(field.Length + field.Decimals, DoubleDigitLimit),
                std::min<int>(field.Decimals, DoubleDecimalLimit)};
      }
      if (field.Length <= 9) return {ColumnKind::Int, field.Length};
      if (field.Length <= 18) return {ColumnKind::BigInt, field.Length};
      return {ColumnKind::Decimal, std::min<int>(field.Length, DecimalDigitLimit)};
    case 'M':
      return {ColumnKind::MediumText};
    case 'L':
      return {ColumnKind::Logical};
    case 'D':
      return {ColumnKind::Date};
    default:
      return {ColumnKind::Text};
  }
}

std::string ColumnType(const SqlColumn& column) {
  const auto digits = std::to_string(column.Digits);
  switch (column.Kind) {
    case ColumnKind::Char:
      // CHAR holds at most 255 characters; FoxPro and Clipper fields hold more.
      return (column.Digits > 255 ? "VarChar(" : "Char(") + digits + ")";
    case ColumnKind::Integer:
      return "Int";
    case ColumnKind::Float:
      return "Double";
    case ColumnKind::Currency:
      return "Decimal(19,4)";
    case ColumnKind::DateTime:
      return "DateTime";
    case ColumnKind::VarChar:
      return "VarChar(" + digits + ")";
    case ColumnKind::VarBinary:
      return "VarBinary(" + digits + ")";
    case ColumnKind::Blob:
      return "MediumBlob";
    case ColumnKind::Double:
      return "Double(" + digits + "," + std::to_string(column.Decimals) + ")";
    case ColumnKind::Int:
      return "Int(" + digits + ")";
    case ColumnKind::BigInt:
      return "BigInt(" + digits + ")";
    case ColumnKind::Decimal:
      return "Decimal(" + digits + ",0)";
    case ColumnKind::MediumText:
      return "MediumText";
    case ColumnKind::Logical:
      return "ENum('T','F')";
    case ColumnKind::Date:
      return "Date";
    case ColumnKind::Text:
      break;
  }
  return "Text";
}

// What a column takes of a row as the server counts it (utf8mb4: 4 bytes a
// character) and of an InnoDB record (DYNAMIC rows: a column that may hold
// more than 255 bytes can go off the page, leaving a reference of 20 bytes).
// Both on the safe side of what MariaDB 10.11 refuses.
struct ColumnBytes {
  int Row = 0;
  int Record = 0;
};

ColumnBytes BytesOf(const SqlColumn& column) {
  constexpr int OffPage = 22;
  switch (column.Kind) {
    case ColumnKind::Char:
    case ColumnKind::VarChar:
    case ColumnKind::VarBinary: {
      const int bytes = (column.Kind == ColumnKind::VarBinary ? 1 : 4) * column.Digits;
      return bytes > 255 ? ColumnBytes{bytes + 2, OffPage} : ColumnBytes{bytes + 1, bytes + 2};
    }
    case ColumnKind::Int:
    case ColumnKind::Integer:
      return {4, 5};
    case ColumnKind::Float:
    case ColumnKind::DateTime:
      return {8, 9};
    case ColumnKind::Currency:
      return {9, 10};
    case ColumnKind::BigInt:
    case ColumnKind::Double:
      return {8, 9};
    case ColumnKind::Decimal:
      return {column.Digits / 2 + 2, column.Digits / 2 + 3};
    case ColumnKind::Logical:
      return {1, 2};
    case ColumnKind::Date:
      return {3, 4};
    case ColumnKind::Text:
    case ColumnKind::MediumText:
    case ColumnKind::Blob:
      break;
  }
  return {12, OffPage};
}

struct TableShape {
  std::vector<SqlColumn> Columns;
  bool InnoDb = true;  // else MyISAM
};

// The columns of the fields, with the widest character columns made Text
// until a row fits the server's limits. A table that InnoDB cannot hold even
// then (more than 1017 columns, or a record too long with every character
// column as Text) goes to MyISAM, which has only the row limit.
TableShape ShapeTable(const std::vector<ExportField>& fields) {
  TableShape shape;
  for (const auto& field : fields) shape.Columns.push_back(ColumnOf(field));
  const int count = static_cast<int>(shape.Columns.size());
  const auto totals = [&shape, count](bool chars_as_text) {
    ColumnBytes sum{2 + (count + 7) / 8, 26};
    for (const auto& column : shape.Columns) {
      const bool as_text = chars_as_text && column.Kind == ColumnKind::Char;
      const ColumnBytes bytes = BytesOf(as_text ? SqlColumn{ColumnKind::Text} : column);
      sum.Row += bytes.Row;
      sum.Record += bytes.Record;
    }
    return sum;
  };
  shape.InnoDb = count <= InnoDbColumnLimit && totals(true).Record <= InnoDbRecordLimit;
  for (;;) {
    const ColumnBytes sum = totals(false);
    if (sum.Row <= RowLimit && (!shape.InnoDb || sum.Record <= InnoDbRecordLimit)) break;
    auto widest = shape.Columns.end();
    for (auto column = shape.Columns.begin(); column != shape.Columns.end(); ++column) {
      if (column->Kind == ColumnKind::Char &&
          (widest == shape.Columns.end() || column->Digits > widest->Digits)) {
        widest = column;
      }
    }
    if (widest == shape.Columns.end()) break;
    *widest = SqlColumn{ColumnKind::Text};
  }
  return shape;
}

// True when the fixed-point `number` fits `column` (a numeric one): the
// server refuses a value out of its type's range in strict mode.
bool FitsColumn(std::string_view number, const SqlColumn& column) {
  switch (column.Kind) {
    case ColumnKind::Int:
      return FitsInteger(number, 32);
    case ColumnKind::BigInt:
      return FitsInteger(number, 64);
    case ColumnKind::Decimal:
      return static_cast<int>(IntegerDigits(number)) <= column.Digits;
    case ColumnKind::Double: {
      // The server rounds decimals beyond D, which may carry into one more
      // integer digit.
      const std::size_t point = number.find('.');
      const std::size_t decimals = point == std::string_view::npos ? 0 : number.size() - point - 1;
      const std::size_t carry = decimals > static_cast<std::size_t>(column.Decimals) ? 1 : 0;
      return IntegerDigits(number) + carry <=
             static_cast<std::size_t>(column.Digits - column.Decimals);
    }
    default:
      return true;
  }
}

// True when `text` is UTF-8 of characters of the Basic Multilingual Plane,
// the characters a MariaDB name may hold.
bool IsBmpUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (byte < 0x80) {
      length = 1;
    } else if ((byte & 0xE0) == 0xC0 && byte >= 0xC2) {
      length = 2;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
    }
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends a stored date as 'yyyy-mm-dd', or NULL when it is blank or no
// valid date.
void AppendSqlDate(std::string& line, std::string_view stored) {
  const std::size_t start = line.size();
  line += '\'';
  if (AppendIsoDate(line, stored)) {
    line += '\'';
    return;
  }
  line.resize(start);
  line += "NULL";
}

void AppendSqlLogical(std::string& line, std::string_view stored) {
  const auto value = LogicalValue(stored);
  line += !value ? "NULL" : *value ? "'T'" : "'F'";
}

}  // namespace

std::string_view TrimControls(std::string_view text) {
  const auto is_control = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && is_control(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_control(text.back())) text.remove_suffix(1);
  return text;
}

void AppendHex(std::string& out, std::string_view bytes) {
  constexpr char Digits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += Digits[byte >> 4];
    out += Digits[byte & 0x0F];
  }
}

std::vector<ExportField> ExportFields() {
  std::vector<ExportField> fields;
  const int field_count = engine::FieldCount();
  for (int number = 1; number <= field_count; ++number) {
    const auto field = static_cast<std::uint16_t>(number);
    fields.push_back({field, engine::FieldName(field), engine::FieldType(field),
                      engine::FieldLength(field), engine::FieldDecimals(field),
                      engine::FieldValueKind(field)});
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

void AppendSqlText(std::string& out, std::string_view text, const platform::CodePage& code_page) {
  // Converted first: the escaped characters are ASCII, and in UTF-8 no byte of
  // another character is an ASCII byte.
  thread_local std::string utf8;
  utf8.clear();
  code_page.AppendUtf8(utf8, text);
  for (const char c : utf8) {
    switch (c) {
      case '\'':
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      case '\0':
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
        out += c;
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

bool WalkTable(const ExportProgress& progress, const std::function<void()>& visit) {
  engine::SetReadAhead(true);
  bool complete = true;
  // The count comes from the file's size; asking once spares a system call per record.
  const std::int32_t record_count = progress ? engine::RecordCount() : 0;
  engine::GoTop();
  while (!engine::AtEof()) {
    if (progress && !progress(engine::RecordNumber(), record_count)) {
      complete = false;
      break;
    }
    visit();
    engine::SkipRecords(1);
  }
  engine::SetReadAhead(false);
  return complete;
}

bool WalkRecords(std::ostream& out, const std::string& output_name, const ExportProgress& progress,
                 const RecordLineBuilder& build_line) {
  if (!out) EndWithWriteError(output_name, 0);
  std::string line;
  const bool complete = WalkTable(progress, [&] {
    line.clear();
    build_line(line);
    WriteChecked(out, output_name, line);
  });
  FlushChecked(out, output_name);
  return complete;
}

void AppendMemoValue(
    std::string& value, const std::string& field_name,
    const std::function<void(std::string& value, std::string_view line)>& append_line) {
  // The engine joins the lines in one pass over the memo's bytes.
  engine::LoadMemoText(field_name, [&](std::string_view piece) { append_line(value, piece); });
}

std::string SqlTableName(const std::string& table_file_name) {
  std::string base = TableBaseName(table_file_name);
  if (!IsBmpUtf8(base)) base = platform::Cp437ToUtf8(base);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::size_t characters = 0;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if ((static_cast<unsigned char>(base[i]) & 0xC0) == 0x80) continue;
    if (++characters > IdentifierLimit) {
      base.resize(i);
      break;
    }
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  return base.empty() ? "TABLE" : base;
}

namespace {

void AppendHexLiteral(std::string& line, std::string_view bytes) {
  line += "X'";
  AppendHex(line, bytes);
  line += '\'';
}

// The value of a field the table marks NULL, or of one in a binary form.
void AppendFamilyValue(std::string& line, const ExportField& field) {
  if (engine::FieldIsNull(field.Number)) {
    line += "NULL";
    return;
  }
  if (field.Kind == engine::FieldKind::BinaryMemo) {
    const std::string bytes = engine::FieldMemoBytes(field.Number);
    if (bytes.empty()) {
      line += "NULL";
    } else {
      AppendHexLiteral(line, bytes);
    }
    return;
  }
  const engine::Text text = engine::FieldText(field.Number);
  switch (field.Kind) {
    case engine::FieldKind::VarBinary:
      AppendHexLiteral(line, text);
      break;
    case engine::FieldKind::VarChar:
      line += '\'';
      AppendSqlText(line, text);
      line += '\'';
      break;
    case engine::FieldKind::DateTime:
      if (text.empty()) {
        line += "NULL";
      } else {
        line += '\'' + text + '\'';
      }
      break;
    default:
      // Integer, Double, Currency: digits as the engine gives them; none is NULL.
      line += text.empty() ? "NULL" : text;
  }
}

}  // namespace

bool HasSqlScript() { return engine::FieldCount() > 0; }

bool ExportSqlScript(std::ostream& out, const std::string& output_name,
                     const std::string& table_file_name, const ExportProgress& progress,
                     std::int64_t* values_made_null, const platform::CodePage& code_page) {
  const bool memo_available = MemoAvailable(table_file_name);
  // The null flags of Visual FoxPro are no column: they make other values NULL.
  auto fields = ExportFields();
  std::erase_if(
      fields, [](const ExportField& field) { return field.Kind == engine::FieldKind::NullFlags; });
  const TableShape shape = ShapeTable(fields);
  const auto column_names = ColumnNames(fields, code_page);
  std::string table_name;
  AppendSqlIdentifier(table_name, SqlTableName(table_file_name));
  std::int64_t made_null = 0;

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
    head += "       ";
    AppendSqlIdentifier(head, column_names[i]);
    head += ' ';
    head += ColumnType(shape.Columns[i]);
    if (i + 1 < fields.size()) head += ',';
    head += LineEnd;
  }
  head += shape.InnoDb ? ")" : ") ENGINE=MyISAM";
  head += " DEFAULT CHARSET=utf8mb4;\r\n";
  head += LineEnd;
  WriteChecked(out, output_name, head);

  const std::string insert_start = "INSERT into " + table_name + " Values (";
  // A memo is converted whole: a line the memo reader wrapped may end inside a
  // character of a multi-byte code page.
  std::string memo;
  const auto append_memo_line = [](std::string& value, std::string_view text) {
    value.append(text);
  };
  const bool complete = WalkRecords(out, output_name, progress, [&](std::string& line) {
    line += insert_start;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto& field = fields[i];
      if (i > 0) line += ',';
      if (field.Kind != engine::FieldKind::Stored || engine::FieldIsNull(field.Number)) {
        AppendFamilyValue(line, field);
        continue;
      }
      if (field.Type == 'M') {
        line += '\'';
        if (memo_available) {
          memo.clear();
          AppendMemoValue(memo, field.Name, append_memo_line);
          AppendSqlText(line, memo, code_page);
        }
        line += '\'';
        continue;
      }
      const engine::Text stored = engine::FieldText(field.Number);
      switch (field.Type) {
        case 'N':
        case 'F': {
          const std::size_t start = line.size();
          AppendFixedPoint(line, stored, field.Decimals);
          if (!FitsColumn(std::string_view(line).substr(start), shape.Columns[i])) {
            line.resize(start);
            line += "NULL";
            ++made_null;
          }
          break;
        }
        case 'D':
          AppendSqlDate(line, stored);
          break;
        case 'L':
          AppendSqlLogical(line, stored);
          break;
        default:
          line += '\'';
          AppendSqlText(line, TrimControls(stored), code_page);
          line += '\'';
      }
    }
    line += ");\r\n";
  });
  if (values_made_null != nullptr) *values_made_null = made_null;
  return complete;
}

}  // namespace orvel::front
