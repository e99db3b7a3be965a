#pragma once

// Code page 437, the character set of every text inside Orvel, and the
// Unicode of the terminal and the file system. Converting happens only here,
// at the terminal's edge: glyphs drawn on the screen, typed characters, and
// file names going to and coming from the system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::platform {

// The code point the screen shows for a code page 437 byte: box drawing,
// arrows (0x18 to 0x1B), accented letters, shades, and the symbols of the
// control bytes (0x01 a smiling face ... 0x7F a house); byte 0 shows as a
// blank.
char32_t Cp437Glyph(std::uint8_t byte);

// The code page 437 byte of a typed or named character: ASCII 0x00 to 0x7F
// as itself, the characters of bytes 0x80 to 0xFF as those bytes; nothing for
// a character code page 437 lacks.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// A UTF-8 text (a file name from the system) in code page 437; each
// character code page 437 lacks, and each byte that is no valid UTF-8,
// becomes "?".
std::string Utf8ToCp437(std::string_view utf8);

// A code page 437 text (a file name typed in a prompt) in UTF-8: bytes below
// 0x80 stay, bytes from 0x80 become their characters.
std::string Cp437ToUtf8(std::string_view cp437);

// The UTF-8 bytes of one code point.
std::string EncodeUtf8(char32_t code_point);

}  // namespace orvel::platform
