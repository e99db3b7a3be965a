#include "export/sqlite_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/table_slots.h"
#include "export/export_formats.h"
#include "testkit/dbf_builder.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::exporting {
namespace {

// A table of many more records than the writer stores at once, with a
// memo of megabytes in the middle: ID N(5), NAME C(40) of varying length,
// AMOUNT N(9,2), NOTES M.
class SqliteDatabaseTest : public ::testing::Test {
 protected:
  static constexpr int Records = 4567;
  static constexpr int LongMemoRecord = 2000;

  void SetUp() override {
    engine::StartEngine();
    for (int i = 0; i < 300000; ++i) long_memo_ += "memo" + std::to_string(i) + ' ';
    const auto blocks = testkit::WriteDbase3Memo(dir_ / "MANY.DBT", {"short memo", long_memo_});
    testkit::DbfBuilder builder;
    builder.Version(0x83)
        .Field("ID", 'N', 5)
        .Field("NAME", 'C', 40)
        .Field("AMOUNT", 'N', 9, 2)
        .Field("NOTES", 'M', 10);
    for (int id = 1; id <= Records; ++id) {
      const std::string memo = id == LongMemoRecord ? blocks[1] : id % 3 == 0 ? blocks[0] : "";
      builder.Record({std::to_string(id), Name(id), std::to_string(id) + ".25", memo});
    }
    table_ = testkit::PathWithoutExtension(builder.WriteTo(dir_ / "MANY.DBF"));
    engine::SelectTable(1);
    engine::UseTable(table_);
  }
  void TearDown() override { engine::CloseAllTables(); }

  static std::string Name(int id) { return "name " + std::string(1 + id % 35, 'a' + id % 26); }

  // The row of record `id` as Rows() gives it.
  std::string Row(int id) const {
    const std::string memo = id == LongMemoRecord ? long_memo_ : id % 3 == 0 ? "short memo" : "";
    return std::to_string(id) + "|" + Name(id) + "|" + std::to_string(id) + ".25|" + memo;
  }

  // The rows of the database `path` in the order they were stored, each as
  // "ID|NAME|AMOUNT|NOTES" with the SQL literal of the number values.
  static std::vector<std::string> Rows(const std::string& path) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(
                  db, "SELECT quote(ID), NAME, quote(AMOUNT), NOTES FROM many ORDER BY rowid",
                  [](void* out, int count, char** columns, char**) {
                    std::string row;
                    for (int i = 0; i < count; ++i)
                      row += (i > 0 ? "|" : "") + std::string(columns[i]);
                    static_cast<std::vector<std::string>*>(out)->push_back(row);
                    return 0;
                  },
                  &rows, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    return rows;
  }

  // Rows() of a complete export holds Row(1) to Row(`count`).
  void ExpectRows(const std::string& path, int count) const {
    const auto rows = Rows(path);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
    for (int id = 1; id <= count; ++id) {
      // Whole rows would flood the output with the long memo.
      if (rows[id - 1] != Row(id)) {
        ADD_FAILURE() << "record " << id << ": " << rows[id - 1].substr(0, 200);
        return;
      }
    }
  }

  testkit::TempDir dir_;
  std::string table_;
  std::string long_memo_;
  const platform::CodePage& code_page_ = platform::CodePage::Console();

  // The SQLite database of the current table, made at `path`.
  ExportOutcome Write(const std::string& path, const ExportProgress& progress) const {
    std::ostringstream no_bytes;
    return WriteFormat(*FormatNamed("sqlite"),
                       TableFacts{.TableFileName = table_, .CodePage = &code_page_}, no_bytes, path,
                       progress);
  }
};

TEST_F(SqliteDatabaseTest, EveryRecordIsStoredOnceInTheOrderOfTheTable) {
  const std::string path = (dir_ / "out.sqlite").string();
  std::vector<std::int32_t> seen;
  const auto outcome = Write(path, [&](std::int32_t record, std::int32_t count) {
    EXPECT_EQ(count, Records);
    seen.push_back(record);
    return true;
  });
  EXPECT_TRUE(outcome.Complete);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(Records));
  ExpectRows(path, Records);
}

TEST_F(SqliteDatabaseTest, AStopKeepsExactlyTheRecordsBeforeIt) {
  // Before, inside and after the batch that holds the long memo.
  for (const int stop_at : {2, 1999, 2000, 2001, 3456, Records}) {
    SCOPED_TRACE(stop_at);
    const std::string path = (dir_ / ("stop" + std::to_string(stop_at) + ".sqlite")).string();
    const auto outcome =
        Write(path, [&](std::int32_t record, std::int32_t) { return record < stop_at; });
    EXPECT_FALSE(outcome.Complete);
    ExpectRows(path, stop_at - 1);
  }
}

TEST_F(SqliteDatabaseTest, AFailureWhileStoringEndsWithRunError101NamingTheOutput) {
  // The pages overflow SQLite's cache while the rows are stored, and every
  // write fails.
  const auto error = testkit::RunErrorOf([&] { Write("/dev/full", {}); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), 101);
  EXPECT_EQ(error->File(), "/dev/full");
  EXPECT_EQ(error->Detail(), "database or disk is full");
  // The engine is the calling thread's again: the table reads on.
  engine::GoTop();
  EXPECT_EQ(engine::RecordNumber(), 1);
}

TEST(SqliteDatabase, ATableOfAnyNameGetsItsRows) {
  // The rows reach the table through a table of the writer's own, whose name
  // the exported table may have too.
  engine::StartEngine();
  testkit::TempDir dir;
  for (const std::string name : {"batch", "BATCH_", "Batch__"}) {
    SCOPED_TRACE(name);
    const auto table = testkit::PathWithoutExtension(testkit::DbfBuilder()
                                                         .Field("N", 'N', 3)
                                                         .Record({"1"})
                                                         .Record({"2"})
                                                         .WriteTo(dir / (name + ".dbf")));
    engine::SelectTable(1);
    engine::UseTable(table);
    const std::string path = (dir / (name + ".sqlite")).string();
    std::ostringstream no_bytes;
    WriteFormat(*FormatNamed("sqlite"), TableFacts{.TableFileName = table}, no_bytes, path, {});
    engine::CloseAllTables();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* sum = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT count(*), sum(N) FROM \"" + name + "\"").c_str(), -1,
                                 &sum, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(sum), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(sum, 0), 2);
    EXPECT_EQ(sqlite3_column_int(sum, 1), 3);
    sqlite3_finalize(sum);
    sqlite3_close(db);
  }
}

}  // namespace
}  // namespace orvel::exporting
