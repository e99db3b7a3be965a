/*
 * Trims, pads and cuts byte strings and converts them to and from numbers and logicals. The
 * functions keep no state, so they can be called in any order. Numbers go through to_chars and
 * from_chars, which ignore the locale: the decimal mark is a point everywhere. TextToNumber strips
 * its input with TrimNumberBlanks first, and NumberToText finishes with PadLeft and LimitText.
 */
#include "engine/text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "platform/ascii_case.h"

namespace orvel::engine {
namespace {

// Compares the byte directly, so bytes above 0x7F, negative where char is signed, are simply not
// digits.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Text LimitText(Text text) {
  if (text.size() > TextLimit) text.resize(TextLimit);
  return text;
}

Text UpperText(const Text& text) { return platform::UpperAscii(text); }

Text TrimLeft(const Text& text) {
  const auto first = text.find_first_not_of(' ');
  // A text that is empty or all blanks gives npos, and substr would throw on that position.
  return first == Text::npos ? Text{} : text.substr(first);
}

Text TrimRight(const Text& text) {
  const auto last = text.find_last_not_of(' ');
  return last == Text::npos ? Text{} : text.substr(0, last + 1);
}

Text SubText(const Text& text, std::int32_t position, std::int32_t count) {
  if (position < 1) position = 1;
  if (count < 0) count = 0;
  const auto start = static_cast<std::size_t>(position - 1);
  // Checked first because substr throws on a start beyond the end. A count that reaches too far is
  // harmless: SubText("ABCDE", 4, 10) gives "DE".
  if (start >= text.size()) return {};
  return text.substr(start, static_cast<std::size_t>(count));
}

Text FixedToText(const std::uint8_t* bytes, std::size_t size) {
  std::size_t length = 0;
  while (length < size && bytes[length] != 0) ++length;
  return Text(reinterpret_cast<const char*>(bytes), length);
}

Text PadRight(const Text& text, std::size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return text + Text(width - text.size(), ' ');
}

Text PadLeft(const Text& text, std::size_t width) {
  if (text.size() >= width) return text.substr(text.size() - width);
  return Text(width - text.size(), ' ') + text;
}

Text NumberToText(long double number, std::int32_t width, std::int32_t decimals) {
  if (decimals < 0) decimals = 0;
  // More decimals could exhaust the buffer below; to_chars would then fail and the result would be
  // "0".
  if (decimals > static_cast<std::int32_t>(TextLimit)) decimals = TextLimit;
  // Room for the integer digits of the largest long double and the decimals.
  char digits[5400];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, decimals);
  Text result = error == std::errc{} ? Text(digits, end) : Text("0");
  // A negative number that rounds to zero shows no sign.
  if (!result.empty() && result[0] == '-' && result.find_first_not_of("0.", 1) == Text::npos) {
    // For example, -0.004 with two decimals comes out as "-0.00" and becomes "0.00". This runs
    // before the padding, so the width still comes out right.
    result.erase(0, 1);
  }
  // Pads only when the text is too short, because PadLeft would cut leading digits from a longer
  // one.
  if (width > 0 && result.size() < static_cast<std::size_t>(width)) {
    result = PadLeft(result, static_cast<std::size_t>(width));
  }
  return LimitText(result);
}

Text LogicalToText(bool value) { return value ? "T" : "F"; }

bool TextToLogical(const Text& text) {
  return text.size() == 1 && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

std::int32_t TextToInteger(const Text& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == Text::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return 0;
    value = value * 10 + (text[i] - '0');
    // Lets 2147483648 through, which is valid after a minus sign; the check below refuses it
    // without one. Stopping here also keeps a long row of digits from overflowing the 64-bit
    // value.
    if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return 0;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

std::string_view TrimNumberBlanks(std::string_view stored) {
  // The length is given because a view made from the literal alone would end at the NUL.
  constexpr std::string_view blanks{" \0", 2};
  const auto first = stored.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return stored.substr(first, stored.find_last_not_of(blanks) - first + 1);
}

long double TextToNumber(const Text& text) {
  const std::string_view trimmed = TrimNumberBlanks(text);
  std::size_t i = 0;
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no plus sign. A second sign, as in
  // "+-5", fails the digit check below.
  if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) {
    negative = trimmed[i] == '-';
    ++i;
  }
  // from_chars would also take "inf" and "nan"; a field value starts with a
  // digit or the decimal point.
  if (i == trimmed.size() || !(IsDigit(trimmed[i]) || trimmed[i] == '.')) return 0.0L;
  const char* first = trimmed.data() + i;
  const char* last = trimmed.data() + trimmed.size();
  long double value = 0.0L;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  // Requires the whole text to be used: "1,5" stops at the comma and gives 0.0, not 1.
  if (error != std::errc{} || end != last) return 0.0L;
  return negative ? -value : value;
}

}  // namespace orvel::engine
