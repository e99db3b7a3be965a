#include "export/table_code_page.h"

#include <cstdio>
#include <filesystem>

#include "engine/language_driver.h"
#include "engine/table_slots.h"
#include "platform/file_lookup.h"

namespace orvel::exporting {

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

TableCodePage ChooseTableCodePage(const std::string& table_file_name,
                                  const std::optional<platform::CodePage>& user_choice) {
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
  const std::uint8_t id = engine::LanguageDriver();
  if (const int number = engine::LanguageDriverCodePage(id); number != 0) {
    chosen.From = CodePageSource::LanguageDriver;
    chosen.LanguageDriver = id;
    if (number == 437) return chosen;
    if (const auto page = platform::CodePage::Open(std::to_string(number))) {
      chosen.Page = *page;
      return chosen;
    }
  }
  return {};
}

}  // namespace orvel::exporting
