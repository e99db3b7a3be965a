#pragma once

// Table and column names in the SQL scripts: written as they are where the
// dialect takes them unquoted, else between the dialect's quote characters.

#include <span>
#include <string>
#include <string_view>

namespace orvel::exporting {

// What one SQL dialect takes as an unquoted name.
struct IdentifierDialect {
  // The character around a name that needs quoting; one inside is doubled.
  char Quote;
  // The words that need quoting, compared without regard to ASCII case.
  std::span<const std::string_view> ReservedWords;
  // Whether "$" may start an unquoted name (it may always follow).
  bool DollarMayStart;
};

// Appends `name` to `out` between two `quote` characters, each `quote` inside
// doubled.
void AppendQuoted(std::string& out, std::string_view name, char quote);

// Appends `name` to `out`: unchanged when it is not empty, consists only of
// ASCII letters, digits, "_" and "$", starts with no digit (nor "$" unless the
// dialect allows it; a name starting with a digit could read as a number,
// 1E5 or 0x1F) and is no reserved word of `dialect`; otherwise quoted.
void AppendIdentifier(std::string& out, std::string_view name, const IdentifierDialect& dialect);

}  // namespace orvel::exporting
