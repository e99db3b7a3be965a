/*
 * Checks that a table's field values come out the same from the value layer and from the
 * PostgreSQL, JSON Lines, MySQL and SQLite writers. The table tests build a DBF file in a
 * temporary directory, open it in slot 1 of the engine, and then read it through RecordValues or
 * hand it to WriteFormat, which walks the same open table. That engine state is global, so each of
 * these tests starts the engine, selects the slot before it uses the table, and closes all tables
 * at its end. The remaining tests call the helpers for numbers, column names and PostgreSQL text
 * directly, without a table.
 */
#include "export/typed_values.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <sstream>

#include "engine/table_slots.h"
#include "export/export_formats.h"
#include "export/json_lines.h"
#include "export/pgsql_script.h"
#include "export/sql_script.h"
#include "export/sqlite_database.h"
#include "testkit/dbf_builder.h"
#include "testkit/temp_dir.h"

namespace orvel::exporting {
namespace {

using testkit::LittleEndian;

// The Visual FoxPro table of the test kit, read in code page 1252: the first
// record holds a value in each field, the second a blank date and time, a
// NULL varchar, a varbinary shorter than its field and a NULL number.
class FamilyValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::StartEngine();
    testkit::DbfBuilder builder = testkit::VisualFoxProFields();
    // The first blank is the deletion mark, so NAME is the six bytes "alpha ". The currency counts
    // ten-thousandths: 123400 is 12.3400. The date and time is a day number and the milliseconds
    // of the day: 49530000 ms are 49530 s, or 13:45:30. The varchar is shorter than its field, so
    // its last byte holds its length, 4. The closing byte holds the null flags; its lowest bit
    // says that V carries such a length.
    builder.RawRecord(
        " alpha " + LittleEndian(42, 4) + LittleEndian(std::bit_cast<std::uint64_t>(-1e100), 8) +
        LittleEndian(123400, 8) + LittleEndian(2460385, 4) + LittleEndian(49530000, 4) +
        std::string("caf\xE9\0\x04", 6) + "\x01\x02\x03\x04" + "    7" + "\x01");
    // 0xFFFFFFF9 is -7 in 32-bit two's complement, and -5000 ten-thousandths are -0.5000. Eight
    // zero bytes make the blank date and time. The last byte of the varbinary is its length, so 2
    // leaves the bytes 09 08. The flags 0x0E set the three bits after V's length bit: V is NULL, Q
    // carries a length, N is NULL.
    builder.RawRecord(" beta  " + LittleEndian(0xFFFFFFF9, 4) +
                      LittleEndian(std::bit_cast<std::uint64_t>(0.1), 8) +
                      LittleEndian(static_cast<std::uint64_t>(-5000), 8) + LittleEndian(0, 8) +
                      "      " + std::string("\x09\x08\x00\x02", 4) + "     " + "\x0E");
    table_ = testkit::PathWithoutExtension(builder.WriteTo(dir_ / "VFP.DBF"));
    engine::SelectTable(1);
    engine::UseTable(table_);
  }
  // Runs before the fixture's members are destroyed, so the table is closed while `dir_` still
  // exists.
  void TearDown() override { engine::CloseAllTables(); }

  // Points at the fixture's own code page, so the facts must not outlive the test.
  TableFacts Facts() const { return {.TableFileName = table_, .CodePage = &code_page_}; }

  const platform::CodePage code_page_ = *platform::CodePage::Open("1252");
  testkit::TempDir dir_;
  std::string table_;
};

TEST_F(FamilyValuesTest, EachFormReadsOnceForEveryWriter) {
  // No field of this table is a memo, so `memo_available` can be false without changing a value.
  RecordValues values(ExportFields(), false, code_page_);
  // The null flags are no column.
  ASSERT_EQ(values.Fields().size(), 8u);
  using engine::ValueForm;
  const ValueForm forms[] = {ValueForm::Character, ValueForm::Int32,    ValueForm::Double,
                             ValueForm::Currency,  ValueForm::DateTime, ValueForm::VarChar,
                             ValueForm::VarBinary, ValueForm::Integer};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(values.Form(i), forms[i]) << i;

  struct Expected {
    ValueKind kind;
    std::string text;
  };
  // The expected bytes are made from literals, which end at their first zero byte: a binary value
  // with a zero in it would need an explicit length here.
  const std::vector<Expected> records[] = {
      {{ValueKind::Text, "alpha"},
       {ValueKind::Number, "42"},
       {ValueKind::Number, "-1e+100"},
       {ValueKind::Number, "12.3400"},
       {ValueKind::DateTime, "2024-03-15 13:45:30"},
       {ValueKind::Text, "caf\u00e9"},
       {ValueKind::Binary, "\x01\x02\x03\x04"},
       {ValueKind::Number, "7"}},
      {{ValueKind::Text, "beta"},
       {ValueKind::Number, "-7"},
       {ValueKind::Number, "0.1"},
       {ValueKind::Number, "-0.5000"},
       {ValueKind::Null, ""},
       {ValueKind::Null, ""},
       {ValueKind::Binary, "\x09\x08"},
       {ValueKind::Null, ""}},
  };
  engine::GoTop();
  for (const auto& record : records) {
    // Without a copied record, Read takes the fields from the engine's current one, so the moves
    // of GoTop and SkipRecords decide what is read.
    values.Read(WalkedRecord(nullptr, nullptr));
    for (std::size_t i = 0; i < record.size(); ++i) {
      EXPECT_EQ(values[i].Kind, record[i].kind) << engine::RecordNumber() << " " << i;
      EXPECT_EQ(values[i].Text, record[i].text) << engine::RecordNumber() << " " << i;
    }
    engine::SkipRecords(1);
  }
}

// Nothing moves the table back to its top between the exports: each writer has to start at the
// first record again, wherever the previous one left the table.
TEST_F(FamilyValuesTest, TheWritersWriteTheValuesInTheirOwnForms) {
  std::ostringstream pgsql;
  WriteFormat(*FormatNamed("pgsql"), Facts(), pgsql, "out", {});
  // COPY reads a backslash as an escape, so the one before the hex digits of a bytea is doubled in
  // the script; the C++ literal doubles it once more. An unescaped \N stands for NULL.
  EXPECT_NE(pgsql.str().find("CREATE TABLE vfp (\n    name varchar(6),\n    cnt integer,\n"
                             "    amt double precision,\n    pay numeric(19,4),\n"
                             "    at timestamp,\n    v varchar(6),\n    q bytea,\n"
                             "    n integer\n);\n"
                             "COPY vfp FROM stdin;\n"
                             "alpha\t42\t-1e+100\t12.3400\t2024-03-15 13:45:30\tcaf\u00e9\t"
                             "\\\\x01020304\t7\n"
                             "beta\t-7\t0.1\t-0.5000\t\\N\t\\N\t\\\\x0908\t\\N\n\\.\n"),
            std::string::npos)
      << pgsql.str();

  std::ostringstream json;
  WriteFormat(*FormatNamed("json"), Facts(), json, "out", {});
  // Bytes go out as Base64: 01 02 03 04 gives "AQIDBA==" and 09 08 gives "CQg=". The whole output
  // is compared, so an extra line or column fails too.
  EXPECT_EQ(json.str(),
            "{\"NAME\":\"alpha\",\"CNT\":42,\"AMT\":-1e+100,\"PAY\":12.3400,"
            "\"AT\":\"2024-03-15 13:45:30\",\"V\":\"caf\u00e9\",\"Q\":\"AQIDBA==\",\"N\":7}\n"
            "{\"NAME\":\"beta\",\"CNT\":-7,\"AMT\":0.1,\"PAY\":-0.5000,\"AT\":null,"
            "\"V\":null,\"Q\":\"CQg=\",\"N\":null}\n");

  std::ostringstream mysql;
  WriteFormat(*FormatNamed("sql"), Facts(), mysql, "out", {});
  for (const char* text :
       {"       V VarChar(6),\r\n       Q VarBinary(4),\r\n       N Int(5)\r\n)",
        "Values ('alpha',42,-1e+100,12.3400,'2024-03-15 13:45:30','caf\u00e9',X'01020304',7);",
        "Values ('beta',-7,0.1,-0.5000,NULL,NULL,X'0908',NULL);"}) {
    EXPECT_NE(mysql.str().find(text), std::string::npos) << text << "\n" << mysql.str();
  }

  // SQLite: each value in its storage class, as quote() shows it.
  const std::string database = (dir_ / "out.sqlite").string();
  // The rows are read back from the file at `database`, not from this stream.
  std::ostringstream no_bytes;
  WriteFormat(*FormatNamed("sqlite"), Facts(), no_bytes, database, {});
  sqlite3* db = nullptr;
  // Opened read-only, SQLite does not create a missing file, so an export that wrote none fails
  // here.
  ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> rows;
  // A lambda passed as a C callback cannot capture, so the rows travel through the void pointer.
  // quote() turns a null into the text NULL; a bare null column would reach the callback as a null
  // pointer, from which no std::string can be made. Returning 0 lets the query go on.
  sqlite3_exec(
      db,
      "SELECT quote(NAME), quote(CNT), quote(AMT), quote(PAY), quote(AT), quote(V), quote(Q), "
      "quote(N) FROM VFP ORDER BY rowid",
      [](void* out, int count, char** columns, char**) {
        std::string row;
        for (int i = 0; i < count; ++i) row += (i > 0 ? "," : "") + std::string(columns[i]);
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  // The currency is stored as a number, not as text, so 12.3400 comes back as 12.34 and -0.5000 as
  // -0.5.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "'alpha',42,-1.0e+100,12.34,'2024-03-15 13:45:30','caf\u00e9',X'01020304',7",
                      "'beta',-7,0.1,-0.5,NULL,NULL,X'0908',NULL"}));
}

TEST(TypedWriters, JsonLinesStraightFromTheRecordHoldTheValuesOfTheValueLayer) {
  // In code page 437 the lines are written straight from the record's bytes;
  // in UTF-8, a multi-byte code page, through the value layer. ASCII texts
  // and every other value read alike in both.
  engine::StartEngine();
  testkit::TempDir dir;
  // Many cells are edge cases: signed and leading zeros, exponents, 30 February, a date of seven
  // digits, a logical that is neither true nor false, and characters JSON must escape. For these
  // the test only asks that both paths agree.
  const auto table = testkit::DbfBuilder()
                         .Field("NAME", 'C', 12)
                         .Field("AMOUNT", 'N', 9, 2)
                         .Field("COUNT", 'N', 6)
                         .Field("RATE", 'F', 8, 3)
                         .Field("SINCE", 'D', 8)
                         .Field("OK", 'L', 1)
                         .Field("CODE", 'X', 4)
                         .Record({" Say \"hi\" ", "12.50", "42", "1.5", "20240229", "T", "ab"})
                         .Record({"back\\slash", "1.5E3", "-0", "-0.000", "20230230", "n", ""})
                         .Record({"tab\there", "", "  7  ", "abc", "", "?", "\x01z"})
                         .DeletedRecord({"", "-0.00", "0012", "1e-2", "2024022", " ", " y "})
                         .WriteTo(dir / "LAYER.DBF");
  const auto name = testkit::PathWithoutExtension(table);
  engine::SelectTable(1);
  engine::UseTable(name);
  std::ostringstream straight;
  WriteFormat(*FormatNamed("json"), TableFacts{.TableFileName = name}, straight, "out.json", {});
  std::ostringstream through_values;
  const platform::CodePage utf8 = *platform::CodePage::Open("UTF-8");
  WriteFormat(*FormatNamed("json"), TableFacts{.TableFileName = name, .CodePage = &utf8},
              through_values, "out.json", {});
  EXPECT_EQ(straight.str(), through_values.str());
  // Two empty outputs would also be equal; this makes sure that records were written, with the
  // text trimmed and its quotes escaped.
  EXPECT_NE(straight.str().find("{\"NAME\":\"Say \\\"hi\\\"\",\"AMOUNT\":12.50,"),
            std::string::npos)
      << straight.str();
  engine::CloseAllTables();
}

TEST(TypedValues, IntegerRangesEndAtTheLimitsOfTheirBits) {
  struct Case {
    std::string number;
    int bits;
    bool fits;
  };
  // The negative limit lies one further from zero than the positive one, so both signs are tried
  // on each side. Wrapped to 64 bits, the number of twenty nines would be 7766279631452241919,
  // which is below the signed limit and would wrongly seem to fit.
  const Case cases[] = {
      {"2147483647", 32, true},
      {"2147483648", 32, false},
      {"-2147483648", 32, true},
      {"-2147483649", 32, false},
      {"9223372036854775807", 64, true},
      {"9223372036854775808", 64, false},
      {"-9223372036854775808", 64, true},
      {"-9223372036854775809", 64, false},
      {"99999999999999999999", 64, false},  // 20 digits would wrap 64 unsigned bits
      {"0", 32, true},
  };
  for (const auto& c : cases) EXPECT_EQ(FitsInteger(c.number, c.bits), c.fits) << c.number;
  EXPECT_EQ(IntegerDigits("0.50"), 0u);
  EXPECT_EQ(IntegerDigits("-123.4"), 3u);
  EXPECT_EQ(IntegerDigits("100"), 3u);
}

TEST(TypedValues, BinaryFormsGiveOnlyTheCharactersOfTheirValuesOrNull) {
  // The writers put numbers bare and dates and times between quotes without
  // escaping them: a value of other characters must never reach them.
  struct Case {
    engine::ValueForm form;
    std::string stored;
    ValueKind value;
  };
  // The refused texts would change the output around them: "1,2" adds a column, "1);DROP" ends the
  // list of values, a line with only \. ends the COPY data, and a quote ends the date's string.
  const Case cases[] = {
      {engine::ValueForm::Int32, "-42", ValueKind::Number},
      {engine::ValueForm::Double, "-1e+20", ValueKind::Number},
      {engine::ValueForm::Currency, "12.3400", ValueKind::Number},
      {engine::ValueForm::DateTime, "2024-03-15 13:45:30", ValueKind::DateTime},
      {engine::ValueForm::Int32, "1);DROP", ValueKind::Null},
      {engine::ValueForm::Double, "1\n\\.", ValueKind::Null},
      {engine::ValueForm::Currency, "1,2", ValueKind::Null},
      {engine::ValueForm::DateTime, "2024'--", ValueKind::Null},
      {engine::ValueForm::DateTime, "*/", ValueKind::Null},
  };
  const TextForm texts(nullptr, nullptr);
  for (const auto& c : cases) {
    std::string out;
    ExportField field;
    field.Form = c.form;
    EXPECT_EQ(AppendValueOf(out, field, c.stored, texts), c.value) << c.stored;
    // A refused value must leave `out` untouched, since the writer puts its own null there.
    EXPECT_EQ(out, c.value == ValueKind::Null ? "" : c.stored) << c.stored;
  }
}

TEST(TypedValues, ColumnNamesAreUniqueWhateverTheCase) {
  const std::vector<ExportField> fields = {
      {1, "NAME", 'C'}, {2, "name", 'C'}, {3, "", 'N'}, {4, "Name", 'C'}, {5, "M\x81LLER", 'C'},
  };
  // The number appended is the field's own, not a count of the repeats, so the third use of the
  // name, in field 4, becomes "Name_4". Each name keeps its case.
  EXPECT_EQ(ColumnNames(fields, platform::CodePage::Console()),
            (std::vector<std::string>{"NAME", "name_2", "FIELD3", "Name_4", "M\u00fcLLER"}));
}

TEST(TypedValues, ColumnNamesFitTheTargetsLimitAndStayUnique) {
  // Long names from a database container: two that differ only after the
  // limit, one with a two-byte letter across it, one with a blank there.
  const std::string a(70, 'a');
  const std::string umlaut = std::string(62, 'u') + "\x81" + "tail";  // 437: 0x81 is u-umlaut
  const std::vector<ExportField> fields = {
      {1, a + "1", 'C'},
      {2, a + "2", 'C'},
      {3, umlaut, 'C'},
      {4, std::string(63, 'b') + " c", 'C'},
  };
  const auto& cp437 = platform::CodePage::Console();
  // Both long names are the same 63 letters once cut, so the second gives up two more for "_2": 61
  // + 2 = 63. The u-umlaut takes bytes 63 and 64 and is dropped whole rather than split.
  EXPECT_EQ(ColumnNames(fields, cp437, PgsqlNameLimit),
            (std::vector<std::string>{std::string(63, 'a'), std::string(61, 'a') + "_2",
                                      std::string(62, 'u'), std::string(63, 'b')}));
  // Here characters count, not bytes: 62 letters, the umlaut and "t" make 64 characters in 65
  // bytes. The last name is cut just after its blank, which then goes as a trailing one, leaving
  // 63.
  EXPECT_EQ(
      ColumnNames(fields, cp437, MysqlNameLimit),
      (std::vector<std::string>{std::string(64, 'a'), std::string(62, 'a') + "_2",
                                std::string(62, 'u') + "\u00fc" + "t", std::string(63, 'b')}));
  // Without a limit the names stay whole.
  EXPECT_EQ(ColumnNames(fields, cp437)[0], a + "1");
}

TEST(TypedWriters, AMemoOfMegabytesIsWrittenWholeBetweenItsNeighbours) {
  // Written out while it is read: the PostgreSQL script and JSON Lines.
  engine::StartEngine();
  testkit::TempDir dir;
  std::string memo;
  std::string copy_text;  // its lines joined, as COPY has them
  std::string json_text;  // and as a JSON string has them
  // Builds about 2.7 MB of memo. Each line break inside it becomes one blank and the last one
  // vanishes, so the expected texts put the blank before every line but the first. Only JSON
  // escapes the quotes.
  for (int i = 0; i < 200000; ++i) {
    const std::string number = std::to_string(i);
    memo += "say \"" + number + "\"\r\n";
    copy_text += (i > 0 ? " say \"" : "say \"") + number + "\"";
    json_text += (i > 0 ? " say \\\"" : "say \\\"") + number + "\\\"";
  }
  // The memo file shares the table's base name, and the block numbers returned go into the NOTES
  // fields to link each record to its memo.
  const auto blocks = testkit::WriteDbase3Memo(dir / "BIG.DBT", {memo, "short"});
  const auto table = testkit::DbfBuilder()
                         .Version(0x83)
                         .Field("ID", 'N', 2)
                         .Field("NOTES", 'M', 10)
                         .Record({"1", blocks[0]})
                         .Record({"2", blocks[1]})
                         .WriteTo(dir / "BIG.DBF");
  const auto name = testkit::PathWithoutExtension(table);
  engine::SelectTable(1);
  engine::UseTable(name);
  std::ostringstream script;
  WriteFormat(*FormatNamed("pgsql"), TableFacts{.TableFileName = name}, script, "out.sql", {});
  // The short second memo shows that nothing of the long one is left over in the next row.
  EXPECT_NE(script.str().find("\n1\t" + copy_text + "\n2\tshort\n"), std::string::npos);
  std::ostringstream lines;
  WriteFormat(*FormatNamed("json"), TableFacts{.TableFileName = name}, lines, "out.json", {});
  EXPECT_EQ(lines.str(),
            "{\"ID\":1,\"NOTES\":\"" + json_text + "\"}\n{\"ID\":2,\"NOTES\":\"short\"}\n");
  engine::CloseAllTables();
}

TEST(PgsqlScript, NamesAreFoldedAndQuotedOnlyWhereNeeded) {
  struct Case {
    std::string name;
    std::string written;
  };
  // In the last case the two-byte letter would end at byte 64, so it is cut off; what remains is
  // plain ASCII and needs no quotes, so the cut comes before that decision.
  const Case cases[] = {
      {"NAME", "name"},
      {"_x$1", "_x$1"},
      {"ORDER", "\"order\""},  // a reserved word
      {"user", "\"user\""},
      {"my-table", "\"my-table\""},
      {"1st", "\"1st\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"M\u00dcLLER", "\"m\u00dcller\""},  // PostgreSQL folds ASCII letters only
      {std::string(62, 'a') + "\u00fc", std::string(62, 'a')},  // 63 bytes at most
  };
  for (const auto& c : cases) {
    std::string out;
    AppendPgsqlIdentifier(out, c.name);
    EXPECT_EQ(out, c.written) << c.name;
  }
  std::string copy;
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  // PostgreSQL texts cannot hold that byte, so it is left out and "e" and "f" meet.
  AppendCopyText(copy, std::string("a\\b\tc\nd\re\0f", 11));
  EXPECT_EQ(copy, "a\\\\b\\tc\\nd\\ref");
}

}  // namespace
}  // namespace orvel::exporting
