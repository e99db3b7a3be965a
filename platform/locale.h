#pragma once

// What the system takes from the national settings: the date separator of
// the locale, used by the CSV export, and the case of letters. Numbers are
// never affected (LC_NUMERIC stays "C").

namespace orvel::platform {

// The locale's date separator, read once on the first call: LC_TIME is set
// from the environment (setlocale(LC_TIME, "")) and the first character of
// its date format (nl_langinfo(D_FMT)) that is not part of a conversion is
// taken, "." for "%d.%m.%Y". "/" when the format has no such character or it
// is not a printable ASCII character.
char DateSeparator();

// The separator that DateSeparator finds in the date format `format`.
char DateSeparatorOf(const char* format);

// The upper case of `code_point` as the C library's wide-character case
// mapping of a UTF-8 locale gives it (towupper), whatever locale is set:
// Latin, Greek and Cyrillic letters among others; `code_point` itself when
// it has no single upper-case character.
char32_t UpperCaseOf(char32_t code_point);

}  // namespace orvel::platform
