#include "export/export_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>

#include "engine/table_slots.h"
#include "export/export_formats.h"
#include "export/json_lines.h"
#include "export/text_form.h"
#include "testkit/dbf_builder.h"
#include "testkit/temp_dir.h"

namespace orvel::exporting {
namespace {

// Enough records for many blocks of the walk on two threads, each with a
// memo: every seventh of two lines, and one of three megabytes in the middle,
// which is too long to copy.
constexpr int RecordTotal = 20000;
constexpr int LongMemoRecord = 9001;

std::string MemoOf(int record) {
  if (record == LongMemoRecord) return std::string(3 << 20, 'x');
  std::string memo = "memo " + std::to_string(record);
  if (record % 7 == 0) memo += "\r\nsecond line";
  return memo;
}

// The memo as the walk joins its lines.
std::string JoinedMemoOf(int record) {
  std::string memo = MemoOf(record);
  if (const auto end = memo.find("\r\n"); end != std::string::npos) memo.replace(end, 2, " ");
  return memo;
}

class ExportWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::StartEngine();
    std::vector<std::string> memos;
    for (int record = 1; record <= RecordTotal; ++record) memos.push_back(MemoOf(record));
    const auto blocks = testkit::WriteDbase3Memo(dir_ / "WALK.DBT", memos);
    testkit::DbfBuilder table;
    table.Version(0x83).Field("NAME", 'C', 12).Field("NUMBER", 'N', 6).Field("NOTES", 'M', 10);
    for (int record = 1; record <= RecordTotal; ++record) {
      table.Record({"name " + std::to_string(record), std::to_string(record),
                    blocks[static_cast<std::size_t>(record - 1)]});
    }
    name_ = testkit::PathWithoutExtension(table.WriteTo(dir_ / "WALK.DBF"));
    engine::SelectTable(1);
    engine::UseTable(name_);
  }
  void TearDown() override { engine::CloseAllTables(); }

  // A builder that writes the record's bytes and its memo, and counts its lines.
  static RecordLineBuilder CountingBuilder(std::atomic<int>& lines) {
    static const TextForm kept(nullptr);
    const ExportField notes{3, "NOTES", 'M', 10, 0, engine::ValueForm::Memo, 19};
    return [&lines, notes](const WalkedRecord& record, std::string& line) {
      line += record.Bytes();
      line += '|';
      record.AppendMemoText(line, notes, kept);
      line += '\n';
      ++lines;
    };
  }

  testkit::TempDir dir_;
  std::string name_;
};

TEST_F(ExportWalkTest, TwoThreadsWriteTheBytesOfOneInTheOrderOfTheRecords) {
  std::atomic<int> one_thread_lines = 0;
  std::ostringstream one_thread;
  ASSERT_TRUE(WalkRecords(one_thread, "out", {}, CountingBuilder(one_thread_lines)));
  ASSERT_EQ(one_thread_lines, RecordTotal);

  std::vector<std::unique_ptr<std::atomic<int>>> lines_per_builder;
  const auto make_builder = [&] {
    lines_per_builder.push_back(std::make_unique<std::atomic<int>>(0));
    return CountingBuilder(*lines_per_builder.back());
  };
  std::ostringstream two_threads;
  ASSERT_TRUE(WalkRecords(two_threads, "out", {}, make_builder, true));
  EXPECT_EQ(two_threads.str(), one_thread.str());
  // One builder per thread, and each built lines: the second thread the
  // first block, the walking thread the record with the long memo.
  ASSERT_EQ(lines_per_builder.size(), 2U);
  EXPECT_GT(*lines_per_builder[0], 0);
  EXPECT_GT(*lines_per_builder[1], 0);
  EXPECT_EQ(*lines_per_builder[0] + *lines_per_builder[1], RecordTotal);

  // The lines hold each record's own memo, the long one whole.
  std::istringstream written(two_threads.str());
  std::string line;
  for (int record = 1; std::getline(written, line); ++record) {
    ASSERT_LE(record, RecordTotal);
    ASSERT_EQ(line.substr(line.find('|') + 1), JoinedMemoOf(record)) << record;
  }
}

TEST_F(ExportWalkTest, AStopKeepsExactlyTheRecordsBeforeIt) {
  // The callback sees the records as their lines are written, so it may
  // count them; a stop keeps the lines before it, on either walk.
  for (const std::int32_t stop : {1, 12345, LongMemoRecord, LongMemoRecord + 1}) {
    std::vector<std::int32_t> seen;
    const auto stop_there = [&](std::int32_t record, std::int32_t count) {
      EXPECT_EQ(count, RecordTotal);
      seen.push_back(record);
      return record < stop;
    };
    std::atomic<int> lines = 0;
    std::ostringstream one_thread;
    EXPECT_FALSE(WalkRecords(one_thread, "out", stop_there, CountingBuilder(lines)));
    const auto seen_on_one_thread = seen;
    seen.clear();
    std::ostringstream two_threads;
    EXPECT_FALSE(WalkRecords(
        two_threads, "out", stop_there, [&] { return CountingBuilder(lines); }, true));
    EXPECT_EQ(seen, seen_on_one_thread) << stop;
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(stop)) << stop;
    EXPECT_EQ(seen.back(), stop);
    const std::string text = two_threads.str();
    EXPECT_EQ(text, one_thread.str()) << stop;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), stop - 1) << stop;
  }
}

TEST_F(ExportWalkTest, AMultiByteCodePageKeepsTheWalkOnOneThread) {
  // Its conversions share one converter: the writers that convert texts
  // from it build their lines on the walking thread.
  const auto utf8 = platform::CodePage::Open("UTF-8");
  ASSERT_TRUE(utf8);
  for (const auto& format : ExportFormats()) {
    if (!format.HasRecords) continue;
    for (const bool convert : {false, true}) {
      const TableFacts facts{.TableFileName = name_,
                             .CodePage = convert ? &*utf8 : &platform::CodePage::Console(),
                             .Utf8 = convert};
      const bool converts = convert && format.Name != "sqlite";
      EXPECT_EQ(format.MakeWriter(facts, "out")->BuildsOnTwoThreads(),
                !converts && format.Output == FormatOutput::Stream)
          << format.Name << (convert ? " from UTF-8" : " from 437");
    }
  }
  int builders = 0;
  std::atomic<int> lines = 0;
  std::ostringstream out;
  EXPECT_TRUE(WalkRecords(
      out, "out", {},
      [&] {
        ++builders;
        return CountingBuilder(lines);
      },
      false));
  EXPECT_EQ(builders, 1);
  EXPECT_EQ(lines, RecordTotal);
}

TEST_F(ExportWalkTest, JsonLinesOfManyBlocksComeInTheOrderOfTheRecords) {
  std::ostringstream out;
  const auto outcome =
      WriteFormat(*FormatNamed("json"), TableFacts{.TableFileName = name_}, out, "out.json", {});
  EXPECT_TRUE(outcome.Complete);
  std::istringstream written(out.str());
  std::string line;
  int record = 0;
  while (std::getline(written, line)) {
    ++record;
    ASSERT_LE(record, RecordTotal);
    const std::string number = std::to_string(record);
    ASSERT_EQ(line, "{\"NAME\":\"name " + number + "\",\"NUMBER\":" + number + ",\"NOTES\":\"" +
                        JoinedMemoOf(record) + "\"}")
        << record;
  }
  EXPECT_EQ(record, RecordTotal);
}

}  // namespace
}  // namespace orvel::exporting
