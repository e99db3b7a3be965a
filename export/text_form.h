#pragma once

// TextForm: how a writer puts the stored texts of a table into its output.
// Each byte is converted from the table's code page to UTF-8 (or kept as
// stored), and each ASCII byte of the result is written as the format needs
// it (a backslash escape, a quote changed, dropped). The table of what every
// byte becomes is built once per walk; texts then go over in runs of bytes
// that stay as they are, eight bytes at a time, so that a text costs little
// more than copying it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace orvel::exporting {

class TextForm {
 public:
  // What the ASCII byte `byte` of the converted text becomes in the output:
  // the bytes written instead of it (at most 15; "" drops it), nothing when it
  // stays as it is.
  using Escape = std::optional<std::string_view> (*)(char byte);

  // Texts converted from `code_page` to UTF-8, or kept as stored without
  // one; `escape` (when given) replaces ASCII bytes afterwards.
  explicit TextForm(const platform::CodePage* code_page, Escape escape = nullptr);

  // Appends the output form of the stored text `stored` to `out`.
  void Append(std::string& out, std::string_view stored) const;

  // True when a text may be appended in pieces cut anywhere (every code page
  // but the multi-byte ones, whose characters a cut may split).
  bool TakesPieces() const { return !code_page_; }

  // The most bytes Write writes for a stored text of `size` bytes.
  std::size_t MostBytes(std::size_t size) const { return size * longest_ + sizeof(Replacement); }

  // Writes the output form of the stored text `stored` to `to`, which has room
  // for MostBytes(stored.size()), and gives the end of what it wrote; for
  // writers that make room once for many texts. Only when TakesPieces().
  char* Write(char* to, std::string_view stored) const;

 private:
  struct Replacement {
    std::array<char, 15> Bytes{};
    std::uint8_t Length = 0;
  };

  void AppendConverted(std::string& out, std::string_view text) const;
  void AppendSlice(std::string& out, std::string_view text) const;
  bool WordNeedsLook(std::uint64_t word) const;
  // True when no byte of `text` changes: a word that needs a look counts
  // as a change.
  bool StaysAsItIs(std::string_view text) const;

  // A multi-byte code page: texts are converted whole first, and the table
  // then holds the escapes of the UTF-8 bytes only.
  std::optional<platform::CodePage> code_page_;
  std::array<Replacement, 256> replacements_{};
  std::array<bool, 256> same_{};  // the byte stays as it is
  std::size_t longest_ = 1;       // bytes of the longest replacement
  // Which bytes a word is looked at byte by byte for: controls (below 0x20),
  // bytes from 0x80, and up to four other ASCII bytes.
  bool look_controls_ = false;
  bool look_high_ = false;
  bool word_steps_ = true;
  std::array<std::uint8_t, 4> specials_{};
  std::size_t special_count_ = 0;
};

}  // namespace orvel::exporting
