/*
 * Exports small tables built on disk and compares the whole CSV text, byte for byte. Each test
 * writes its tables into a temporary directory and passes their paths to Export, which opens them
 * in the engine and runs the csv format through WriteFormat into a string. The engine's open
 * tables are shared state, so the fixture starts the engine before each test and closes every
 * table after it.
 */
#include "export/csv_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/table_slots.h"
#include "export/export_formats.h"
#include "export/table_names.h"
#include "testkit/dbf_builder.h"
#include "testkit/temp_dir.h"

namespace orvel::exporting {
namespace {

using testkit::DbfBuilder;
using testkit::TempDir;

class CsvExportTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::StartEngine(); }
  void TearDown() override { engine::CloseAllTables(); }

  static std::string Export(const std::filesystem::path& table, char separator) {
    const auto name = PathWithoutExtension(table.string());
    engine::SelectTable(1);
    engine::UseTable(name);
    std::ostringstream out;
    // The empty progress callback cannot stop the walk, so Complete must be true. Utf8 is left at
    // its default, and the texts keep their stored bytes.
    EXPECT_TRUE(WriteFormat(*FormatNamed("csv"),
                            TableFacts{.TableFileName = name, .DateSeparator = separator}, out,
                            "out.csv", {})
                    .Complete);
    return out.str();
  }
};

TEST_F(CsvExportTest, WritesTheNamesThenEveryValueQuotedWithTheTablesBytes) {
  TempDir dir;
  // The amount -2.675 must come out as -2.68; held as a binary double it would lie just below the
  // tie and print as -2.67. The deleted record is exported like the others.
  const auto table = DbfBuilder()
                         .Field("NAME", 'C', 12)
                         .Field("AMOUNT", 'N', 8, 2)
                         .Field("SINCE", 'D', 8)
                         .Field("OK", 'L', 1)
                         .Field("LEN", 'F', 10, 2)
                         .Field("NOTES", 'M', 10)
                         .Record({"  Smith", "12.5", "19990501", "T", "  1.5", "7"})
                         .Record({"Say \"hi\"", "", "", "", "", ""})
                         .DeletedRecord({"M\x81ller, A.", "-2.675", "20240229", "n", "1E2", ""})
                         .WriteTo(dir / "P.DBF");
  // No memo file: memo values are empty. F keeps its stored text, trimmed.
  EXPECT_EQ(Export(table, '/'),
            "NAME,AMOUNT,SINCE,OK,LEN,NOTES\r\n"
            "\"Smith\",\"12.50\",\"1999/05/01\",\"T\",\"1.5\",\"\"\r\n"
            "\"Say `hi`\",\"0.00\",\"    /  /  \",\"\",\"\",\"\"\r\n"
            "\"M\x81ller, A.\",\"-2.68\",\"2024/02/29\",\"n\",\"1E2\",\"\"\r\n");
}

TEST_F(CsvExportTest, DatesTakeTheSeparatorGivenAndAnEmptyTableGivesTheHeaderOnly) {
  TempDir dir;
  const auto dated =
      DbfBuilder().Field("D", 'D', 8).Record({"20010203"}).WriteTo(dir / "DATED.DBF");
  EXPECT_EQ(Export(dated, '.'), "D\r\n\"2001.02.03\"\r\n");
  const auto empty = DbfBuilder().Field("A", 'C', 1).Field("B", 'N', 3).WriteTo(dir / "E.DBF");
  // Without records no line of values is built, so the header stands alone.
  EXPECT_EQ(Export(empty, '/'), "A,B\r\n");
}

TEST_F(CsvExportTest, NamesThatWouldSplitTheHeaderAreQuotedLikeTheValues) {
  // Each header keeps as many columns as the line of values below it.
  TempDir dir;
  // PLAIN shows that a name without special characters stays bare while its neighbours are quoted.
  const auto table = DbfBuilder()
                         .Field("A,B", 'C', 1)
                         .Field("SAY\"HI", 'C', 1)
                         .Field("", 'C', 1)
                         .Field("PLAIN", 'C', 1)
                         .Record({"1", "2", "3", "4"})
                         .WriteTo(dir / "NAMES.DBF");
  EXPECT_EQ(Export(table, '/'),
            "\"A,B\",\"SAY`HI\",\"\",PLAIN\r\n"
            "\"1\",\"2\",\"3\",\"4\"\r\n");
}

}  // namespace
}  // namespace orvel::exporting
