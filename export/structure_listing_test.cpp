/*
 * Checks the listing on small tables that each test writes to a temporary folder and opens in the
 * engine. Structure lines and record sizes are asked for directly, while the full text goes
 * through WriteFormat with the "info" format and is compared whole, line ends included.
 */
#include "export/structure_listing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "export/export_formats.h"
#include "export/table_names.h"
#include "testkit/dbf_builder.h"
#include "testkit/temp_dir.h"

namespace orvel::exporting {
namespace {

using testkit::DbfBuilder;
using testkit::TempDir;

class StructureListingTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::StartEngine(); }
  void TearDown() override { engine::CloseAllTables(); }

  // Table 1 is selected first, so that the functions under test read the table opened here;
  // UseTable gets the path without its extension.
  static void Open(const std::filesystem::path& table) {
    engine::SelectTable(1);
    engine::UseTable(PathWithoutExtension(table.string()));
  }
};

TEST_F(StructureListingTest, StructureLinesAlignAndWiderNumbersTakeMoreColumns) {
  TempDir dir;
  // LONGNAME10 fills the 10 columns of the name exactly, so the column keeps its least width. The
  // length 254 and the 12 decimals are wider than their columns and make the line longer instead
  // of being cut.
  Open(DbfBuilder()
           .Field("ID", 'N', 5)
           .Field("NOTES", 'M', 10)
           .Field("NAME", 'C', 20)
           .Field("LONGNAME10", 'C', 254)
           .Field("RATE", 'N', 20, 12)
           .WriteTo(dir / "T.DBF"));
  struct Case {
    std::uint16_t field;
    std::string line;
  };
  const Case cases[] = {
      {1, "    1          ID  N   5,0"},  {2, "    2       NOTES  M  10,0"},
      {3, "    3        NAME  C  20,0"},  {4, "    4  LONGNAME10  C  254,0"},
      {5, "    5        RATE  N  20,12"},
  };
  for (const auto& c : cases) EXPECT_EQ(StructureLine(c.field), c.line) << c.field;
  EXPECT_EQ(RecordSize(), 5 + 10 + 20 + 254 + 20);
}

TEST_F(StructureListingTest, TheListingHoldsTheFactsAndEveryStructureLine) {
  TempDir dir;
  // The deleted record counts too, so the listing must give 2 records; the record size is 20 + 3 =
  // 23.
  const auto table = DbfBuilder()
                         .Field("NAME", 'C', 20)
                         .Field("AGE", 'N', 3)
                         .Record({"ADA", "36"})
                         .DeletedRecord({"BOB", "41"})
                         .WriteTo(dir / "people.dbf");
  Open(table);
  std::ostringstream out;
  WriteFormat(*FormatNamed("info"),
              TableFacts{.TablePath = table.string(), .CodePageDescription = "437 (default)"}, out,
              "info.txt", {});
  // The date is asked of the engine, so this comparison fixes its place in the text, not its
  // value.
  EXPECT_EQ(out.str(), "FileName        : " + table.string() + "\r\n" +
                           "Last update     : " + engine::TableFileDate() + "\r\n" +
                           "Number of fields: 2\r\n"
                           "Number of recs  : 2\r\n"
                           "Record size     : 23\r\n"
                           "Code page       : 437 (default)\r\n"
                           "\r\n"
                           "Structure info:\r\n"
                           "\r\n"
                           "    1        NAME  C  20,0\r\n"
                           "    2         AGE  N   3,0\r\n");
  EXPECT_EQ(engine::TableFileDate().size(), 8u);  // mm/dd/yy
}

TEST_F(StructureListingTest, ATableWithoutFieldsHasRecordSize0) {
  TempDir dir;
  // No field is added, so the loop over the fields never runs.
  Open(DbfBuilder().WriteTo(dir / "EMPTY.DBF"));
  EXPECT_EQ(RecordSize(), 0);
}

}  // namespace
}  // namespace orvel::exporting
