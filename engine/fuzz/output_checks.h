#pragma once

// Checks of the exports' outputs for the fuzz target: whatever a table holds,
// each output must keep its form, so that loading it does only what the
// writer meant. Each check gives "" when the output is sound, else what is
// wrong with it.

#include <string>
#include <string_view>

namespace orvel::fuzz {

// JSON Lines: every line (each ended by "\n") is one JSON object by RFC 8259,
// in UTF-8, with no other bytes around it.
std::string CheckJsonLines(std::string_view output);

// The MySQL script: outside its quoted strings and names only the writer's
// statements in its order (SET NAMES, DROP TABLE IF EXISTS, exactly one
// CREATE table, then START TRANSACTION, one INSERT into per record with as
// many values as the table has columns, COMMIT), and no comment but the
// writer's own lines that start with "#".
std::string CheckMysqlScript(std::string_view output);

// The PostgreSQL script: SET client_encoding, BEGIN, DROP TABLE IF EXISTS,
// exactly one CREATE TABLE, COPY ... FROM stdin, then data lines of as many
// columns as the table has, the end mark "\." and COMMIT, and nothing else.
std::string CheckPgsqlScript(std::string_view output);

}  // namespace orvel::fuzz
