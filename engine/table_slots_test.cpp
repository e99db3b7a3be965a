// The procedural interface over real table files: slots and selection,
// opening by name, the end of the program, wide tables, the file date, an
// independent reader of what the engine wrote, and malformed files.

#include "engine/table_slots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/dbf_format.h"
#include "engine/memo_file.h"
#include "engine/run_error.h"
#include "engine/slot_table.h"
#include "platform/clock.h"
#include "platform/exit_steps.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/lock_holder.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::engine {
namespace {

using testkit::DbfBuilder;
using testkit::ReadFileBytes;
using testkit::RunErrorCode;
using Bytes = std::vector<std::uint8_t>;

// Write puts a built table into the test's own directory and returns its path without the
// extension, because UseTable appends DefaultTableExtension itself; tests that call UseTableFile
// drop the result and pass the full file name. The date given to the base, 15 March 2024, is the
// one the tests expect in the headers the engine writes.
class TableSlotsTest : public testkit::EngineFixture {
 protected:
  TableSlotsTest() : EngineFixture(platform::LocalDate{2024, 3, 15}) {}
  std::string Write(const DbfBuilder& builder, const std::string& file) {
    builder.WriteTo(dir_ / file);
    return testkit::PathWithoutExtension(dir_ / file);
  }
  testkit::TempDir dir_;
};

// A table with one text field six wide and a record per name, so the length of the list is the
// record count and "B2" reads back with four blanks behind it.
DbfBuilder Names(std::initializer_list<const char*> names) {
  DbfBuilder builder;
  builder.Field("NAME", 'C', 6);
  for (const char* name : names) builder.Record({name});
  return builder;
}

// A slot counts as empty in three ways here: nothing was opened in it, UseTable got an empty name,
// or CloseAllTables ran. TableFileDate is the exception to error 1008 and gives "" instead.
TEST_F(TableSlotsTest, NoTableSelected) {
  EXPECT_EQ(RunErrorCode([] { RecordNumber(); }), 1008);
  EXPECT_EQ(RunErrorCode([] { GoTop(); }), 1008);
  EXPECT_EQ(RunErrorCode([] { FieldCount(); }), 1008);
  EXPECT_EQ(RunErrorCode([] { SetReadAhead(true); }), 1008);
  EXPECT_EQ(RunErrorCode([] { FieldBytes(1); }), 1008);
  EXPECT_EQ(RunErrorCode([] { LoadMemoText("NOTES", [](std::string_view) {}); }), 1008);
  EXPECT_EQ(TableFileDate(), "");
  UseTable(Write(Names({"A"}), "A.DBF"));
  UseTable("");  // closes the slot
  EXPECT_EQ(RunErrorCode([] { AtEof(); }), 1008);
  UseTable(Write(Names({"A"}), "A.DBF"));
  CloseAllTables();
  EXPECT_EQ(RunErrorCode([] { IsDeleted(); }), 1008);
}

// Slot 1 stays on its record 2 while slot 2 opens another table and moves there. The texts differ
// between the tables, so a position or buffer shared by the slots would show at once.
TEST_F(TableSlotsTest, SlotsKeepTheirTablesAndRecords) {
  const std::string first = Write(Names({"A1", "A2", "A3"}), "A.DBF");
  const std::string second = Write(Names({"B1", "B2"}), "B.DBF");
  UseTable(first);
  GoToRecord(2);
  SelectTable(2);
  UseTable(second);
  GoTop();
  SkipRecords(1);
  // 0 and 41 lie just outside 1..40. Slot 2 has to stay selected, which the "B2" read next
  // confirms.
  SelectTable(0);  // ignored
  SelectTable(41);
  EXPECT_EQ(FieldText(1), "B2    ");
  SelectTable(1);
  EXPECT_EQ(RecordNumber(), 2);
  EXPECT_EQ(FieldText(1), "A2    ");
  SelectTable(3);
  EXPECT_EQ(RunErrorCode([] { RecordNumber(); }), 1008);
}

TEST_F(TableSlotsTest, TableNamesGetTheExtensionAndAreFoundWithoutCase) {
  Write(Names({"A"}), "customer.dbf");
  UseTable((dir_ / "CUSTOMER").string());
  EXPECT_EQ(RecordCount(), 1);
  // The extension is appended even to a name that already ends in it: "DATA.DBF" is looked up as
  // DATA.DBF.DBF, which gives error 2 with that full name although DATA.DBF exists.
  Write(Names({"A"}), "DATA.DBF");
  const auto error = testkit::RunErrorOf([&] { UseTable((dir_ / "DATA.DBF").string()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), 2);
  EXPECT_EQ(error->File(), (dir_ / "DATA.DBF.DBF").string());
}

// The five tables hold 1 to 5 records, so the record count alone tells which file was opened.
// t.dbf and T.DBF must be two separate files, so the test needs a file system that distinguishes
// case. MIXED.dbf has no exact match and falls back to mixed.DBF.
TEST_F(TableSlotsTest, UseTableFileOpensTheFileNamedWhateverItsExtensionAndCase) {
  Write(Names({"lower"}), "t.dbf");
  Write(Names({"UPPER", "UPPER"}), "T.DBF");
  Write(Names({"A", "B", "C"}), "data.tbl");
  Write(Names({"A", "B", "C", "D"}), "plain");
  Write(Names({"A", "B", "C", "D", "E"}), "mixed.DBF");
  struct Case {
    const char* file;
    std::int32_t records;
  };
  const Case cases[] = {
      {"t.dbf", 1}, {"T.DBF", 2}, {"data.tbl", 3}, {"plain", 4}, {"MIXED.dbf", 5},  // by case
  };
  for (const auto& c : cases) {
    UseTableFile((dir_ / c.file).string());
    EXPECT_EQ(RecordCount(), c.records) << c.file;
  }
  EXPECT_EQ(RunErrorCode([&] { UseTableFile((dir_ / "none.tbl").string()); }), 2);
}

TEST_F(TableSlotsTest, TheMemoFileIsFoundByTheTablesSpellingFirst) {
  // t.dbf and T.DBF each with a memo file of its own; m.dbf with only M.DBT.
  for (const std::string name : {"t", "T", "m"}) {
    // Table t gets ".dbt", T and m get ".DBT". For m.dbf the first spelling tried, m.dbt, does not
    // exist, so its memo is found only by the search without regard to case.
    const bool upper = name != "t";
    // The block reference returned for the memo goes into the NOTE field of the record below,
    // which is how the table finds its text again.
    const auto blocks =
        testkit::WriteDbase3Memo(dir_ / (name + (upper ? ".DBT" : ".dbt")), {"memo of " + name});
    DbfBuilder()
        .Version(0x83)
        .Field("NOTE", 'M', 10)
        .Record({blocks[0]})
        .WriteTo(dir_ / (name + (name == "T" ? ".DBF" : ".dbf")));
  }
  for (const std::string file : {"t.dbf", "T.DBF", "m.dbf"}) {
    UseTableFile((dir_ / file).string());
    GoTop();
    LoadMemo("NOTE");
    ASSERT_EQ(MemoLineCount(), 1) << file;
    // Each memo text carries the name of its own table, so opening the neighbour's memo file would
    // fail here rather than pass unnoticed.
    EXPECT_EQ(MemoLine(1), "memo of " + file.substr(0, 1)) << file;
  }
  struct Case {
    const char* name;
    const char* extension;
    const char* memo_extension;
  };
  // The case is carried over letter by letter where it can be: ".Dbf" gives ".Dbt". Without an
  // extension the file name decides and its directory does not count: "dir/Data" gives ".DBT",
  // "Dir/data" gives ".dbt".
  const Case cases[] = {
      {"t", ".dbf", ".dbt"},    {"T", ".DBF", ".DBT"}, {"t", ".Dbf", ".Dbt"},
      {"d", ".tbl", ".dbt"},    {"D", ".TBL", ".DBT"}, {"x", ".db", ".dbt"},
      {"x", ".D2", ".DBT"},     {"data", "", ".dbt"},  {"dir/Data", "", ".DBT"},
      {"Dir/data", "", ".dbt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MemoExtensionFor(c.name, c.extension), c.memo_extension) << c.name << c.extension;
  }
}

TEST_F(TableSlotsTest, GoToRecordIgnoresNumbersOutsideTheTable) {
  UseTable(Write(Names({"A", "B", "C"}), "G.DBF"));
  GoToRecord(2);
  // Both sides of the range 1..3 are tried. An ignored move must leave the current record and the
  // end-of-file state as they were, not merely avoid an error.
  for (const std::int32_t number : {0, -1, 4}) {
    GoToRecord(number);
    EXPECT_EQ(RecordNumber(), 2) << number;
    EXPECT_FALSE(AtEof()) << number;
  }
}

TEST_F(TableSlotsTest, RecordBytesHoldEachStoredFieldAtItsOffset) {
  const auto table = Write(DbfBuilder()
                               .Field("NAME", 'C', 5)
                               .Field("AMOUNT", 'N', 7, 2)
                               .Field("SINCE", 'D', 8)
                               .Record({"Ann", "1.5", "19991231"})
                               .DeletedRecord({"Bob", "-2", ""}),
                           "R.DBF");
  UseTable(table);
  for (GoTop(); !AtEof(); SkipRecords(1)) {
    const std::string_view record = RecordBytes();
    // One byte for the deletion mark, then 5 + 7 + 8 for the fields: 21 bytes in all.
    ASSERT_EQ(record.size(), 1U + 5 + 7 + 8);
    EXPECT_EQ(record[0], IsDeleted() ? '*' : ' ');
    for (std::uint16_t field = 1; field <= 3; ++field) {
      EXPECT_EQ(record.substr(FieldOffset(field), FieldLength(field)), FieldBytes(field));
    }
  }
  // The mark takes byte 0, so the fields start at 1, 6 and 13. That leaves 0 free to mean "no such
  // field", as for field 4.
  EXPECT_EQ(FieldOffset(1), 1U);
  EXPECT_EQ(FieldOffset(4), 0U);
}

// Each field holds its own number, so reading a wrong field shows in the value. A field number
// kept in 8 bits would turn 256 into 0 and 300 into 44.
TEST_F(TableSlotsTest, TablesWithMoreThan255FieldsShowEveryField) {
  DbfBuilder builder;
  std::vector<std::string> values;
  for (int i = 1; i <= 300; ++i) {
    builder.Field("F" + std::to_string(i), 'N', 3);
    values.push_back(std::to_string(i));
  }
  builder.Record(values);
  UseTable(Write(builder, "WIDE.DBF"));
  GoTop();
  ASSERT_EQ(FieldCount(), 300);
  EXPECT_EQ(FieldName(300), "F300");
  EXPECT_EQ(FieldText(256), "256");
  EXPECT_EQ(FieldNumericValue(300), 300.0L);
  EXPECT_EQ(FieldName(301), "");
}

TEST_F(TableSlotsTest, ExitStepClosesEveryTableAndReleasesLocksPastAFailure) {
  // With no retries and a short wait, the close that cannot get its lock gives up quickly.
  LockRetryLimit = 0;
  platform::LockWaitMilliseconds = 50;
  const std::string first = Write(Names({"A"}), "A.DBF");
  const std::string second = Write(Names({"B"}), "B.DBF");
  UseTable(first);
  GoTop();
  // The change gives the later close a header to write. The bytes of the first table are read only
  // after it, so any difference found at the end would come from the failed close.
  DeleteRecord();
  SelectTable(2);
  UseTable(second);
  GoTop();
  DeleteRecord();
  const Bytes first_before = ReadFileBytes(first + ".DBF");
  // Another program holds the header of the first table, so its close fails.
  testkit::LockHolder other(first + ".DBF", 0, 8);
  ASSERT_TRUE(other.Holding());
  testing::internal::CaptureStderr();
  // The steps must run to their end although the first table fails: the failure is returned as an
  // exception pointer, and it is reported on standard error as well.
  const std::exception_ptr failure = platform::RunExitSteps();
  const std::string reported = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const RunError& error) {
    EXPECT_EQ(error.Code(), 5);
    EXPECT_EQ(error.Context(), 1201);
  }
  EXPECT_NE(reported.find("run-time error 5"), std::string::npos) << reported;
  EXPECT_EQ(ReadFileBytes(first + ".DBF"), first_before) << "its header stays as it was";
  const Bytes second_after = ReadFileBytes(second + ".DBF");
  // Bytes 1 to 3 of a DBF header hold the date of the last update as year since 1900, month and
  // day: 2024 - 1900 = 124.
  EXPECT_EQ((Bytes{second_after[1], second_after[2], second_after[3]}), (Bytes{124, 3, 15}))
      << "the second table was closed all the same";
  // Slot 2 is still the current one here. Slot 1 is checked after it, because a table whose close
  // failed must leave its slot empty too.
  EXPECT_EQ(RunErrorCode([] { RecordNumber(); }), 1008);
  SelectTable(1);
  EXPECT_EQ(RunErrorCode([] { RecordNumber(); }), 1008);
}

TEST_F(TableSlotsTest, TableFileDateIsTheLocalModificationDateOfAnyYear) {
  UseTable(Write(Names({"A"}), "D.DBF"));
  const auto path = dir_ / "D.DBF";
  struct Case {
    int year;
    bool century;
    const char* text;
  };
  const Case cases[] = {{1975, false, "07/14/75"},
                        {2099, false, "07/14/99"},
                        {2099, true, "07/14/2099"},
                        {1980, true, "07/14/1980"}};
  for (const auto& c : cases) {
    // The date changes while the table stays open, so TableFileDate has to ask the file at each
    // call; a date remembered from the opening would fail from the second case on.
    ASSERT_TRUE(testkit::SetLastWriteDate(path, c.year, 7, 14));
    CenturyOn = c.century;
    EXPECT_EQ(TableFileDate(), c.text) << c.year;
  }
}

TEST_F(TableSlotsTest, RunErrorsAndTheirExitStatus) {
  // The version byte 0x13 is refused when the table is opened. The message then joins the code,
  // its text and the full file name with the extension.
  const std::string bad = Write(Names({"A"}).Version(0x13), "BAD.DBF");
  const auto error = testkit::RunErrorOf([&] { UseTable(bad); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), ("run-time error 1001: not a dBase table: " + bad + ".DBF").c_str());
  struct Case {
    int code;
    int status;
    const char* text;
  };
  // The exit status is the code modulo 256: 213 fits as it is, while 1001 - 768 = 233 and 1008 -
  // 768 = 240.
  const Case cases[] = {{2, 2, "file not found"},
                        {5, 5, "file access denied"},
                        {213, 213, "list index out of range"},
                        {1001, 233, "not a dBase table"},
                        {1008, 240, "no table selected"},
                        {1003, 235, "no such field"}};
  for (const auto& c : cases) {
    EXPECT_EQ(RunErrorExitStatus(c.code), c.status) << c.code;
    EXPECT_EQ(RunErrorText(c.code), c.text) << c.code;
  }
}

// The header starts with a record count of 0 although two records follow. GoToRecord(2) works all
// the same, since the count comes from the file size, and the other reader must find the corrected
// count of 3 after the append.
TEST_F(TableSlotsTest, AnIndependentReaderSeesWhatTheEngineWrote) {
  const std::string name = Write(DbfBuilder()
                                     .Field("NAME", 'C', 6)
                                     .Field("QTY", 'N', 4)
                                     .Record({"A", "1"})
                                     .Record({"B", "2"})
                                     .StoredRecordCount(0),
                                 "PEER.DBF");
  UseTable(name);
  GoToRecord(2);
  DeleteRecord();
  // The new record is built on the table object behind the slot: blank it, fill both fields, then
  // append.
  auto& table = *CurrentSlotTable();
  table.BlankRecord();
  table.PutStoredText(1, "C");
  table.PutNumber(2, 33);
  table.AppendRecord();
  // The tables are closed before the script runs, so that it reads a file the engine has finished
  // with.
  CloseAllTables();
  const auto script = dir_ / "read.py";
  std::ofstream(script) << "import sys\n"
                           "from dbfread import DBF\n"
                           "t = DBF(sys.argv[1])\n"
                           "print(t.header.numrecords, t.date)\n"
                           "for r in t: print('live', r['NAME'], r['QTY'])\n"
                           "for r in t.deleted: print('deleted', r['NAME'], r['QTY'])\n";
  const auto output = dir_ / "out.txt";
  // This needs Python at this path with the dbfread package; otherwise the exit status is not 0
  // and the test stops here.
  ASSERT_EQ(
      std::system(("/usr/bin/python3 " + script.string() + " " + name + ".DBF > " + output.string())
                      .c_str()),
      0);
  std::stringstream seen;
  seen << std::ifstream(output).rdbuf();
  // The script lists live records first and deleted ones in a second loop, so B comes last
  // although it is record 2.
  EXPECT_EQ(seen.str(), "3 2024-03-15\nlive A 1\nlive C 33\ndeleted B 2\n");
}

// Every file made from a good table by cutting it short or changing bytes
// either opens and can be walked, read and closed, or ends with a run-time
// error: never a crash, a hang or a read outside a buffer (the sanitizer
// build checks the last).
TEST_F(TableSlotsTest, DamagedFilesOpenOrEndWithARunTimeError) {
  // The undamaged table already has awkward values: an empty memo reference, "x" as a number, a
  // date cut to its year, "?" as a logical, and memo block 7, which would start at byte 3584 of a
  // memo file of 1024 bytes.
  const Bytes table = DbfBuilder()
                          .Version(0x83)
                          .Field("NAME", 'C', 5)
                          .Field("AMOUNT", 'N', 6, 2)
                          .Field("BORN", 'D', 8)
                          .Field("OK", 'L', 1)
                          .Field("NOTES", 'M', 10)
                          .Record({"Ann", "1.5", "19991231", "T", "1"})
                          .DeletedRecord({"Bob", "-2", "", "F", ""})
                          .Record({"Cy", "x", "2024", "?", "7"})
                          .Bytes();
  // Two blocks of 512 bytes: the header, whose first byte names block 2 as the next free one, and
  // block 1 with the text Ann's record refers to. The byte 0x1A ends that text.
  Bytes memo(1024, 0);
  memo[0] = 2;
  const std::string text = "memo text\r\nline two\x1a";
  std::copy(text.begin(), text.end(), memo.begin() + 512);
  testkit::WriteFileBytes(dir_ / "FUZZ.DBT", memo);

  std::vector<Bytes> damaged;
  // Cuts at each length from an empty file to one byte short of the whole table, so the end falls
  // inside the header, the field descriptors and the records in turn.
  for (std::size_t length = 0; length < table.size(); ++length) {
    damaged.emplace_back(table.begin(), table.begin() + length);
  }
  const std::uint8_t values[] = {0x00, 0x01, 0x0D, 0x1A, 0x20, 0x7F, 0x80, 0xFF};
  // Covers the header area byte by byte: 32 bytes of file header, five field descriptors of 32
  // bytes and the terminator, 193 positions with eight values each.
  for (std::size_t at = 0; at < 32 + 5 * 32 + 1; ++at) {
    for (const std::uint8_t value : values) {
      damaged.push_back(table);
      damaged.back()[at] = value;
    }
  }
  // The fixed seed gives the same damaged files on every run, so a failure can be repeated.
  std::mt19937 random(20240315);
  for (int i = 0; i < 400; ++i) {
    damaged.push_back(table);
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < changes; ++k) {
      damaged.back()[random() % table.size()] = static_cast<std::uint8_t>(random());
    }
  }

  int opened = 0, refused = 0;
  for (const Bytes& bytes : damaged) {
    // A case that ended with an error may have left its table open. Starting the engine anew drops
    // it without writing, before the file is replaced, and restores the default hook that throws
    // the RunError caught below.
    StartEngine();
    testkit::WriteFileBytes(dir_ / "FUZZ.DBF", bytes);
    try {
      UseTable((dir_ / "FUZZ").string());
      // The bound on the record number keeps the walk short when damaged header bytes change the
      // record count or the record length.
      for (GoTop(); !AtEof() && RecordNumber() < 100; SkipRecords(1)) {
        // Runs from 0 to one past the last field, so the numbers just outside the range are read
        // on each record too.
        for (std::uint16_t field = 0; field <= FieldCount() + 1; ++field) {
          // The view and the copy of a field agree, also outside the fields.
          ASSERT_EQ(FieldBytes(field), FieldText(field));
          FieldNumericValue(field);
          // The results of these calls are dropped; they are here to run the conversions over
          // damaged bytes.
          CurrentSlotTable()->GetDisplayText(field);
          CurrentSlotTable()->GetDate(field);
          if (FieldType(field) == 'M') {
            std::string joined;
            LoadMemoText(FieldName(field), [&](std::string_view piece) { joined += piece; });
            // LoadMemo has to come after LoadMemoText, which leaves the line list empty.
            LoadMemo(FieldName(field));
            std::string lines;
            for (std::int32_t line = 1; line <= MemoLineCount(); ++line) {
              lines += MemoLine(line);
              // Rebuilds the joined text from the lines: a blank after a hard line end, none after
              // a soft one or the last line. The intact memo gives "memo text line two" both ways.
              if (line < MemoLineCount() && MemoLineEnd(line) == LineEnd::Hard) lines += ' ';
            }
            ASSERT_EQ(joined, lines);
          }
        }
      }
      GoBottom();
      SkipRecords(-2);
      TableFileDate();
      // Closing stays inside the try block, so a table that fails only when closed counts as
      // refused, not as opened.
      CloseAllTables();
      ++opened;
    } catch (const RunError&) {
      ++refused;
    }
  }
  // Both outcomes must be frequent; otherwise an engine that refused every file, or accepted every
  // file, would pass.
  EXPECT_GT(opened, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace orvel::engine
