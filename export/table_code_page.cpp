#include "export/table_code_page.h"

#include <cstdio>
#include <filesystem>

#include "engine/language_driver.h"
#include "engine/table_slots.h"
#include "platform/file_lookup.h"

namespace orvel::exporting {

std::string TableCodePage::Description() const { return Page.ShownName() + " (" + Source + ")"; }

TableCodePage ChooseTableCodePage(const std::string& table_file_name,
                                  const std::optional<platform::CodePage>& user_choice) {
  if (user_choice) return {*user_choice, "option -c"};
  if (const auto named = platform::ReadCodePageFile(table_file_name)) {
    if (const auto page = platform::CodePage::Open(*named)) {
      const std::string path = platform::ResolveFileName(table_file_name + ".cpg");
      return {*page, std::filesystem::path(path).filename().string()};
    }
  }
  const std::uint8_t id = engine::LanguageDriver();
  if (const int number = engine::LanguageDriverCodePage(id); number != 0) {
    char source[32];
    std::snprintf(source, sizeof source, "language driver 0x%02X", id);
    if (number == 437) return {platform::CodePage::Console(), source};
    if (const auto page = platform::CodePage::Open(std::to_string(number))) return {*page, source};
  }
  return {};
}

}  // namespace orvel::exporting
