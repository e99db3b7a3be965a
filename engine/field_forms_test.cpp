// Tables of the rest of the xBase family over real files: Visual FoxPro and
// dBase 7 headers and their binary field forms, NULL values, long C fields,
// FoxPro memo files, and the read-only opening of the versions the engine
// does not write.

#include "engine/field_forms.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/foxpro_memo.h"
#include "engine/slot_table.h"
#include "engine/table_slots.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::engine {
namespace {

using testkit::DbfBuilder;
using testkit::LittleEndian;
using testkit::PathWithoutExtension;
using testkit::ReadFileBytes;
using Bytes = std::vector<std::uint8_t>;

std::string BigEndian(std::uint64_t value, int size) {
  std::string bytes;
  for (int i = size - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// dBase 7 orders doubles byte-wise: the sign bit set for positive numbers,
// every bit inverted for negative ones.
std::string OrderedDouble(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return BigEndian(value < 0 ? ~bits : bits | 0x8000000000000000ULL, 8);
}

// A form as the tables of one family lay it out.
struct Layout {
  ValueForm form;
  TableFamily family;
};
constexpr Layout IntegerLE{ValueForm::Int32, TableFamily::VisualFoxPro};
constexpr Layout IntegerOrdered{ValueForm::Int32, TableFamily::Dbase7};
constexpr Layout DoubleLE{ValueForm::Double, TableFamily::VisualFoxPro};
constexpr Layout DoubleOrdered{ValueForm::Double, TableFamily::Dbase7};
constexpr Layout CurrencyLE{ValueForm::Currency, TableFamily::VisualFoxPro};
constexpr Layout JulianDateTime{ValueForm::DateTime, TableFamily::VisualFoxPro};
constexpr Layout Timestamp{ValueForm::DateTime, TableFamily::Dbase7};
constexpr Layout StoredNumber{ValueForm::Integer, TableFamily::VisualFoxPro};

Text FormText(Layout layout, const std::string& bytes) {
  return FormValueText(layout.form, layout.family,
                       reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(FieldForms, BinaryValuesAsText) {
  struct Case {
    Layout layout;
    std::string bytes;
    Text text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {IntegerLE, LittleEndian(42, 4), "42"},
      {IntegerLE, LittleEndian(0xFFFFFFF9, 4), "-7"},
      {IntegerLE, LittleEndian(0x80000000, 4), "-2147483648"},
      {IntegerLE, LittleEndian(0, 4), "0"},
      {IntegerOrdered, BigEndian(0x8000002A, 4), "42"},
      {IntegerOrdered, BigEndian(0x7FFFFFF9, 4), "-7"},
      {IntegerOrdered, BigEndian(0x80000000, 4), "0"},
      {IntegerOrdered, BigEndian(0, 4), ""},  // never written: blank
      {DoubleLE, LittleEndian(std::bit_cast<std::uint64_t>(1.5), 8), "1.5"},
      {DoubleLE, LittleEndian(std::bit_cast<std::uint64_t>(0.1), 8), "0.1"},
      {DoubleLE, LittleEndian(std::bit_cast<std::uint64_t>(-1e20), 8), "-1e+20"},
      {DoubleLE, LittleEndian(std::bit_cast<std::uint64_t>(1.0 / 3), 8), "0.3333333333333333"},
      {DoubleLE, LittleEndian(std::bit_cast<std::uint64_t>(nan), 8), ""},
      {DoubleOrdered, OrderedDouble(1.5), "1.5"},
      {DoubleOrdered, OrderedDouble(-2.25), "-2.25"},
      {DoubleOrdered, OrderedDouble(0.0), "0"},
      {CurrencyLE, LittleEndian(123400, 8), "12.3400"},
      {CurrencyLE, LittleEndian(static_cast<std::uint64_t>(-5000), 8), "-0.5000"},
      {CurrencyLE, LittleEndian(0x8000000000000000ULL, 8), "-922337203685477.5808"},
      {JulianDateTime, LittleEndian(2460385, 4) + LittleEndian(49530000, 4), "2024-03-15 13:45:30"},
      // Rounded to the nearest second, half up, into the next day too.
      {JulianDateTime, LittleEndian(2460385, 4) + LittleEndian(58199999, 4), "2024-03-15 16:10:00"},
      {JulianDateTime, LittleEndian(2460385, 4) + LittleEndian(499, 4), "2024-03-15 00:00:00"},
      {JulianDateTime, LittleEndian(2460385, 4) + LittleEndian(500, 4), "2024-03-15 00:00:01"},
      {JulianDateTime, LittleEndian(2460385, 4) + LittleEndian(86399999, 4), "2024-03-16 00:00:00"},
      // The proleptic Gregorian calendar from 0001-01-01 to 9999-12-31, where
      // 4000 and 8000 are leap years; NULL only outside it.
      {JulianDateTime, LittleEndian(1721426, 4) + LittleEndian(0, 4), "0001-01-01 00:00:00"},
      {JulianDateTime, LittleEndian(1721425, 4) + LittleEndian(0, 4), ""},
      {JulianDateTime, LittleEndian(3182089, 4) + LittleEndian(0, 4), "4000-02-29 00:00:00"},
      {JulianDateTime, LittleEndian(4643060, 4) + LittleEndian(0, 4), "8000-03-01 00:00:00"},
      {JulianDateTime, LittleEndian(5373484, 4) + LittleEndian(0, 4), "9999-12-31 00:00:00"},
      {JulianDateTime, LittleEndian(5373484, 4) + LittleEndian(86399500, 4), ""},
      {JulianDateTime, LittleEndian(5373485, 4) + LittleEndian(0, 4), ""},
      {JulianDateTime, LittleEndian(0, 8), ""},
      {JulianDateTime, std::string(8, ' '), ""},
      // 16 August 2000, 17:21:41.310, as dBase 7 stores it.
      {Timestamp, BigEndian(0x42CCB20E0340DF00ULL, 8), "2000-08-16 17:21:41"},
      {Timestamp, BigEndian(0, 8), ""},
      // 63,102,125,399,999 ms: 2000-08-16 16:09:59.999.
      {Timestamp, BigEndian(0x42CCB20DE26FDF80ULL, 8), "2000-08-16 16:10:00"},
      {Timestamp, BigEndian(0x42DCB1E2F3880000ULL, 8), "4000-02-29 00:00:00"},
      // 9999-12-31 23:59:59.4997, and one second before 0001-01-01.
      {Timestamp, BigEndian(0x42F1EFAE9730E0BBULL, 8), "9999-12-31 23:59:59"},
      {Timestamp, BigEndian(0x4194997000000000ULL, 8), "0001-01-01 00:00:00"},
      {Timestamp, BigEndian(0x4194996060000000ULL, 8), ""},
      {StoredNumber, "  12", "  12"},
      // Too few bytes for the form: blank, never the bytes themselves.
      {IntegerLE, "1;", ""},
      {DoubleLE, "\\.\n;DR", ""},
      {JulianDateTime, "'); --", ""},
      {Timestamp, "*/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormText(c.layout, c.bytes), c.text)
        << static_cast<int>(c.layout.form) << " " << static_cast<int>(c.layout.family) << " "
        << c.text;
  }
}

TEST(FieldForms, EachFamilyReadsATypeInItsOwnForm) {
  struct Case {
    TableFamily family;
    char type;
    std::uint8_t decimals;
    ValueForm form;
  };
  using F = TableFamily;
  using V = ValueForm;
  const Case cases[] = {
      // The stored forms, the same in every family.
      {F::Dbase, 'N', 0, V::Integer},
      {F::Dbase, 'N', 2, V::Decimal},
      {F::FoxPro, 'F', 0, V::Integer},
      {F::VisualFoxPro, 'F', 3, V::Decimal},
      {F::Dbase7, 'N', 1, V::Decimal},
      {F::Dbase, 'D', 0, V::Date},
      {F::Dbase, 'L', 0, V::Logical},
      {F::VisualFoxPro, 'M', 0, V::Memo},
      {F::Dbase, 'C', 0, V::Character},
      // The dBase III family stores every type as text.
      {F::Dbase, 'I', 0, V::Character},
      {F::Dbase, 'G', 0, V::Character},
      {F::Dbase, '0', 0, V::Character},
      {F::FoxPro, 'G', 0, V::BinaryMemo},
      {F::FoxPro, 'I', 0, V::Character},
      {F::VisualFoxPro, 'I', 0, V::Int32},
      {F::VisualFoxPro, 'B', 4, V::Double},
      {F::VisualFoxPro, 'Y', 4, V::Currency},
      {F::VisualFoxPro, 'T', 0, V::DateTime},
      {F::VisualFoxPro, 'V', 0, V::VarChar},
      {F::VisualFoxPro, 'Q', 0, V::VarBinary},
      {F::VisualFoxPro, 'W', 0, V::BinaryMemo},
      {F::VisualFoxPro, '0', 0, V::NullFlags},
      {F::VisualFoxPro, '@', 0, V::Character},
      {F::Dbase7, 'I', 0, V::Int32},
      {F::Dbase7, '+', 0, V::Int32},
      {F::Dbase7, 'O', 0, V::Double},
      {F::Dbase7, '@', 0, V::DateTime},
      {F::Dbase7, 'B', 0, V::BinaryMemo},
      {F::Dbase7, 'T', 0, V::Character},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueFormOf(c.family, c.type, c.decimals), c.form)
        << static_cast<int>(c.family) << " " << c.type << " " << int{c.decimals};
  }
  for (const ValueForm form :
       {V::Character, V::Integer, V::Decimal, V::Date, V::Logical, V::Memo}) {
    EXPECT_TRUE(IsStoredForm(form)) << static_cast<int>(form);
  }
  for (const ValueForm form : {V::Int32, V::Double, V::Currency, V::DateTime, V::VarChar,
                               V::VarBinary, V::BinaryMemo, V::NullFlags}) {
    EXPECT_FALSE(IsStoredForm(form)) << static_cast<int>(form);
  }
}

TEST(FieldForms, ShortestDoubleTextReadsBackExactly) {
  for (const double value :
       {0.1, 2.0 / 3, 1e-300, 123456789.125, -5e-324, 1.7976931348623157e308}) {
    const Text text = ShortestDoubleText(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  EXPECT_EQ(ShortestDoubleText(100), "100");
}

class FamilyTablesTest : public testkit::EngineFixture {
 protected:
  std::filesystem::path Write(const Bytes& bytes, const std::string& name) {
    testkit::WriteFileBytes(dir_ / name, bytes);
    return dir_ / name;
  }
  void Use(const std::filesystem::path& path) {
    SelectTable(1);
    UseTable(PathWithoutExtension(path));
  }
  std::vector<Text> RecordTexts() {
    std::vector<Text> texts;
    for (std::uint16_t field = 1; field <= FieldCount(); ++field) texts.push_back(FieldText(field));
    return texts;
  }
  testkit::TempDir dir_;
};

// The Visual FoxPro table of the test kit: V holds "abc" then is NULL, Q
// holds 4 bytes then 2, N holds 7 then is NULL.
DbfBuilder VisualFoxProTable() {
  DbfBuilder builder = testkit::VisualFoxProFields();
  builder.RawRecord(" alpha " + LittleEndian(42, 4) +
                    LittleEndian(std::bit_cast<std::uint64_t>(1.5), 8) + LittleEndian(123400, 8) +
                    LittleEndian(2460385, 4) + LittleEndian(49530000, 4) +
                    std::string("abc\0\0\x03", 6) + "\x01\x02\x03\x04" + "    7" + "\x01");
  builder.RawRecord(" beta  " + LittleEndian(0xFFFFFFF9, 4) +
                    LittleEndian(std::bit_cast<std::uint64_t>(0.1), 8) +
                    LittleEndian(static_cast<std::uint64_t>(-5000), 8) + LittleEndian(0, 8) +
                    "      " + std::string("\x09\x08\x00\x02", 4) + "     " + "\x0E");
  return builder;
}

TEST_F(FamilyTablesTest, VisualFoxProValuesNullsAndVarchars) {
  const auto path = Write(VisualFoxProTable().Bytes(), "VFP.DBF");
  const Bytes before = ReadFileBytes(path);
  Use(path);
  ASSERT_EQ(FieldCount(), 9);
  EXPECT_EQ(FieldType(9), '0');
  GoTop();
  EXPECT_EQ(RecordTexts(),
            (std::vector<Text>{"alpha ", "42", "1.5", "12.3400", "2024-03-15 13:45:30", "abc",
                               "\x01\x02\x03\x04", "    7", ""}));
  EXPECT_FALSE(FieldIsNull(6));
  EXPECT_FALSE(FieldIsNull(8));
  SkipRecords(1);
  // V is NULL, Q is 2 bytes long, N is NULL.
  EXPECT_EQ(RecordTexts(), (std::vector<Text>{"beta  ", "-7", "0.1", "-0.5000", "", "",
                                              std::string("\x09\x08", 2), "", ""}));
  EXPECT_TRUE(FieldIsNull(6));
  EXPECT_FALSE(FieldIsNull(7));
  EXPECT_TRUE(FieldIsNull(8));

  // Read only: the deleted mark is refused and the header is never rewritten.
  EXPECT_TRUE(IsReadOnly());
  EXPECT_EQ(testkit::RunErrorCode([] { DeleteRecord(); }), 5);
  CloseAllTables();
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(FamilyTablesTest, TheEnginesOwnVersionsKeepTheStoredBytes) {
  // The same bytes under version 0x03 read as stored, and the table is written.
  DbfBuilder builder = VisualFoxProTable();
  const auto path = Write(builder.Version(0x03).Bytes(), "OWN.DBF");
  Use(path);
  GoTop();
  EXPECT_EQ(FieldText(2), LittleEndian(42, 4));
  EXPECT_EQ(FieldText(9), "\x01");
  EXPECT_FALSE(FieldIsNull(8));
  EXPECT_FALSE(IsReadOnly());
  DeleteRecord();
  CloseAllTables();
  EXPECT_EQ(ReadFileBytes(path).at(32 + 9 * 32 + 1 + 263), '*');
}

TEST_F(FamilyTablesTest, LongCharacterFieldsKeepTheirHighByteInTheDecimals) {
  struct Case {
    const char* what;
    std::uint8_t version;
    std::uint8_t decimals;
    int record_length;
    std::uint16_t length;
    std::uint8_t shown_decimals;
  };
  const Case cases[] = {
      {"C(300) in a dBase III table", 0x03, 1, 1 + 300 + 5, 300, 0},
      {"C(300) in a Visual FoxPro table", 0x30, 1, 1 + 300 + 5, 300, 0},
      // The plain lengths fill the record: the decimals byte is a decimal count.
      {"decimals that are no high byte", 0x03, 1, 1 + 44 + 5, 44, 1},
  };
  for (const auto& c : cases) {
    const std::uint16_t length = c.length;
    DbfBuilder builder;
    builder.Version(c.version).Field("LONG", 'C', 44, c.decimals).Field("N", 'N', 5);
    builder.RecordLength(static_cast<std::uint16_t>(c.record_length));
    builder.RawRecord(" " + std::string(length - 1, 'x') + "y" + "   42");
    const auto path = Write(builder.Bytes(), "LONG.DBF");
    Use(path);
    GoTop();
    EXPECT_EQ(FieldLength(1), c.length) << c.what;
    EXPECT_EQ(FieldDecimals(1), c.shown_decimals) << c.what;
    EXPECT_EQ(FieldText(1), std::string(length - 1, 'x') + "y") << c.what;
    EXPECT_EQ(FieldText(2), "   42") << c.what;
    CloseAllTables();
  }
}

// A dBase 7 table, built from the published layout of the dBase Level 7 table
// file (dBASE Knowledge Base, "Data File Header Structure for the dBASE
// Version 7 Table File"): a 68-byte header with the language driver name at
// 32, 48-byte descriptors (name 0..31, type 32, length 33, decimals 34), the
// terminator, then the field properties. I and + are big-endian with the sign
// bit flipped, O a big-endian double ordered byte-wise, @ a big-endian double
// of milliseconds counted from 1 January 0001 as day 1.
struct Dbase7Field {
  std::string Name;
  char Type;
  std::uint8_t Length;
};

Bytes Dbase7Table(std::uint8_t version, const std::vector<Dbase7Field>& fields,
                  const std::vector<std::string>& records) {
  const std::string properties(20, '\0');  // an empty field properties structure
  const std::size_t header_length = 68 + 48 * fields.size() + 1 + properties.size();
  std::size_t record_length = 1;
  for (const auto& field : fields) record_length += field.Length;
  Bytes bytes(68, 0);
  bytes[0] = version;
  bytes[1] = 124;
  bytes[2] = 3;
  bytes[3] = 15;
  WriteUint32(&bytes[4], static_cast<std::uint32_t>(records.size()));
  WriteUint16(&bytes[8], static_cast<std::uint16_t>(header_length));
  WriteUint16(&bytes[10], static_cast<std::uint16_t>(record_length));
  bytes[29] = 0x57;
  std::memcpy(&bytes[32], "DBWINUS0", 8);
  for (const auto& field : fields) {
    Bytes descriptor(48, 0);
    std::memcpy(descriptor.data(), field.Name.data(), field.Name.size());
    descriptor[32] = static_cast<std::uint8_t>(field.Type);
    descriptor[33] = field.Length;
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
  }
  bytes.push_back(0x0D);
  bytes.insert(bytes.end(), properties.begin(), properties.end());
  for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  bytes.push_back(0x1A);
  return bytes;
}

TEST_F(FamilyTablesTest, Dbase7LongNamesAndOrderedValues) {
  const auto path =
      Write(Dbase7Table(0x04,
                        {{"CUSTOMER_NUMBER_LONG", 'I', 4},
                         {"SERIAL", '+', 4},
                         {"PRICE", 'O', 8},
                         {"STAMP", '@', 8},
                         {"NAME", 'C', 5}},
                        {" " + BigEndian(0x8000002A, 4) + BigEndian(0x80000007, 4) +
                             OrderedDouble(-2.25) + BigEndian(0x42CCB20E0340DF00ULL, 8) + "Ada  ",
                         " " + std::string(24, '\0') + "Bob  "}),
            "D7.DBF");
  const Bytes before = ReadFileBytes(path);
  Use(path);
  ASSERT_EQ(FieldCount(), 5);
  EXPECT_EQ(FieldName(1), "CUSTOMER_NUMBER_LONG");
  EXPECT_EQ(FieldType(2), '+');
  EXPECT_EQ(CurrentSlotTable()->LanguageDriverName(), "DBWINUS0");
  GoTop();
  EXPECT_EQ(RecordTexts(), (std::vector<Text>{"42", "7", "-2.25", "2000-08-16 17:21:41", "Ada  "}));
  SkipRecords(1);
  EXPECT_EQ(RecordTexts(), (std::vector<Text>{"", "", "", "", "Bob  "}));
  EXPECT_TRUE(IsReadOnly());
  CloseAllTables();
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(FamilyTablesTest, BinaryFormsOfAnotherLengthRefuseTheTableNamingTheField) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* detail;  // "" for a table that opens
  };
  const auto fox = [](char type, std::uint8_t length) {
    DbfBuilder builder;
    builder.Version(0x30).Field("NAME", 'C', 3).Field("WHEN", type, length);
    builder.RawRecord(" abc" + std::string(length, '1'));
    return builder.Bytes();
  };
  const auto dbase7 = [](char type, std::uint8_t length) {
    return Dbase7Table(0x04, {{"NAME", 'C', 3}, {"WHEN", type, length}},
                       {" abc" + std::string(length, '1')});
  };
  const Case cases[] = {
      {"Visual FoxPro T of 7 bytes", fox('T', 7), "field WHEN of type T takes 8 bytes, not 7"},
      {"Visual FoxPro B of 7 bytes", fox('B', 7), "field WHEN of type B takes 8 bytes, not 7"},
      {"Visual FoxPro Y of 9 bytes", fox('Y', 9), "field WHEN of type Y takes 8 bytes, not 9"},
      {"Visual FoxPro I of 1 byte", fox('I', 1), "field WHEN of type I takes 4 bytes, not 1"},
      {"dBase 7 I of 8 bytes", dbase7('I', 8), "field WHEN of type I takes 4 bytes, not 8"},
      {"dBase 7 + of 3 bytes", dbase7('+', 3), "field WHEN of type + takes 4 bytes, not 3"},
      {"dBase 7 O of 4 bytes", dbase7('O', 4), "field WHEN of type O takes 8 bytes, not 4"},
      {"dBase 7 @ of 7 bytes", dbase7('@', 7), "field WHEN of type @ takes 8 bytes, not 7"},
      {"Visual FoxPro T of 8 bytes", fox('T', 8), ""},
      {"Visual FoxPro I of 4 bytes", fox('I', 4), ""},
      {"dBase 7 @ of 8 bytes", dbase7('@', 8), ""},
      // Only the binary forms have a size: the same letters in dBase III are texts.
      {"dBase III T of 7 bytes",
       DbfBuilder().Field("NAME", 'C', 3).Field("WHEN", 'T', 7).Record({"abc", "1"}).Bytes(), ""},
  };
  for (const auto& c : cases) {
    const auto path = Write(c.bytes, "HOSTILE.DBF");
    if (c.detail[0] == '\0') {
      Use(path);
      EXPECT_EQ(FieldCount(), 2) << c.what;
      CloseAllTables();
      continue;
    }
    const auto error = testkit::RunErrorOf([&] { Use(path); });
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->Code(), 1001) << c.what;
    EXPECT_EQ(error->Detail(), c.detail) << c.what;
    EXPECT_EQ(CurrentSlotTable(), nullptr) << c.what;
  }
}

// A FoxPro memo file with 64-byte blocks: a text at block 8, a picture at
// block 10, a text whose length runs past the end of the file at block 11.
Bytes FoxProMemoFile() {
  Bytes bytes(512, 0);
  bytes[3] = 13;  // next free block, big-endian
  bytes[7] = 64;  // block size, big-endian
  const auto block = [&](std::uint32_t type, std::uint32_t length, const std::string& data,
                         bool last = false) {
    const std::string head = BigEndian(type, 4) + BigEndian(length, 4);
    std::string whole = head + data;
    if (!last) whole.resize((whole.size() + 63) / 64 * 64, '\0');
    bytes.insert(bytes.end(), whole.begin(), whole.end());
  };
  block(1, 12, "Hello\r\nWorld");
  block(0, 70, std::string("\x00\x1A\xFF", 3) + std::string(67, 'p'));  // blocks 9 and 10
  block(1, 1000, "cut short", true);                                    // block 11, the last
  return bytes;
}

TEST_F(FamilyTablesTest, FoxProMemosTextsAndBinaryData) {
  testkit::WriteFileBytes(dir_ / "FOX.FPT", FoxProMemoFile());
  struct Case {
    const char* what;
    std::uint8_t version;
    char length;
  };
  // FoxPro 2 stores block numbers as 10 digits, Visual FoxPro as 4 binary bytes.
  for (const Case c : {Case{"FoxPro 2", 0xF5, 10}, Case{"Visual FoxPro", 0x30, 4}}) {
    const auto block = [&](std::uint32_t number) {
      return c.length == 4 ? LittleEndian(number, 4) : PadLeft(std::to_string(number), 10);
    };
    DbfBuilder builder;
    builder.Version(c.version)
        .Field("NOTES", 'M', static_cast<std::uint8_t>(c.length))
        .Field("PIC", 'G', static_cast<std::uint8_t>(c.length));
    builder.RawRecord(" " + block(8) + block(9));
    builder.RawRecord(" " + block(11) + block(0));
    builder.RawRecord(" " + block(3) + block(4000));  // inside the header; past the end
    Use(Write(builder.Bytes(), "FOX.DBF"));
    ASSERT_TRUE(HasMemoFile()) << c.what;
    EXPECT_EQ(MemoFileExtension(), ".FPT");
    GoTop();
    LoadMemo("NOTES");
    ASSERT_EQ(MemoLineCount(), 2) << c.what;
    EXPECT_EQ(MemoLine(1), "Hello");
    EXPECT_EQ(MemoLine(2), "World");
    // Its blocks are not 512 bytes: the first line and the joined text come
    // from the memo's own length, as the whole memo does.
    LoadMemoFirstLine("NOTES");
    ASSERT_GE(MemoLineCount(), 1) << c.what;
    EXPECT_EQ(MemoLine(1), "Hello") << c.what;
    std::string joined;
    LoadMemoText("NOTES", [&](std::string_view piece) { joined += piece; });
    EXPECT_EQ(joined, "Hello World") << c.what;
    // By the field's number, as the exports read it.
    std::uint16_t notes = 1;
    while (notes < FieldCount() && FieldName(notes) != "NOTES") ++notes;
    std::string by_number;
    LoadMemoText(notes, [&](std::string_view piece) { by_number += piece; });
    EXPECT_EQ(by_number, "Hello World") << c.what;
    EXPECT_EQ(FieldText(2), "<binary, 70 bytes>") << c.what;
    EXPECT_EQ(FieldMemoBytes(2), std::string("\x00\x1A\xFF", 3) + std::string(67, 'p'));
    SkipRecords(1);
    LoadMemo("NOTES");
    ASSERT_EQ(MemoLineCount(), 1) << c.what;
    EXPECT_EQ(MemoLine(1), "cut short");
    EXPECT_EQ(FieldText(2), "") << c.what;
    SkipRecords(1);
    LoadMemo("NOTES");
    EXPECT_EQ(MemoLineCount(), 0) << c.what;
    EXPECT_EQ(FieldMemoBytes(2), "") << c.what;
    // The picture's data is no text: read as a memo it gives no lines.
    auto* memo = dynamic_cast<FoxProMemo*>(CurrentSlotTable()->Memo());
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->BlockSize(), 64);
    memo->ReadMemo(9);
    EXPECT_EQ(memo->LineCount(), 0);
    CloseAllTables();
  }
}

TEST_F(FamilyTablesTest, FoxPro2WithoutItsMemoFileShowsTheStoredBlockNumber) {
  DbfBuilder builder;
  builder.Version(0xF5).Field("NOTES", 'M', 10).Field("PIC", 'G', 10).Record({"8", "9"});
  Use(Write(builder.Bytes(), "NOFPT.DBF"));
  EXPECT_FALSE(HasMemoFile());
  EXPECT_FALSE(IsReadOnly());
  GoTop();
  EXPECT_EQ(FieldText(2), "         9");
  // Read as the stored text it shows.
  EXPECT_EQ(FieldValueForm(2), ValueForm::Character);
  EXPECT_EQ(FieldValueForm(1), ValueForm::Memo);
  LoadMemo("NOTES");
  EXPECT_EQ(MemoLineCount(), 0);
}

}  // namespace
}  // namespace orvel::engine
