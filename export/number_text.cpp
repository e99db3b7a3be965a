#include "export/number_text.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/text.h"

namespace orvel::exporting {

namespace {

constexpr int MaxNumberWidth = 25;
constexpr long MaxExponent = 4932;

// A stored number's parts: its significant digits as read, and the power of
// ten of the last of them. "-12.50" gives digits 1250, exponent -2, negative.
struct StoredNumber {
  std::string_view Digits;  // as stored, with the decimal point in it when there is one
  std::size_t PointAt = std::string_view::npos;
  long Exponent = 0;  // from the exponent part only
  bool Negative = false;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `text` as TextToNumber does: between blanks (spaces and NUL bytes), an optional sign,
// digits with an optional decimal point (at least one digit), an optional exponent. False when it
// is no such number.
bool ReadStoredNumber(std::string_view text, StoredNumber& number) {
  text = engine::TrimNumberBlanks(text);
  if (text.empty()) return false;
  std::size_t at = 0;
  if (text[at] == '+' || text[at] == '-') number.Negative = text[at++] == '-';
  const std::size_t start = at;
  bool any_digit = false;
  while (at < text.size() &&
         (IsDigit(text[at]) || (text[at] == '.' && number.PointAt == std::string_view::npos))) {
    if (text[at] == '.') {
      number.PointAt = at - start;
    } else {
      any_digit = true;
    }
    ++at;
  }
  if (!any_digit) return false;
  number.Digits = text.substr(start, at - start);
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negative_exponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negative_exponent = text[at++] == '-';
    }
    if (at == text.size()) return false;
    long exponent = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      // Beyond the range of the engine's own numbers (about 1e4932) a text is
      // no field value: it reads as no number instead of thousands of digits.
      if (exponent > MaxExponent) return false;
      exponent = exponent * 10 + (text[at] - '0');
    }
    if (exponent > MaxExponent) return false;
    number.Exponent = negative_exponent ? -exponent : exponent;
  }
  return at == text.size();
}

// Appends `number` in fixed-point notation with `decimals` digits after the point.
void AppendNumber(std::string& out, const StoredNumber& number, int decimals) {
  decimals = std::max(decimals, 0);

  // Digit k of the value (k = 0 the units, 1 the tens, -1 the tenths ...)
  // is found in the stored digits without building the number first.
  const std::size_t point =
      number.PointAt == std::string_view::npos ? number.Digits.size() : number.PointAt;
  const auto digit_at = [&](long k) -> int {
    // Position of power k in the stored text, counted from its first character.
    const long shifted = k - number.Exponent;  // power within the stored digits
    long index = static_cast<long>(point) - 1 - shifted;
    if (shifted < 0) ++index;  // skip the point
    if (index < 0 || index >= static_cast<long>(number.Digits.size())) return 0;
    const char c = number.Digits[static_cast<std::size_t>(index)];
    return c == '.' ? 0 : c - '0';
  };
  // Highest power that holds a stored digit.
  const long top = static_cast<long>(point) - 1 + number.Exponent;
  const long low = -static_cast<long>(decimals);

  // The digits of the result from power max(top, 0) down to `low`, then
  // rounded half away from zero by the first digit below.
  const long high = std::max(top, 0L);
  thread_local std::string digits;
  digits.clear();
  for (long k = high; k >= low; --k) digits.push_back(static_cast<char>('0' + digit_at(k)));
  if (digit_at(low - 1) >= 5) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  const std::size_t integer_count = digits.size() - static_cast<std::size_t>(decimals);
  std::size_t first = 0;
  while (first + 1 < integer_count && digits[first] == '0') ++first;
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  if (number.Negative && !zero) out.push_back('-');
  out.append(digits, first, integer_count - first);
  if (decimals > 0) {
    out.push_back('.');
    out.append(digits, integer_count, std::string::npos);
  }
}

// The stored number without its blanks when that is already the text
// AppendNumber makes of it (the common case: a writer's own fixed-point
// digits), otherwise empty: an optional minus sign before a value that is not
// zero, integer digits without a leading zero (but a single one), and with
// decimals > 0 a point and exactly that many digits.
std::string_view AsWritten(std::string_view stored, int decimals) {
  const std::string_view text = engine::TrimNumberBlanks(stored);
  std::size_t at = text.starts_with('-') ? 1 : 0;
  const std::size_t integer_start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  const std::size_t integer_digits = at - integer_start;
  if (integer_digits == 0 || (integer_digits > 1 && text[integer_start] == '0')) return {};
  if (decimals > 0) {
    if (at == text.size() || text[at] != '.') return {};
    ++at;
    const std::size_t fraction_start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    if (at - fraction_start != static_cast<std::size_t>(decimals)) return {};
  }
  if (at != text.size()) return {};
  // "-0.00" is written without its sign.
  if (integer_start == 1 && text.find_first_of("123456789") == std::string_view::npos) return {};
  return text;
}

}  // namespace

std::string_view StoredNumberAsWritten(std::string_view stored, int decimals) {
  return AsWritten(stored, std::max(decimals, 0));
}

std::string NumberText(std::int32_t value, int width) {
  std::string digits = std::to_string(value);
  const auto wanted = static_cast<std::size_t>(std::clamp(width, 0, MaxNumberWidth));
  if (digits.size() < wanted) digits.insert(0, wanted - digits.size(), ' ');
  return digits;
}

void AppendFixedPoint(std::string& out, std::string_view stored, int decimals) {
  if (const auto written = AsWritten(stored, std::max(decimals, 0)); !written.empty()) {
    out.append(written);
    return;
  }
  StoredNumber number;
  if (!ReadStoredNumber(stored, number)) number = StoredNumber{"0"};
  AppendNumber(out, number, decimals);
}

bool AppendStoredNumber(std::string& out, std::string_view stored, int decimals) {
  if (const auto written = AsWritten(stored, std::max(decimals, 0)); !written.empty()) {
    out.append(written);
    return true;
  }
  StoredNumber number;
  if (!ReadStoredNumber(stored, number)) return false;
  AppendNumber(out, number, decimals);
  return true;
}

}  // namespace orvel::exporting
