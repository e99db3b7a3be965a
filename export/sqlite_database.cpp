#include "export/sqlite_database.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/run_error.h"
#include "export/sql_identifier.h"
#include "export/table_names.h"
#include "platform/posix_file.h"
#include "platform/replacement_file.h"

namespace orvel::exporting {

namespace {

const char* ColumnType(FieldContent kind) {
  switch (kind) {
    case FieldContent::Integer:
    case FieldContent::Int32:
      return "INTEGER";
    case FieldContent::Decimal:
    case FieldContent::Currency:
      return "NUMERIC";
    case FieldContent::Double:
      return "REAL";
    case FieldContent::Date:
      return "DATE";
    case FieldContent::DateTime:
      return "DATETIME";
    case FieldContent::Logical:
      return "BOOLEAN";
    case FieldContent::VarBinary:
    case FieldContent::BinaryMemo:
      return "BLOB";
    case FieldContent::Text:
    case FieldContent::Memo:
    case FieldContent::VarChar:
    case FieldContent::NullFlags:
      break;
  }
  return "TEXT";
}

// The double of a Double value's text (the shortest that reads back as it).
double DoubleOf(std::string_view text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The value of a decimal integer text that fits 64 bits.
sqlite3_int64 IntegerValue(std::string_view number) {
  const bool negative = number.front() == '-';
  if (negative) number.remove_prefix(1);
  std::uint64_t value = 0;
  for (const char c : number) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  // Through the unsigned value, so that the lowest value does not overflow.
  return static_cast<sqlite3_int64>(negative ? 0 - value : value);
}

// An open database; closed quietly when dropped (a failed export throws its
// file away anyway).
class Database {
 public:
  Database(const std::string& file, std::string output_name)
      : output_name_(std::move(output_name)) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
      Fail();
  }
  ~Database() { Release(); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Execute(const std::string& statements) {
    if (sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }

  sqlite3_stmt* Prepare(const std::string& statement) {
    if (sqlite3_prepare_v3(db_, statement.c_str(), static_cast<int>(statement.size()),
                           SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) != SQLITE_OK) {
      Fail();
    }
    return insert_;
  }

  void Check(int result) {
    if (result != SQLITE_OK && result != SQLITE_DONE) Fail();
  }

  // Finishes the statement and closes the database, reporting what fails.
  void Close() {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (sqlite3_close(db_) != SQLITE_OK) Fail();
    db_ = nullptr;
  }

 private:
  void Release() {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  [[noreturn]] void Fail() {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    // The constructor may fail too, and then no destructor runs.
    Release();
    EndWithRunError(platform::DiskWriteError, 0, output_name_, message);
  }

  std::string output_name_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

}  // namespace

ExportOutcome WriteSqliteDatabase(const std::string& path, const std::string& table_file_name,
                                  const platform::CodePage& code_page,
                                  const ExportProgress& progress) {
  RecordValues values(ExportFields(), MemoAvailable(table_file_name), code_page);
  const auto& fields = values.Fields();
  if (fields.empty()) {
    throw std::runtime_error("a table without fields has no SQLite table: " + path);
  }
  platform::ReplacementFile file;
  if (const auto error = file.Open(path)) EndWithRunError(error.Code, 0, path, error.Text());

  ExportOutcome outcome;
  {
    Database database(file.WrittenPath(), path);
    // The file becomes the output only once it is complete, so neither a
    // journal nor syncing protects anything.
    database.Execute(
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
        "PRAGMA locking_mode = EXCLUSIVE; BEGIN;");
    const auto names = ColumnNames(fields, code_page);
    std::string table_name;
    AppendQuoted(table_name, SqlTableName(table_file_name), '"');
    std::string create = "CREATE TABLE " + table_name + " (";
    std::string insert = "INSERT INTO " + table_name + " VALUES (";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) {
        create += ", ";
        insert += ',';
      }
      AppendQuoted(create, names[i], '"');
      create += ' ';
      create += ColumnType(values.Kind(i));
      insert += '?';
    }
    database.Execute(create + ")");
    sqlite3_stmt* statement = database.Prepare(insert + ")");

    outcome.Complete = WalkTable(progress, [&] {
      values.Read();
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& value = values[i];
        const int column = static_cast<int>(i) + 1;
        switch (value.Kind) {
          case ValueKind::Null:
            database.Check(sqlite3_bind_null(statement, column));
            break;
          case ValueKind::True:
          case ValueKind::False:
            database.Check(sqlite3_bind_int(statement, column, value.Kind == ValueKind::True));
            break;
          case ValueKind::Number:
            if (values.Kind(i) == FieldContent::Double) {
              database.Check(sqlite3_bind_double(statement, column, DoubleOf(value.Text)));
              break;
            }
            // An integer that fits goes in as one, as SQLite would store its text.
            if (values.Kind(i) == FieldContent::Integer && FitsInteger(value.Text, 64)) {
              database.Check(sqlite3_bind_int64(statement, column, IntegerValue(value.Text)));
              break;
            }
            // Other numbers as their exact decimal text: the column's
            // affinity makes them INTEGER or REAL.
            [[fallthrough]];
          case ValueKind::Date:
          case ValueKind::DateTime:
          case ValueKind::Text:
            // The values stay in place until the row is stored.
            database.Check(sqlite3_bind_text64(statement, column, value.Text.data(),
                                               value.Text.size(), SQLITE_STATIC, SQLITE_UTF8));
            break;
          case ValueKind::Binary:
            database.Check(sqlite3_bind_blob64(statement, column, value.Text.data(),
                                               value.Text.size(), SQLITE_STATIC));
            break;
        }
      }
      database.Check(sqlite3_step(statement));
      database.Check(sqlite3_reset(statement));
    });
    database.Execute("COMMIT");
    database.Close();
  }
  if (const auto error = file.Commit()) EndWithRunError(error.Code, 0, path, error.Text());
  return outcome;
}

}  // namespace orvel::exporting
