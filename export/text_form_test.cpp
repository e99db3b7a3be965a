#include "export/text_form.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvel::exporting {
namespace {

// Escapes of every kind: longer, dropped, controls, and (in the second) more
// ASCII bytes than a word is looked at for.
std::optional<std::string_view> FewEscapes(char byte) {
  if (byte == '"') return "";
  if (byte == '\\') return "\\\\";
  if (byte == '\n') return "<newline>";
  if (byte == 'x') return "XX";
  return std::nullopt;
}

std::optional<std::string_view> ManyEscapes(char byte) {
  if (static_cast<unsigned char>(byte) < 0x20) return "^";
  if (byte == '%' || byte == '_' || byte == '?' || byte == '\'' || byte == 'x') return "\\";
  return std::nullopt;
}

// The form as the writers define it: the whole text converted, then every
// ASCII byte of the result escaped one by one.
std::string Expected(const platform::CodePage* code_page, TextForm::Escape escape,
                     const std::string& stored) {
  const std::string utf8 = code_page != nullptr ? code_page->ToUtf8(stored) : stored;
  std::string out;
  for (const char c : utf8) {
    const auto escaped =
        escape != nullptr && static_cast<unsigned char>(c) < 0x80 ? escape(c) : std::nullopt;
    if (escaped) {
      out += *escaped;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(TextForm, WritesWhatConvertingAndEscapingByteByByteWrites) {
  std::mt19937 random(14);
  std::vector<std::string> texts = {"", "x", std::string(64, 'a'), std::string(17, '\0')};
  for (int i = 0; i < 1500; ++i) {
    std::string text(random() % 70, ' ');
    for (auto& c : text) {
      // Mostly plain letters, so that runs of every length occur.
      c = random() % 4 != 0 ? static_cast<char>('a' + random() % 26)
                            : static_cast<char>(random() % 256);
    }
    texts.push_back(text);
  }
  std::vector<std::optional<platform::CodePage>> pages = {std::nullopt};
  for (const char* name : {"437", "1252", "IBM037", "932", "UTF-8"}) {
    pages.push_back(platform::CodePage::Open(name));
    ASSERT_TRUE(pages.back()) << name;
  }
  for (const auto& page : pages) {
    const platform::CodePage* code_page = page ? &*page : nullptr;
    for (const TextForm::Escape escape : {TextForm::Escape{nullptr}, &FewEscapes, &ManyEscapes}) {
      const TextForm form(code_page, escape);
      EXPECT_EQ(form.TakesPieces(), code_page == nullptr || !code_page->IsMultiByte());
      for (const auto& text : texts) {
        std::string out = "=";
        form.Append(out, text);
        ASSERT_EQ(out, "=" + Expected(code_page, escape, text))
            << (code_page ? code_page->Name() : "stored") << " " << text;
      }
    }
  }
}

}  // namespace
}  // namespace orvel::exporting
