#include "export/table_code_page.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/language_driver.h"
#include "engine/table_slots.h"
#include "platform/file_lookup.h"

namespace orvel::exporting {

namespace {

// How much of a table its texts are read from to detect UTF-8: the records in
// the first megabyte, and the starts of memos until a megabyte of them.
constexpr std::int64_t DetectionBytes = std::int64_t{1} << 20;
// Of each memo, its first bytes only (some 128 blocks of dBase): the start of
// a long memo tells as much as all of it, and costs no large buffer.
constexpr std::int64_t MemoStartBytes = std::int64_t{64} << 10;

// What the bytes read so far tell of UTF-8.
struct Utf8Evidence {
  bool Invalid = false;    // a byte that UTF-8 cannot hold there
  bool MultiByte = false;  // at least one character of two bytes or more
};

// Adds `text` to `evidence`: each character is one byte below 0x80, or a lead
// byte and the continuation bytes it asks for, with no overlong form, no
// surrogate and nothing above U+10FFFF. With `cut_at_end`, a character
// cut off by the end of `text` (a field that ends inside it) counts as valid.
void AddUtf8Evidence(std::string_view text, bool cut_at_end, Utf8Evidence& evidence) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  for (std::size_t at = 0; at < text.size() && !evidence.Invalid;) {
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the byte after the lead
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      evidence.Invalid = true;
      break;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (at + k == text.size()) {
        if (!cut_at_end) evidence.Invalid = true;
        return;
      }
      const unsigned char next = byte(at + k);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
        evidence.Invalid = true;
        return;
      }
    }
    evidence.MultiByte = true;
    at += length;
  }
}

// True when the stored texts of the current table (its C fields in the
// records of the first megabyte, its memos until a megabyte of them) are
// valid UTF-8 and hold at least one character of several bytes. Leaves the
// table on its first record.
bool TextsReadAsUtf8() {
  std::vector<std::uint16_t> texts;
  std::vector<std::uint16_t> memos;
  for (std::uint16_t field = 1; field <= engine::FieldCount(); ++field) {
    if (!engine::IsStoredForm(engine::FieldValueForm(field))) continue;
    if (engine::FieldType(field) == 'C') texts.push_back(field);
    if (engine::FieldType(field) == 'M') memos.push_back(field);
  }
  if (texts.empty() && memos.empty()) return false;
  Utf8Evidence evidence;
  std::int64_t record_bytes = 0;
  std::int64_t memo_bytes = 0;
  const std::int32_t record_count = engine::RecordCount();
  for (std::int32_t record = 1;
       record <= record_count && record_bytes < DetectionBytes && !evidence.Invalid; ++record) {
    engine::GoToRecord(record);
    record_bytes += static_cast<std::int64_t>(engine::RecordBytes().size());
    for (const std::uint16_t field : texts) {
      AddUtf8Evidence(engine::FieldBytes(field), true, evidence);
    }
    for (const std::uint16_t field : memos) {
      if (memo_bytes >= DetectionBytes || !engine::HasMemoFile()) break;
      // The memo's first bytes only, read in pieces: a memo of any size costs
      // no more than MemoStartBytes.
      std::string memo;
      bool cut = false;
      engine::FieldMemoBytes(field, 0, [&](std::string_view piece) {
        const auto room =
            static_cast<std::size_t>(std::min(DetectionBytes - memo_bytes, MemoStartBytes)) -
            memo.size();
        memo.append(piece.substr(0, room));
        cut = piece.size() > room;
        return !cut;
      });
      memo_bytes += static_cast<std::int64_t>(memo.size());
      AddUtf8Evidence(memo, cut, evidence);
    }
  }
  engine::GoTop();
  return !evidence.Invalid && evidence.MultiByte;
}

}  // namespace

std::string TableCodePage::SourceText() const {
  switch (From) {
    case CodePageSource::Option:
      return "option -c";
    case CodePageSource::CodePageFile:
      return CodePageFile;
    case CodePageSource::LanguageDriver: {
      char text[32];
      std::snprintf(text, sizeof text, "language driver 0x%02X", LanguageDriver);
      return text;
    }
    case CodePageSource::Detected:
      return "detected";
    case CodePageSource::Default:
      break;
  }
  return "default";
}

std::string TableCodePage::Description() const {
  return Page.ShownName() + " (" + SourceText() + ")";
}

std::optional<TableCodePage> NamedTableCodePage(
    const std::string& table_file_name, const std::optional<platform::CodePage>& user_choice,
    std::uint8_t language_driver) {
  TableCodePage chosen;
  if (user_choice) {
    chosen.Page = *user_choice;
    chosen.From = CodePageSource::Option;
    return chosen;
  }
  if (const auto named = platform::ReadCodePageFile(table_file_name)) {
    if (const auto page = platform::CodePage::Open(*named)) {
      const std::string path = platform::ResolveFileName(table_file_name + ".cpg");
      chosen.Page = *page;
      chosen.From = CodePageSource::CodePageFile;
      chosen.CodePageFile = std::filesystem::path(path).filename().string();
      return chosen;
    }
  }
  if (const int number = engine::LanguageDriverCodePage(language_driver); number != 0) {
    chosen.From = CodePageSource::LanguageDriver;
    chosen.LanguageDriver = language_driver;
    if (number == 437) return chosen;
    if (const auto page = platform::CodePage::Open(std::to_string(number))) {
      chosen.Page = *page;
      return chosen;
    }
  }
  return std::nullopt;
}

TableCodePage ChooseTableCodePage(const std::string& table_file_name,
                                  const std::optional<platform::CodePage>& user_choice) {
  const std::uint8_t id = engine::LanguageDriver();
  if (auto named = NamedTableCodePage(table_file_name, user_choice, id)) return *named;
  // A table that says nothing of its code page may hold UTF-8 all the same
  // (GDAL and spreadsheet programs write such tables).
  if (id == 0 && !platform::ReadCodePageFile(table_file_name) && TextsReadAsUtf8()) {
    if (const auto page = platform::CodePage::Open("UTF-8")) {
      TableCodePage chosen;
      chosen.Page = *page;
      chosen.From = CodePageSource::Detected;
      return chosen;
    }
  }
  return {};
}

}  // namespace orvel::exporting
