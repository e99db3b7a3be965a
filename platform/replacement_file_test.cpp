#include "platform/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/dbf_builder.h"
#include "testkit/temp_dir.h"

namespace orvel::platform {
namespace {

std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// Both ways of making the new version, for a short name and for the longest
// name a folder holds: no name at all, or a temporary name that fits beside
// the target; the previous file keeps its place and its permission bits
// until Commit, and afterwards the folder holds the target alone.
TEST(ReplacementFile, ANewVersionTakesThePlaceOfTheOldOneAndNothingIsLeft) {
  using Naming = ReplacementFile::Naming;
  for (const auto naming : {Naming::Unnamed, Naming::Named}) {
    for (const std::string& name : {std::string("out.txt"), std::string(251, 'n') + ".txt"}) {
      SCOPED_TRACE(std::to_string(naming == Naming::Named) + " " + std::to_string(name.size()));
      testkit::TempDir dir;
      const auto path = dir / name;
      std::ofstream(path) << "old";
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      ReplacementFile file;
      ASSERT_FALSE(file.Open(path.string(), naming));
      const int fd = file.ReleaseDescriptor();
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "new", 3), 3);
      ASSERT_EQ(::close(fd), 0);
      const auto during = Entries(dir.Path());
      EXPECT_EQ(during.size(), naming == Naming::Named ? 2u : 1u);
      EXPECT_EQ(file.WrittenPath().empty(), naming == Naming::Unnamed);
      EXPECT_EQ(testkit::ReadFileText(path), "old");
      ASSERT_FALSE(file.Commit());
      EXPECT_EQ(testkit::ReadFileText(path), "new");
      EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{name});
      struct stat status {};
      ASSERT_EQ(::stat(path.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0640u);
    }
  }
}

// A version dropped before Commit leaves the folder as it was, whichever way
// it was made.
TEST(ReplacementFile, ADroppedVersionLeavesNothing) {
  for (const auto naming : {ReplacementFile::Naming::Unnamed, ReplacementFile::Naming::Named}) {
    testkit::TempDir dir;
    {
      ReplacementFile file;
      ASSERT_FALSE(file.Open((dir / "new.txt").string(), naming));
      const int fd = file.ReleaseDescriptor();
      ASSERT_EQ(::write(fd, "half", 4), 4);
      ::close(fd);
    }
    EXPECT_TRUE(Entries(dir.Path()).empty());
  }
}

}  // namespace
}  // namespace orvel::platform
