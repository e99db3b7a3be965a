#include "export/export_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/dbf_builder.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::exporting {
namespace {

using testkit::DbfBuilder;
using testkit::TempDir;

// The choice refuses the table and its memo file however named, and an
// empty name is standard output; nothing is created before the file is.
TEST(ExportOutput, ChoosesAFileOrStandardOutputButNeverTheTableOrItsMemoFile) {
  TempDir dir;
  DbfBuilder().Field("NOTES", 'M', 10).WriteTo(dir / "t.dbf");
  std::ofstream(dir / "T.DBT", std::ios::binary) << std::string(512, '\0');
  const std::string table = (dir / "t.dbf").string();

  ExportOutput output;
  EXPECT_FALSE(output.Choose((dir / "t.dbf").string(), table));
  EXPECT_FALSE(output.Choose((dir / "T.DBT").string(), table));
  ASSERT_TRUE(output.Choose("", table));
  EXPECT_EQ(output.Name(), "standard output");
  const auto file = dir / "t.sql";
  ASSERT_TRUE(output.Choose(file.string(), table));
  EXPECT_EQ(output.Name(), file.string());
  EXPECT_FALSE(std::filesystem::exists(file));

  ASSERT_FALSE(output.CreateReplacing());
  output.Stream() << "INSERT\r\n";
  output.Close();
  EXPECT_EQ(testkit::ReadFileText(file), "INSERT\r\n");
}

// A failed create gives the system's code; a failed write surfaces at the
// latest on Close as the run-time error of its code, naming the output (a
// device is written in place, even as a replacement).
TEST(ExportOutput, FailuresToCreateAndToWriteAreRunTimeErrorsOfTheSystemsCodes) {
  TempDir dir;
  ExportOutput missing;
  ASSERT_TRUE(missing.Choose((dir / "no" / "such.sql").string(), (dir / "t.dbf").string()));
  EXPECT_EQ(missing.CreateReplacing().Code, platform::FileNotFound);

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ExportOutput full;
  ASSERT_TRUE(full.Choose("/dev/full", (dir / "t.dbf").string()));
  ASSERT_FALSE(full.CreateReplacing());
  full.Stream() << "a few bytes";
  const auto error = testkit::RunErrorOf([&] { full.Close(); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Code(), platform::DiskWriteError);
  EXPECT_EQ(error->File(), "/dev/full");
  EXPECT_NE(std::string(error->what()).find("No space left on device"), std::string::npos)
      << error->what();
}

}  // namespace
}  // namespace orvel::exporting
