/*
 * Writes a name into SQL text, bare where IsPlain finds that the dialect reads it unquoted, and
 * through AppendQuoted otherwise.
 */
#include "export/sql_identifier.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace orvel::exporting {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPlain(std::string_view name, const IdentifierDialect& dialect) {
  const auto plain_character = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '$';
  };
  // The test for an empty name comes first, as front() needs a character.
  if (name.empty() || IsDigit(name.front())) return false;
  if (name.front() == '$' && !dialect.DollarMayStart) return false;
  return std::all_of(name.begin(), name.end(), plain_character) &&
         std::none_of(dialect.ReservedWords.begin(), dialect.ReservedWords.end(),
                      [name](std::string_view word) {
                        // Case is ignored because SQL reads Order and ORDER as the same keyword.
                        return platform::EqualIgnoringAsciiCase(name, word);
                      });
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view name, char quote) {
  out += quote;
  for (const char c : name) {
    // Without the doubling an inner quote would end the name early: a"b becomes "a""b".
    if (c == quote) out += quote;
    out += c;
  }
  out += quote;
}

void AppendIdentifier(std::string& out, std::string_view name, const IdentifierDialect& dialect) {
  if (IsPlain(name, dialect)) {
    out.append(name);
  } else {
    AppendQuoted(out, name, dialect.Quote);
  }
}

}  // namespace orvel::exporting
