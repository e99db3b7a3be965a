// One table shared by four real processes at once, each through its own
// engine: three writers append records and set deleted marks while a fourth
// changes a field of the same records the way a careful program does (record
// lock, read again, change, write). Afterwards every append, every mark and
// every field change is in the file, no record is forged, and the header
// counts what the file holds.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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

}  // namespace
}  // namespace orvel::engine
