// The keyed level of a table: navigation that skips records the filter or
// the deleted-record rule rejects, the read-ahead buffer, the memo file
// chosen by the version byte, and key expressions.

#include "engine/keyed_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/memo_file.h"
#include "engine/slot_table.h"
#include "engine/table_slots.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::engine {
namespace {

using testkit::DbfBuilder;
using testkit::ErrorRecorder;
using testkit::ReportedError;
using Reports = std::vector<ReportedError>;

// Each test gets its own fixture object and so its own directory, which lets tests reuse file
// names such as K.DBF without meeting each other's tables.
class KeyedTableTest : public testkit::EngineFixture {
 protected:
  // The file is written with its extension but opened without it, so UseTable has to add the
  // default one. The reference is to the table that is current now; a test that opens another
  // takes a new one.
  SlotTable& Open(const DbfBuilder& builder, const std::string& name = "K") {
    builder.WriteTo(dir_ / (name + ".DBF"));
    UseTable((dir_ / name).string());
    return *CurrentSlotTable();
  }
  testkit::TempDir dir_;
};

// Records N1, N2, ... in a field of 4; `deleted` lists the ones marked deleted.
DbfBuilder Numbered(int count, const std::set<int>& deleted = {}) {
  DbfBuilder builder;
  builder.Field("NAME", 'C', 4);
  for (int i = 1; i <= count; ++i) {
    const std::vector<std::string> values{"N" + std::to_string(i)};
    if (deleted.count(i)) {
      builder.DeletedRecord(values);
    } else {
      builder.Record(values);
    }
  }
  return builder;
}

// Each row opens a new table of five records, runs its moves and checks the record number, both
// flags and the field text. The text shows that the record buffer really holds the record that the
// number names, also when a flag is set.
TEST_F(KeyedTableTest, NavigationSkipsRejectedRecords) {
  struct Case {
    const char* what;
    std::set<int> deleted;
    std::function<void()> moves;
    std::int32_t record;
    bool eof, bof;
  };
  const Case cases[] = {
      {"first: records 1 and 2 rejected", {1, 2}, [] { GoTop(); }, 3, false, false},
      {"last: record 5 rejected", {5}, [] { GoBottom(); }, 4, false, false},
      {"first: all rejected walks to the end", {1, 2, 3, 4, 5}, [] { GoTop(); }, 5, true, false},
      {"last: all rejected walks back to 1", {1, 2, 3, 4, 5}, [] { GoBottom(); }, 1, false, true},
      {"skip 2 from 1 lands past rejected 3",
       {3},
       [] {
         GoTop();
         // The target is 1 + 2 = 3: rejected record 3 counts as one of the two, and the step on
         // from it lands on 4.
         SkipRecords(2);
       },
       4,
       false,
       false},
      {"skip 1 on the last record",
       {},
       [] {
         GoBottom();
         // The target 6 lies past the end, so record 5 is loaded and AtEof is set.
         SkipRecords(1);
       },
       5,
       true,
       false},
      {"skip 5 with 2 following",
       {},
       [] {
         GoToRecord(3);
         SkipRecords(5);
       },
       5,
       true,
       false},
      {"skip -9 from 3",
       {},
       [] {
         GoToRecord(3);
         // The target 3 - 9 = -6 is clamped to 1, and AtBof records the overshoot.
         SkipRecords(-9);
       },
       1,
       false,
       true},
      {"skip -1 from 3 past rejected 2",
       {2},
       [] {
         GoToRecord(3);
         // Record 2 is rejected, so the search goes on backward. Record 1 is acceptable, so AtBof
         // stays false although it is the first record.
         SkipRecords(-1);
       },
       1,
       false,
       false},
      {"skip 1 from 3 past rejected 4 and 5",
       {4, 5},
       [] {
         GoToRecord(3);
         // The target 4 is inside the table. Both 4 and 5 are rejected, and the next step sets
         // AtEof with record 5 still in the buffer.
         SkipRecords(1);
       },
       5,
       true,
       false},
      {"a number loads a rejected record", {2}, [] { GoToRecord(2); }, 2, false, false},
      {"skip 0 stays",
       {},
       [] {
         GoToRecord(2);
         // A count of 0 returns before any load, so the position and the flags stay as they were.
         SkipRecords(0);
       },
       2,
       false,
       false},
  };
  for (const auto& c : cases) {
    Open(Numbered(5, c.deleted));
    // ShowDeleted is shared by all tables, so it is set back at the end of each round. A failed
    // EXPECT does not leave the loop, so the reset still runs.
    ShowDeleted = false;
    c.moves();
    EXPECT_EQ(RecordNumber(), c.record) << c.what;
    EXPECT_EQ(AtEof(), c.eof) << c.what;
    EXPECT_EQ(CurrentSlotTable()->AtBof(), c.bof) << c.what;
    EXPECT_EQ(FieldText(1), "N" + std::to_string(c.record) + "  ") << c.what;
    ShowDeleted = true;
    UseTable("");
  }
}

// The moves follow each other on one open table. LoadRecord clears both flags when it starts, so
// flags left by an earlier move cannot satisfy the checks for GoTop and GoBottom.
TEST_F(KeyedTableTest, EmptyTableSetsBothFlagsWhereverItMoves) {
  auto& table = Open(Numbered(0));
  for (const auto& move : std::vector<std::function<void()>>{
           [] { GoTop(); }, [] { GoBottom(); }, [] { SkipRecords(1); }, [] { SkipRecords(-1); }}) {
    move();
    EXPECT_EQ(RecordNumber(), 0);
    EXPECT_TRUE(AtEof());
    EXPECT_TRUE(table.AtBof());
  }
}

TEST_F(KeyedTableTest, RecordFilterSeesTheRecordBeingTested) {
  Open(Numbered(6));
  // The filter reads the current record through FieldText, so it gives the right answer only if a
  // record is loaded before it is tested. The blanks belong to the comparison, as the field is 4
  // wide.
  SetRecordFilter([] { return FieldText(1) == "N2  " || FieldText(1) == "N5  "; });
  std::vector<std::int32_t> visited;
  // GoTop stops at 2. The next skip aims at 3 and walks on to 5; the one after aims at 6, which is
  // rejected, and the step beyond it sets AtEof and ends the loop.
  for (GoTop(); !AtEof(); SkipRecords(1)) visited.push_back(RecordNumber());
  EXPECT_EQ(visited, (std::vector<std::int32_t>{2, 5}));
  GoBottom();
  EXPECT_EQ(RecordNumber(), 5);
  SetRecordFilter(AcceptAllRecords);
  GoBottom();
  EXPECT_EQ(RecordNumber(), 6);
}

// The size is the limit rounded down to whole records: 100 / 12 gives 8 records, or 96 bytes. A
// limit of 10 holds no 12-byte record, so the size becomes one record.
TEST_F(KeyedTableTest, ReadAheadBufferHoldsWholeRecords) {
  struct Case {
    std::int32_t limit;
    std::uint16_t record_length;
    std::int32_t size;
  };
  const Case cases[] = {
      {32768, 5, 32765}, {32768, 12, 32760}, {100, 12, 96}, {10, 12, 12}, {32768, 40000, 40000}};
  for (const auto& c : cases) {
    auto& table = Open(Numbered(1).RecordLength(c.record_length));
    // The limit is read when read-ahead is switched on, so it has to be set before that call.
    ReadAheadLimit = c.limit;
    SetReadAhead(true);
    EXPECT_EQ(table.ReadAheadSize(), c.size) << c.record_length;
    SetReadAhead(false);
    EXPECT_EQ(table.ReadAheadSize(), 0);
    ReadAheadLimit = 32768;
    UseTable("");
  }
}

// Read system calls of this process so far.
long ReadCalls() {
  // On Linux this file holds one name and one number per line. Where it cannot be opened, or has
  // no syscr line, the loop ends and -1 tells the test to skip.
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

TEST_F(KeyedTableTest, WalkWithReadAheadReadsManyRecordsPerSystemCall) {
  constexpr int Records = 6000;
  DbfBuilder builder;
  builder.Field("NAME", 'C', 6);
  for (int i = 1; i <= Records; ++i) builder.Record({"N" + std::to_string(i)});
  Open(builder);
  if (ReadCalls() < 0) GTEST_SKIP() << "no /proc/self/io";
  // The same walk runs without and then with read-ahead, so both ways of reading must give the
  // same records in the same order.
  for (const bool read_ahead : {false, true}) {
    SetReadAhead(read_ahead);
    const long before = ReadCalls();
    int count = 0;
    bool in_order = true;
    for (GoTop(); !AtEof(); SkipRecords(1)) {
      ++count;
      in_order = in_order && TrimRight(FieldText(1)) == "N" + std::to_string(count);
    }
    const long calls = ReadCalls() - before;
    EXPECT_EQ(count, Records) << read_ahead;
    EXPECT_TRUE(in_order) << read_ahead;
    // Two refills cover the walk, 4681 records and then the other 1319. The bound of 20 leaves
    // room for other reads, such as those ReadCalls makes itself.
    if (read_ahead) {
      EXPECT_LT(calls, 20) << "4681 records of 7 bytes fit in one buffer";
    } else {
      EXPECT_GE(calls, Records) << "one read per record without read-ahead";
    }
  }
}

TEST_F(KeyedTableTest, ReadAheadBufferIsEmptiedByOwnWritesOnly) {
  const auto path = dir_ / "K.DBF";
  auto& table = Open(Numbered(4));
  SetReadAhead(true);
  GoTop();
  // Another program changes record 3 behind the filled buffer.
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // The offset passes the header, two whole records and the deletion mark of record 3, so the
    // two bytes replace "N3" and leave the blanks after it.
    file.seekp(table.HeaderLength() + 2 * table.RecordLength() + 1);
    file << "XX";
  }
  GoToRecord(3);
  EXPECT_EQ(FieldText(1), "N3  ") << "served from the buffer";
  GoTop();
  // Writing to record 1 empties the window although record 3 is the one that differs, so the next
  // load of record 3 reads the file again.
  DeleteRecord();  // our own write
  GoToRecord(3);
  EXPECT_EQ(FieldText(1), "XX  ");
  EXPECT_TRUE(table.ReadAheadOn());
  CloseAllTables();
}

TEST_F(KeyedTableTest, MemoObjectFollowsTheVersionByteAndTheMemoFile) {
  auto memo_table = [](std::uint8_t version) {
    return DbfBuilder()
        .Version(version)
        .Field("NAME", 'C', 4)
        .Field("NOTES", 'M', 10)
        .Record({"A", "1"});
  };
  std::vector<std::uint8_t> dbase4(1024, 0);
  dbase4[0] = 2;
  const std::uint8_t block[] = {0xFF, 0xFF, 8, 0, 13, 0, 0, 0, 'H', 'E', 'L', 'L', 'O'};
  // The record's NOTES value of 1 is the block number, and the block is placed at offset 512 to
  // match it.
  std::copy(std::begin(block), std::end(block), dbase4.begin() + 512);
  testkit::WriteFileBytes(dir_ / "D4.DBT", dbase4);
  struct Case {
    const char* name;
    std::uint8_t version;
    bool memo;
    std::int32_t lines;
  };
  const Case cases[] = {
      {"D4", 0x8B, true, 1},       // dBase IV memo file beside it
      {"NOFILE", 0x83, false, 0},  // memo file missing: opens all the same
      {"F5", 0xF5, false, 0},      // memo fields, no memo file read
      {"PLAIN", 0x03, false, 0},
  };
  for (const auto& c : cases) {
    Open(memo_table(c.version), c.name);
    EXPECT_EQ(HasMemoFile(), c.memo) << c.name;
    GoTop();
    LoadMemo("NOTES");
    EXPECT_EQ(MemoLineCount(), c.lines) << c.name;
    // With no memo object LoadMemo loads nothing, and asking for a line then ends with run-time
    // error 213.
    if (c.lines == 0) {
      EXPECT_EQ(testkit::RunErrorCode([] { MemoLine(1); }), 213) << c.name;
    } else {
      EXPECT_EQ(MemoLine(1), "HELLO") << c.name;
    }
    UseTable("");
  }
}

TEST_F(KeyedTableTest, PutMemoLineInsertsBeforeALineOrAppends) {
  std::vector<std::uint8_t> memo_file(1024, 0);
  memo_file[0] = 2;
  const std::string text = "one\r\ntwo\x1A";
  std::copy(text.begin(), text.end(), memo_file.begin() + 512);
  testkit::WriteFileBytes(dir_ / "P.DBT", memo_file);
  Open(DbfBuilder().Version(0x83).Field("NOTES", 'M', 10).Record({"1"}), "P");
  GoTop();
  LoadMemo("NOTES");
  KeyedTable& table = *CurrentSlotTable();
  table.PutMemoLine(2, "between");
  table.PutMemoLine(0, "last");
  table.PutMemoLine(9, "nowhere");
  // An ASSERT, because MemoLine beyond the count would end with a run-time error.
  ASSERT_EQ(MemoLineCount(), 4);
  EXPECT_EQ(MemoLine(1), "one");
  EXPECT_EQ(MemoLine(2), "between");
  EXPECT_EQ(MemoLine(3), "two");
  EXPECT_EQ(MemoLine(4), "last");
  EXPECT_EQ(MemoLineEnd(2), LineEnd::Hard);
  EXPECT_EQ(MemoLineEnd(4), LineEnd::Hard);
}

// NAME exists but is a character field, and NONE does not exist; both give the same error.
TEST_F(KeyedTableTest, LoadMemoOfANonMemoFieldIs1004WithContext2102) {
  Open(DbfBuilder().Version(0x83).Field("NAME", 'C', 4).Record({"A"}));
  GoTop();
  ErrorRecorder recorder;
  LoadMemo("NAME");
  LoadMemo("NONE");
  EXPECT_EQ(recorder.Errors(), (Reports{{1004, 2102}, {1004, 2102}}));
}

TEST_F(KeyedTableTest, LoadMemoFindsAMemoFieldByTheNameFieldNameGives) {
  // Names stored in lower or mixed case, or in all 11 bytes without a NUL,
  // are never found by name lookup; the memo of such a field is still read
  // under the name FieldName gives.
  std::vector<std::uint8_t> memo_file(1024, 0);
  memo_file[0] = 2;
  const std::string text = "one\r\ntwo\x1A";
  std::copy(text.begin(), text.end(), memo_file.begin() + 512);
  for (const char* stored : {"notes", "Notes", "DESCRIPTION"}) {
    testkit::WriteFileBytes(dir_ / "N.DBT", memo_file);
    // TEXT is a memo field with no memo, placed first so that a search which took any memo field
    // would not find the two lines.
    Open(DbfBuilder().Version(0x83).Field("TEXT", 'M', 10).Field(stored, 'M', 10).Record({"", "1"}),
         "N");
    GoTop();
    LoadMemo(FieldName(2));
    EXPECT_EQ(MemoLineCount(), 2) << stored;
    ErrorRecorder recorder;
    LoadMemo("NONE");
    // A part of a field name must not match: TEX is not TEXT.
    LoadMemo("TEX");
    EXPECT_EQ(recorder.Errors(), (Reports{{1004, 2102}, {1004, 2102}})) << stored;
    UseTable("");
  }
}

TEST_F(KeyedTableTest, ReadsMemosOfATableWrittenByPythonDbf) {
  // An independent writer, with lower-case file names for a table opened
  // by an upper-case name.
  const std::string script =
      "import dbf, sys\n"
      "t = dbf.Table(sys.argv[1] + '/people.dbf', 'NAME C(10); NOTES M', dbf_type='db3')\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append(('Ada', 'First line\\r\\nSecond line'))\n"
      "t.append(('Bob', 'word ' * 30))\n"
      "t.close()\n";
  const auto script_path = dir_ / "write.py";
  std::ofstream(script_path) << script;
  // Needs Python with its dbf module; without them the exit status is not 0 and the test stops
  // here.
  ASSERT_EQ(std::system(
                ("/usr/bin/python3 " + script_path.string() + " " + dir_.Path().string()).c_str()),
            0);
  UseTable((dir_ / "PEOPLE").string());
  EXPECT_TRUE(HasMemoFile());
  GoTop();
  LoadMemo("notes");
  ASSERT_EQ(MemoLineCount(), 2);
  EXPECT_EQ(MemoLine(1), "First line");
  EXPECT_EQ(MemoLine(2), "Second line");
  EXPECT_EQ(MemoLineEnd(1), LineEnd::Hard);
  SkipRecords(1);
  LoadMemo("NOTES");
  // Thirty times "word " is 150 characters, wrapped at 70 into lines of 14, 14 and 2 words. The
  // breaks come from wrapping, so the line ends are soft.
  ASSERT_EQ(MemoLineCount(), 3);
  EXPECT_EQ(MemoLineEnd(1), LineEnd::Soft);
  EXPECT_EQ(MemoLine(1).size(), 70u);
}

TEST_F(KeyedTableTest, KeyExpressionsThroughTheTable) {
  auto& table =
      Open(DbfBuilder().Field("NAME", 'C', 5).Field("AMOUNT", 'N', 6, 2).Record({"Ann", "12.5"}));
  GoTop();
  const KeyDescriptor key = table.ParseKey("name + str(amount)");
  EXPECT_EQ(key.KeyType, 'C');
  // The widths add up: 5 for NAME and 6 for AMOUNT. The key keeps the padding of both, two blanks
  // after Ann and two before 12.5.
  EXPECT_EQ(key.KeyLength, 11);
  EXPECT_EQ(table.EvaluateKey(key), "Ann    12.5");
  ErrorRecorder recorder;
  table.ParseKey("NAME+NOSUCH");
  EXPECT_EQ(recorder.Errors(), (Reports{{1006, 2101}}));
  EXPECT_FALSE(table.SeekKey("Ann"));
  EXPECT_EQ(RecordNumber(), 1);
}

}  // namespace
}  // namespace orvel::engine
