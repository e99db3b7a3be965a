// The full-value window (F9, Enter) driven through a recording console: the
// names and whole values, wrapping, memo line ends and soft returns,
// scrolling, moving between records, find with its highlight, a missing memo
// file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/text.h"
#include "front/viewer_test_support.h"
#include "screen/keys.h"
#include "testkit/dbf_builder.h"
#include "testkit/recording_console.h"

namespace orvel::front {
namespace {

using engine::TrimRight;
using screen::Character;
using testkit::DbfBuilder;
using testkit::RecordingConsole;
using testkit::ScreenSnapshot;

// Row `y` from column 2 (inside the window's frame) without trailing blanks.
std::string Inside(const ScreenSnapshot& screen, int y) {
  return TrimRight(screen.Line(y).substr(1, 78));
}

class ValueWindowTest : public ViewerTest {
 protected:
  // NAME C(10), NOTES memo: record 1 with `memo`, record 2 with "second\r\nrecord".
  void WriteTable(const std::string& memo) {
    const auto blocks = testkit::WriteDbase3Memo("M.DBT", {memo, "second\r\nrecord"});
    DbfBuilder()
        .Version(0x83)
        .Field("NAME", 'C', 100)
        .Field("NOTES", 'M', 10)
        .Record({"Ada " + std::string(90, 'n'), blocks[0]})
        .Record({"Bob", blocks[1]})
        .WriteTo("M.DBF");
  }

  // The screens before each key after `keys`, opened with F9.
  static std::vector<ScreenSnapshot> Screens(const std::vector<screen::KeyPress>& keys) {
    RecordingConsole console;
    console.PressKeys({Key(screen::ScanF9)});
    console.PressKeys(keys);
    console.PressKeys({Esc, Esc});
    EXPECT_EQ(RunOn(console, "M.DBF"), 0);
    std::vector<ScreenSnapshot> screens;
    for (std::size_t i = 2; i <= keys.size() + 3; ++i)
      screens.push_back(console.SnapshotBeforeKey(i));
    return screens;
  }
};

TEST_F(ValueWindowTest, ShowsEveryValueWholeWithMemoLineEndsKept) {
  WriteTable("first line\r\n\r\nwrapped \x8Dsoft\x8Djoined and a long tail " +
             std::string(80, 'x'));
  const auto screens = Screens({});
  const ScreenSnapshot& window = screens[0];
  EXPECT_EQ(Inside(window, 3), "NAME") << window.Picture();
  EXPECT_EQ(Inside(window, 4), "  Ada");  // the word does not fit behind it
  EXPECT_EQ(Inside(window, 5), "  " + std::string(76, 'n'));
  EXPECT_EQ(Inside(window, 6), "  " + std::string(14, 'n'));
  EXPECT_EQ(Inside(window, 7), "NOTES");
  EXPECT_EQ(Inside(window, 8), "  first line");
  EXPECT_EQ(Inside(window, 9), "");
  EXPECT_EQ(Inside(window, 10), "  wrapped soft joined and a long tail");
  EXPECT_EQ(Inside(window, 11), "  " + std::string(76, 'x'));
  EXPECT_EQ(Inside(window, 12), "  xxxx");
  EXPECT_EQ(window.At(2, 3).Attribute, FieldNameColour);
  EXPECT_EQ(window.At(4, 4).Attribute, PageColour);
  EXPECT_NE(TrimRight(window.Line(25)).find("Esc Close"), std::string::npos);
  // Esc: the page again.
  EXPECT_EQ(TrimRight(screens[1].Line(3)), " Deleted    FALSE") << screens[1].Picture();
}

TEST_F(ValueWindowTest, ScrollsALongMemoBothWaysAndMovesBetweenRecords) {
  std::string memo;
  for (int i = 1; i <= 300; ++i) memo += "line " + std::to_string(i) + "\r\n";
  WriteTable(memo);
  using screen::ScanDown, screen::ScanUp, screen::ScanPgDn, screen::ScanPgUp, screen::ScanEnd,
      screen::ScanHome, screen::ScanRight, screen::ScanLeft;
  const auto screens =
      Screens({Key(ScanDown), Key(ScanDown), Key(ScanPgDn), Key(ScanEnd), Key(ScanUp),
               Key(ScanPgUp), Key(ScanHome), Key(ScanUp), Key(ScanEnd), Key(ScanDown),
               Key(ScanRight), Key(ScanRight), Key(ScanLeft)});
  // 21 lines a screen: NAME, its three lines, NOTES, then the memo's lines.
  const std::vector<std::string> first_rows = {
      "NAME",       "  Ada",      "  " + std::string(76, 'n'),
      "  line 19",  "  line 280", "  line 279",
      "  line 258", "NAME",       "NAME",
      "  line 280", "  line 280", "NAME",
      "NAME",       "NAME"};
  for (std::size_t i = 0; i < first_rows.size(); ++i)
    EXPECT_EQ(Inside(screens[i], 3), first_rows[i]) << i << screens[i].Picture();
  EXPECT_EQ(Inside(screens[3], 23), "  line 39");
  EXPECT_EQ(Inside(screens[4], 23), "  line 300");  // End: the last line at the bottom
  EXPECT_EQ(Inside(screens[11], 4), "  Bob");       // Right: the next record
  EXPECT_EQ(Inside(screens[11], 6), "  second");
  EXPECT_EQ(screens[11].Line(1).substr(0, 4), " 2/2");
  EXPECT_EQ(Inside(screens[13], 4), "  Ada");  // Left: back
  // Up at the top, Down and Right at the end beep.
  EXPECT_EQ(screens[8].Line(3), screens[7].Line(3));
}

TEST_F(ValueWindowTest, FindHighlightsTheNextOccurrenceInTheRecordsText) {
  std::string memo;
  for (int i = 1; i <= 60; ++i)
    memo += "row " + std::to_string(i) + (i == 45 ? " needle" : "") + "\r\n";
  memo += "needle at the end";
  WriteTable(memo);
  RecordingConsole console;
  console.PressKeys({Key(screen::ScanF9), Key(screen::ScanF7)});
  console.TypeText("NEEDLE");
  console.PressKeys({Enter, Key(screen::ScanShiftF7), Key(screen::ScanShiftF7), Esc, Esc});
  ASSERT_EQ(RunOn(console, "M.DBF"), 0);
  const auto hit_row = [](const ScreenSnapshot& screen, const std::string& text) {
    for (int y = 3; y <= 23; ++y)
      if (Inside(screen, y) == text) return y;
    return 0;
  };
  const ScreenSnapshot& first = console.SnapshotBeforeKey(10);
  const int y = hit_row(first, "  row 45 needle");
  ASSERT_GT(y, 0) << first.Picture();
  EXPECT_EQ(first.At(11, y).Attribute, HitColour);
  EXPECT_EQ(first.At(16, y).Attribute, HitColour);
  EXPECT_EQ(first.At(17, y).Attribute, PageColour);
  EXPECT_EQ(first.At(4, y).Attribute, PageColour);
  const ScreenSnapshot& second = console.SnapshotBeforeKey(11);
  const int z = hit_row(second, "  needle at the end");
  ASSERT_GT(z, 0) << second.Picture();
  EXPECT_EQ(second.At(4, z).Attribute, HitColour);
  // No third: a beep, the highlight gone.
  const ScreenSnapshot& third = console.SnapshotBeforeKey(12);
  EXPECT_EQ(third.At(4, z).Attribute, PageColour);
  EXPECT_EQ(console.Tones().size(), 1U);
}

TEST_F(ValueWindowTest, CharactersOfSeveralBytesWrapAtTheWidthNeverCutInHalf) {
  // UTF-8: wide characters of three bytes and two cells, then one of two
  // bytes and one cell, then a word that ends with a wide one.
  const std::string wide = "\xE5\xAD\x97";
  const std::string narrow = "\xC3\xA9";
  const auto times = [](const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
  };
  WriteTable(times(wide, 100) + "\r\n" + times(narrow, 100) + "\r\n" + times("a", 75) + wide);
  std::ofstream("M.cpg") << "UTF-8\n";
  const auto screens = Screens({});
  const ScreenSnapshot& window = screens[0];
  // Row y inside the frame ("\u2551"), as UTF-8.
  const auto shown = [&](int y) {
    const std::string frame = "\xE2\x95\x91";
    const std::string row = window.Shown(y);
    EXPECT_EQ(row.substr(0, frame.size()), frame) << y;
    return TrimRight(row.substr(frame.size(), row.size() - 2 * frame.size()));
  };
  // 76 cells a line: 38 wide characters, 76 narrow ones.
  EXPECT_EQ(shown(8), "  " + times(wide, 38)) << window.Picture();
  EXPECT_EQ(shown(9), "  " + times(wide, 38));
  EXPECT_EQ(shown(10), "  " + times(wide, 24));
  EXPECT_EQ(shown(11), "  " + times(narrow, 76));
  EXPECT_EQ(shown(12), "  " + times(narrow, 24));
  EXPECT_EQ(shown(13), "  " + times("a", 75));
  EXPECT_EQ(shown(14), "  " + wide);
}

TEST_F(ValueWindowTest, AMissingMemoFileIsSaidAndEnterOpensTheWindowToo) {
  WriteTable("text");
  std::filesystem::remove("M.DBT");
  RecordingConsole console;
  console.PressKeys({Enter, Esc, Esc});
  ASSERT_EQ(RunOn(console, "M.DBF"), 0);
  const ScreenSnapshot& window = console.SnapshotBeforeKey(2);
  EXPECT_EQ(Inside(window, 7), "NOTES") << window.Picture();
  EXPECT_EQ(Inside(window, 8), "  memofile not found");
}

}  // namespace
}  // namespace orvel::front
