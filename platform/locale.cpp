#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <clocale>
#include <cstring>
#include <initializer_list>

namespace orvel::platform {

namespace {

constexpr char DefaultSeparator = '/';

// Characters that may stand between "%" and the conversion letter: flags,
// a field width, and the E and O modifiers.
bool IsConversionPrefix(char c) { return std::strchr("_-0^#EO123456789", c) != nullptr; }

}  // namespace

char DateSeparatorOf(const char* format) {
  if (format == nullptr) return DefaultSeparator;
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at == '%') {
      ++at;
      while (*at != '\0' && IsConversionPrefix(*at)) ++at;
      if (*at == '\0') break;
      continue;  // the conversion letter
    }
    const auto c = static_cast<unsigned char>(*at);
    // A separator from a multi-byte character set would be half a character.
    return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : DefaultSeparator;
  }
  return DefaultSeparator;
}

char DateSeparator() {
  static const char separator = [] {
    std::setlocale(LC_TIME, "");
    return DateSeparatorOf(nl_langinfo(D_FMT));
  }();
  return separator;
}

char32_t UpperCaseOf(char32_t code_point) {
  // The case tables of a UTF-8 locale, opened once; the C locale's know ASCII only.
  static const locale_t utf8 = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (const locale_t opened = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0)))
        return opened;
    }
    return static_cast<locale_t>(0);
  }();
  if (utf8 == static_cast<locale_t>(0)) {
    return code_point >= 'a' && code_point <= 'z' ? code_point - ('a' - 'A') : code_point;
  }
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(code_point), utf8));
}

}  // namespace orvel::platform
