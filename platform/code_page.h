#pragma once

// CodePage: the character set a table's texts are stored in, and the
// conversions between its bytes and Unicode. The tables behind them come from
// the C library's iconv, built once when the code page is opened; converting
// afterwards never fails. Stored bytes stay as they are everywhere else: only
// the edges (the screen, typed characters, exports in UTF-8) convert.
//
// A byte the code page leaves undefined (0x81 in code page 1252) becomes the
// character of the same number (U+0081), as web browsers decode it, so
// nothing is dropped. Multi-byte code pages (UTF-8, and the double-byte code
// pages 932, 936, 949 and 950) decode a byte that starts no valid character
// the same way.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::platform {

class CodePage {
 public:
  // The code page `name` names, compared without case and surrounding
  // blanks: a number ("1252", "850" for code pages 1252 and 850; 65001 is
  // UTF-8, 28591 to 28599 and 28605 the ISO 8859 parts, 10000, 10006,
  // 10007 and 10029 the Macintosh ones), a name iconv knows ("CP1251",
  // "ISO-8859-15", "UTF-8", "KOI8-R"), or the forms .cpg files hold ("ANSI
  // 1252", "OEM 866", "88591", "8859-15", "UTF8"). Nothing when iconv knows
  // no such code page; Macintosh Greek (10006, "MAC-GREEK"), which iconv
  // lacks, comes from a table of our own.
  static std::optional<CodePage> Open(std::string_view name);

  // Code page 437, the console's own character set and the code page of a
  // table that names none.
  static const CodePage& Console();

  // The name iconv knows the code page by ("CP1252", "UTF-8", "ISO-8859-1").
  const std::string& Name() const;
  // The name shown to a user: the number for a numbered Windows or DOS code
  // page ("1252"), else Name().
  std::string ShownName() const;
  // True when a character may take more than one byte.
  bool IsMultiByte() const;

  // `stored` in UTF-8. Control bytes stay as they are.
  std::string ToUtf8(std::string_view stored) const;
  // Appends ToUtf8(`stored`) to `out`.
  void AppendUtf8(std::string& out, std::string_view stored) const;

  // The UTF-8 bytes of each byte of a single-byte code page (at most 3
  // bytes: every character is of the Basic Multilingual Plane), for writers
  // that escape and convert in one pass.
  struct ByteUtf8 {
    std::array<char, 4> Bytes{};
    std::uint8_t Length = 0;
  };
  using ByteUtf8Table = std::array<ByteUtf8, 256>;
  // The table of a single-byte code page; nothing for a multi-byte one.
  const ByteUtf8Table* SingleByteUtf8() const;

  // One character of a stored text: its Unicode code point and how many
  // bytes of the text it takes (1 for every character of a single-byte
  // code page).
  struct Character {
    char32_t CodePoint = 0;
    std::uint8_t Bytes = 1;
    bool operator==(const Character&) const = default;
  };
  // The characters of `stored` in order. A character cut off at the end of
  // `stored` is no character: its bytes are left out.
  std::vector<Character> Characters(std::string_view stored) const;

  // The character of byte `byte` in a single-byte code page (for a
  // multi-byte one: the byte's character when it stands alone, else
  // U+0080 + the byte's number above 0x7F).
  char32_t CharacterOf(std::uint8_t byte) const;

  // The bytes that store `code_point` in this code page; nothing for a
  // character the code page cannot hold. The characters U+0080 to U+00FF
  // that stand for undefined bytes give those bytes back.
  std::optional<std::string> Encode(char32_t code_point) const;

 private:
  void AppendSingleByteUtf8(std::string& out, std::string_view stored) const;

  struct Tables;
  explicit CodePage(std::shared_ptr<const Tables> tables);
  std::shared_ptr<const Tables> tables_;
};

// The number of terminal columns `code_point` takes: 2 for the wide
// characters of East Asian scripts, 1 for every other one.
int DisplayWidth(char32_t code_point);

// The iconv name of the code page `name` names (the forms CodePage::Open
// takes), without asking iconv whether it knows it: "1252" gives "CP1252",
// "ANSI 1252" "CP1252", "88591" "ISO-8859-1", "utf8" "UTF-8".
std::string IconvCodePageName(std::string_view name);

// The first line of the text file beside the table `table_file_name` (the
// table's path without extension) named like it with the extension ".cpg",
// found as ResolveFileName finds files: the shapefile convention for naming
// a table's code page. Nothing when there is no such file, it cannot be
// read, or it is no regular file (a FIFO, a device, which are never waited
// for).
std::optional<std::string> ReadCodePageFile(const std::string& table_file_name);

// Why the .cpg file beside the table `table_file_name` cannot be read, as
// ReadCodePageFile looks for it: the system's text, or "not a regular
// file"; "" when there is no such file or it can be read.
std::string CodePageFileProblem(const std::string& table_file_name);

}  // namespace orvel::platform
