#pragma once

// The code page of the current table, decided once when the table is
// opened: the user's choice (-c), else a .cpg file beside the table that
// names a code page iconv knows, else the language driver id in the header
// (engine/language_driver.h), else code page 437, the console's own. An
// unknown id or an unusable .cpg file falls through to the next rule.
//
// The engine keeps the stored bytes as they are; the screen, the find
// prompt and the exports in UTF-8 convert through the chosen CodePage.

#include <optional>
#include <string>

#include "platform/code_page.h"

namespace orvel::exporting {

struct TableCodePage {
  platform::CodePage Page = platform::CodePage::Console();
  // Where the choice comes from: "option -c", the .cpg file's name
  // ("roads.cpg"), "language driver 0x58", or "default".
  std::string Source = "default";

  // The code page and its source for the user: "1252 (language driver 0x58)".
  std::string Description() const;
};

// Decides the code page of the current table, opened from `table_file_name`
// (the table path without extension, where the .cpg file is looked for).
// `user_choice` is the code page the user named, when one was named.
TableCodePage ChooseTableCodePage(const std::string& table_file_name,
                                  const std::optional<platform::CodePage>& user_choice);

}  // namespace orvel::exporting
