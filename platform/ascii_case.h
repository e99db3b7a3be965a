#pragma once

// Changing the case of the ASCII letters alone: "a".."z" become "A".."Z" (or
// the other way) and every other byte, those above 0x7F included, stays as it is, whatever the
// locale or the code page. Table and field names, key expressions, the find text and code page
// names all compare this way.

#include <string>
#include <string_view>

namespace orvel::platform {

// `c` in upper case when it is one of "a".."z"; else `c`. Free of branches,
// so that a loop over a text vectorises.
constexpr char UpperAscii(char c) {
  return static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 'a' - 'A' : 0));
}

// `c` in lower case when it is one of "A".."Z"; else `c`.
constexpr char LowerAscii(char c) {
  return static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
}

// `text` with UpperAscii applied to every byte.
inline std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// `text` with LowerAscii applied to every byte.
inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// True when `a` and `b` are equal once both are upper-cased by UpperAscii.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace orvel::platform
