// One table shared by four real processes at once, each through its own
// engine: three writers append records and set deleted marks while a fourth
// changes a field of the same records the way a careful program does (record
// lock, read again, change, write). Afterwards every append, every mark and
// every field change is in the file, no record is forged, and the header
// counts what the file holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/slot_table.h"
#include "engine/table_slots.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/temp_dir.h"

namespace orvel::engine {
namespace {

using testkit::DbfBuilder;

constexpr int Writers = 3;
constexpr int AppendsPerWriter = 300;
constexpr int SharedRecords = 30;
constexpr int MarkRounds = 300;        // each writer sets its shared records' marks this often
constexpr int ChangesPerRecord = 300;  // the fourth process adds 1 to COUNT of each shared record
constexpr int HeaderLength = 32 + 3 * 32 + 1;
constexpr int RecordLength = 1 + 2 + 6 + 6;

// OWNER C 2, ID N 6, COUNT N 6. Shared records are owned by "S"; writer w
// appends records owned by "W1".."W3" with ID 1, 2, ...
DbfBuilder SharedTable() {
  DbfBuilder builder;
  builder.Field("OWNER", 'C', 2).Field("ID", 'N', 6).Field("COUNT", 'N', 6);
  for (int id = 1; id <= SharedRecords; ++id) builder.Record({"S", std::to_string(id), "0"});
  return builder;
}

// The last mark writer w leaves on shared record `id`: the records are dealt
// out to the writers, and each ends on deleted for even IDs.
bool FinalSharedMark(int id) { return id % 2 == 0; }
int SharedRecordWriter(int id) { return id % Writers + 1; }
// Writers mark every third record they append.
bool AppendedMark(int id) { return id % 3 == 0; }

int RunWriter(const std::string& table, int writer) {
  StartEngine();
  UseTable(table);
  SlotTable& slot = *CurrentSlotTable();
  int round = 0;
  for (int id = 1; id <= AppendsPerWriter; ++id) {
    slot.BlankRecord();
    slot.PutStoredText(1, "W" + std::to_string(writer));
    slot.PutStoredText(2, std::to_string(id));
    slot.PutStoredText(3, "0");
    slot.AppendRecord();
    if (AppendedMark(id) && !DeleteRecord()) return 1;
    // Between appends, a round over this writer's shared records: deleted
    // and recalled by turns, the last round leaving the final mark.
    if (id % (AppendsPerWriter / MarkRounds) == 0 && round < MarkRounds) {
      ++round;
      for (int shared = 1; shared <= SharedRecords; ++shared) {
        if (SharedRecordWriter(shared) != writer) continue;
        GoToRecord(shared);
        // The record is on the screen a while before the key comes.
        FieldText(3);
        std::this_thread::yield();
        const bool deleted = round == MarkRounds ? FinalSharedMark(shared) : round % 2 == 1;
        if (!(deleted ? DeleteRecord() : RecallRecord())) return 2;
      }
    }
  }
  CloseAllTables();
  return round == MarkRounds ? 0 : 3;
}

int RunFieldChanger(const std::string& table) {
  StartEngine();
  UseTable(table);
  SlotTable& slot = *CurrentSlotTable();
  for (int change = 0; change < ChangesPerRecord; ++change) {
    for (int id = 1; id <= SharedRecords; ++id) {
      GoToRecord(id);
      if (!slot.LockRecord()) return 1;
      slot.LoadRecord(id);  // again, under the lock
      slot.PutNumber(3, slot.GetNumber(3) + 1);
      slot.PutCurrentRecord();
      slot.ReleaseLock();
    }
  }
  CloseAllTables();
  return 0;
}

class TableSharingTest : public testkit::EngineFixture {
 protected:
  testkit::TempDir dir_;
};

TEST_F(TableSharingTest, FourProcessesLoseNothingAndForgeNothing) {
  const auto path = SharedTable().WriteTo(dir_ / "SHARED.DBF");
  const std::string table = testkit::PathWithoutExtension(path);
  // The children wait at this pipe until all of them exist, so that they run together.
  std::array<int, 2> start{};
  ASSERT_EQ(::pipe(start.data()), 0);
  std::vector<pid_t> children;
  for (int process = 0; process <= Writers; ++process) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char go = 0;
      int status = ::read(start[0], &go, 1) == 0 ? 0 : 100;
      try {
        if (status == 0)
          status = process < Writers ? RunWriter(table, process + 1) : RunFieldChanger(table);
      } catch (...) {
        status = 99;
      }
      ::_exit(status);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);  // all children start
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = -1;
    ::waitpid(children[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "process " << i << " ended with " << status;
  }

  const int records = SharedRecords + Writers * AppendsPerWriter;
  EXPECT_EQ(std::filesystem::file_size(path), HeaderLength + records * RecordLength + 1u)
      << "every record and the end mark";
  const auto bytes = testkit::ReadFileBytes(path);
  EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, records)
      << "the header counts the records after the last close";

  UseTable(table);
  std::map<std::string, std::vector<int>> ids;
  int wrong_marks = 0, wrong_counts = 0, forged = 0;
  for (GoTop(); !AtEof(); SkipRecords(1)) {
    const Text owner = TrimRight(FieldTextByName("OWNER"));
    const int id = static_cast<int>(FieldNumericValue(2));
    const Text flag = RecordNumber() > 0 ? Text(1, CurrentSlotTable()->RecordBuffer()[0]) : "";
    if (flag != " " && flag != "*") ++forged;
    if (owner == "S") {
      wrong_marks += IsDeleted() != FinalSharedMark(id);
      wrong_counts += FieldNumericValue(3) != ChangesPerRecord;
    } else if (owner.size() == 2 && owner[0] == 'W') {
      wrong_marks += IsDeleted() != AppendedMark(id);
    } else {
      ++forged;
    }
    ids[owner].push_back(id);
  }
  EXPECT_EQ(forged, 0);
  EXPECT_EQ(wrong_marks, 0);
  EXPECT_EQ(wrong_counts, 0) << "field changes lost to a mark written from a stale record";
  for (int writer = 1; writer <= Writers; ++writer) {
    const auto& appended = ids["W" + std::to_string(writer)];
    ASSERT_EQ(appended.size(), static_cast<std::size_t>(AppendsPerWriter)) << writer;
    for (int id = 1; id <= AppendsPerWriter; ++id) EXPECT_EQ(appended[id - 1], id) << writer;
  }
  EXPECT_EQ(ids["S"].size(), static_cast<std::size_t>(SharedRecords));
}

// A program that writes a field without any lock, as many do, while F8 flips
// the marks of the same records in another process. The writer reads each
// field back before its next write: another value than its last one means
// that a mark's write put back the field as it was before.
constexpr int UnlockedRecords = 4;
constexpr int UnlockedFieldLength = 8;
constexpr int Flips = 20000;

DbfBuilder UnlockedTable() {
  DbfBuilder builder;
  builder.Field("COUNT", 'N', UnlockedFieldLength);
  for (int id = 1; id <= UnlockedRecords; ++id) builder.Record({"0"});
  return builder;
}

// Writes 1, 2, 3 ... into every record's field until `stop` has something to
// read; gives the values found put back (at most 100), or 101 up on a failure.
int RunUnlockedWriter(const std::string& path, int stop) {
  constexpr int Header = 32 + 32 + 1;
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return 101;
  int put_back = 0;
  std::array<long, UnlockedRecords> last{};
  for (long round = 1;; ++round) {
    for (int record = 0; record < UnlockedRecords; ++record) {
      const off_t at = Header + record * (1 + UnlockedFieldLength) + 1;
      char field[24] = {};
      if (::pread(fd, field, UnlockedFieldLength, at) != UnlockedFieldLength) return 102;
      if (std::strtol(field, nullptr, 10) != last[record]) ++put_back;
      std::snprintf(field, sizeof field, "%*ld", UnlockedFieldLength, round % 100000000);
      if (::pwrite(fd, field, UnlockedFieldLength, at) != UnlockedFieldLength) return 103;
      last[record] = round % 100000000;
    }
    pollfd ended{stop, POLLIN, 0};
    if (round % 16 == 0 && ::poll(&ended, 1, 0) > 0) break;
  }
  ::close(fd);
  return std::min(put_back, 100);
}

int RunMarkFlipper(const std::string& table) {
  StartEngine();
  UseTable(table);
  for (int flip = 0; flip < Flips; ++flip) {
    GoToRecord(flip % UnlockedRecords + 1);
    const bool deleted = (flip / UnlockedRecords) % 2 == 0;
    if (!(deleted ? DeleteRecord() : RecallRecord())) return 1;
  }
  CloseAllTables();
  return 0;
}

TEST_F(TableSharingTest, MarksNeverPutBackAFieldWrittenWithoutALock) {
  const auto path = UnlockedTable().WriteTo(dir_ / "FIELDS.DBF");
  const std::string table = testkit::PathWithoutExtension(path);
  std::array<int, 2> start{}, stop{};
  ASSERT_EQ(::pipe(start.data()), 0);
  ASSERT_EQ(::pipe(stop.data()), 0);
  std::array<pid_t, 2> children{};
  for (int process = 0; process < 2; ++process) {
    children[process] = ::fork();
    ASSERT_GE(children[process], 0);
    if (children[process] == 0) {
      ::close(start[1]);
      ::close(stop[1]);
      char go = 0;
      int status = ::read(start[0], &go, 1) == 0 ? 0 : 110;
      try {
        if (status == 0)
          status = process == 0 ? RunUnlockedWriter(path, stop[0]) : RunMarkFlipper(table);
      } catch (...) {
        status = 111;
      }
      ::_exit(status);
    }
  }
  ::close(start[0]);
  ::close(start[1]);  // both start
  ::close(stop[0]);
  int status = -1;
  ::waitpid(children[1], &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the flipper ended with " << status;
  ASSERT_EQ(::write(stop[1], "x", 1), 1);  // the writer stops
  ::close(stop[1]);
  ::waitpid(children[0], &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "fields put back by a mark's write (101 up: a failure)";

  // Each record keeps the writer's last number and the flipper's last mark.
  const auto bytes = testkit::ReadFileBytes(path);
  const std::string last_field(bytes.begin() + 32 + 32 + 1 + 1,
                               bytes.begin() + 32 + 32 + 1 + 1 + UnlockedFieldLength);
  for (int record = 0; record < UnlockedRecords; ++record) {
    const auto at = bytes.begin() + 32 + 32 + 1 + record * (1 + UnlockedFieldLength);
    const bool deleted = ((Flips - 1) / UnlockedRecords) % 2 == 0;
    EXPECT_EQ(at[0], deleted ? '*' : ' ') << record;
    EXPECT_EQ(std::string(at + 1, at + 1 + UnlockedFieldLength), last_field) << record;
  }
}

}  // namespace
}  // namespace orvel::engine
