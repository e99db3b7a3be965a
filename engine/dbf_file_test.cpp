// The dBase levels of a table over real files: header checks, record counts,
// loads, writes of the deleted mark, appends, the header rewrite, read-only
// tables and locks shared with another process.

#include "engine/dbf_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/dbf_table.h"
#include "engine/slot_table.h"
#include "engine/table_slots.h"
#include "platform/clock.h"
#include "platform/posix_file.h"
#include "testkit/child_process.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/lock_holder.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::engine {
namespace {

using testkit::DbfBuilder;
using testkit::ErrorRecorder;
using testkit::PathWithoutExtension;
using testkit::ReadFileBytes;
using testkit::ReportedError;
using testkit::RunErrorOf;
using Bytes = std::vector<std::uint8_t>;

// NAME C 8, AGE N 3: header length 97, record length 12.
constexpr int PeopleHeaderLength = 97;
// The deletion flag (1), NAME (8) and AGE (3) make 12. The 97 above is the 32-byte header, two
// 32-byte descriptors and the terminator. The constants are not derived from People(), so a change
// to its fields must change both.
constexpr int PeopleRecordLength = 12;

// Record i holds "P" and i in NAME and i in AGE, so a test can tell from the bytes which record it
// got. In the file NAME is padded on the right and AGE on the left: record 2 reads " P2        2".
DbfBuilder People(int records) {
  DbfBuilder builder;
  builder.Field("NAME", 'C', 8).Field("AGE", 'N', 3);
  for (int i = 1; i <= records; ++i) builder.Record({"P" + std::to_string(i), std::to_string(i)});
  return builder;
}

// Offset, from 0, of the deletion flag of record n, counted from 1: record 3 starts at 97 + 2 x 12
// = 121. For n one above the count it is the end of the last record, where the end mark stands.
std::size_t RecordOffset(int n) { return PeopleHeaderLength + (n - 1) * PeopleRecordLength; }

// Fixes the engine's date at 15 March 2024, so a rewritten header holds the known bytes 124, 3,
// 15. GoogleTest builds a new fixture for each test, which gives each one its own directory.
class DbfFileTest : public testkit::EngineFixture {
 protected:
  DbfFileTest() : EngineFixture(platform::LocalDate{2024, 3, 15}) {}
  // Only for files that are expected to open: a rejected table leaves CurrentSlotTable() null, and
  // the result is dereferenced here. Tests of rejected files call UseTable themselves.
  SlotTable& Open(const std::filesystem::path& path) {
    UseTable(PathWithoutExtension(path));
    return *CurrentSlotTable();
  }
  // The default name is the same for each call, so a test that loops over cases replaces the
  // previous file and closes its table before the next round.
  std::filesystem::path Write(const DbfBuilder& builder, const std::string& name = "P.DBF") {
    return builder.WriteTo(dir_ / name);
  }
  testkit::TempDir dir_;
};

// Without an ErrorRecorder the report arrives as a thrown RunError, which RunErrorOf catches.
// Whatever is wrong with the header, the code and context are the same and the slot stays empty.
TEST_F(DbfFileTest, MalformedFilesAreNotDbaseTables) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes short_file = People(1).Bytes();
  short_file.resize(20);
  const Case cases[] = {
      {"shorter than 32 bytes", short_file},
      {"version 0x05", People(1).Version(0x05).Bytes()},
      {"version 0x33", People(1).Version(0x33).Bytes()},
      {"header length 32", People(1).HeaderLength(32).Bytes()},
      {"header length 0", People(1).HeaderLength(0).Bytes()},
      {"header length beyond the end",
       [] {
         // Patched in the finished bytes so that the file keeps its 97 + 12 + 1 = 110 bytes. The
         // low byte comes first: 0x0FA0 is 4000, far beyond that end.
         Bytes b = People(1).Bytes();
         b[8] = 0xA0;  // 4000
         b[9] = 0x0F;
         return b;
       }()},
      {"record length 0", People(1).RecordLength(0).Bytes()},
      {"record length below the fields", People(1).RecordLength(11).Bytes()},
      {"descriptors cut by the end of the file",
       [] {
         // One field gives 32 + 32 + 1 = 65 bytes of header and one end mark. A header length of
         // 200 then promises descriptors that the file does not hold.
         Bytes b = DbfBuilder().Field("A", 'C', 1).Bytes();
         b[8] = 200;  // header length 200 in a file of 66 bytes
         return b;
       }()},
  };
  for (const auto& c : cases) {
    const auto path = dir_ / "BAD.DBF";
    testkit::WriteFileBytes(path, c.bytes);
    const auto error = RunErrorOf([&] { UseTable(PathWithoutExtension(path)); });
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->Code(), 1001) << c.what;
    EXPECT_EQ(error->Context(), 1204) << c.what;
    EXPECT_EQ(CurrentSlotTable(), nullptr) << c.what;
  }
}

// With a recorder in place the report returns to the engine instead of throwing, so the open code
// runs on after the error. It must still leave the slot empty, which the 1008 from RecordNumber
// shows.
TEST_F(DbfFileTest, RejectedTableNeverEntersTheSlotWhenTheHookReturns) {
  Write(People(1).Version(0x05));
  ErrorRecorder recorder;
  UseTable((dir_ / "P").string());
  EXPECT_EQ(recorder.Errors(), (std::vector<ReportedError>{{1001, 1204}}));
  EXPECT_EQ(testkit::RunErrorCode([] { RecordNumber(); }), 1008);
}

// The context is the one malformed files get, but the code is 2 instead of 1001, so a caller can
// tell an absent table from a damaged one.
TEST_F(DbfFileTest, MissingTableFileIs2WithContext1204) {
  const auto error = RunErrorOf([&] { UseTable((dir_ / "NONE").string()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), 2);
  EXPECT_EQ(error->Context(), 1204);
}

TEST_F(DbfFileTest, AcceptedHeaders) {
  struct Case {
    const char* what;
    DbfBuilder builder;
    int fields;
  };
  // Headers that differ from the plain one but are still consistent. Spare bytes may follow the
  // terminator or the last field: with record length 20 the fields use 12 and 8 are left over. A
  // table without fields still needs record length 1 for the deletion flag.
  const Case cases[] = {
      {"0x03", People(2), 2},
      {"0xF5", People(2).Version(0xF5), 2},
      {"0x8B without memo file", People(2).Version(0x8B), 2},
      {"an extra byte after the terminator", People(2).HeaderLength(98), 2},
      {"263 bytes after the terminator", People(2).HeaderLength(97 + 263), 2},
      {"a record longer than its fields", People(2).RecordLength(20), 2},
      {"no fields", DbfBuilder().RecordLength(1).Record({}), 0},
  };
  for (const auto& c : cases) {
    auto& table = Open(Write(c.builder));
    EXPECT_EQ(table.FieldCount(), c.fields) << c.what;
    EXPECT_EQ(table.TableState(), TableOpen) << c.what;
    GoTop();
    EXPECT_EQ(RecordNumber(), 1) << c.what;
    UseTable("");
  }
}

// The expected count is the number of whole records that fit behind the header; the remainder is
// dropped. Three records and half a record make 97 + 36 + 6 = 139 bytes, and 42 / 12 gives 3. The
// count stored in the header plays no part.
TEST_F(DbfFileTest, RecordCountComesFromTheFileSize) {
  struct Case {
    const char* what;
    DbfBuilder builder;
    std::int32_t count;
  };
  const Case cases[] = {
      {"header says 5, file holds 7", People(7).StoredRecordCount(5), 7},
      {"3 records and the end mark", People(3), 3},
      {"3 records without the end mark", People(3).EndMark(false), 3},
      {"3 records and half a record", People(3).EndMark(false).Trailing("*ABCDE"), 3},
      {"header only", People(0).EndMark(false), 0},
      {"header and end mark", People(0), 0},
  };
  for (const auto& c : cases) {
    Open(Write(c.builder));
    EXPECT_EQ(RecordCount(), c.count) << c.what;
    UseTable("");
  }
}

TEST_F(DbfFileTest, LoadsByNumberAndCode) {
  auto& table = Open(Write(People(3)));
  // 0 means that no record is loaded: opening a table does not load one.
  EXPECT_EQ(table.CurrentRecord(), 0);
  table.LoadRecord(FirstRecord);
  EXPECT_EQ(FieldTextByName("NAME"), "P1      ");
  table.LoadRecord(PreviousRecord);  // on record 1: nothing is read
  EXPECT_TRUE(table.AtBof());
  EXPECT_EQ(table.CurrentRecord(), 1);
  table.LoadRecord(LastRecord);
  EXPECT_EQ(table.CurrentRecord(), 3);
  // A move past either end sets only the flag; the number stays at the record last loaded. The
  // next load that succeeds clears the flag again.
  table.LoadRecord(NextRecord);
  EXPECT_TRUE(table.AtEof());
  EXPECT_EQ(table.CurrentRecord(), 3);
  table.LoadRecord(2);
  EXPECT_FALSE(table.AtEof());
  EXPECT_EQ(FieldTextByName("AGE"), "  2");
  // A number above the count is no error: it sets the end flag and keeps record 2. Zero and
  // negative numbers that are no load code are reported instead, as the next test shows.
  table.LoadRecord(9);
  EXPECT_TRUE(table.AtEof());
  EXPECT_EQ(table.CurrentRecord(), 2);
}

TEST_F(DbfFileTest, BadRecordNumbersAre1002WithContext1207) {
  auto& table = Open(Write(People(2)));
  ErrorRecorder recorder;
  table.LoadRecord(0);
  table.LoadRecord(-5);
  EXPECT_EQ(recorder.Errors(), (std::vector<ReportedError>{{1002, 1207}, {1002, 1207}}));
  EXPECT_EQ(table.CurrentRecord(), 0);
}

TEST_F(DbfFileTest, EmptyTableSetsBothFlagsAndLoadsNothing) {
  auto& table = Open(Write(People(0)));
  // The plain number 1 is in the list as well, because on an empty table even the first record
  // lies past the end.
  for (std::int32_t code : {FirstRecord, LastRecord, NextRecord, 1}) {
    table.LoadRecord(code);
    EXPECT_TRUE(table.AtEof()) << code;
    EXPECT_TRUE(table.AtBof()) << code;
    EXPECT_EQ(table.CurrentRecord(), 0) << code;
  }
}

TEST_F(DbfFileTest, LoadFindsRecordsAnotherProgramAppended) {
  const auto path = Write(People(2));
  auto& table = Open(path);
  // Another program appends record 3 over the end mark.
  {
    // The stream is closed at the end of this block, which flushes the bytes before the table
    // reads them. Record 3 starts at 121, where the old end mark was, and brings a new end mark.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(RecordOffset(3)));
    file << " P3        3\x1A";
  }
  // The table held 2 records when it was opened, so this load succeeds only if the engine looks at
  // the file's size again.
  table.LoadRecord(3);
  EXPECT_FALSE(table.AtEof());
  EXPECT_EQ(FieldTextByName("NAME"), "P3      ");
}

TEST_F(DbfFileTest, DeletedMarkOfARecordAppendedByAnotherProgramRewritesThatRecord) {
  // Records 1 and 2 are deleted and hidden, so the first record shown is the
  // one another program appended after the table was counted.
  DbfBuilder builder;
  builder.Field("NAME", 'C', 8).Field("AGE", 'N', 3);
  builder.DeletedRecord({"P1", "1"}).DeletedRecord({"P2", "2"});
  const auto path = Write(builder);
  Open(path);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(RecordOffset(3)));
    file << " P3        3\x1A";
  }
  // Taken after the other program's append, so that the final comparison allows one changed byte:
  // the deletion flag at 121.
  const Bytes before = ReadFileBytes(path);
  ShowDeleted = false;
  GoTop();
  ASSERT_EQ(RecordNumber(), 3);
  DeleteRecord();
  EXPECT_EQ(RecordCount(), 3) << "no record is added";
  Bytes expected = before;
  expected[RecordOffset(3)] = '*';
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(DbfFileTest, ShortReadLeavesTheRecordBufferAsLoaded) {
  // Three records and the first 6 bytes of a fourth: reading past record 3
  // gets those 6 bytes, which must not end up in the buffer of record 3.
  const auto path = Write(People(3).EndMark(false).Trailing("*ZZZZZ"));
  auto& table = Open(path);
  table.LoadRecord(3);
  const Bytes record3 = table.RecordBuffer();
  // If the partial read went straight into the buffer, it would hold "*ZZZZZ     3": six bytes of
  // the fragment and the last six of record 3.
  table.LoadRecord(NextRecord);
  EXPECT_TRUE(table.AtEof());
  EXPECT_EQ(table.RecordBuffer(), record3);
  DeleteRecord();  // writes record 3 as loaded, with its mark
  UseTable("");
  const Bytes after = ReadFileBytes(path);
  EXPECT_EQ(std::string(after.begin() + RecordOffset(3), after.begin() + RecordOffset(4)),
            "*P3        3");
}

TEST_F(DbfFileTest, DeletedMarkRewritesOneRecordThenTheHeaderAtClose) {
  // The old date and the wrong count of 2 make the header rewrite visible: both must be replaced
  // at the close, and not before.
  const auto path = Write(People(4).Date(1999, 12, 31).StoredRecordCount(2));
  const Bytes before = ReadFileBytes(path);
  Open(path);
  GoToRecord(3);
  DeleteRecord();
  EXPECT_TRUE(IsDeleted());
  Bytes expected = before;
  expected[RecordOffset(3)] = '*';
  EXPECT_EQ(ReadFileBytes(path), expected) << "only record 3 changes before the close";
  // Recalling and deleting again ends on the same mark, so the expected byte at 121 still holds
  // and only header bytes differ after the close.
  RecallRecord();
  DeleteRecord();
  CloseAllTables();
  expected[1] = 124;  // 2024 - 1900
  expected[2] = 3;
  expected[3] = 15;
  expected[4] = 4;  // the count from the file size
  EXPECT_EQ(ReadFileBytes(path), expected);
}

// The year byte counts from 1900, so 2000 must be stored as 100; a two-digit year would give 0.
TEST_F(DbfFileTest, HeaderDateOfJanuary2000) {
  platform::SetToday(platform::LocalDate{2000, 1, 1});
  const auto path = Write(People(1));
  Open(path);
  GoTop();
  DeleteRecord();
  CloseAllTables();
  const Bytes after = ReadFileBytes(path);
  EXPECT_EQ((Bytes{after[1], after[2], after[3]}), (Bytes{100, 1, 1}));
}

TEST_F(DbfFileTest, ReadingOnlyLeavesTheFileUnchanged) {
  // The header claims 9 records where the file holds 3. A close that rewrote the header without a
  // prior write would correct that count and change the bytes.
  const auto path = Write(People(3).StoredRecordCount(9));
  const Bytes before = ReadFileBytes(path);
  Open(path);
  GoTop();
  GoBottom();
  SkipRecords(-1);
  CloseAllTables();
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(DbfFileTest, DeletedMarkWithoutCurrentRecordWritesNothing) {
  // Covers both ways to have no current record: an empty table, and one with records of which none
  // is loaded. Neither call may append, change a mark or cause a header rewrite at the close.
  for (int records : {0, 2}) {
    const auto path = Write(People(records));
    const Bytes before = ReadFileBytes(path);
    Open(path);
    DeleteRecord();  // nothing loaded yet
    RecallRecord();
    EXPECT_EQ(RecordCount(), records);
    CloseAllTables();
    EXPECT_EQ(ReadFileBytes(path), before) << records << " records";
  }
}

TEST_F(DbfFileTest, AppendCoversTheEndMarkOrAHalfRecord) {
  struct Case {
    const char* what;
    DbfBuilder builder;
  };
  // All three files must end up identical. The new record goes to 97 + 3 x 12 = 133, right behind
  // the last whole record, and covers whatever stands there.
  const Case cases[] = {
      {"ends in 0x1A", People(3)},
      {"ends in half a record", People(3).EndMark(false).Trailing("*ABC")},
      {"ends without mark", People(3).EndMark(false)},
  };
  for (const auto& c : cases) {
    const auto path = Write(c.builder);
    auto& table = Open(path);
    GoTop();
    // Changes NAME only in the buffer of record 1. AppendRecord then writes that buffer as record
    // 4, which is why the new record still has the age "  1".
    table.PutStoredText(1, "NEW");
    table.AppendRecord();
    EXPECT_EQ(table.CurrentRecord(), 4) << c.what;
    UseTable("");
    Bytes expected = People(3).Bytes();
    expected.pop_back();  // the old end mark
    const std::string record = std::string(" NEW     ") + "  1";
    expected.insert(expected.end(), record.begin(), record.end());
    expected.push_back(0x1A);
    expected[1] = 124;  // the header: today and 4 records
    expected[2] = 3;
    expected[3] = 15;
    expected[4] = 4;
    EXPECT_EQ(ReadFileBytes(path), expected) << c.what;
  }
}

TEST_F(DbfFileTest, PutRecordBeyondTheCountAppends) {
  const auto path = Write(People(2));
  auto& table = Open(path);
  GoTop();
  // Record 7 of a table with 2 records becomes record 3: the number asked for is dropped, so no
  // gap arises in the file.
  table.PutRecord(7);
  EXPECT_EQ(RecordCount(), 3);
  EXPECT_EQ(table.CurrentRecord(), 3);
}

TEST_F(DbfFileTest, DeletedMarkKeepsAnotherProgramsChangeAndNeverWritesAGoneRecord) {
  const auto path = Write(People(20));
  auto& table = Open(path);
  GoToRecord(1);
  // Another program changes record 1 after the viewer loaded it.
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // The extra 1 skips the deletion flag, so the other program replaces the 8 bytes of NAME and
    // leaves flag and age alone.
    file.seekp(static_cast<std::streamoff>(RecordOffset(1) + 1));
    file << "OTHER   ";
  }
  // Writing back the buffer as loaded would restore "P1". The mark must go onto the record as the
  // file holds it now, and the buffer must follow.
  EXPECT_TRUE(DeleteRecord());
  Bytes after = ReadFileBytes(path);
  EXPECT_EQ(std::string(after.begin() + RecordOffset(1), after.begin() + RecordOffset(2)),
            "*OTHER     1");
  EXPECT_EQ(FieldTextByName("NAME"), "OTHER   ") << "the record as it is now";
  EXPECT_TRUE(IsDeleted());

  // Another program shortens the table to 10 records while record 20 is shown.
  GoToRecord(20);
  // Cuts at 97 + 10 x 12 = 217, right behind record 10, and leaves no end mark.
  std::filesystem::resize_file(path, RecordOffset(11));
  const Bytes shortened = ReadFileBytes(path);
  // A record that is gone is answered with false, not with an error.
  EXPECT_FALSE(DeleteRecord());
  EXPECT_FALSE(RecallRecord());
  EXPECT_EQ(ReadFileBytes(path), shortened) << "nothing written for a record that is gone";
  EXPECT_FALSE(IsDeleted());

  // PutRecord of the old record 20 writes the record after the last, not at 20.
  table.PutRecord(20);
  after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), RecordOffset(12) + 1);
  EXPECT_EQ(std::string(after.begin() + RecordOffset(11), after.end()), " P20      20\x1A");
  CloseAllTables();
  EXPECT_EQ(ReadFileBytes(path)[4], 11) << "the header counts what the file holds";
}

TEST_F(DbfFileTest, ReadOnlyTableOpensAndRefusesWrites) {
  const auto path = Write(People(2));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // The child runs as an ordinary user and needs search permission on the directory to reach the
  // file. It has to be such a user because permission bits do not stop root from writing.
  std::filesystem::permissions(dir_.Path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const Bytes before = ReadFileBytes(path);
  // Each check that fails sets one bit of the child's result.
  const int failed = testkit::RunInChild(
      [&] {
        int bits = 0;
        StartEngine();
        auto& table = Open(path);
        bits |= IsReadOnly() ? 0 : 1;
        GoTop();
        {
          ErrorRecorder recorder;
          DeleteRecord();
          table.AppendRecord();
          // Both calls must report error 5 once and in this order; the recorder lets the code go
          // on after each report.
          bits |= recorder.Errors() == std::vector<ReportedError>{{5, 1102}, {5, 1102}} ? 0 : 2;
          bits |= IsDeleted() ? 4 : 0;
        }
        // The recorder is gone here, so the same refusal must now arrive as an exception. Reaching
        // the line after the call counts as a failure.
        try {
          DeleteRecord();
          bits |= 8;
        } catch (const RunError& error) {
          bits |= error.Code() == 5 ? 0 : 8;
        }
        CloseAllTables();
        return bits;
      },
      /*as_ordinary_user=*/true);
  EXPECT_EQ(failed, 0) << "1 not read-only, 2 wrong reports, 4 mark changed, 8 no error 5";
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(DbfFileTest, WritesWaitForOtherProgramsLocks) {
  // One retry and a wait of 100 ms keep the refused writes short.
  LockRetryLimit = 1;
  platform::LockWaitMilliseconds = 100;
  const auto path = Write(People(3));
  auto& table = Open(path);
  GoToRecord(2);
  struct Case {
    const char* what;
    LockRegion region;
    std::function<void()> write;
    ReportedError error;
  };
  // The order matters. The append region is worked out for a file of 97 + 36 + 1 = 134 bytes,
  // which still holds after the first case because a deleted mark does not change the size. The
  // append itself runs later and moves the end.
  const Case cases[] = {
      {"record 2",
       RecordLockRegion(PeopleHeaderLength, PeopleRecordLength, 2),
       [] { DeleteRecord(); },
       {5, 1202}},
      {"append",
       AppendLockRegion(PeopleHeaderLength + 3 * PeopleRecordLength + 1, PeopleRecordLength),
       [&] { table.AppendRecord(); },
       {5, 1206}},
      {"header", HeaderLockRegion, [&] { table.WriteHeader(); }, {5, 1201}},
  };
  int day = 0;
  for (const auto& c : cases) {
    const Bytes before = ReadFileBytes(path);
    {
      // Lives only inside this block, so the lock is released before the write is repeated below.
      // The refused write must report its own context, leave the file alone and keep no lock.
      testkit::LockHolder other(path, c.region.Offset, c.region.Length);
      ASSERT_TRUE(other.Holding()) << c.what;
      ErrorRecorder recorder;
      c.write();
      EXPECT_EQ(recorder.Errors(), std::vector<ReportedError>{c.error}) << c.what;
      EXPECT_EQ(ReadFileBytes(path), before) << c.what;
      EXPECT_FALSE(table.Locked()) << c.what;
    }
    platform::SetToday(platform::LocalDate{2025, 1, ++day});  // so that the header changes too
    c.write();                                                // the other program has let go
    EXPECT_NE(ReadFileBytes(path), before) << c.what;
  }
  // Only the repeated append added a record; had the refused one counted too, this would be 5.
  EXPECT_EQ(table.CurrentRecord(), 4);
}

// A table whose size query lets another writer append right after the first
// look at the end, as a second program may do between our size query and our
// lock.
class RacedTable : public DbfTable {
 public:
  RacedTable(const Text& name, std::filesystem::path path)
      : DbfTable(name), path_(std::move(path)) {}
  // Returns the size measured before the other writer's append, so the caller goes on with an end
  // that is already out of date. The state check leaves out queries made while the table is being
  // opened, and raced_ limits the append to one.
  std::int64_t GetFileSize() override {
    const std::int64_t size = DbfTable::GetFileSize();
    if (!raced_ && TableState() >= TableOpen) {
      raced_ = true;
      const int fd = ::open(path_.c_str(), O_WRONLY);
      // 13 bytes, a record and its end mark, written at size - 1 over the old end mark. With two
      // records that is 121, and the file grows from 122 to 134 bytes.
      const std::string record = " OTHER    99\x1A";
      (void)!::pwrite(fd, record.data(), record.size(), size - 1);
      ::close(fd);
    }
    return size;
  }

 private:
  std::filesystem::path path_;
  bool raced_ = false;
};

// An append that trusted the first size would write P1 at 121, over the other writer's record. It
// must land at 133 instead, behind OTHER, and the header must count both.
TEST_F(DbfFileTest, AppendLockFollowsAnEndThatMovedBeforeTheGrant) {
  const auto path = Write(People(2));
  RacedTable table(PathWithoutExtension(path), path);
  table.OpenTable();
  table.LoadRecord(1);
  table.AppendRecord();
  table.CloseFile();
  const Bytes after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), RecordOffset(5) + 1);
  EXPECT_EQ(std::string(after.begin() + RecordOffset(3), after.begin() + RecordOffset(4)),
            " OTHER    99");
  EXPECT_EQ(std::string(after.begin() + RecordOffset(4), after.begin() + RecordOffset(5)),
            " P1        1");
  EXPECT_EQ(after[4], 4);
}

TEST_F(DbfFileTest, TwoProcessesAppendingLoseNoRecord) {
  platform::LockWaitMilliseconds = 200;
  const auto path = Write(People(0));
  constexpr int PerProcess = 40;
  // Forked before the table is opened, so that each process opens the file for itself and the two
  // do not share a descriptor.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child has to end in _exit: returning or throwing from here would run the rest of the
    // test and the fixture's cleanup a second time. Failures therefore travel back as the exit
    // status.
    int status = 0;
    try {
      StartEngine();
      UseTable(PathWithoutExtension(path));
      auto& table = *CurrentSlotTable();
      // The table is empty, so there is no record to load; a blank buffer takes its place before
      // NAME is set.
      table.BlankRecord();
      table.PutStoredText(1, "CHILD");
      for (int i = 0; i < PerProcess; ++i) table.AppendRecord();
      CloseAllTables();
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  auto& table = Open(path);
  table.BlankRecord();
  table.PutStoredText(1, "PARENT");
  for (int i = 0; i < PerProcess; ++i) table.AppendRecord();
  // Starts at a value that does not read as a normal exit, so a failed waitpid cannot pass for a
  // child that succeeded.
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(RecordCount(), 2 * PerProcess);
  int parents = 0, children = 0;
  // The total alone would not show whose records survived. Counting by name proves that neither
  // process wrote over the other's.
  for (GoTop(); !AtEof(); SkipRecords(1)) {
    const Text name = FieldTextByName("NAME");
    parents += name == "PARENT  ";
    children += name == "CHILD   ";
  }
  EXPECT_EQ(parents, PerProcess);
  EXPECT_EQ(children, PerProcess);
}

}  // namespace
}  // namespace orvel::engine
