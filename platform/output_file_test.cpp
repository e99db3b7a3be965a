#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/dbf_builder.h"
#include "testkit/temp_dir.h"

namespace orvel::platform {
namespace {

// Small pieces, a piece larger than the buffer and single characters arrive
// in order, and Create empties a file that was there.
TEST(OutputFile, WritesEveryPieceInOrderAndReplacesTheFile) {
  testkit::TempDir dir;
  const auto path = dir / "out.txt";
  std::ofstream(path) << "old contents that must go";
  OutputFile file;
  ASSERT_FALSE(file.Create(path.string(), false));
  const std::string large(200000, 'x');
  std::string expected;
  for (int i = 0; i < 3; ++i) {
    file.Stream() << "line " << i << "\r\n";
    file.Stream().write(large.data(), static_cast<std::streamsize>(large.size()));
    file.Stream().put('.');
    expected += "line " + std::to_string(i) + "\r\n" + large + ".";
  }
  EXPECT_TRUE(file.Stream().good());
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(testkit::ReadFileText(path), expected);
}

TEST(OutputFile, CreateAndWriteFailuresGiveTheSystemsCodes) {
  testkit::TempDir dir;
  OutputFile missing;
  const auto error = missing.Create((dir / "no" / "such.txt").string(), false);
  EXPECT_EQ(error.Code, FileNotFound);
  EXPECT_EQ(error.Errno, ENOENT);

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  OutputFile full;
  ASSERT_FALSE(full.Create("/dev/full", false));
  full.Stream() << "fits in the buffer";
  EXPECT_TRUE(full.Stream().good());
  full.Stream().flush();
  EXPECT_FALSE(full.Stream().good());
  EXPECT_EQ(full.Error().Code, DiskWriteError);
  EXPECT_EQ(full.Error().Errno, ENOSPC);
  // Later writes fail too, and Close reports the first failure.
  full.Stream().clear();
  full.Stream() << std::string(100000, 'y');
  EXPECT_FALSE(full.Stream().good());
  EXPECT_EQ(full.Close().Errno, ENOSPC);
}

// The new version has no name until Close puts it in place; one never
// closed goes, and the old file stays as it was.
TEST(OutputFile, AReplacementTakesThePlaceOfTheFileOnlyWhenClosed) {
  testkit::TempDir dir;
  const auto path = dir / "out.txt";
  std::ofstream(path) << "old";
  const auto entries = [&dir] {
    return std::distance(std::filesystem::directory_iterator(dir.Path()),
                         std::filesystem::directory_iterator());
  };
  {
    OutputFile dropped;
    ASSERT_FALSE(dropped.Replace(path.string()));
    dropped.Stream() << "never closed";
    dropped.Stream().flush();
    EXPECT_EQ(entries(), 1);
  }
  EXPECT_EQ(testkit::ReadFileText(path), "old");
  EXPECT_EQ(entries(), 1);
  OutputFile file;
  ASSERT_FALSE(file.Replace(path.string()));
  file.Stream() << "new";
  file.Stream().flush();
  EXPECT_EQ(testkit::ReadFileText(path), "old");
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(testkit::ReadFileText(path), "new");
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(file.Replace((dir / "no" / "such.txt").string()).Code, FileNotFound);
}

}  // namespace
}  // namespace orvel::platform
