#include "export/sqlite_database.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/run_error.h"
#include "export/sql_identifier.h"
#include "export/table_names.h"
#include "export/typed_values.h"
#include "platform/ascii_case.h"
#include "platform/bounded_queue.h"
#include "platform/posix_file.h"
#include "platform/replacement_file.h"

namespace orvel::exporting {

namespace {

// Larger pages mean fewer pages to fill and link for the same rows.
constexpr int PageSize = 32768;

// Rows go to SQLite in batches of at most BatchRows rows or about
// BatchBytes bytes (a row is never cut, so a long memo makes its batch
// larger); at most BatchCount batches exist at a time.
constexpr std::size_t BatchRows = 1000;
constexpr std::size_t BatchBytes = std::size_t{1} << 18;
constexpr std::size_t BatchCount = 3;

const char* ColumnType(engine::ValueForm form) {
  switch (form) {
    case engine::ValueForm::Integer:
    case engine::ValueForm::Int32:
      return "INTEGER";
    case engine::ValueForm::Decimal:
    case engine::ValueForm::Currency:
      return "NUMERIC";
    case engine::ValueForm::Double:
      return "REAL";
    case engine::ValueForm::Date:
      return "DATE";
    case engine::ValueForm::DateTime:
      return "DATETIME";
    case engine::ValueForm::Logical:
      return "BOOLEAN";
    case engine::ValueForm::VarBinary:
    case engine::ValueForm::BinaryMemo:
      return "BLOB";
    case engine::ValueForm::Character:
    case engine::ValueForm::Memo:
    case engine::ValueForm::VarChar:
    case engine::ValueForm::NullFlags:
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

// The value of the decimal integer text `number` (digits after an optional
// minus sign), when it fits 64 bits.
std::optional<sqlite3_int64> IntegerValue(std::string_view number) {
  const bool negative = !number.empty() && number.front() == '-';
  if (negative) number.remove_prefix(1);
  // 19 digits always fit 64 unsigned bits; more never fit 63.
  if (number.empty() || number.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  const std::uint64_t limit = std::uint64_t{1} << 63;
  if (negative ? value > limit : value >= limit) return std::nullopt;
  // Through the unsigned value, so that the lowest value does not overflow.
  return static_cast<sqlite3_int64>(negative ? 0 - value : value);
}

// One value of a row as SQLite takes it: a null, an integer, a double, or a
// text or bytes kept in the batch's bytes.
struct BoundValue {
  enum class Form : std::uint8_t { Null, Integer, Real, Text, Blob };
  Form How = Form::Null;
  std::size_t Size = 0;  // of a Text or Blob
  union {
    sqlite3_int64 Integer = 0;
    double Real;
    std::size_t Offset;  // of a Text or Blob in Batch::Bytes
  };
};

// Rows read from the table and not yet stored: `Rows` rows of one value per
// column each, in column order.
struct Batch {
  std::vector<BoundValue> Values;
  std::string Bytes;
  std::size_t Rows = 0;

  bool Full() const {
    return Rows >= BatchRows || Bytes.size() + Values.size() * sizeof(BoundValue) >= BatchBytes;
  }

  void Clear() {
    Values.clear();
    Bytes.clear();
    Rows = 0;
  }
};

// Appends the values of the record `values` last read to `batch`, in the
// form SQLite stores them.
void AppendRow(Batch& batch, const RecordValues& values) {
  using Form = BoundValue::Form;
  const std::size_t count = values.Fields().size();
  const std::size_t first = batch.Values.size();
  batch.Values.resize(first + count);
  // The values of a record lie one after the other (Read reads them into one
  // buffer): their bytes go over in one piece, those of the numbers stored as
  // numbers too, rather than in one piece a value.
  const char* piece = nullptr;
  const char* piece_end = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& value = values[i];
    const char* const bytes = value.Text.data();
    if (bytes != piece_end) {
      if (piece != piece_end)
        batch.Bytes.append(piece, static_cast<std::size_t>(piece_end - piece));
      piece = bytes;
    }
    piece_end = bytes + value.Text.size();
    BoundValue& bound = batch.Values[first + i];
    switch (value.Kind) {
      case ValueKind::Null:
        continue;
      case ValueKind::True:
      case ValueKind::False:
        bound.How = Form::Integer;
        bound.Integer = value.Kind == ValueKind::True;
        continue;
      case ValueKind::Number:
        if (values.Form(i) == engine::ValueForm::Double) {
          bound.How = Form::Real;
          bound.Real = DoubleOf(value.Text);
          continue;
        }
        // An integer that fits goes in as one, as SQLite would store its text.
        if (values.Form(i) == engine::ValueForm::Integer) {
          if (const auto integer = IntegerValue(value.Text)) {
            bound.How = Form::Integer;
            bound.Integer = *integer;
            continue;
          }
        }
        // Other numbers as their exact decimal text: the column's affinity
        // makes them INTEGER or REAL.
        [[fallthrough]];
      case ValueKind::Date:
      case ValueKind::DateTime:
      case ValueKind::Text:
        bound.How = Form::Text;
        break;
      case ValueKind::Binary:
        bound.How = Form::Blob;
        break;
    }
    bound.Offset = batch.Bytes.size() + static_cast<std::size_t>(bytes - piece);
    bound.Size = value.Text.size();
  }
  if (piece != piece_end) batch.Bytes.append(piece, static_cast<std::size_t>(piece_end - piece));
  ++batch.Rows;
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

  sqlite3* Handle() const { return db_; }

  void Execute(const std::string& statements) {
    if (sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }

  // A statement that stays until Close.
  sqlite3_stmt* Prepare(const std::string& statement) {
    sqlite3_stmt* prepared = nullptr;
    const int result =
        sqlite3_prepare_v3(db_, statement.c_str(), static_cast<int>(statement.size()),
                           SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    if (prepared != nullptr) statements_.push_back(prepared);
    if (result != SQLITE_OK) Fail();
    return prepared;
  }

  // Finishes the statements and closes the database, reporting what fails.
  void Close() {
    FinalizeStatements();
    if (sqlite3_close(db_) != SQLITE_OK) Fail();
    db_ = nullptr;
  }

  // Ends the program with run-time error 101 naming the output, and SQLite's
  // words for its last failure.
  [[noreturn]] void Fail() { Fail(db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory"); }
  [[noreturn]] void Fail(const std::string& message) {
    // The constructor may fail too, and then no destructor runs.
    Release();
    EndWithRunError(platform::DiskWriteError, 0, output_name_, message);
  }

 private:
  void FinalizeStatements() {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    statements_.clear();
  }

  void Release() {
    FinalizeStatements();
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  std::string output_name_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// The batch being stored, as the virtual table that the INSERT reads from:
// one column per field, one row per row of the batch, in order. SQLite then
// runs one statement a batch instead of one a row, and applies the columns'
// affinities as it does to bound values.
class BatchTable {
 public:
  explicit BatchTable(std::size_t columns) : columns_(columns) {
    module_.xConnect = Connect;
    module_.xBestIndex = BestIndex;
    module_.xDisconnect = Disconnect;
    module_.xOpen = Open;
    module_.xClose = Close;
    module_.xFilter = Filter;
    module_.xNext = Next;
    module_.xEof = Eof;
    module_.xColumn = Column;
    module_.xRowid = Rowid;
  }

  // Makes the table known to `db` as `name` (read-only, without CREATE
  // VIRTUAL TABLE). False when SQLite refuses it.
  bool Register(sqlite3* db, const std::string& name) {
    return sqlite3_create_module(db, name.c_str(), &module_, this) == SQLITE_OK;
  }

  // The batch the table shows until the next call.
  void Show(const Batch& batch) { batch_ = &batch; }

 private:
  struct Table : sqlite3_vtab {
    BatchTable* Rows = nullptr;
  };
  struct Cursor : sqlite3_vtab_cursor {
    std::size_t Row = 0;
  };

  static int Connect(sqlite3* db, void* rows, int, const char* const*, sqlite3_vtab** table,
                     char**) {
    const auto* self = static_cast<BatchTable*>(rows);
    std::string declaration = "CREATE TABLE x(";
    for (std::size_t i = 0; i < self->columns_; ++i) {
      declaration += (i > 0 ? ",c" : "c") + std::to_string(i);
    }
    const int result = sqlite3_declare_vtab(db, (declaration + ")").c_str());
    if (result != SQLITE_OK) return result;
    auto made = std::make_unique<Table>();
    made->Rows = static_cast<BatchTable*>(rows);
    *table = made.release();
    return SQLITE_OK;
  }
  static int Disconnect(sqlite3_vtab* table) {
    std::unique_ptr<Table>(static_cast<Table*>(table));
    return SQLITE_OK;
  }
  static int BestIndex(sqlite3_vtab*, sqlite3_index_info* plan) {
    plan->estimatedCost = static_cast<double>(BatchRows);
    return SQLITE_OK;
  }
  static int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    *cursor = std::make_unique<Cursor>().release();
    return SQLITE_OK;
  }
  static int Close(sqlite3_vtab_cursor* cursor) {
    std::unique_ptr<Cursor>(static_cast<Cursor*>(cursor));
    return SQLITE_OK;
  }
  static int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    static_cast<Cursor*>(cursor)->Row = 0;
    return SQLITE_OK;
  }
  static int Next(sqlite3_vtab_cursor* cursor) {
    ++static_cast<Cursor*>(cursor)->Row;
    return SQLITE_OK;
  }
  static int Eof(sqlite3_vtab_cursor* cursor) {
    return static_cast<Cursor*>(cursor)->Row >= RowsOf(cursor).batch_->Rows;
  }
  static int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<Cursor*>(cursor)->Row);
    return SQLITE_OK;
  }
  // The values stay in place until the statement has run.
  static int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* result, int column) {
    using Form = BoundValue::Form;
    const BatchTable& rows = RowsOf(cursor);
    const Batch& batch = *rows.batch_;
    const BoundValue& value = batch.Values[static_cast<Cursor*>(cursor)->Row * rows.columns_ +
                                           static_cast<std::size_t>(column)];
    switch (value.How) {
      case Form::Null:
        sqlite3_result_null(result);
        break;
      case Form::Integer:
        sqlite3_result_int64(result, value.Integer);
        break;
      case Form::Real:
        sqlite3_result_double(result, value.Real);
        break;
      case Form::Text:
        sqlite3_result_text64(result, batch.Bytes.data() + value.Offset, value.Size, SQLITE_STATIC,
                              SQLITE_UTF8);
        break;
      case Form::Blob:
        sqlite3_result_blob64(result, batch.Bytes.data() + value.Offset, value.Size, SQLITE_STATIC);
        break;
    }
    return SQLITE_OK;
  }
  static const BatchTable& RowsOf(sqlite3_vtab_cursor* cursor) {
    return *static_cast<Table*>(cursor->pVtab)->Rows;
  }

  const std::size_t columns_;
  sqlite3_module module_{};
  const Batch* batch_ = nullptr;
};

// Stores batches of rows on a thread of its own while the calling thread
// reads the next records: the engine is used by the calling thread only, the
// database by the storing thread only until Finish. Full batches go to the
// storing thread and come back emptied, through two queues. A failure of
// SQLite stops the storing; the calling thread learns of it from Add and
// Finish, and reports it.
class RowStore {
 public:
  // `insert` stores the rows that `rows` shows.
  RowStore(sqlite3* db, sqlite3_stmt* insert, BatchTable& rows)
      : db_(db), insert_(insert), rows_(rows), batches_(BatchCount) {
    for (auto& batch : batches_) free_.Push(&batch);
    filling_ = *free_.Pop();
    thread_ = std::thread([this] { Store(); });
  }
  // Waits for the thread: the rows it has not stored yet are dropped.
  ~RowStore() {
    full_.Stop();
    free_.Stop();
    if (thread_.joinable()) thread_.join();
  }
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  // Takes the record `values` last read. False once storing has failed: the
  // walk ends, and Finish gives the failure.
  bool Add(const RecordValues& values) {
    AppendRow(*filling_, values);
    if (!filling_->Full()) return true;
    const bool handed = full_.Push(filling_);
    const auto next = handed ? free_.Pop() : std::nullopt;
    filling_ = next ? *next : nullptr;
    return filling_ != nullptr;
  }

  // Stores the rows added so far and waits for the thread. The text of
  // SQLite's failure when storing failed, nothing otherwise.
  std::optional<std::string> Finish() {
    if (filling_ != nullptr && filling_->Rows > 0) full_.Push(filling_);
    filling_ = nullptr;
    full_.Close();
    if (thread_.joinable()) thread_.join();
    return error_;
  }

 private:
  // The storing thread: stores the batches in the order they come until
  // Finish has no more or the store goes.
  void Store() {
    while (const auto batch = full_.Pop()) {
      const bool stored = StoreBatch(**batch);
      // A batch that grew around a long memo does not keep its memory.
      if ((*batch)->Bytes.capacity() > 4 * BatchBytes) std::string().swap((*batch)->Bytes);
      (*batch)->Clear();
      if (!stored) {
        // Read by the calling thread once this one has ended.
        error_ = sqlite3_errmsg(db_);
        full_.Stop();
        free_.Stop();
        return;
      }
      free_.Push(*batch);
    }
  }

  bool StoreBatch(const Batch& batch) {
    rows_.Show(batch);
    return sqlite3_step(insert_) == SQLITE_DONE && sqlite3_reset(insert_) == SQLITE_OK;
  }

  sqlite3* db_;
  sqlite3_stmt* insert_;
  BatchTable& rows_;
  std::vector<Batch> batches_;
  Batch* filling_ = nullptr;  // the calling thread's
  platform::BoundedQueue<Batch*> full_{BatchCount};
  platform::BoundedQueue<Batch*> free_{BatchCount};
  std::optional<std::string> error_;
  std::thread thread_;
};

class SqliteWriter final : public TableWriter {
 public:
  SqliteWriter(const TableFacts& facts, std::string path)
      : path_(std::move(path)),
        table_file_name_(facts.TableFileName),
        code_page_(*facts.CodePage),
        values_(ExportFields(), MemoAvailable(facts.TableFileName), code_page_) {}

  // Makes the database beside `path` and its table; the head has no bytes.
  std::string Head() override {
    const auto& fields = values_.Fields();
    if (fields.empty()) {
      throw std::runtime_error("a table without fields has no SQLite table: " + path_);
    }
    // SQLite opens the file by its name.
    if (const auto error = file_.Open(path_, platform::ReplacementFile::Naming::Named))
      EndWithRunError(error.Code, 0, path_, error.Text());
    // Before the database, which uses it until it is closed.
    rows_ = std::make_unique<BatchTable>(fields.size());
    database_ = std::make_unique<Database>(file_.WrittenPath(), path_);
    Database& database = *database_;
    // The file becomes the output only once it is complete, so neither a
    // journal nor syncing protects anything. Rows are only appended: the
    // cache needs to hold little more than the pages being filled.
    database.Execute("PRAGMA page_size = " + std::to_string(PageSize) +
                     "; PRAGMA cache_size = -1024; PRAGMA journal_mode = OFF; "
                     "PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE; BEGIN;");
    const auto names = ColumnNames(fields, code_page_);
    const std::string sql_name = CurrentSqlTableName(table_file_name_);
    std::string table_name;
    AppendQuoted(table_name, sql_name, '"');
    std::string create = "CREATE TABLE " + table_name + " (";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) create += ", ";
      AppendQuoted(create, names[i], '"');
      create += ' ';
      create += ColumnType(values_.Form(i));
    }
    database.Execute(create + ")");

    // The batch table's name is any other than the table's.
    std::string rows_name = "batch";
    while (platform::EqualIgnoringAsciiCase(rows_name, sql_name)) rows_name += '_';
    if (!rows_->Register(database.Handle(), rows_name)) database.Fail();
    sqlite3_stmt* insert =
        database.Prepare("INSERT INTO " + table_name + " SELECT * FROM " + rows_name);
    store_ = std::make_unique<RowStore>(database.Handle(), insert, *rows_);
    return {};
  }

  // A record's line is its row, handed to the storing thread; it has no bytes.
  RecordLineBuilder MakeLineBuilder() override {
    return [this](const WalkedRecord& record, std::string&) {
      values_.Read(record);
      if (!store_->Add(values_)) {
        // Ends the walk; WalkFailed reports SQLite's failure.
        EndWithRunError(platform::DiskWriteError, 0, path_);
      }
      // The batch holds its own copy: a long memo is not held a third time.
      values_.ReleaseLargeValues();
    };
  }

  // One RecordValues and one store: the rows are read on the walking thread.
  bool BuildsOnTwoThreads() const override { return false; }

  // A stop commits the rows stored so far. The file takes the place of
  // `path` once it is complete.
  std::string Tail(bool) override {
    if (const auto error = store_->Finish()) database_->Fail(*error);
    database_->Execute("COMMIT");
    database_->Close();
    store_.reset();
    database_.reset();
    rows_.reset();
    if (const auto error = file_.Commit()) EndWithRunError(error.Code, 0, path_, error.Text());
    return {};
  }

  // A record the engine cannot read ends the walk. The rows before it are
  // stored first: a failure of SQLite among them came first and is the one
  // reported.
  void WalkFailed() override {
    if (store_ == nullptr) return;
    if (const auto error = store_->Finish()) database_->Fail(*error);
  }

 private:
  const std::string path_;
  const std::string table_file_name_;
  const platform::CodePage& code_page_;
  RecordValues values_;
  // Dropped in this order from the last: the store, the database, the
  // batch table it reads from, then the file (removed unless complete).
  platform::ReplacementFile file_;
  std::unique_ptr<BatchTable> rows_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<RowStore> store_;
};

}  // namespace

std::unique_ptr<TableWriter> MakeSqliteWriter(const TableFacts& facts, const std::string& path) {
  return std::make_unique<SqliteWriter>(facts, path);
}

}  // namespace orvel::exporting
