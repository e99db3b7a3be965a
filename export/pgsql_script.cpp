/*
 * Turns the current table into a PostgreSQL script: Head opens the transaction, recreates the
 * table and starts COPY, each record then becomes one COPY row, and Tail closes the block and
 * commits. ColumnOf picks a column's type together with the limits of its numbers, and BuildLine
 * holds the values against those limits through InRange, because one refused value would fail the
 * whole load. The constructor fixes fields and columns; after that the line builders only read
 * them and share nothing they change but the count of nulled values.
 */
#include "export/pgsql_script.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "export/sql_identifier.h"
#include "export/table_names.h"
#include "export/text_form.h"
#include "export/typed_values.h"
#include "platform/ascii_case.h"

namespace orvel::exporting {

namespace {

// The words PostgreSQL refuses as an unquoted table or column name: its
// reserved keywords and those it keeps for types and functions.
// clang-format off
constexpr std::string_view ReservedWords[] = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric",
    "authorization", "binary", "both", "case", "cast", "check", "collate", "collation", "column",
    "concurrently", "constraint", "create", "cross", "current_catalog", "current_date",
    "current_role", "current_schema", "current_time", "current_timestamp", "current_user",
    "default", "deferrable", "desc", "distinct", "do", "else", "end", "except", "false", "fetch",
    "for", "foreign", "freeze", "from", "full", "grant", "group", "having", "ilike", "in",
    "initially", "inner", "intersect", "into", "is", "isnull", "join", "lateral", "leading",
    "left", "like", "limit", "localtime", "localtimestamp", "natural", "not", "notnull", "null",
    "offset", "on", "only", "or", "order", "outer", "overlaps", "placing", "primary",
    "references", "returning", "right", "select", "session_user", "similar", "some",
    "symmetric", "table", "tablesample", "then", "to", "trailing", "true", "union", "unique",
    "user", "using", "variadic", "verbose", "when", "where", "window", "with",
};
// clang-format on

// The longest name PostgreSQL keeps, in bytes.
constexpr IdentifierDialect PostgreSqlNames{'"', ReservedWords, false};

// A standard PostgreSQL build cuts longer names itself, at this same length.
constexpr std::size_t IdentifierLimit = 63;

// The PostgreSQL type of a column, and the range of its numbers: the bits of
// an integer or bigint, or the most digits before the point of a numeric.
struct PgsqlColumn {
  std::string Type;
  // 0 means no check by bits, and an empty IntegerDigits no check by digits; with neither set,
  // InRange takes any number.
  int IntegerBits = 0;
  std::optional<std::size_t> IntegerDigits = std::nullopt;
};

PgsqlColumn ColumnOf(const ExportField& field) {
  // At least 1, since PostgreSQL refuses varchar(0) and numeric(0).
  const std::size_t length = std::max<std::size_t>(field.Length, 1);
  switch (field.Form) {
    case engine::ValueForm::Integer:
      // Nine digits fit 32 bits (999999999 is below 2147483647) and eighteen fit 64 bits; one
      // digit more might not.
      if (field.Length <= 9) return {"integer", 32};
      if (field.Length <= 18) return {"bigint", 64};
      return {"numeric(" + std::to_string(length) + ")", 0, length};
    case engine::ValueForm::Decimal:
      // The precision counts the digits on both sides of the point, so length 8 with 2 decimals
      // gives numeric(10,2), which leaves 8 digits before the point: the limit InRange gets.
      return {"numeric(" + std::to_string(field.Length + field.Decimals) + "," +
                  std::to_string(field.Decimals) + ")",
              0, field.Length};
    case engine::ValueForm::Date:
      return {"date"};
    case engine::ValueForm::Logical:
      return {"boolean"};
    case engine::ValueForm::Character:
      if (field.Type == 'C') return {"varchar(" + std::to_string(length) + ")"};
      return {"text"};
    case engine::ValueForm::Int32:
      return {"integer", 32};
    case engine::ValueForm::Double:
      return {"double precision"};
    case engine::ValueForm::Currency:
      // 19 digits less the 4 after the point leave 15 before it.
      return {"numeric(19,4)", 0, 15};
    case engine::ValueForm::DateTime:
      return {"timestamp"};
    case engine::ValueForm::VarChar:
      return {"varchar(" + std::to_string(length) + ")"};
    case engine::ValueForm::VarBinary:
    case engine::ValueForm::BinaryMemo:
      return {"bytea"};
    case engine::ValueForm::Memo:
    case engine::ValueForm::NullFlags:
      break;
  }
  return {"text"};
}

// The escapes of COPY's text format; NUL, which no PostgreSQL text holds, is
// left out.
std::optional<std::string_view> CopyEscape(char byte) {
  // An empty result drops the byte, nullopt keeps it. Unescaped, a TAB would start the next
  // column, an LF the next row, and a text of \N would load as null.
  switch (byte) {
    case '\\':
      return "\\\\";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\0':
      return "";
    default:
      return std::nullopt;
  }
}

// For numeric(10,2) the limit is 8 integer digits, so 123456789.00 with its 9 is out of range.
bool InRange(const PgsqlColumn& column, std::string_view number) {
  if (column.IntegerBits > 0) return FitsInteger(number, column.IntegerBits);
  return !column.IntegerDigits || exporting::IntegerDigits(number) <= *column.IntegerDigits;
}

}  // namespace

void AppendPgsqlIdentifier(std::string& out, std::string_view name) {
  if (name.size() > IdentifierLimit) {
    // name[end] is the first byte cut off. When a two-byte character lies at bytes 62 and 63,
    // name[63] is its second byte, so end steps back to 62 and the whole character goes.
    std::size_t end = IdentifierLimit;
    // Back to the first byte of a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name = name.substr(0, end);
  }
  // Quoted names keep their case in PostgreSQL, so the letters are lowered before quoting: ORDER
  // becomes "order", not "ORDER".
  AppendIdentifier(out, platform::LowerAscii(name), PostgreSqlNames);
}

void AppendCopyText(std::string& out, std::string_view text) {
  static const TextForm form(nullptr, CopyEscape);
  form.Append(out, text);
}

namespace {

class PgsqlWriter final : public TableWriter {
 public:
  explicit PgsqlWriter(const TableFacts& facts)
      : memo_available_(MemoAvailable(facts.TableFileName)),
        table_file_name_(facts.TableFileName),
        code_page_(*facts.CodePage),
        fields_(ExportFields()) {
    // Must come before columns_ is filled: BuildLine uses one index for fields_, columns_ and the
    // record's values, so all three have to keep the same order.
    DropNullFlags(fields_);
    for (const auto& field : fields_) columns_.push_back(ColumnOf(field));
  }

  std::string Head() override {
    const auto names = ColumnNames(fields_, code_page_, PgsqlNameLimit);
    std::string table_name;
    AppendPgsqlIdentifier(table_name, CurrentSqlTableName(table_file_name_));
    std::string head;
    head += PgsqlScriptHead;
    // This runs after the BEGIN of the script head, so a load that fails later brings the old
    // table back.
    head += "DROP TABLE IF EXISTS " + table_name + ";\n";
    head += "CREATE TABLE " + table_name + " (\n";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      head += "    ";
      AppendPgsqlIdentifier(head, names[i]);
      head += ' ';
      head += columns_[i].Type;
      if (i + 1 < fields_.size()) head += ',';
      head += '\n';
    }
    head += ");\n";
    // COPY names no columns, so each row must give its values in the order of CREATE TABLE.
    head += "COPY " + table_name + " FROM stdin;\n";
    return head;
  }

  RecordLineBuilder MakeLineBuilder() override {
    // Every builder gets its own RecordValues, as Read replaces the values of the record before.
    // Copies of the lambda share that object, and the captured this means the writer must outlive
    // its builders.
    auto own = std::make_shared<RecordValues>(ExportFields(), memo_available_, code_page_,
                                              CopyEscape, MemoValues::LeftToWriter);
    return [this, own](const WalkedRecord& record, std::string& line) {
      BuildLine(*own, record, line);
    };
  }

  bool BuildsOnTwoThreads() const override { return !code_page_.IsMultiByte(); }

  // After a stop too the COPY block ends and the transaction commits, so the
  // script loads the records written.
  std::string Tail(bool) override { return "\\.\n" + std::string(PgsqlScriptTail); }

  std::int64_t NulledValues() const override { return nulled_values_; }

 private:
  void BuildLine(RecordValues& values, const WalkedRecord& record, std::string& line) {
    values.Read(record);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) line += '\t';
      const auto& value = values[i];
      switch (value.Kind) {
        case ValueKind::Null:
          // Written past CopyEscape, which would double the backslash and make it the
          // two-character text \N.
          line += "\\N";
          break;
        case ValueKind::Number:
          if (InRange(columns_[i], value.Text)) {
            line.append(value.Text);
          } else {
            line += "\\N";
            // Only numbers out of range count here; values that were null already do not.
            ++nulled_values_;
          }
          break;
        case ValueKind::True:
          line += 't';
          break;
        case ValueKind::False:
          line += 'f';
          break;
        case ValueKind::Date:
        case ValueKind::DateTime:
          line.append(value.Text);
          break;
        case ValueKind::Text:
          // Memos were left to the writer, so their text is fetched from the record here.
          if (values.Form(i) == engine::ValueForm::Memo) {
            values.AppendMemo(record, i, line);
          } else {
            line.append(value.Text);  // escaped already
          }
          break;
        case ValueKind::Binary:
          // bytea's hex form, its backslash doubled for COPY.
          line += "\\\\x";
          // The prefix stands before both branches, so a value without bytes loads as an empty
          // bytea, not as null.
          if (values.Form(i) == engine::ValueForm::BinaryMemo) {
            record.AppendMemoBytes(line, values.Fields()[i], AppendHex);
          } else {
            AppendHex(line, value.Text);
          }
          break;
      }
    }
    line += '\n';
  }

  const bool memo_available_;
  const std::string table_file_name_;
  // Refers to the code page behind the facts, which must not be null and must outlive the writer.
  const platform::CodePage& code_page_;
  std::vector<ExportField> fields_;
  std::vector<PgsqlColumn> columns_;
  // Atomic because builders on two threads may add to it at once.
  std::atomic<std::int64_t> nulled_values_ = 0;
};

}  // namespace

std::unique_ptr<TableWriter> MakePgsqlWriter(const TableFacts& facts) {
  return std::make_unique<PgsqlWriter>(facts);
}

}  // namespace orvel::exporting
