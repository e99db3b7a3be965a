// The facts of the list of tables, read from the headers of real files in a
// temporary folder.

#include "front/table_facts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/table_slots.h"
#include "testkit/dbf_builder.h"
#include "testkit/temp_dir.h"

namespace orvel::front {
namespace {

using testkit::DbfBuilder;

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next one can read it.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Linux lists a process's open descriptors in /proc/self/fd. The one the iterator itself holds is
// counted too, so only the difference between two counts means anything.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

TEST(TableFacts, AFolderListsItsTablesByNameWithTheFactsOfTheirHeaders) {
  engine::StartEngine();
  testkit::TempDir dir;
  const auto folder = dir.Path();
  DbfBuilder()
      .Field("N", 'C', 4)
      .Record({"a"})
      .Record({"b"})
      .Record({"c"})
      .WriteTo(folder / "a.dbf");
  WriteText(folder / "a.cpg", "UTF-8\n");
  DbfBuilder().Version(0x83).LanguageDriver(0x57).Field("M", 'M', 10).WriteTo(folder / "B.DBF");
  ASSERT_TRUE(testkit::SetLastWriteDate(folder / "B.DBF", 2024, 3, 5));
  DbfBuilder()
      .Version(0xF5)
      .LanguageDriver(0xEE)
      .Field("N", 'N', 3)
      .Record({"1"})
      .WriteTo(folder / "c.dbf");
  // Eight bytes are fewer than the 32 a dBase header starts with, yet the file has to be listed,
  // with a Problem.
  WriteText(folder / "bad.dbf", "no table");
  // Their companions and other files are no tables.
  WriteText(folder / "a.dbt", "");
  WriteText(folder / "B.CDX", "");
  WriteText(folder / "notes.txt", "");
  // A folder is no table even when its name ends in .dbf.
  std::filesystem::create_directory(folder / "sub.dbf");

  const auto list = ReadTableList(folder.string(), std::nullopt);
  // Ends the test on another count, since the loop below indexes cases by position in the list.
  ASSERT_EQ(list.size(), 4u);
  struct Case {
    std::string name;
    std::int32_t records;
    std::string version;
    std::string code_page;
  };
  // In the order of the list, which goes by byte value: 'B' is 0x42 and comes before 'a', 0x61.
  const Case cases[] = {
      {"B.DBF", 0, "0x83 dBase", "1252"},   // from the language driver
      {"a.dbf", 3, "0x03 dBase", "UTF-8"},  // from the .cpg file
      {"bad.dbf", 0, "", ""},               // below
      {"c.dbf", 1, "0xF5 FoxPro", ""},      // an unknown driver names none
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TableFacts& facts = list[i];
    const Case& c = cases[i];
    EXPECT_EQ(facts.Name, c.name) << i;
    EXPECT_EQ(facts.Path, (folder / c.name).string());
    if (c.name == "bad.dbf") {
      EXPECT_EQ(facts.Problem, "run-time error 1001: not a dBase table");
      continue;
    }
    EXPECT_EQ(facts.Problem, "") << c.name;
    EXPECT_EQ(facts.Records, c.records) << c.name;
    EXPECT_EQ(VersionText(facts.Version), c.version) << c.name;
    EXPECT_EQ(facts.CodePage, c.code_page) << c.name;
    EXPECT_EQ(facts.Size, static_cast<std::int64_t>(std::filesystem::file_size(facts.Path)));
    EXPECT_EQ(facts.LongName, "") << c.name;
  }
  EXPECT_EQ(list[0].LastUpdate, "03/05/24");  // the file's date, not the header's of 1995

  // A code page given with -c is every table's.
  const auto chosen = platform::CodePage::Open("866");
  // The choice has to win over the .cpg file of a.dbf and the driver of B.DBF, and to fill in
  // c.dbf, which had none.
  for (const auto& facts : ReadTableList(folder.string(), chosen)) {
    // Leaves out bad.dbf: FactsOf stores the code page last in its try block, so an earlier error
    // leaves it empty.
    if (facts.Problem.empty()) {
      EXPECT_EQ(facts.CodePage, "866") << facts.Name;
    }
  }
}

TEST(TableFacts, TwoHundredTablesAreReadWithEveryFileClosedAgain) {
  engine::StartEngine();
  testkit::TempDir dir;
  // Adding 1000 gives each name four digits, t1000 to t1199, so that order by name is also order
  // by number.
  for (int i = 0; i < 200; ++i) {
    DbfBuilder()
        .Field("N", 'N', 4)
        .Record({std::to_string(i)})
        .WriteTo(dir.Path() / ("t" + std::to_string(1000 + i) + ".dbf"));
  }
  // Counted once the tables are written, so that only reading them can change it.
  const int before = OpenDescriptors();
  const auto list = ReadTableList(dir.Path().string(), std::nullopt);
  EXPECT_EQ(OpenDescriptors(), before);
  ASSERT_EQ(list.size(), 200u);
  for (const auto& facts : list) EXPECT_EQ(facts.Problem, "") << facts.Name;
  EXPECT_EQ(list.back().Name, "t1199.dbf");
}

}  // namespace
}  // namespace orvel::front
