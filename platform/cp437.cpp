/*
 * Converts between code page 437 bytes and Unicode with two tables and keeps no state. The table
 * for bytes from 0x80 is read both ways: by index from byte to character, by search from character
 * to byte. Whole texts go through it one character at a time, with DecodeUtf8 splitting the UTF-8
 * on the way in and EncodeUtf8 building it on the way out. The glyphs of the control bytes and of
 * 0x7F serve Cp437Glyph alone, so the text conversions pass those bytes through unchanged.
 */
#include "platform/cp437.h"

#include <array>

namespace orvel::platform {
namespace {

// The shown characters of bytes 0x00 to 0x1F (0x00 as a blank).
constexpr char32_t LowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t HouseGlyph = 0x2302;  // byte 0x7F

// The characters of bytes 0x80 to 0xFF.
constexpr char32_t HighCharacters[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Decodes one UTF-8 sequence at the start of `text`; gives its length and
// code point, or length 1 and nothing for a byte that starts no valid
// sequence.
std::size_t DecodeUtf8(std::string_view text, std::optional<char32_t>& code_point) {
  // `text` must not be empty. The unsigned cast keeps bytes from 0x80 positive for the comparisons
  // below, also where char is signed.
  const auto lead = static_cast<unsigned char>(text[0]);
  code_point.reset();
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The least value that needs the chosen length; a smaller result is an overlong form. 0xC0 0xAF
  // decodes to 0x2F, below 0x80, and is refused.
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    // Continuation bytes (0x80 to 0xBF) and 0xF8 to 0xFF cannot lead a sequence.
    return 1;
  }
  // Failures consume the lead byte alone, so decoding resumes at the very next byte and a good
  // character behind a broken lead is kept.
  if (text.size() < length) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 1;
    // Each continuation byte adds six bits: 0xC3 0xBC gives 0x03, then 0x03 << 6 | 0x3C = 0xFC.
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are no characters.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  code_point = value;
  return length;
}

}  // namespace

char32_t Cp437Glyph(std::uint8_t byte) {
  if (byte < 0x20) return LowGlyphs[byte];
  if (byte == 0x7F) return HouseGlyph;
  if (byte < 0x80) return byte;
  // Byte 0x84 reads index 4, which is 0x00E4.
  return HighCharacters[byte - 0x80];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  // Control codes and 0x7F stay themselves here; their drawn symbols, such as 0x263A or 0x2302,
  // are in neither this range nor the table and give nothing.
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  for (std::size_t i = 0; i < std::size(HighCharacters); ++i) {
    if (HighCharacters[i] == code_point) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string cp437;
  while (!utf8.empty()) {
    std::optional<char32_t> code_point;
    // At least one byte goes each round and never more than are left, so the loop ends.
    utf8.remove_prefix(DecodeUtf8(utf8, code_point));
    const std::optional<std::uint8_t> byte =
        code_point ? UnicodeToCp437(*code_point) : std::nullopt;
    // One "?" stands for a whole valid character without a byte, but for each single byte of an
    // invalid sequence.
    cp437.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return cp437;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string utf8;
  for (const char c : cp437) {
    const auto byte = static_cast<std::uint8_t>(c);
    // The index is valid only from 0x80 on, so lower bytes, zero included, are copied as they are.
    utf8 += byte < 0x80 ? std::string(1, c) : EncodeUtf8(HighCharacters[byte - 0x80]);
  }
  return utf8;
}

// Picks the shortest form by range, with the top bits in the lead byte and six in each later one:
// 0x2551 becomes 0xE2 0x95 0x91. The range is not checked, so callers must pass a real code point,
// no surrogate and nothing above 0x10FFFF.
std::string EncodeUtf8(char32_t code_point) {
  std::string bytes;
  if (code_point < 0x80) {
    bytes.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    bytes.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    bytes.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    bytes.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    bytes.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    bytes.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    bytes.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
  return bytes;
}

}  // namespace orvel::platform
