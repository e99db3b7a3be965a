#include "export/text_form.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvel::exporting {

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101;
constexpr std::uint64_t Highs = 0x8080808080808080;

std::uint64_t EightBytes(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The high bit of a byte set when the byte of `word` is below `limit` (at
// most 0x80); exact as to whether there is one.
constexpr std::uint64_t BytesBelow(std::uint64_t word, std::uint8_t limit) {
  return (word - Ones * limit) & ~word & Highs;
}

}  // namespace

TextForm::TextForm(const platform::CodePage* code_page, Escape escape) {
  const platform::CodePage::ByteUtf8Table* utf8 = nullptr;
  if (code_page != nullptr) {
    utf8 = code_page->SingleByteUtf8();
    if (utf8 == nullptr) code_page_ = *code_page;
  }
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::string becomes(1, byte);
    if (utf8 != nullptr) becomes.assign((*utf8)[b].Bytes.data(), (*utf8)[b].Length);
    if (escape != nullptr && becomes.size() == 1 && static_cast<unsigned char>(becomes[0]) < 0x80) {
      if (const auto escaped = escape(becomes[0])) becomes = *escaped;
    }
    auto& replacement = replacements_[b];
    if (becomes.size() > replacement.Bytes.size()) {
      throw std::length_error("an escape longer than 15 bytes");
    }
    replacement.Length = static_cast<std::uint8_t>(becomes.size());
    std::copy(becomes.begin(), becomes.end(), replacement.Bytes.begin());
    longest_ = std::max<std::size_t>(longest_, becomes.size());
    const bool same = becomes.size() == 1 && becomes[0] == byte;
    same_[b] = same;
    if (same) continue;
    if (b < 0x20) {
      look_controls_ = true;
    } else if (b >= 0x80) {
      look_high_ = true;
    } else if (special_count_ < specials_.size()) {
      specials_[special_count_++] = static_cast<std::uint8_t>(b);
    } else {
      word_steps_ = false;
    }
  }
}

bool TextForm::WordNeedsLook(std::uint64_t word) const {
  std::uint64_t look = look_high_ ? word & Highs : 0;
  if (look_controls_) look |= BytesBelow(word, 0x20);
  for (std::size_t i = 0; i < special_count_; ++i)
    look |= BytesBelow(word ^ (Ones * specials_[i]), 1);
  return look != 0;
}

bool TextForm::StaysAsItIs(std::string_view text) const {
  const char* const data = text.data();
  const std::size_t size = text.size();
  if (size < 8 || !word_steps_) {
    return std::all_of(data, data + size,
                       [this](char c) { return same_[static_cast<unsigned char>(c)]; });
  }
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    if (WordNeedsLook(EightBytes(data + at))) return false;
  }
  // The last bytes in a word that ends with the text.
  return !WordNeedsLook(EightBytes(data + size - 8));
}

void TextForm::Append(std::string& out, std::string_view stored) const {
  if (!code_page_) {
    // Most texts need nothing done: one look, one copy.
    if (StaysAsItIs(stored)) {
      out.append(stored);
      return;
    }
    AppendConverted(out, stored);
    return;
  }
  thread_local std::string utf8;
  utf8.clear();
  code_page_->AppendUtf8(utf8, stored);
  AppendConverted(out, utf8);
}

void TextForm::AppendConverted(std::string& out, std::string_view text) const {
  // A slice at a time, so that the room made for it stays small.
  constexpr std::size_t SliceSize = std::size_t{1} << 16;
  while (text.size() > SliceSize) {
    AppendSlice(out, text.substr(0, SliceSize));
    text.remove_prefix(SliceSize);
  }
  AppendSlice(out, text);
}

void TextForm::AppendSlice(std::string& out, std::string_view text) const {
  // Room for the longest form of every byte first, then one pass that writes
  // without looking at the room; what is left over is cut off at the end.
  const std::size_t start = out.size();
  out.resize(start + MostBytes(text.size()));
  char* const to = Write(out.data() + start, text);
  out.resize(static_cast<std::size_t>(to - out.data()));
}

char* TextForm::Write(char* to, std::string_view text) const {
  // Every byte's form is copied whole (a replacement's full array) and the
  // output moves on by its length: no branch per byte.
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    if (word_steps_) {
      while (end - at >= 8) {
        const std::uint64_t word = EightBytes(at);
        if (WordNeedsLook(word)) break;
        std::memcpy(to, &word, sizeof word);
        to += 8;
        at += 8;
      }
    }
    const char* const stop = word_steps_ ? std::min(end, at + 8) : end;
    for (; at < stop; ++at) {
      const auto& replacement = replacements_[static_cast<unsigned char>(*at)];
      std::memcpy(to, replacement.Bytes.data(), replacement.Bytes.size());
      to += replacement.Length;
    }
  }
  return to;
}

}  // namespace orvel::exporting
