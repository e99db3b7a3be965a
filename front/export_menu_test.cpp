// The export menu and the export dialogs: the bytes written are the
// writers', the progress window and its messages, Esc abort, refused names,
// standard output, and the table back on the record that was current.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/table_slots.h"
#include "engine/text.h"
#include "export/csv_file.h"
#include "export/export_formats.h"
#include "export/sql_script.h"
#include "front/viewer.h"
#include "front/viewer_test_support.h"
#include "platform/locale.h"
#include "screen/keys.h"
#include "testkit/child_process.h"
#include "testkit/dbf_builder.h"
#include "testkit/recording_console.h"

namespace orvel::front {
namespace {

using screen::Character;
using screen::ScanF1;
using screen::ScanF2;
using screen::ScanF3;
using screen::ScanF8;
using screen::ScanPgDn;
using ::testing::HasSubstr;
using ::testing::Not;
using testkit::DbfBuilder;
using testkit::RecordingConsole;
using testkit::ScreenSnapshot;

// The three records hold what the two formats have to quote or leave blank: an apostrophe, double
// quotes, a percent sign, an empty number and an empty date. The third is marked deleted and is
// exported like the others, so a complete CSV file has four lines, the field names and three
// records.
void WriteTable() {
  DbfBuilder()
      .Field("NAME", 'C', 10)
      .Field("AMOUNT", 'N', 8, 2)
      .Field("SINCE", 'D', 8)
      .Record({"O'Brien", "12.5", "19990501"})
      .Record({"say \"hi\"", "", ""})
      .DeletedRecord({"50% off", "-3", "20001231"})
      .WriteTo("P.DBF");
}

// What the writer gives for table P, written straight to a string.
std::string WriterOutput(char format) {
  // The viewer's run is over by the time this is called, so the engine is started again and the
  // table opened in slot 1. The output name "expected" differs from the file the viewer writes;
  // the comparisons hold only while that name stays out of the bytes.
  engine::StartEngine();
  engine::SelectTable(1);
  engine::UseTable("P");
  std::ostringstream out;
  if (format == '1') {
    exporting::WriteFormat(*exporting::FormatNamed("sql"),
                           exporting::TableFacts{.TableFileName = "P"}, out, "expected", {});
  } else {
    // The date separator is the platform's, as ShownTableFacts gives it, so the dates come out as
    // they do in the viewer's own export.
    exporting::WriteFormat(
        *exporting::FormatNamed("csv"),
        exporting::TableFacts{.TableFileName = "P", .DateSeparator = platform::DateSeparator()},
        out, "expected", {});
  }
  engine::CloseAllTables();
  return out.str();
}

// The bytes are taken over unchanged, so that line ends and characters above 127 are compared
// exactly.
std::string FileText(const std::filesystem::path& path) {
  const auto bytes = testkit::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class ExportMenuTest : public ViewerTest {};

TEST_F(ExportMenuTest, BothExportsWriteTheWritersBytesAndSayAllDone) {
  WriteTable();
  struct Case {
    char choice;
    const char* proposed;
  };
  for (const Case c : {Case{'1', "P.Sql"}, Case{'2', "P.CSV"}}) {
    PauseRecordingConsole console;
    // Snapshots are numbered by the key about to be read, from 1: F3 is 1, the choice 2, Enter 3
    // and Esc 4. Snapshot 3 is therefore the name prompt with its proposal, and snapshot 4 the
    // page after the export.
    console.PressKeys({Key(ScanF3), Character(static_cast<std::uint8_t>(c.choice)), Enter, Esc});
    ASSERT_EQ(RunOn(console, "P.DBF"), 0);
    EXPECT_THAT(console.SnapshotBeforeKey(3).Line(12),
                HasSubstr("Enter filename: " + std::string(c.proposed)));
    EXPECT_EQ(FileText(c.proposed), WriterOutput(c.choice)) << c.proposed;

    // The closing message waits for no key: RunExport pauses and then closes the window. It can be
    // seen only on the screen kept at the pause, not in a key's snapshot.
    ASSERT_EQ(console.PausedScreens.size(), 1u);
    const ScreenSnapshot& done = console.PausedScreens[0];
    EXPECT_EQ(done.Line(12).substr(29, 21), "\xba All done!         \xba");
    // RunExport puts the browse keys back only after the message window has closed, so the bar
    // still offers the abort here.
    EXPECT_EQ(done.Line(25).substr(0, 11), " Esc Abort ");
    // The walk ends with the browse screen as it was before F3.
    EXPECT_EQ(console.SnapshotBeforeKey(4).Cells, console.SnapshotBeforeKey(1).Cells);
  }
}

TEST_F(ExportMenuTest, FileNamesAreShownInCodePage437AndWrittenInUtf8) {
  // The blank that ends most values of `shown` proves that the proposal stops there; the longest
  // one fills the field and has none.
  struct Case {
    const char* what;
    std::string table;  // base name, UTF-8
    std::string shown;  // the start of the proposal in the field, code page 437
    std::string typed;  // typed over the proposal; empty: accepted as proposed
    std::string written;
  };
  // With ".CSV" this makes 65 characters for a field of 50, so the prompt shows 40 + 1 + 9 of
  // them. Accepted unchanged, the name must still come out in full.
  const std::string long_name = std::string(40, 'n') + "\xc3\xab" + std::string(20, 'n');
  // AskFileName compares the typed text with the proposal. "?uro.CSV" left as it stands gives the
  // table's own name with the euro sign, while "?uro.csv" differs in case and so is a name with a
  // real question mark.
  const Case cases[] = {
      {"accented letter", "Zo\xc3\xab", "Zo\x89.CSV ", "", "Zo\xc3\xab.CSV"},
      {"euro sign, proposal taken", "\xe2\x82\xacuro", "?uro.CSV ", "", "\xe2\x82\xacuro.CSV"},
      {"euro sign, name typed", "\xe2\x82\xacuro", "?uro.CSV ", "?uro.csv", "?uro.csv"},
      {"typed in code page 437", "\xe2\x82\xacuro", "?uro.CSV ", "\x81.csv", "\xc3\xbc.csv"},
      {"longer than the field", long_name, std::string(40, 'n') + "\x89" + std::string(9, 'n'), "",
       long_name + ".CSV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a directory of its own, so that the count of files below sees this case's
    // files only.
    const testkit::TempDir dir;
    std::filesystem::current_path(dir.Path());
    DbfBuilder().Field("NAME", 'C', 4).Record({"A"}).WriteTo(c.table + ".dbf");
    RecordingConsole console;
    console.PressKeys({Key(ScanF3), Character('2')});
    if (!c.typed.empty()) {
      console.PressKeys({ClearField()});
      console.TypeText(c.typed);
    }
    console.PressKeys({Enter, Esc});
    ASSERT_EQ(RunOn(console, c.table + ".dbf"), 0);
    // Cutting the last blank and ".CSV" off `shown` works for the short names only: "Zo\x89.CSV "
    // has 8 characters, of which 3 are the base name, and ".dbf" makes 7 to compare. The long name
    // is cut before its extension.
    if (c.table.size() < 10) {
      EXPECT_EQ(console.SnapshotBeforeKey(1).Line(1).substr(23, c.shown.size() - 1),
                c.shown.substr(0, c.shown.size() - 5) + ".dbf");  // the name as opened
    }
    EXPECT_THAT(console.SnapshotBeforeKey(3).Line(12), HasSubstr("Enter filename: " + c.shown));
    EXPECT_EQ(FileText(c.written), "NAME\r\n\"A\"\r\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      ++files;
    EXPECT_EQ(files, 2u);  // the table and the one export
    // The working directory moves back before `dir` goes out of scope at the end of the pass.
    std::filesystem::current_path(Dir().Path());
  }
}

TEST_F(ExportMenuTest, TheTableGoesBackToTheRecordThatWasCurrent) {
  WriteTable();
  RecordingConsole console;
  // PgDn goes to record 2, and F8 after the export marks the current record deleted. Had the walk
  // left the table on another record, the mark would land there instead of on the record shown.
  console.PressKeys({Key(ScanPgDn), Key(ScanF3), Character('2'), Enter, Key(ScanF8), Esc});
  ASSERT_EQ(RunOn(console, "P.DBF"), 0);
  EXPECT_EQ(console.SnapshotBeforeKey(6).Line(1).substr(0, 4), " 2/3");
  EXPECT_EQ(console.SnapshotBeforeKey(6).Line(3).substr(0, 17), " Deleted    TRUE ");
  const auto bytes = Bytes("P.DBF");
  // Three descriptors: the records start at 32 + 3 x 32 + 1, each 27 bytes.
  EXPECT_EQ(bytes.at(129), ' ');
  // Record 2 starts at 129 + 27 = 156 and has the new mark; record 3 at 183 was deleted from the
  // start.
  EXPECT_EQ(bytes.at(129 + 27), '*');
  EXPECT_EQ(bytes.at(129 + 54), '*');
}

// WalkProgress looks for a key at the first record and reads the clock again only after 64 more,
// so with three records there is one look, whatever the machine's speed. Esc found there leaves
// just the line of field names in the file, which is kept.
TEST_F(ExportMenuTest, EscBetweenTwoRecordsAbortsOtherKeysDoNot) {
  WriteTable();
  struct Case {
    screen::KeyPress typed;
    const char* message;
    int lines;  // of the CSV file
  };
  const Case cases[] = {
      {Esc, "Aborted by user!", 1},
      {Character('x'), "All done!", 4},
      {Key(ScanF1), "All done!", 4},
  };
  for (const auto& c : cases) {
    PauseRecordingConsole console;
    console.PressKeys({Key(ScanF3), Character('2'), ClearField()});
    console.TypeText("out.csv");
    console.PressKeys({Enter});
    // The key has to be waiting while the walk runs, not be read by a dialog; the Esc after it
    // leaves the viewer.
    console.TypeAhead(c.typed);
    console.PressKeys({Esc});
    ASSERT_EQ(RunOn(console, "P.DBF"), 0);
    ASSERT_EQ(console.PausedScreens.size(), 1u);
    EXPECT_THAT(console.PausedScreens[0].Line(12), HasSubstr(c.message));
    const std::string text = FileText("out.csv");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines) << c.message;
    EXPECT_EQ(console.KeysLeft(), 0u);
  }
}

TEST_F(ExportMenuTest, TheTableItsMemoFileAndUnwritableNamesAreRefused) {
  WriteTable();
  testkit::WriteFileBytes("P.DBT", {0, 0, 0, 1});
  const auto table = Bytes("P.DBF");
  // p.dbf and p.Dbt do not exist, but would be found as the table or its memo file.
  for (const std::string name :
       {"P.DBF", "./P.DBF", "P.DBT", "no/folder/out.sql", "p.dbf", "p.Dbt"}) {
    RecordingConsole console;
    console.PressKeys({Key(ScanF3), Character('1'), ClearField()});
    console.TypeText(name);
    console.PressKeys({Enter, Character('x'), Esc});
    ASSERT_EQ(RunOn(console, "P.DBF"), 0);
    SCOPED_TRACE(name);
    // F3, the choice and the clearing key are 1 to 3, the name follows, then Enter; the key that
    // closes the message is number 5 + the name's length, 10 for "P.DBF". The colour is the one
    // RunExport passes; the listing passes 0x8F.
    ExpectCreateError(console.SnapshotBeforeKey(5 + name.size()), 0x8E);
    EXPECT_EQ(console.Tones().size(), 1u) << name;
    EXPECT_EQ(Bytes("P.DBF"), table) << name;
    EXPECT_EQ(Bytes("P.DBT"), (std::vector<std::uint8_t>{0, 0, 0, 1})) << name;
  }
}

// An existing file that may not be written is refused by an export, as
// creating it anew would be, while the structure listing gives it its
// owner's write permission and replaces it. As an ordinary user: the
// superuser may write any file.
TEST_F(ExportMenuTest, AReadOnlyFileIsRefusedByAnExportAndReplacedByTheListing) {
  WriteTable();
  for (const char* name : {"old.sql", "old.txt"}) {
    testkit::WriteFileBytes(name, {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(name, 0444), 0);
    // Only its owner or the superuser may change a file's mode, and the listing has to do so. When
    // the tests run as root, the files are therefore given to an ordinary user.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(name, 65534, 65534), 0);
    }
  }
  // Creating or replacing a file needs write permission on the directory, whoever owns the file.
  ASSERT_EQ(::chmod(Dir().Path().c_str(), 0777), 0);
  const int result = testkit::RunInChild(
      [] {
        RecordingConsole console;
        console.PressKeys({Key(ScanF3), Character('1'), ClearField()});
        console.TypeText("old.sql");
        // The first F2 opens the info screen and the second, pressed there, asks for the listing's
        // name. Of the two Esc at the end, one closes the info screen and one leaves the viewer.
        console.PressKeys({Enter, Character('x'), Key(ScanF2), Key(ScanF2), ClearField()});
        console.TypeText("old.txt");
        console.PressKeys({Enter, Esc, Esc});
        // A failed expectation in a child process would not reach the parent's test result, so the
        // outcome goes back as a number.
        if (RunOn(console, "P.DBF") != 0) return 1;
        const bool refused = console.SnapshotBeforeKey(5 + 7).Line(12).find(
                                 "Error writing file!") != std::string::npos;
        return refused ? 0 : 2;
      },
      true);
  EXPECT_EQ(result, 0) << "1: the viewer ended with an error, 2: no message for old.sql";
  EXPECT_EQ(FileText("old.sql"), "old");
  EXPECT_EQ(std::filesystem::status("old.sql").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                std::filesystem::perms::others_read);
  EXPECT_THAT(FileText("old.txt"), HasSubstr("Structure info:"));
  EXPECT_EQ(std::filesystem::status("old.txt").permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::owner_write);
}

TEST_F(ExportMenuTest, ATableWithoutFieldsHasNoSqlScriptAndTheStatusBarSaysWhy) {
  DbfBuilder().WriteTo("BARE.DBF");
  PauseRecordingConsole console;
  console.PressKeys({Key(ScanF3), Character('1'), Esc});
  ASSERT_EQ(RunOn(console, "BARE.DBF"), 0);
  // No name is asked for: the refusal stays on the status bar for a moment, with a beep.
  ASSERT_EQ(console.PausedScreens.size(), 1u);
  EXPECT_EQ(engine::TrimRight(console.PausedScreens[0].Line(25)),
            " A table without fields has no MySQL script");
  EXPECT_EQ(console.PausedScreens[0].At(2, 25).Attribute, 0x9E);
  EXPECT_EQ(console.PausedMs(), RefusalShownMs);
  EXPECT_EQ(console.Tones().size(), 1u);
  // Then the browse screen's key hints again.
  EXPECT_THAT(console.SnapshotBeforeKey(3).Line(25), HasSubstr("F1 Help"));
  // The table is the only entry, so the refusal came before any output was created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(ExportMenuTest, AnEmptyNameWritesToStandardOutput) {
  WriteTable();
  // Standard output goes to a file, as when the tests run on a terminal
  // (which would refuse the name).
  std::fflush(stdout);
  // The test runner writes to the same descriptor, so it is kept and put back before the next
  // assertion that could report a failure.
  const int saved_output = ::dup(STDOUT_FILENO);
  const int file = ::open("standard-output", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ::dup2(file, STDOUT_FILENO);
  ::close(file);
  RecordingConsole console;
  console.PressKeys({Key(ScanF3), Character('1'), ClearField(), Enter, Esc});
  const int status = RunOn(console, "P.DBF");
  ::dup2(saved_output, STDOUT_FILENO);
  ::close(saved_output);
  ASSERT_EQ(status, 0);
  // Equal bytes also show that nothing of the screen got into the output.
  EXPECT_EQ(FileText("standard-output"), WriterOutput('1'));
  EXPECT_EQ(console.SnapshotBeforeKey(5).Cells, console.SnapshotBeforeKey(1).Cells);
}

TEST_F(ExportMenuTest, TheMenuWaitsForOneTwoOrEsc) {
  WriteTable();
  RecordingConsole console;
  // With two formats the menu takes '1' and '2'; '3' is the first digit past the end. F1 arrives
  // as two bytes, and neither may count as a choice.
  console.PressKeys({Key(ScanF3), Character('x'), Key(ScanF1), Character('3'), Esc, Esc});
  ASSERT_EQ(RunOn(console, "P.DBF"), 0);
  const ScreenSnapshot& menu = console.SnapshotBeforeKey(2);
  EXPECT_THAT(menu.Line(11), HasSubstr("\xba 1 mySQL"));
  EXPECT_THAT(menu.Line(12), HasSubstr("\xba 2 CSV"));
  EXPECT_THAT(menu.Line(14), HasSubstr("\xba Press 1.. to select, Esc to cancel"));
  EXPECT_EQ(menu.At(24, 11).Attribute, 0x8E);  // "1"
  EXPECT_EQ(menu.At(26, 11).Attribute, 0x8F);
  for (std::size_t n = 3; n <= 5; ++n)
    EXPECT_EQ(console.SnapshotBeforeKey(n).Cells, menu.Cells) << n;
  EXPECT_EQ(console.SnapshotBeforeKey(6).Cells, console.SnapshotBeforeKey(1).Cells);
  EXPECT_THAT(console.SnapshotBeforeKey(6).Text(), Not(HasSubstr("mySQL")));
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(entry.path().filename(), "P.DBF");
}

TEST_F(ExportMenuTest, EscInTheNamePromptWritesNothing) {
  WriteTable();
  RecordingConsole console;
  console.PressKeys({Key(ScanF3), Character('1'), Esc, Esc});
  ASSERT_EQ(RunOn(console, "P.DBF"), 0);
  EXPECT_FALSE(std::filesystem::exists("P.Sql"));
  // Cancelling is no error, so there is no beep.
  EXPECT_TRUE(console.Tones().empty());
  EXPECT_EQ(console.SnapshotBeforeKey(4).Cells, console.SnapshotBeforeKey(1).Cells);
}

}  // namespace
}  // namespace orvel::front
