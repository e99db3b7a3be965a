// The fuzz target's checks of the outputs: the writers' own forms pass, and
// every way a value could break out of its place is found.

#include "engine/fuzz/output_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel::fuzz {
namespace {

// A sound script up to the point where records begin, so a case appends only its INSERT lines and
// COMMIT. The table has two columns, which makes two values per INSERT the right count. The first
// column's name holds a quote, a semicolon and dashes, which must count as part of the name
// because backquotes enclose them.
const std::string MysqlHead =
    "# MySQL table created by Orvel\r\nSET NAMES utf8mb4;\r\n\r\n"
    "# delete table if already exists\r\nDROP TABLE IF EXISTS t;\r\n\r\n"
    "# create a new table\r\nCREATE table t (\r\n       `A\";--` Char(60),\r\n"
    "       N Double(12,2)\r\n) DEFAULT CHARSET=utf8mb4;\r\n\r\nSTART TRANSACTION;\r\n";

// Ends right after COPY, so whatever a case appends is read as data lines until "\." ends them.
// Two columns mean one tab per line. The doubled quote in the first name stands for one quote and
// does not close the name.
const std::string PgsqlHead =
    "-- PostgreSQL table created by Orvel\nSET client_encoding = 'UTF8';\nBEGIN;\n"
    "DROP TABLE IF EXISTS t;\nCREATE TABLE t (\n    \"a\"\";--\" varchar(60),\n"
    "    n numeric(12,2)\n);\nCOPY t FROM stdin;\n";

TEST(OutputChecks, TheWritersFormsPassAndEveryBreakOutIsFound) {
  struct Case {
    const char* what;
    std::string problem;  // "" for a sound output
  };
  // These values carry the marks that could end them, in escaped form. In 'a\\\'' the first two
  // backslashes are one backslash, the third escapes a quote, and only the last quote closes the
  // string. In the COPY data, "\\." is an escaped backslash and a dot, not the end mark.
  const Case sound[] = {
      {"JSON Lines", CheckJsonLines("{\"A\":\"x\\\"}\\n\\u0000\xC3\xA9\",\"N\":-1.5e+3}\n{}\n")},
      {"MySQL script",
       CheckMysqlScript(MysqlHead + "INSERT into t Values ('x\\'); --',1.00);\r\n"
                                    "INSERT into t Values ('a\\\\\\'',NULL);\r\nCOMMIT;\r\n")},
      {"PostgreSQL script",
       CheckPgsqlScript(PgsqlHead + "x'); --\\n\\\\.\t1.00\n\\N\t\\N\n\\.\nCOMMIT;\n")},
  };
  for (const auto& c : sound) EXPECT_EQ(c.problem, "") << c.what;

  // In 'x'',1) the doubled quote is a quote inside the string, so the string runs on over the rest
  // of the statement. "a\nb\t1" gives a first line of one column where two are due.
  const Case broken[] = {
      {"a JSON line split in two", CheckJsonLines("{\"A\":1\n}\n")},
      {"raw bytes for a number", CheckJsonLines("{\"A\":1}x\n")},
      {"a control character in a JSON text", CheckJsonLines("{\"A\":\"\t\"}\n")},
      {"no UTF-8 in a JSON text", CheckJsonLines("{\"A\":\"\xE9\"}\n")},
      {"no line end", CheckJsonLines("{}")},
      {"a second statement after a value",
       CheckMysqlScript(MysqlHead +
                        "INSERT into t Values ('x',1);DROP TABLE victim;\r\nCOMMIT;\r\n")},
      {"a comment after a value",
       CheckMysqlScript(MysqlHead + "INSERT into t Values ('x',1 #,\r\n2);\r\nCOMMIT;\r\n")},
      {"three values for two columns",
       CheckMysqlScript(MysqlHead + "INSERT into t Values ('a','b',NULL);\r\nCOMMIT;\r\n")},
      {"a block comment",
       CheckMysqlScript(MysqlHead + "INSERT into t Values ('x',/**/1);\r\nCOMMIT;\r\n")},
      {"a value that left its quotes",
       CheckMysqlScript(MysqlHead + "INSERT into t Values ('x'',1);\r\nCOMMIT;\r\n")},
      {"a second CREATE", CheckMysqlScript(MysqlHead + MysqlHead.substr(MysqlHead.find("CREATE")))},
      {"a COPY block ended early",
       CheckPgsqlScript(PgsqlHead + "\\.\nDROP TABLE victim;\n\\.\nCOMMIT;\n")},
      {"a data line of another column count",
       CheckPgsqlScript(PgsqlHead + "a\tb\tc\n\\.\nCOMMIT;\n")},
      {"a line break inside a value", CheckPgsqlScript(PgsqlHead + "a\nb\t1\n\\.\nCOMMIT;\n")},
      {"a statement after COMMIT",
       CheckPgsqlScript(PgsqlHead + "a\t1\n\\.\nCOMMIT;\nDROP TABLE victim;\n")},
  };
  // Any message passes, so the wording may change freely. A new case should therefore break a
  // sound output in one place only, or another fault could hide the one it is meant to show.
  for (const auto& c : broken) EXPECT_NE(c.problem, "") << c.what;
}

}  // namespace
}  // namespace orvel::fuzz
