// Key expressions parsed against the fields of a real table and evaluated
// on its records.

#include "engine/key_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/slot_table.h"
#include "engine/table_slots.h"
#include "testkit/dbf_builder.h"
#include "testkit/engine_fixture.h"
#include "testkit/run_error_code.h"
#include "testkit/temp_dir.h"

namespace orvel::engine {
namespace {

using testkit::DbfBuilder;
using testkit::ErrorRecorder;
using testkit::ReportedError;

// The field numbers of a descriptor up to the last one that is not 0.
std::vector<int> FieldsOf(const KeyDescriptor& key) {
  std::vector<int> fields(key.FieldNumbers.begin(), key.FieldNumbers.end());
  while (!fields.empty() && fields.back() == 0) fields.pop_back();
  return fields;
}

std::string Repeat(const std::string& item, int times) {
  std::string expression = item;
  for (int i = 1; i < times; ++i) expression += "+" + item;
  return expression;
}

class KeyExpressionTest : public testkit::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Fields 1 NAME C 10, 2 AMOUNT N 8.2, 3 BORN D 8, 4 CODE C 3.
    const auto path = DbfBuilder()
                          .Field("NAME", 'C', 10)
                          .Field("AMOUNT", 'N', 8, 2)
                          .Field("BORN", 'D', 8)
                          .Field("CODE", 'C', 3)
                          .Record({"ADA", "12.50", "19991231", "X1"})
                          .Record({"BOB", "-3.00", "20000101", "Y22"})
                          .WriteTo(dir_ / "P.DBF");
    UseTable(testkit::PathWithoutExtension(path));
    GoTop();
  }
  SlotTable& Table() { return *CurrentSlotTable(); }

  testkit::TempDir dir_;
};

TEST_F(KeyExpressionTest, ParsesAndEvaluates) {
  struct Case {
    std::string expression;
    char type;
    int decimals;
    int length;
    std::vector<int> fields;
    std::string key;  // of record 1
  };
  const Case cases[] = {
      {"NAME", 'C', 0, 10, {1}, "ADA       "},
      {"name + str(amount)", 'C', 0, 18, {1, 2}, "ADA          12.50"},
      {"AMOUNT+NAME", 'N', 2, 8, {2}, "   12.50"},  // a bare number first: that field alone
      {"BORN", 'D', 0, 8, {3}, "19991231"},
      {"DTOS(BORN)", 'C', 0, 8, {3}, "19991231"},
      {"dtoc(born)+name", 'C', 0, 18, {3, 1}, "19991231ADA       "},
      {"CODE+AMOUNT", 'C', 0, 11, {4, 2}, "X1    12.50"},  // a later number stays text
      {"STR(AMOUNT)xyz", 'C', 0, 8, {2}, "   12.50"},      // after ")" nothing counts
      {"STR(AMOUNT", 'C', 0, 8, {2}, "   12.50"},
      {"  NAME  +  CODE ", 'C', 0, 13, {1, 4}, "ADA       X1 "},
      {"NAME+", 'C', 0, 10, {1}, "ADA       "},
      // An empty item keeps its place as a 0, and the key ends there.
      {"+NAME", 'C', 0, 10, {0, 1}, ""},
      {"NAME++CODE", 'C', 0, 13, {1, 0, 4}, "ADA       "},
      {"", 'C', 0, 0, {}, ""},
  };
  for (const auto& c : cases) {
    const KeyDescriptor key = ParseKey(Table(), c.expression);
    EXPECT_EQ(key.KeyType, c.type) << c.expression;
    EXPECT_EQ(key.KeyDecimals, c.decimals) << c.expression;
    EXPECT_EQ(key.KeyLength, c.length) << c.expression;
    EXPECT_EQ(FieldsOf(key), c.fields) << c.expression;
    EXPECT_EQ(EvaluateKey(Table(), key), c.key) << c.expression;
  }
}

TEST_F(KeyExpressionTest, TheKeyFollowsTheCurrentRecord) {
  const KeyDescriptor key = ParseKey(Table(), "CODE+DTOS(BORN)+STR(AMOUNT)");
  EXPECT_EQ(EvaluateKey(Table(), key), "X1 19991231   12.50");
  SkipRecords(1);
  EXPECT_EQ(EvaluateKey(Table(), key), "Y2220000101   -3.00");
}

TEST_F(KeyExpressionTest, AtMost32ItemsAnd255Characters) {
  const KeyDescriptor key = ParseKey(Table(), Repeat("CODE", 33));
  EXPECT_EQ(FieldsOf(key), std::vector<int>(32, 4));
  EXPECT_EQ(key.FieldNumbers[32], 0);
  EXPECT_EQ(key.KeyLength, 32 * 3);

  const KeyDescriptor long_key = ParseKey(Table(), Repeat("NAME", 30));
  EXPECT_EQ(long_key.KeyLength, 300);
  const std::string text = EvaluateKey(Table(), long_key);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(250), "ADA  ");
}

TEST_F(KeyExpressionTest, AnItemThatNamesNoFieldIsReported) {
  struct Case {
    std::string expression;
    std::vector<int> fields;  // when the hook lets the parse go on
  };
  const Case cases[] = {
      {"NAME+NOPE+CODE", {1, 0, 4}},
      {"STR(AMOUNT,8,2)", {}},
      {"DTOS (BORN)", {}},
      // Only the first 255 characters are read: the name is cut to NAM.
      {std::string(252, ' ') + "NAME", {}},
  };
  for (const auto& c : cases) {
    ErrorRecorder recorder;
    const KeyDescriptor key = ParseKey(Table(), c.expression);
    EXPECT_EQ(recorder.Errors(), (std::vector<ReportedError>{{1006, 2101}})) << c.expression;
    EXPECT_EQ(FieldsOf(key), c.fields) << c.expression;
  }
  // With the default hook the program ends with run-time error 1006.
  EXPECT_EQ(testkit::RunErrorCode([&] { ParseKey(Table(), "NOPE"); }), 1006);
}

}  // namespace
}  // namespace orvel::engine
