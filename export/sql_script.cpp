#include "export/sql_script.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "export/number_text.h"
#include "export/sql_identifier.h"
#include "export/table_names.h"
#include "export/text_form.h"
#include "export/typed_values.h"
#include "platform/cp437.h"

namespace orvel::exporting {

namespace {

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

constexpr IdentifierDialect MariaDbNames{'`', ReservedWords, true};

// The limits of the server that the CREATE TABLE statement must respect.
constexpr int RowLimit = 65535;          // bytes of a row, TEXT columns counted by their reference
constexpr int InnoDbRecordLimit = 8126;  // bytes of an InnoDB record (half a 16 KiB page)
constexpr int InnoDbColumnLimit = 1017;
constexpr int DoubleDigitLimit = 255;   // M of Double(M,D)
constexpr int DoubleDecimalLimit = 30;  // D of Double(M,D)
constexpr int DecimalDigitLimit = 65;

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
  switch (field.Form) {
    case engine::ValueForm::Int32:
      return {ColumnKind::Integer};
    case engine::ValueForm::Double:
      return {ColumnKind::Float};
    case engine::ValueForm::Currency:
      return {ColumnKind::Currency, 19, 4};
    case engine::ValueForm::DateTime:
      return {ColumnKind::DateTime};
    case engine::ValueForm::VarChar:
      return {ColumnKind::VarChar, field.Length};
    case engine::ValueForm::VarBinary:
      return {ColumnKind::VarBinary, field.Length};
    case engine::ValueForm::BinaryMemo:
      return {ColumnKind::Blob};
    case engine::ValueForm::Decimal:
      // A writer may store fewer decimals than declared and so more integer
      // digits than length - decimals - 1: M counts the decimals on top of
      // the length.
      return {ColumnKind::Double, std::min(field.Length + field.Decimals, DoubleDigitLimit),
              std::min<int>(field.Decimals, DoubleDecimalLimit)};
    case engine::ValueForm::Integer:
      if (field.Length <= 9) return {ColumnKind::Int, field.Length};
      if (field.Length <= 18) return {ColumnKind::BigInt, field.Length};
      return {ColumnKind::Decimal, std::min<int>(field.Length, DecimalDigitLimit)};
    case engine::ValueForm::Memo:
      return {ColumnKind::MediumText};
    case engine::ValueForm::Logical:
      return {ColumnKind::Logical};
    case engine::ValueForm::Date:
      return {ColumnKind::Date};
    case engine::ValueForm::Character:
      if (field.Type == 'C') return {ColumnKind::Char, field.Length};
      break;
    case engine::ValueForm::NullFlags:
      break;
  }
  return {ColumnKind::Text};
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

// The escapes of a string literal; the escaped characters are ASCII, and in
// UTF-8 no byte of another character is an ASCII byte.
std::optional<std::string_view> SqlEscape(char byte) {
  switch (byte) {
    case '\'':
      return "\\'";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\0':
      return "\\0";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return "\\b";
    default:
      return std::nullopt;
  }
}

void AppendSqlLogical(std::string& line, std::string_view stored) {
  const auto value = LogicalValue(stored);
  line += !value ? "NULL" : *value ? "'T'" : "'F'";
}

}  // namespace

void AppendSqlText(std::string& out, std::string_view text, const platform::CodePage& code_page) {
  TextForm(&code_page, SqlEscape).Append(out, text);
}

void AppendSqlIdentifier(std::string& out, std::string_view name) {
  AppendIdentifier(out, name, MariaDbNames);
}

namespace {

void AppendHexLiteral(std::string& line, std::string_view bytes) {
  line += "X'";
  AppendHex(line, bytes);
  line += '\'';
}

// The value of a field the table marks NULL, or of one in a binary form, as
// the value layer of the typed exports reads it; `value` is room for it.
void AppendFamilyValue(std::string& line, std::string& value, const ExportField& field,
                       const TextForm& texts) {
  value.clear();
  switch (AppendFieldValue(value, field, texts)) {
    case ValueKind::Null:
      line += "NULL";
      break;
    case ValueKind::Number:
      line += value;
      break;
    case ValueKind::Binary:
      AppendHexLiteral(line, value);
      break;
    case ValueKind::True:
      line += "'T'";
      break;
    case ValueKind::False:
      line += "'F'";
      break;
    case ValueKind::Text:  // escaped already
    case ValueKind::Date:
    case ValueKind::DateTime:  // digits, "-", ":" and a blank
      line += '\'';
      line += value;
      line += '\'';
      break;
  }
}

}  // namespace

bool HasSqlScript() {
  // Visual FoxPro's null flags are no column.
  std::vector<ExportField> fields = ExportFields();
  DropNullFlags(fields);
  return !fields.empty();
}

namespace {

class SqlWriter final : public TableWriter {
 public:
  explicit SqlWriter(const TableFacts& facts)
      : memo_available_(MemoAvailable(facts.TableFileName)),
        code_page_(*facts.CodePage),
        fields_(ExportFields()),
        nullable_(DropNullFlags(fields_)),
        shape_(ShapeTable(fields_)),
        texts_(&code_page_, SqlEscape) {
    AppendSqlIdentifier(table_name_, CurrentSqlTableName(facts.TableFileName));
    insert_start_ = "INSERT into " + table_name_ + " Values (";
  }

  std::string Head() override {
    const auto column_names = ColumnNames(fields_, code_page_, MysqlNameLimit);
    std::string head;
    const auto add_line = [&head](std::string_view text) {
      head += text;
      head += CrLf;
    };
    head += SqlScriptHead;
    add_line("");
    add_line("# delete table if already exists");
    add_line("DROP TABLE IF EXISTS " + table_name_ + ";");
    add_line("");
    add_line("# create a new table");
    add_line("CREATE table " + table_name_ + " (");
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      head += "       ";
      AppendSqlIdentifier(head, column_names[i]);
      head += ' ';
      head += ColumnType(shape_.Columns[i]);
      if (i + 1 < fields_.size()) head += ',';
      head += CrLf;
    }
    head += shape_.InnoDb ? ")" : ") ENGINE=MyISAM";
    add_line(" DEFAULT CHARSET=utf8mb4;");
    add_line("");
    // The rows go in as one transaction: a server that commits every INSERT
    // on its own loads ten times slower, and a script that fails half-way
    // leaves no half-filled table. It starts after CREATE TABLE, which
    // commits anyway.
    head += SqlInsertsBegin;
    return head;
  }

  RecordLineBuilder MakeLineBuilder() override {
    return [this, family_value = std::string()](const WalkedRecord& record,
                                                std::string& line) mutable {
      BuildLine(record, line, family_value);
    };
  }

  bool BuildsOnTwoThreads() const override { return !code_page_.IsMultiByte(); }

  // A walk that was stopped leaves the transaction open: nothing of it stays.
  std::string Tail(bool complete) override {
    return complete ? std::string(SqlInsertsEnd) : std::string();
  }

  std::int64_t NulledValues() const override { return made_null_; }

 private:
  void BuildLine(const WalkedRecord& record, std::string& line, std::string& family_value) {
    line += insert_start_;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const auto& field = fields_[i];
      if (i > 0) line += ',';
      if (fields_[i].Form == engine::ValueForm::BinaryMemo) {
        if (BinaryMemoIsNull(field)) {
          line += "NULL";
        } else {
          line += "X'";
          record.AppendMemoBytes(line, field, AppendHex);
          line += '\'';
        }
        continue;
      }
      if (!engine::IsStoredForm(field.Form) || (nullable_ && engine::FieldIsNull(field.Number))) {
        AppendFamilyValue(line, family_value, field, texts_);
        continue;
      }
      if (field.Type == 'M') {
        line += '\'';
        if (memo_available_) record.AppendMemoText(line, field, texts_);
        line += '\'';
        continue;
      }
      const std::string_view stored = StoredBytes(record.Bytes(), field);
      switch (field.Type) {
        case 'N':
        case 'F': {
          const std::size_t start = line.size();
          AppendFixedPoint(line, stored, field.Decimals);
          if (!FitsColumn(std::string_view(line).substr(start), shape_.Columns[i])) {
            line.resize(start);
            line += "NULL";
            ++made_null_;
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
          texts_.Append(line, TrimControls(stored));
          line += '\'';
      }
    }
    line += ");";
    line += CrLf;
  }

  const bool memo_available_;
  const platform::CodePage& code_page_;
  std::vector<ExportField> fields_;
  const bool nullable_;
  const TableShape shape_;
  const TextForm texts_;
  std::string table_name_;
  std::string insert_start_;
  std::atomic<std::int64_t> made_null_ = 0;
};

}  // namespace

std::unique_ptr<TableWriter> MakeSqlWriter(const TableFacts& facts) {
  return std::make_unique<SqlWriter>(facts);
}

}  // namespace orvel::exporting
