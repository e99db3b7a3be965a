#pragma once

// Text and the engine's text helpers. A Text is a string of single bytes in
// the console's code page (437), never converted; the engine keeps texts to
// TextLimit characters, and a helper that would build a longer text keeps its
// first TextLimit characters. None of the helpers reports an error: a text
// that does not convert gives 0, 0.0 or false.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::engine {

using Text = std::string;

// The most characters a Text holds.
constexpr std::size_t TextLimit = 255;

// `text` cut to its first TextLimit characters.
Text LimitText(Text text);

// "a".."z" turned into "A".."Z"; every other byte (also above 0x7F) unchanged.
Text UpperText(const Text& text);

// `text` without its leading blanks (0x20 only).
Text TrimLeft(const Text& text);

// `text` without its trailing blanks (0x20 only).
Text TrimRight(const Text& text);

// At most `count` characters from `position` (from 1) on. A position below 1
// counts as 1, a negative count as 0; a position beyond the end gives "".
Text SubText(const Text& text, std::int32_t position, std::int32_t count);

// The first `size` bytes of `bytes`, cut before the first 0 byte when there is one.
Text FixedToText(const std::uint8_t* bytes, std::size_t size);

// `text` followed by blanks up to `width`; a longer text keeps its first `width` characters.
Text PadRight(const Text& text, std::size_t width);

// `text` preceded by blanks up to `width`; a longer text keeps its last `width` characters.
Text PadLeft(const Text& text, std::size_t width);

// `number` in fixed-point notation with exactly `decimals` digits after the
// point (rounded), right-aligned in `width`, longer when it does not fit; a
// minus sign in front of a negative number (never in front of a zero).
Text NumberToText(long double number, std::int32_t width, std::int32_t decimals);

// "T" or "F".
Text LogicalToText(bool value);

// True only for a one-character text "T", "t", "Y" or "y".
bool TextToLogical(const Text& text);

// `text` read as a signed 32-bit whole number after leading blanks: an
// optional sign, then digits, and nothing after them. 0 when it is not such a
// number or does not fit 32 bits.
std::int32_t TextToInteger(const Text& text);

// A number's stored text in an N or F field without the blanks around it:
// spaces, and the NUL bytes some writers pad numbers with ("12\0\0\0\0").
std::string_view TrimNumberBlanks(std::string_view stored);

// `text` read as a decimal number between leading and trailing blanks
// (TrimNumberBlanks): an
// optional sign, digits with an optional decimal point (".5" and "5." count),
// an optional exponent ("1.5E3"). 0.0 when it is not such a number (a decimal
// comma, letters, blanks inside, or no digit at all).
long double TextToNumber(const Text& text);

}  // namespace orvel::engine
