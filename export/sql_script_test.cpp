/*
 * Checks the SQL export at two levels. Plain tests call the trimming, escaping and identifier
 * helpers directly with small inputs, while the fixture's tests build a DBF file in a temporary
 * directory, export it through the "sql" format and compare the resulting text. An export goes
 * through engine slot 1, which stays open afterwards, so a test can still ask for the record
 * position until the fixture closes the tables. Where a memo file is needed it is written before
 * the table, because the records store the block references it returns.
 */
#include "export/sql_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/table_slots.h"
#include "export/export_formats.h"
#include "export/table_names.h"
#include "testkit/dbf_builder.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::exporting {
namespace {

using testkit::DbfBuilder;
using testkit::TempDir;
using testkit::WriteDbase3Memo;

// Holds the engine's life cycle around each test and two helpers: Export turns a table file into
// script text, and Values cuts one record's value list out of that text.
class SqlExportTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::StartEngine(); }
  // Export leaves its table open in slot 1, so the close here keeps that table from reaching the
  // next test.
  void TearDown() override { engine::CloseAllTables(); }

  // Opens `table` in slot 1 and gives the script the export writes for it.
  static std::string Export(const std::filesystem::path& table, const ExportProgress& progress = {},
                            bool* complete = nullptr) {
    // One path without its extension serves twice: the engine opens the table by it, and as
    // TableFileName it gives the script its table name and leads to the memo file beside the
    // table.
    const auto name = PathWithoutExtension(table.string());
    engine::SelectTable(1);
    engine::UseTable(name);
    std::ostringstream out;
    const bool done = WriteFormat(*FormatNamed("sql"), TableFacts{.TableFileName = name}, out,
                                  "out.sql", progress)
                          .Complete;
    if (complete != nullptr) *complete = done;
    return out.str();
  }

  // The value list of the INSERT line of record `record` (from 1).
  static std::string Values(const std::string& script, int record) {
    // " Values (" has 9 characters, so each pass leaves `at` on the first character of a value
    // list, and the next search goes on from there. The script must hold at least `record` INSERT
    // lines. The list ends at the first ");" followed by a real CR LF; a line end inside a value
    // cannot match, since it is written as a backslash and a letter.
    std::size_t at = 0;
    for (int i = 0; i < record; ++i) at = script.find(" Values (", at) + 9;
    return script.substr(at, script.find(");\r\n", at) - at);
  }
};

TEST(TrimControls, RemovesCodes0To32AtBothEndsOnly) {
  using namespace std::string_literals;
  // The last columns of padding vary in length on purpose: 29 blanks are three runs of eight and
  // five more, 17 are two runs and one. The case with NUL bytes needs the `s` suffix, without
  // which the text would end at the first NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {std::string(40, ' '), ""},
      {"  Ann  ", "Ann"},
      {"a b" + std::string(29, ' '), "a b"},  // padding runs of eight and the rest
      {std::string(20, ' ') + "x" + std::string(17, ' '), "x"},
      {"x\x01\x1F\x20\t\r\n\0\0\0\0\0\0\0\0"s, "x"},
      {"\xA0" + std::string(9, ' '), "\xA0"},  // bytes from 0x80 stay
      {std::string(7, ' ') + "!" + std::string(8, ' '), "!"},
      {"in  side" + std::string(16, ' '), "in  side"},
  };
  for (const auto& [stored, trimmed] : cases) {
    EXPECT_EQ(TrimControls(stored), trimmed) << '"' << stored << '"';
  }
  // Every place of the first and the last byte kept, in texts of controls up
  // to 40 long, against a scan byte by byte.
  const auto kept = [](char c) { return static_cast<unsigned char>(c) > 32; };
  // Lengths 0 to 40 with every pair first <= last make 11480 layouts, 45920 checks with the four
  // bytes. When first equals last a single byte is kept; otherwise the controls between the two
  // must survive.
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t first = 0; first < size; ++first) {
      for (std::size_t last = first; last < size; ++last) {
        // '!' is 33, the lowest code that is kept. 0x80 and 0xFF are negative where char is
        // signed, so a comparison without the cast to unsigned char would trim them.
        for (const char byte : {'!', '\x7F', '\x80', '\xFF'}) {
          std::string text;
          // Fills the text with NUL, blank, 0x1F and TAB in turn, so the trimmed ends are mixed
          // codes and not just blanks.
          for (std::size_t i = 0; i < size; ++i) text += "\0 \x1F\t"[i % 4];
          text[first] = byte;
          text[last] = byte;
          const auto start = std::find_if(text.begin(), text.end(), kept) - text.begin();
          // The distance from the reverse hit to rend() is the index of the last kept byte plus
          // one. With size 5 and last 3, the hit is one step from rbegin(), which leaves 4.
          const auto end = text.rend() - std::find_if(text.rbegin(), text.rend(), kept);
          // An assertion that ends the test at the first mismatch, so that one error does not
          // print thousands of failures.
          ASSERT_EQ(TrimControls(text), std::string_view(text).substr(start, end - start))
              << size << ' ' << first << ' ' << last;
        }
      }
    }
  }
}

TEST_F(SqlExportTest, WritesTheHeadTheCreateStatementAndOneInsertPerRecord) {
  TempDir dir;
  // Each record aims at different rules: the first has ordinary values, the second blanks and an
  // unknown logical, the third negative numbers, a 30 February and a trailing backslash. ORDER is
  // a reserved word, and KIND has a field type without a column type of its own, so it falls back
  // to Text.
  const auto table = DbfBuilder()
                         .Field("NAME", 'C', 10)
                         .Field("AMOUNT", 'N', 8, 2)
                         .Field("QTY", 'N', 5)
                         .Field("SINCE", 'D', 8)
                         .Field("OK", 'L', 1)
                         .Field("ORDER", 'C', 5)
                         .Field("KIND", 'X', 3)
                         .Record({"O'Brien", "12.5", "7.5", "19990501", "Y", "a_b", "xyz"})
                         .Record({"", "", "", "", "?", "50%", ""})
                         .DeletedRecord({"Ann\\", "-2.675", "-0.4", "20230230", "n", "", ""})
                         .WriteTo(dir / "PEOPLE.DBF");
  // Compares the whole script, which also fixes the order of its parts and every CR LF. AMOUNT is
  // 8 long with 2 decimals, so M is 8 + 2 = 10. In QTY 7.5 rounds to 8 and -0.4 to 0 without a
  // sign; in AMOUNT -2.675 becomes -2.68. A blank number gives zero, but a blank or impossible
  // date gives NULL.
  EXPECT_EQ(Export(table),
            "# MySQL table created by Orvel\r\n"
            "SET NAMES utf8mb4;\r\n"
            "\r\n"
            "# delete table if already exists\r\n"
            "DROP TABLE IF EXISTS PEOPLE;\r\n"
            "\r\n"
            "# create a new table\r\n"
            "CREATE table PEOPLE (\r\n"
            "       NAME Char(10),\r\n"
            "       AMOUNT Double(10,2),\r\n"
            "       QTY Int(5),\r\n"
            "       SINCE Date,\r\n"
            "       OK ENum('T','F'),\r\n"
            "       `ORDER` Char(5),\r\n"
            "       KIND Text\r\n"
            ") DEFAULT CHARSET=utf8mb4;\r\n"
            "\r\n"
            "START TRANSACTION;\r\n"
            "INSERT into PEOPLE Values ('O\\'Brien',12.50,8,'1999-05-01','T','a_b','xyz');\r\n"
            "INSERT into PEOPLE Values ('',0.00,0,NULL,NULL,'50%','');\r\n"
            "INSERT into PEOPLE Values ('Ann\\\\',-2.68,0,NULL,'F','','');\r\n"
            "COMMIT;\r\n");
}

TEST_F(SqlExportTest, ColumnTypesFollowTheFieldsAndNamesAreConvertedAndQuoted) {
  TempDir dir;
  // The lengths sit on the edges of the type choice: 9 is the last Int, 10 and 18 bound BigInt, 19
  // starts Decimal, and 70 is cut to the limit of 65 digits. The long values fill their fields and
  // still fit the column, so none turns into NULL.
  const auto table = DbfBuilder()
                         .Field("N9", 'N', 9)
                         .Field("N10", 'N', 10)
                         .Field("N18", 'N', 18)
                         .Field("N19", 'N', 19)
                         .Field("N70", 'N', 70)
                         .Field("F8", 'F', 8)
                         .Field("F10", 'F', 10, 3)
                         .Field(
                             "M\x9A"
                             "LLER",
                             'C', 4)
                         .Record({"-99999999", "9999999999", "-12345678901234567",
                                  "1234567890123456789", "1", "2.5", "1E2", "\x81\xE1"})
                         .WriteTo(dir / "my-table.dbf");
  const auto script = Export(table);
  // The last column is matched with its CR LF because no comma may follow it. Byte 0x9A of code
  // page 437 is the U umlaut, which is not ASCII and therefore puts the name in backticks.
  for (const char* line :
       {"DROP TABLE IF EXISTS `my-table`;", "CREATE table `my-table` (", "       N9 Int(9),",
        "       N10 BigInt(10),", "       N18 BigInt(18),", "       N19 Decimal(19,0),",
        "       N70 Decimal(65,0),", "       F8 Int(8),", "       F10 Double(13,3),",
        "       `M\u00DCLLER` Char(4)\r\n", "INSERT into `my-table` Values ("}) {
    EXPECT_NE(script.find(line), std::string::npos) << line;
  }
  // F8 has no decimals, so 2.5 is rounded to 3; 1E2 is read as an exponent and written with the
  // three decimals of F10.
  EXPECT_EQ(Values(script, 1),
            "-99999999,9999999999,-12345678901234567,1234567890123456789,1,3,100.000,"
            "'\u00FC\u00DF'");
}

TEST_F(SqlExportTest, MemoLinesJoinWithABlankAfterAHardEndAndNothingAfterAWrap) {
  TempDir dir;
  // 114 characters without a blank cannot fit one memo line of seventy, so the reader has to break
  // inside the word. A blank added at such a break would show up in the comparison.
  const std::string long_word = "https://example.org/" + std::string(90, 'x') + "/end";
  const std::string paragraph =
      "A paragraph that is long enough to be wrapped by the memo reader more than once, "
      "since its lines hold at most seventy characters, and then some more words.";
  const auto blocks = WriteDbase3Memo(
      dir / "NOTES.DBT", {"one\r\ntwo\r\n\r\nthree\r\n", paragraph + "\r\n" + long_word,
                          "it's 50% \"done\"\t\\ \x84"});
  const auto table = DbfBuilder()
                         .Version(0x83)
                         .Field("ID", 'N', 2)
                         .Field("NOTES", 'M', 10)
                         .Record({"1", blocks[0]})
                         .Record({"2", blocks[1]})
                         .Record({"3", blocks[2]})
                         .Record({"4", ""})
                         .WriteTo(dir / "NOTES.DBF");
  const auto script = Export(table);
  EXPECT_NE(script.find("       NOTES MediumText\r\n"), std::string::npos);
  // Each CR LF becomes one blank, so the empty line leaves two before "three", while the line end
  // that closes the memo adds nothing.
  EXPECT_EQ(Values(script, 1), "1,'one two  three'");
  EXPECT_EQ(Values(script, 2), "2,'" + paragraph + " " + long_word + "'");
  EXPECT_EQ(Values(script, 3), "3,'it\\'s 50% \\\"done\\\"\\t\\\\ \u00E4'");
  // A blank memo reference gives an empty string, not NULL.
  EXPECT_EQ(Values(script, 4), "4,''");
}

TEST_F(SqlExportTest, AMemoOfMegabytesIsWrittenWholeBetweenItsNeighbours) {
  // Written out while it is read, with the record's start before it.
  TempDir dir;
  std::string memo;
  std::string joined;
  // Builds about 4.4 MB of memo text together with its expected form. The blank goes before each
  // line but the first, since the final CR LF leaves none behind. The apostrophe in every line
  // makes escaping part of the check.
  for (int i = 0; i < 250000; ++i) {
    memo += "it's line " + std::to_string(i) + "\r\n";
    joined += (i > 0 ? " it\\'s line " : "it\\'s line ") + std::to_string(i);
  }
  const auto blocks = WriteDbase3Memo(dir / "BIG.DBT", {memo, "short"});
  const auto table = DbfBuilder()
                         .Version(0x83)
                         .Field("ID", 'N', 2)
                         .Field("NOTES", 'M', 10)
                         .Record({"1", blocks[0]})
                         .Record({"2", blocks[1]})
                         .WriteTo(dir / "BIG.DBF");
  const auto script = Export(table);
  EXPECT_EQ(Values(script, 1), "1,'" + joined + "'");
  // The short memo after the big one shows that the next record starts afresh.
  EXPECT_EQ(Values(script, 2), "2,'short'");
}

TEST_F(SqlExportTest, MemoValuesAreEmptyWithoutTheMemoFile) {
  TempDir dir;
  // The record refers to block 1, but no memo file is written. NAME comes after the memo field to
  // show that the values behind it keep their place.
  const auto table = DbfBuilder()
                         .Version(0x83)
                         .Field("NOTES", 'M', 10)
                         .Field("NAME", 'C', 3)
                         .Record({"1", "ADA"})
                         .WriteTo(dir / "LOST.DBF");
  EXPECT_EQ(Values(Export(table), 1), "'','ADA'");
}

TEST_F(SqlExportTest, ProgressSeesEachRecordAndCanStopBetweenTwo) {
  TempDir dir;
  const auto table = DbfBuilder()
                         .Field("ID", 'N', 2)
                         .Record({"1"})
                         .DeletedRecord({"2"})
                         .Record({"3"})
                         .WriteTo(dir / "T.DBF");
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  bool complete = true;
  // The callback is asked before a record is written: true for record 1 lets it through, false for
  // record 2 stops the walk ahead of it. The count of 3 includes the deleted record.
  const auto script = Export(
      table,
      [&](std::int32_t record, std::int32_t count) {
        seen.emplace_back(record, count);
        return record < 2;
      },
      &complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(seen, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 3}, {2, 3}}));
  EXPECT_NE(script.find("Values (1);\r\n"), std::string::npos);
  EXPECT_EQ(script.find("Values (2)"), std::string::npos);
  // The transaction stays open: a server that loads this script keeps nothing of it.
  EXPECT_NE(script.find("START TRANSACTION;\r\n"), std::string::npos);
  EXPECT_EQ(script.find("COMMIT;"), std::string::npos);
  EXPECT_EQ(engine::RecordNumber(), 2);  // the first record not written

  // `complete` is still false from the stopped run, so the second export has to set it to true
  // itself.
  seen.clear();
  Export(
      table,
      [&](std::int32_t record, std::int32_t count) {
        seen.emplace_back(record, count);
        return true;
      },
      &complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(seen.size(), 3u);  // deleted records are exported too
  EXPECT_TRUE(engine::AtEof());
}

// A stream buffer that takes `room` bytes and then refuses every write.
class FullBuffer : public std::streambuf {
 public:
  explicit FullBuffer(std::size_t room) : room_(room) {}

 protected:
  // The buffer sets up no put area, so every character arrives here and is counted. Returning eof
  // reports the failure to the stream; not_eof gives a result that differs from eof even when `c`
  // is eof itself.
  int_type overflow(int_type c) override {
    if (room_ == 0) return traits_type::eof();
    --room_;
    return traits_type::not_eof(c);
  }

 private:
  std::size_t room_;
};

TEST_F(SqlExportTest, AFailedWriteEndsWithRunError101NamingTheOutput) {
  TempDir dir;
  const auto table =
      DbfBuilder().Field("ID", 'N', 2).Record({"1"}).Record({"2"}).WriteTo(dir / "T.DBF");
  // Opens the table by hand, because Export writes to a string stream of its own and this test
  // needs one that fails.
  engine::SelectTable(1);
  engine::UseTable(PathWithoutExtension(table.string()));
  for (const std::size_t room : {std::size_t{0}, std::size_t{220}}) {  // in the head, in a record
    FullBuffer buffer(room);
    std::ostream out(&buffer);
    const auto error = testkit::RunErrorOf([&] {
      WriteFormat(*FormatNamed("sql"),
                  TableFacts{.TableFileName = PathWithoutExtension(table.string())}, out, "out.sql",
                  {});
    });
    // Has to end the test when no error came, as the lines below read through `error`.
    ASSERT_TRUE(error.has_value()) << room;
    EXPECT_EQ(error->Code(), 101) << room;
    EXPECT_EQ(error->File(), "out.sql") << room;
  }
}

TEST(SqlText, EscapesQuotesBackslashesAndControlsAndConvertsToUtf8) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // The text with a NUL passes its length of 3, or the string would stop after "a". Controls
  // without an escape of their own, such as 0x01 and 0x7F, go through unchanged.
  const Case cases[] = {
      {"O'Brien", "O\\'Brien"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\temp\\", "C:\\\\temp\\\\"},
      {"50% off_sale", "50% off_sale"},  // outside LIKE a backslash would stay in the value
      {std::string("a\0b", 3), "a\\0b"},
      {"\t\n\r\b", "\\t\\n\\r\\b"},
      {"\x01\x1A\x7F", "\x01\x1A\x7F"},
      {"\x80\x81\xE1\xFF", "\u00C7\u00FC\u00DF\u00A0"},
      {std::string(300, '\''),
       [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "\\'";
         return s;
       }()},  // no length limit
  };
  for (const auto& c : cases) {
    std::string out;
    // Passes no code page, so the default applies: 0x80, 0x81, 0xE1 and 0xFF are read as code page
    // 437.
    AppendSqlText(out, c.text);
    EXPECT_EQ(out, c.literal) << c.text;
  }
}

TEST(SqlText, ConvertsFromTheTablesCodePageBeforeEscaping) {
  struct Case {
    std::string code_page;
    std::string text;
    std::string literal;
  };
  // The same byte means different characters by page: 0x80 is the euro sign in 1252 but a C
  // cedilla in 437. 0x81 has no character in 1252 and comes out as U+0081, so the byte is not
  // lost.
  const Case cases[] = {
      {"1252", "Aur\xE9lie's \x80", "Aur\u00E9lie\\'s \u20AC"},
      {"1252", "\x81", "\u0081"},
      {"1251", "\xCF\xF0\xE8", "\u041F\u0440\u0438"},
      // The second byte of this character of code page 932 is a backslash:
      // it is part of the character, not one to escape.
      {"932", "\x95\x5C'", "\u8868\\'"},
      {"UTF-8", "\xC3\xA9\\", "\u00E9\\\\"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendSqlText(out, c.text, platform::CodePage::Open(c.code_page).value());
    EXPECT_EQ(out, c.literal) << c.code_page << " " << c.text;
  }
}

TEST(SqlIdentifier, QuotesWhatCouldNotStandAsAName) {
  struct Case {
    std::string name;
    std::string written;
  };
  // The lower-case "order" shows that reserved words match in any case. A digit is allowed inside
  // a name but not at its start, where 123 or 1E5 would read as a number.
  const Case cases[] = {
      {"NAME", "NAME"},
      {"A$B_2", "A$B_2"},
      {"order", "`order`"},
      {"VALUE", "`VALUE`"},
      {"my-table", "`my-table`"},
      {"123", "`123`"},
      {"1E5", "`1E5`"},
      {"a`b", "`a``b`"},
      {"M\u00DCLLER", "`M\u00DCLLER`"},
      {"two words", "`two words`"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendSqlIdentifier(out, c.name);
    EXPECT_EQ(out, c.written) << c.name;
  }
}

}  // namespace
}  // namespace orvel::exporting
