// The field operations of DbfTable on the record of a real table file.

#include <gtest/gtest.h>

#include "engine/dates.h"
#include "engine/dbf_table.h"
#include "engine/slot_table.h"
#include "engine/table_slots.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::engine {
namespace {

using testkit::ErrorRecorder;
using testkit::ReportedError;
using Reports = std::vector<ReportedError>;

// Builds a table of eight fields and two records. The first holds ordinary values; the second has
// a number at the left of its field, a date of zeros and blank fields, which the tests reach with
// LoadRecord(2).
class FieldValuesTest : public testkit::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The field numbers used in the tests follow the order of these calls, from NAME as 1 to lower
    // as 8; a field added in between would shift them.
    testkit::DbfBuilder()
        .Field("NAME", 'C', 10)
        .Field("AMOUNT", 'N', 8, 2)
        .Field("BORN", 'D', 8)
        .Field("OK", 'L', 1)
        .Field("NOTES", 'M', 10)
        .Field("RATE", 'F', 6, 2)
        .Field("ABCDEFGHIJK", 'C', 3)
        .Field("lower", 'C', 2)
        .Record({"ABC", "12.50", "19990105", "t", "12", "1.5", "xyz", "lo"})
        .RawRecord(std::string(" ") + "left      " + "12.50   " + "00000000" + "N" + "          " +
                   "      " + "   " + "  ")
        .WriteTo(dir_ / "F.DBF");
    // The file has to be written before UseTable opens it, and GoTop puts record 1 into the buffer
    // that the tests start from.
    UseTable((dir_ / "F").string());
    table_ = CurrentSlotTable();
    GoTop();
  }
  testkit::TempDir dir_;
  SlotTable* table_ = nullptr;
};

TEST_F(FieldValuesTest, FindFieldComparesInCapitalsWithoutTrailingBlanks) {
  struct Case {
    const char* name;
    int number;  // 0: not found
  };
  // The name asked for is put in capitals, the stored one is not: "lower" becomes "LOWER" and
  // misses the field stored in small letters. A leading blank counts, and ten of the eleven
  // letters are no match.
  const Case cases[] = {
      {"NAME", 1},  {"name", 1},        {"NAME  ", 1},     {" NAME", 0},
      {"lower", 0}, {"ABCDEFGHIJK", 7}, {"ABCDEFGHIJ", 0}, {"", 0},
  };
  for (const auto& c : cases) {
    const FieldDescriptor* field = table_->FindField(c.name);
    EXPECT_EQ(field == nullptr ? 0 : field->Number, c.number) << '"' << c.name << '"';
  }
  // A name that fills all 11 bytes without a NUL is all of them.
  EXPECT_EQ(table_->GetFieldName(7), "ABCDEFGHIJK");
}

TEST_F(FieldValuesTest, StoredTextsAndNumbers) {
  EXPECT_EQ(table_->GetStoredText(1), "ABC       ");
  EXPECT_EQ(table_->GetStoredTextByName("amount"), "   12.50");
  EXPECT_EQ(table_->GetNumber(2), 12.5L);
  EXPECT_EQ(table_->GetNumber(6), 1.5L) << "F fields read as numbers";
  // Reading by field number checks no type; the text ABC just gives 0.
  EXPECT_EQ(table_->GetNumber(1), 0.0L);
  table_->LoadRecord(2);
  EXPECT_EQ(table_->GetNumber(2), 12.5L) << "a left-aligned number is still a number";
  EXPECT_EQ(table_->GetNumber(6), 0.0L) << "blanks";
}

TEST_F(FieldValuesTest, AttributesAndOutOfRangeNumbers) {
  EXPECT_EQ(table_->GetFieldType(2), 'N');
  EXPECT_EQ(table_->GetFieldLength(2), 8);
  EXPECT_EQ(table_->GetFieldDecimals(2), 2);
  EXPECT_EQ(table_->GetFieldName(2), "AMOUNT");
  // The getters above left AMOUNT selected, and that selection has to survive the loop.
  const FieldDescriptor* selected = table_->CurrentField();
  // With eight fields, 9 is the first number past the end; 0 and -1 lie before the first field.
  for (const std::int32_t number : {0, 9, -1}) {
    EXPECT_EQ(table_->GetFieldType(number), '\0') << number;
    EXPECT_EQ(table_->GetFieldLength(number), 0) << number;
    EXPECT_EQ(table_->GetFieldName(number), "") << number;
    EXPECT_EQ(table_->GetStoredText(number), "") << number;
    EXPECT_EQ(table_->GetNumber(number), 0.0L) << number;
    table_->PutStoredText(number, "zzz");
  }
  EXPECT_EQ(table_->CurrentField(), selected) << "out-of-range numbers select nothing";
  EXPECT_EQ(table_->GetStoredText(1), "ABC       ");
}

TEST_F(FieldValuesTest, DisplayTexts) {
  struct Case {
    std::int32_t record, field;
    const char* text;
  };
  // Record 2 covers the empty forms: zeros as a date, blanks as a memo number, and a blank number,
  // which shows as nothing rather than as 0.
  const Case cases[] = {
      {1, 1, "ABC"},        {1, 2, "12.50"}, {1, 3, "01/05/99"},   {1, 4, "T"},
      {1, 5, "---MEMO---"}, {1, 6, "1.5"},   {2, 1, "left"},       {2, 2, "12.50"},
      {2, 3, "00/00/00"},   {2, 4, "F"},     {2, 5, "---memo---"}, {2, 6, ""},
  };
  for (const auto& c : cases) {
    table_->LoadRecord(c.record);
    EXPECT_EQ(table_->GetDisplayText(c.field), c.text) << c.record << "/" << c.field;
  }
  // The loop ended on record 2, whose date is all zeros, so this is the empty date with a
  // four-digit year.
  CenturyOn = true;
  EXPECT_EQ(table_->GetDisplayText(3), "00/00/0000");
  // The empty text is padded to eight blanks, which count as no date just as the zeros do.
  table_->PutStoredText(3, "");
  EXPECT_EQ(table_->GetDisplayTextByName("BORN"), "00/00/0000");
}

// The steps write into the same record in memory, one over the other, so each check depends on the
// put just before it.
TEST_F(FieldValuesTest, PutsPadOrCutByType) {
  table_->PutStoredText(2, "123456789");
  EXPECT_EQ(table_->GetStoredText(2), "23456789") << "numbers keep their last characters";
  table_->PutStoredText(1, "abcdefghijklm");
  EXPECT_EQ(table_->GetStoredText(1), "abcdefghij");
  table_->PutStoredTextByName("OK", "");
  EXPECT_EQ(table_->GetStoredText(4), " ");
  table_->PutNumber(2, 3.14159L);
  EXPECT_EQ(table_->GetStoredText(2), "    3.14");
  // Written out, the number is -1234567.00 with eleven characters, and the field has room for
  // eight.
  table_->PutNumberByName("AMOUNT", -1234567.0L);
  EXPECT_EQ(table_->GetStoredText(2), "34567.00") << "too wide: the last characters";
  table_->PutDate(3, Day2000);
  EXPECT_EQ(table_->GetStoredText(3), "20000101");
  EXPECT_EQ(table_->GetDateByName("BORN"), Day2000);
  table_->PutDisplayText(3, "12/31/1999");
  EXPECT_EQ(table_->GetStoredText(3), "19991231");
  table_->PutDateByName("born", Day2000 + 1);
  EXPECT_EQ(table_->GetStoredText(3), "20000102");
  table_->PutDisplayTextByName("BORN", "02/29/2000");
  EXPECT_EQ(table_->GetStoredText(3), "20000229");
  table_->PutDisplayTextByName("NONE", "02/29/2000");
  EXPECT_EQ(table_->GetStoredText(3), "20000229") << "no such field: nothing stored";
  table_->PutLogicalByName("ok", false);
  EXPECT_EQ(table_->GetStoredText(4), "F");
  EXPECT_FALSE(table_->GetLogical(4));
  table_->PutLogical(4, true);
  EXPECT_TRUE(table_->GetLogicalByName("OK"));
  EXPECT_TRUE(table_->GetLogical(4));
  table_->BlankRecord();
  // The last byte of the buffer lies outside the record and is compared on its own below.
  EXPECT_EQ(std::string(table_->RecordBuffer().begin(), table_->RecordBuffer().end() - 1),
            std::string(table_->RecordLength(), ' '));
  EXPECT_EQ(table_->RecordBuffer().back(), 0x1A);
}

TEST_F(FieldValuesTest, TypedOperationsByNameCheckNameAndType) {
  // While the recorder is there, errors are collected and the calls return; without one, as in the
  // next test, an error ends the run.
  ErrorRecorder recorder;
  EXPECT_EQ(table_->GetNumberByName("NONE"), 0.0L);
  EXPECT_EQ(table_->GetNumberByName("RATE"), 1.5L) << "after 1004 it goes on with the field";
  EXPECT_EQ(table_->GetDateByName("NAME"), 0);
  table_->PutLogicalByName("NONE", true);
  // AMOUNT is an N field: the error is noted, then its 12.50 is read as a logical and gives false.
  EXPECT_FALSE(table_->GetLogicalByName("AMOUNT"));
  EXPECT_EQ(table_->GetStoredTextByName("NONE"), "") << "untyped lookups report nothing";
  // Five pairs for six calls, in the order of the calls: 1003 for an unknown name, 1004 for a
  // field of another type.
  EXPECT_EQ(recorder.Errors(),
            (Reports{{1003, 1299}, {1004, 1299}, {1004, 1299}, {1003, 1299}, {1004, 1299}}));
}

TEST_F(FieldValuesTest, WrongTypeEndsTheProgramWith1004) {
  EXPECT_EQ(testkit::RunErrorCode([&] { table_->GetNumberByName("NAME"); }), 1004);
  EXPECT_EQ(testkit::RunErrorCode([&] { table_->GetDateByName("NOWHERE"); }), 1003);
}

}  // namespace
}  // namespace orvel::engine
