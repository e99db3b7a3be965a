#include "platform/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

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

}  // namespace orvel::platform
