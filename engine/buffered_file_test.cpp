/*
 * Checks BufferedFile against real files in a temporary directory: unit arithmetic, error codes
 * with their contexts, names, byte-range locks and the open-files list. Where an ErrorRecorder
 * exists, reports are collected and the calls return, so one test can go through several failures;
 * without it a report arrives as a RunError. Lock tests set LockWaitMilliseconds before they ask
 * for a range, and use either two objects in this process or a LockHolder.
 */
#include "engine/buffered_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/table_slots.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/lock_holder.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::engine {
namespace {

using testkit::ErrorRecorder;
using testkit::ReportedError;
using Reports = std::vector<ReportedError>;

class BufferedFileTest : public testkit::EngineFixture {
 protected:
  std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, so the text is written and
    // the file closed before the path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  testkit::TempDir dir_;
};

TEST_F(BufferedFileTest, ReadsAndWritesInUnits) {
  const auto path = WriteFile("units.bin", std::string(1000, 'a'));
  BufferedFile file(path.string(), ReadWriteShared);
  file.OpenExisting(10);
  EXPECT_EQ(file.GetFileSize(), 100);
  char buffer[1000];
  file.ReadUnits(90, buffer, 100);  // 10 units before the end
  EXPECT_EQ(file.LastTransfer(), 10);
  EXPECT_EQ(file.Position(), 190);
  // The position is 190 although the file ended at unit 100, so this write leaves a gap of units
  // 100 to 189 that reads as zero bytes.
  file.WriteUnits(-1, std::string(10, 'b').data(), 1);  // at the current position
  EXPECT_EQ(file.GetFileSize(), 191);
  // The start is 191 - 1 = 190: the first unit replaces the b's, the second makes the file 192
  // units long.
  file.WriteAtEnd(std::string(20, 'c').data(), 2, 1);  // over the last unit
  EXPECT_EQ(file.GetFileSize(), 192);
  // Unit 189 is the last one of the gap, hence ten zero bytes before the twenty c's.
  file.ReadUnits(189, buffer, 3);
  EXPECT_EQ(std::string(buffer, 30), std::string(10, 0) + std::string(20, 'c'));
  file.CloseFile();
}

TEST_F(BufferedFileTest, FailuresReportTheSystemCodeWithTheOperationsContext) {
  ErrorRecorder recorder;
  BufferedFile missing((dir_ / "none.bin").string(), ReadWriteShared);
  EXPECT_FALSE(missing.Exists());
  missing.OpenExisting(1);
  missing.CreateFile(1);  // the directory is fine: this works
  missing.CloseFile();
  BufferedFile nowhere((dir_ / "no/such/dir.bin").string(), ReadWriteShared);
  nowhere.CreateFile(1);
  // This file is never opened, so its sharing comes from the mode alone; the three refusals are
  // decided before the disk is touched.
  BufferedFile shared(WriteFile("shared.bin", "x").string(), ReadWriteShared);
  shared.EraseFile();
  shared.RenameFile((dir_ / "other.bin").string());
  shared.TruncateAt(0);
  char byte;
  shared.ReadUnits(0, &byte, 1);  // not open
  // The order is that of the calls. The successful CreateFile and CloseFile of `missing` add no
  // entry.
  EXPECT_EQ(recorder.Errors(),
            (Reports{{2, 1107}, {2, 1108}, {5, 1104}, {5, 1106}, {5, 1109}, {100, 1101}}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "shared.bin"));
}

TEST_F(BufferedFileTest, ErrorMessageNamesTheFileAndTheSystemsText) {
  BufferedFile missing((dir_ / "gone.dbf").string(), ReadWriteShared);
  const auto error = testkit::RunErrorOf([&] { missing.OpenExisting(1); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), 2);
  EXPECT_EQ(error->Context(), 1107);
  EXPECT_EQ(std::string(error->what()),
            "run-time error 2: file not found: " + (dir_ / "gone.dbf").string() +
                ": No such file or directory");
}

TEST_F(BufferedFileTest, UnsharedFileMayBeErasedRenamedAndCut) {
  const auto path = WriteFile("plain.bin", "0123456789");
  // AccessReadWrite is 2, not above 8, so the object is unshared from the start.
  BufferedFile file(path.string(), AccessReadWrite);
  EXPECT_FALSE(file.SharedAccess());
  file.OpenExisting(1);
  EXPECT_EQ(file.LockRange(0, 1), 1) << "no locks without sharing";
  file.TruncateAt(4);
  EXPECT_EQ(file.GetFileSize(), 4);
  file.CloseFile();
  file.RenameFile((dir_ / "renamed.bin").string());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "renamed.bin"));
  file.EraseFile();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "renamed.bin"));
}

TEST_F(BufferedFileTest, NameKeeps80CharactersWhileTheFileKeepsItsWholeName) {
  // The file name alone has 94 characters, so the limit of 80 cuts it whatever the directory is.
  const std::string long_name = std::string(90, 'n') + ".bin";
  const auto path = WriteFile(long_name, "abc");
  BufferedFile file(path.string(), ReadWriteShared);
  EXPECT_EQ(file.Name().size(), 80u);
  EXPECT_EQ(file.PathName(), path.string());
  file.OpenExisting(1);
  EXPECT_EQ(file.GetFileSize(), 3);
  file.CloseFile();
}

TEST_F(BufferedFileTest, OneRangePerFileAndTheExitStepReleasesIt) {
  const auto path = WriteFile("lock.bin", "0123456789");
  // With no wait, a range held by the other object is refused without delay.
  platform::LockWaitMilliseconds = 0;
  BufferedFile file(path.string(), ReadWriteShared);
  file.OpenExisting(1);
  EXPECT_TRUE(file.SharedAccess());
  // The range lies far beyond the ten bytes of the file; locking does not need the bytes to exist.
  EXPECT_EQ(file.LockRange(0x40000000, 10), 0);
  EXPECT_EQ(file.LockRange(0x40000000, 10), 0) << "the same range again";
  EXPECT_EQ(file.LockRange(0x40000000, 11), 33) << "a second range";
  BufferedFile other(path.string(), ReadWriteShared);
  other.OpenExisting(1);
  EXPECT_EQ(other.LockRange(0x40000000, 1), 33);
  EXPECT_EQ(OpenFilesList().Count(), 2);
  // The exit step gives up the lock but leaves `file` open, so it can lock again below.
  EngineExitStep();
  EXPECT_FALSE(file.Locked());
  EXPECT_EQ(other.LockRange(0x40000000, 1), 0);
  EXPECT_EQ(other.UnlockRange(), 0);
  // Ten units of one byte lock bytes 0 to 9, which leaves byte 10 free for the other object.
  EXPECT_EQ(file.LockWholeFile(), 0);
  EXPECT_EQ(other.LockRange(9, 1), 33) << "the file's ten bytes are locked";
  EXPECT_EQ(other.LockRange(10, 1), 0);
}

TEST_F(BufferedFileTest, FilesLeaveTheOpenFilesListWhenTheyGo) {
  const auto path = WriteFile("list.bin", "");
  {
    BufferedFile a(path.string(), ReadWriteShared);
    BufferedFile b(path.string(), ReadWriteShared);
    EXPECT_EQ(OpenFilesList().Count(), 2);
    EXPECT_EQ(OpenFilesList().At(1), &b);
  }
  EXPECT_EQ(OpenFilesList().Count(), 0);
}

TEST_F(BufferedFileTest, ALockHeldByAnotherProcessIsRefusedAfterTheWait) {
  const auto path = WriteFile("held.bin", "0123456789");
  platform::LockWaitMilliseconds = 100;
  BufferedFile file(path.string(), ReadWriteShared);
  file.OpenExisting(1);
  testkit::LockHolder other(path, 0, 8);
  ASSERT_TRUE(other.Holding());
  EXPECT_EQ(file.LockRange(0, 1), 33);
  EXPECT_FALSE(file.Locked());
  // The refused attempt left no range marked as held, so the rule of one range per object does not
  // stop this one. The holder has bytes 0 to 7, so byte 8 is free.
  EXPECT_EQ(file.LockRange(8, 2), 0);
}

}  // namespace
}  // namespace orvel::engine
