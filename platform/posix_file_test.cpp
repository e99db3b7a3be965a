/*
 * Checks the file services against real files in temporary folders, along with the name lookup of
 * platform/file_lookup.h. SystemError converts to true on failure, so ASSERT_FALSE around a call
 * means that it must succeed. Checks that depend on permissions run in a child process under an
 * ordinary user, and the lock test needs a second process as the rival holder. That test also
 * changes the global LockWaitMilliseconds and sets it back to 2000 at its end.
 */
#include "platform/posix_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/file_lookup.h"
#include "testkit/child_process.h"
#include "testkit/dbf_builder.h"
#include "testkit/lock_holder.h"
#include "testkit/temp_dir.h"

namespace orvel::platform {
namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
  // The unnamed stream is destroyed at the end of the statement, so the text is in the file before
  // the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SystemCode, MapsErrnoToTheSystemsCodes) {
  struct Case {
    int errno_value;
    IoDirection direction;
    int code;
  };
  // EIO and EBADF have no case of their own in SystemCode, so they appear with both directions to
  // show the 100 and 101 fallback.
  const Case cases[] = {
      {ENOENT, IoDirection::Read, 2},    {ENOTDIR, IoDirection::Read, 2},
      {EACCES, IoDirection::Write, 5},   {EROFS, IoDirection::Write, 5},
      {EPERM, IoDirection::Read, 5},     {EMFILE, IoDirection::Read, 4},
      {ENFILE, IoDirection::Read, 4},    {ENOSPC, IoDirection::Write, 101},
      {EDQUOT, IoDirection::Write, 101}, {EFBIG, IoDirection::Write, 101},
      {EIO, IoDirection::Write, 101},    {EIO, IoDirection::Read, 100},
      {EBADF, IoDirection::Read, 100},   {EBADF, IoDirection::Write, 101},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemCode(c.errno_value, c.direction), c.code) << c.errno_value;
  }
  EXPECT_EQ((SystemError{2, ENOENT}).Text(), "No such file or directory");
  EXPECT_EQ((SystemError{5, 0}).Text(), "");
}

TEST(PosixFile, PositionedReadsAndWritesWithShortReadAtTheEnd) {
  testkit::TempDir dir;
  const auto path = dir / "f.bin";
  PosixFile file;
  ASSERT_FALSE(file.Create(path));
  std::size_t moved = 0;
  // Writing at offset 4 of an empty file leaves a gap of four zero bytes, hence the size 4 + 6 =
  // 10 below.
  ASSERT_FALSE(file.WriteAt(4, "abcdef", 6, moved));
  EXPECT_EQ(moved, 6u);
  std::int64_t size = 0;
  ASSERT_FALSE(file.Size(size));
  EXPECT_EQ(size, 10);
  char buffer[16] = {};
  // The letters lie at offsets 4 to 9, so reading from 6 finds "cdef" and then the end of the
  // file.
  ASSERT_FALSE(file.ReadAt(6, buffer, 16, moved));
  EXPECT_EQ(moved, 4u);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  // Starting beyond the end is no failure either, and moved must drop from 4 to 0.
  ASSERT_FALSE(file.ReadAt(100, buffer, 4, moved));
  EXPECT_EQ(moved, 0u);
  ASSERT_FALSE(file.Truncate(5));
  ASSERT_FALSE(file.Size(size));
  EXPECT_EQ(size, 5);
  EXPECT_FALSE(file.Flush());
  EXPECT_FALSE(file.Close());
}

TEST(PosixFile, ReadsAndWritesBeyondFourGigabytes) {
  testkit::TempDir dir;
  PosixFile file;
  ASSERT_FALSE(file.Create(dir / "sparse.bin"));
  // Cut to 32 bits this offset would be 7, and the size below would come out as 8 instead of far +
  // 1.
  const std::int64_t far = (std::int64_t{1} << 32) + 7;
  std::size_t moved = 0;
  if (file.WriteAt(far, "X", 1, moved)) GTEST_SKIP() << "no large files here";
  char byte = 0;
  ASSERT_FALSE(file.ReadAt(far, &byte, 1, moved));
  EXPECT_EQ(byte, 'X');
  std::int64_t size = 0;
  ASSERT_FALSE(file.Size(size));
  EXPECT_EQ(size, far + 1);
}

TEST(PosixFile, OpeningFailuresGiveTheSystemsCodes) {
  testkit::TempDir dir;
  PosixFile file;
  const auto missing = file.OpenExisting(dir / "none", OpenAccess::ReadWrite);
  EXPECT_EQ(missing.Code, 2);
  EXPECT_EQ(missing.Errno, ENOENT);
  EXPECT_EQ(file.OpenExisting(dir / "none/deeper", OpenAccess::ReadWrite).Code, 2);
  // Even reading is refused for a folder: the check of the file type comes before the open.
  EXPECT_EQ(file.OpenExisting(dir.Path(), OpenAccess::ReadOnly).Code, 5);
  EXPECT_EQ(EraseFile(dir / "none").Code, 2);
}

TEST(PosixFile, SpecialFilesAreRefusedWithoutWaitingAsRootAndAsAnOrdinaryUser) {
  testkit::TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  ASSERT_EQ(::mkfifo((dir / "fifo.dbf").c_str(), 0644), 0);  // nobody may only read it
  std::filesystem::create_directory(dir / "folder.dbf");
  // A link to itself makes both stat and open fail with ELOOP, which has no code of its own and so
  // becomes 100 with the system's text.
  std::filesystem::create_symlink(dir / "loop.dbf", dir / "loop.dbf");
  struct Case {
    std::filesystem::path path;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {dir / "fifo.dbf", 5, "not a regular file"},
      {dir / "folder.dbf", 5, "not a regular file"},
      {"/dev/null", 5, "not a regular file"},
      {"/dev/zero", 5, "not a regular file"},
      {dir / "loop.dbf", 100, "Too many levels of symbolic links"},
  };
  for (const bool ordinary_user : {false, true}) {
    for (const auto& c : cases) {
      for (const auto access : {OpenAccess::ReadWriteOrReadOnly, OpenAccess::ReadOnly}) {
        // The check runs in a child so that the alarm can end it without ending the test program.
        // The outcome travels back as a number, since a gtest failure recorded in another process
        // would not count here.
        const int result = testkit::RunInChild(
            [&] {
              ::alarm(10);  // a wait for the other end of the FIFO ends the child
              PosixFile file;
              const auto error = file.OpenExisting(c.path, access);
              return error.Code == c.code && error.Text() == c.text && !file.IsOpen() ? 0 : 1;
            },
            ordinary_user);
        EXPECT_EQ(result, 0) << c.path << (ordinary_user ? " as nobody" : " as root");
      }
    }
  }
}

TEST(PosixFile, ReadOnlyFileOpensForReadingOnlyAndRefusesWrites) {
  testkit::TempDir dir;
  const auto path = dir / "ro.bin";
  WriteText(path, "data");
  ::chmod(path.c_str(), 0444);
  ::chmod(dir.Path().c_str(), 0755);
  // Root may write to a file of mode 0444, so the refusal can be seen only as an ordinary user.
  const int failed = testkit::RunInChild(
      [&] {
        // Each check that fails sets a bit of its own, so one number names them all: 12 means 4 +
        // 8, not read-only and wrote.
        int bits = 0;
        PosixFile file;
        bits |= file.OpenExisting(path, OpenAccess::ReadWrite).Code == 5 ? 0 : 1;
        // The refused ReadWrite attempt left the object closed; this mode meets the same refusal
        // and then opens for reading.
        bits |= file.OpenExisting(path, OpenAccess::ReadWriteOrReadOnly) ? 2 : 0;
        bits |= file.IsReadOnly() ? 0 : 4;
        std::size_t moved = 0;
        bits |= file.WriteAt(0, "x", 1, moved).Code == 5 ? 0 : 8;
        char buffer[4];
        bits |= !file.ReadAt(0, buffer, 4, moved) && moved == 4 ? 0 : 16;
        return bits;
      },
      /*as_ordinary_user=*/true);
  EXPECT_EQ(failed, 0) << "1 opened for writing, 2 not opened, 4 not read-only, 8 wrote, "
                          "16 did not read";
}

TEST(PosixFile, LastWriteDateIsLocalForAnyYear) {
  testkit::TempDir dir;
  const auto path = dir / "dated.bin";
  WriteText(path, "x");
  // 2099 lies past 2038, where a signed 32-bit count of seconds ends.
  for (const int year : {1975, 2024, 2099}) {
    ASSERT_TRUE(testkit::SetLastWriteDate(path, year, 7, 14));
    PosixFile file;
    ASSERT_FALSE(file.OpenExisting(path, OpenAccess::ReadOnly));
    LocalDate date;
    ASSERT_FALSE(file.LastWriteDate(date));
    EXPECT_EQ(date, (LocalDate{year, 7, 14}));
  }
}

TEST(PosixFile, LocksExcludeOtherProcessesAndOtherOpensButNotReaders) {
  testkit::TempDir dir;
  const auto path = dir / "locked.bin";
  WriteText(path, "0123456789");
  LockWaitMilliseconds = 150;
  PosixFile mine;
  ASSERT_FALSE(mine.OpenExisting(path, OpenAccess::ReadWrite));
  EXPECT_TRUE(mine.SupportsLocks());
  {
    // The other process holds the ten bytes 0x40000000 to 0x40000009, so 0x40000005 falls inside
    // and 0x4000000A is the first free byte.
    testkit::LockHolder other(path, 0x40000000, 10);
    ASSERT_TRUE(other.Holding());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(mine.Lock(0x40000005, 1).Code, 33);
    // The refusal may come only after the whole wait, which shows that Lock kept trying.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
    EXPECT_FALSE(mine.Lock(0x4000000A, 5)) << "the next bytes are free";
    EXPECT_FALSE(mine.Unlock(0x4000000A, 5));
    std::size_t moved = 0;
    char buffer[10];
    EXPECT_FALSE(mine.ReadAt(0, buffer, 10, moved)) << "locks lie beyond the data";
  }
  // The holder went out of scope with the block above. This lock stays in place and is the one
  // that second runs into below.
  EXPECT_FALSE(mine.Lock(0x40000005, 1)) << "granted once the other process let go";
  // Open-file-description locks: a second open in the same process is
  // excluded too, which classic record locks would not do.
  PosixFile second;
  ASSERT_FALSE(second.OpenExisting(path, OpenAccess::ReadWrite));
  // With no wait, Lock makes one attempt and returns at once.
  LockWaitMilliseconds = 0;
  EXPECT_EQ(second.Lock(0x40000005, 1).Code, 33);
  mine.Close();  // closing releases the lock
  EXPECT_FALSE(second.Lock(0x40000005, 1));
  LockWaitMilliseconds = 2000;
}

// Needs a file system that tells upper from lower case, since two of the files differ in nothing
// else.
TEST(ResolveFileName, ExactNameFirstThenWithoutCase) {
  testkit::TempDir dir;
  WriteText(dir / "customer.dbf", "");
  WriteText(dir / "CUSTOMER.DBT", "");
  WriteText(dir / "Mixed.Dbf", "");
  WriteText(dir / "mixed.DBF", "");
  std::filesystem::create_directory(dir / "FOLDER.DBF");
  const std::string base = dir.Path().string() + "/";
  struct Case {
    std::string path;
    std::string found;
  };
  // For MIXED.DBF no exact name exists and two files match without case; "Mixed.Dbf" wins because
  // 'M' (0x4D) sorts before 'm' (0x6D).
  const Case cases[] = {
      {base + "customer.dbf", base + "customer.dbf"},
      {base + "CUSTOMER.DBF", base + "customer.dbf"},
      {base + "customer.dbt", base + "CUSTOMER.DBT"},
      {base + "MIXED.DBF", base + "Mixed.Dbf"},  // the first in byte order
      {base + "mixed.DBF", base + "mixed.DBF"},  // exact name first
      {base + "folder.dbf", ""},                 // directories never match
      {base + "none.dbf", ""},
      {base + "NOSUCHDIR/x.dbf", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveFileName(c.path), c.found) << c.path;
  EXPECT_TRUE(FileExists(base + "CUSTOMER.dbf"));
  // The name matches exactly here, yet a folder does not count as a file.
  EXPECT_FALSE(FileExists(base + "FOLDER.DBF"));
}

TEST(ResolveFileName, NameWithoutDirectoryLooksInTheWorkingDirectory) {
  testkit::TempDir dir;
  WriteText(dir / "table.dbf", "");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const std::string found = ResolveFileName("TABLE.DBF");
  // The working directory belongs to the whole process, so it is put back before the check and
  // before the temporary folder goes away.
  std::filesystem::current_path(previous);
  // The result stays relative, with no folder put in front of it.
  EXPECT_EQ(found, "table.dbf");
}

}  // namespace
}  // namespace orvel::platform
