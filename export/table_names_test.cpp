#include "export/table_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/table_slots.h"
#include "testkit/dbf_builder.h"
#include "testkit/temp_dir.h"

namespace orvel::exporting {
namespace {

using testkit::DbfBuilder;
using testkit::TempDir;

TEST(TableNames, SplitAtTheLastSlashAndTheLastDotAfterIt) {
  struct Case {
    std::string path;
    std::string without_extension;
    std::string base_name;
  };
  const Case cases[] = {
      {"data/cust.dbf", "data/cust", "cust"},
      {"CUST.DBF", "CUST", "CUST"},
      {"cust", "cust", "cust"},
      {"data.v2/cust", "data.v2/cust", "cust"},  // a dot before the last "/" is no extension
      {"a/b/my.table.dbf", "a/b/my.table", "my"},
      {"/abs/t.", "/abs/t", "t"},
      {"data\\cust.dbf", "data\\cust", "data\\cust"},  // "\" is an ordinary character here
      {"c:cust.dbf", "c:cust", "c:cust"},
      {"dir/", "dir/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathWithoutExtension(c.path), c.without_extension) << c.path;
    EXPECT_EQ(TableBaseName(PathWithoutExtension(c.path)), c.base_name) << c.path;
  }
}

class MemoNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::StartEngine(); }
  void TearDown() override { engine::CloseAllTables(); }

  // Opens `table` (a path with extension) in slot 1.
  static std::string Open(const std::filesystem::path& table) {
    const auto name = PathWithoutExtension(table.string());
    engine::SelectTable(1);
    engine::UseTable(name);
    return name;
  }
};

TEST_F(MemoNamesTest, MemoAvailableLooksForTheMemoFileInAnyCase) {
  TempDir dir;
  DbfBuilder().Field("NAME", 'C', 8).Record({"ADA"}).WriteTo(dir / "plain.dbf");
  DbfBuilder().Field("NOTES", 'M', 10).Record({""}).WriteTo(dir / "lower.dbf");
  DbfBuilder().Field("NOTES", 'M', 10).Record({""}).WriteTo(dir / "upper.dbf");
  std::ofstream(dir / "upper.DBT", std::ios::binary) << std::string(512, '\0');
  DbfBuilder().Field("NOTES", 'M', 10).Record({""}).WriteTo(dir / "exact.dbf");
  std::ofstream(dir / "exact.dbt", std::ios::binary) << std::string(512, '\0');

  EXPECT_TRUE(MemoAvailable(Open(dir / "plain.dbf")));  // no memo field
  EXPECT_FALSE(MemoAvailable(Open(dir / "lower.dbf")));
  EXPECT_TRUE(MemoAvailable(Open(dir / "upper.dbf")));
  EXPECT_TRUE(MemoAvailable(Open(dir / "exact.dbf")));
}

TEST(TableNames, IsTablesOwnFileKnowsTheTablesFilesHoweverNamed) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  DbfBuilder().Field("NOTES", 'M', 10).WriteTo(dir / "sub" / "t.dbf");
  std::ofstream(dir / "sub" / "T.DBT", std::ios::binary) << std::string(512, '\0');
  std::ofstream(dir / "other.txt") << "x";
  std::filesystem::create_symlink(dir / "sub" / "t.dbf", dir / "link.txt");
  std::filesystem::create_hard_link(dir / "sub" / "T.DBT", dir / "hard.txt");
  std::filesystem::create_symlink("sub/t.dbt", dir / "to_memo.sql");
  std::filesystem::create_symlink(dir / "to_memo.sql", dir / "to_link.sql");
  std::filesystem::create_symlink("sub/new.sql", dir / "to_new.sql");
  const std::string table = (dir / "sub" / "t.dbf").string();

  struct Case {
    std::filesystem::path path;
    bool refused;
  };
  const Case cases[] = {
      {dir / "sub" / "t.dbf", true},
      {dir / "sub" / ".." / "sub" / "t.dbf", true},
      {dir / "sub" / "T.DBT", true},
      {dir / "link.txt", true},
      {dir / "hard.txt", true},
      {dir / "other.txt", false},
      {dir / "new.sql", false},  // does not exist yet
      // Not there yet, but found as the table or its memo file once made.
      {dir / "sub" / "T.DBF", true},
      {dir / "sub" / ".." / "sub" / "t.Dbt", true},
      {dir / "sub" / "t.dbt.sql", false},
      {dir / "T.DBF", false},  // another folder
      // The files read with the table: its code page and index files.
      {dir / "sub" / "t.cpg", true},
      {dir / "sub" / "T.CDX", true},
      {dir / "sub" / "t.Mdx", true},
      {dir / "sub" / "t.ndx", true},
      {dir / "sub" / "t.idx", true},
      {dir / "sub" / "t.ntx", true},
      {dir / "sub" / "u.cdx", false},
      // Links in another folder are followed to the name written, which
      // need not exist: the memo under another case, a chain of two links.
      {dir / "to_memo.sql", true},
      {dir / "to_link.sql", true},
      {dir / "to_new.sql", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsTablesOwnFile(c.path.string(), table), c.refused) << c.path;
}

}  // namespace
}  // namespace orvel::exporting
