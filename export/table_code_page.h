#pragma once

// The code page of the current table, decided once when the table is
// opened: the user's choice (-c), else a .cpg file beside the table that
// names a code page iconv knows, else the language driver id in the header
// (engine/language_driver.h), else code page 437, the console's own. An
// unknown id or an unusable .cpg file falls through to the next rule.
//
// The engine keeps the stored bytes as they are; the screen, the find
// prompt and the exports in UTF-8 convert through the chosen CodePage.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/code_page.h"

namespace orvel::exporting {

// Where a table's code page comes from, in the order the rules are tried.
enum class CodePageSource : std::uint8_t {
  Option,          // -c on the command line
  CodePageFile,    // a .cpg file beside the table
  LanguageDriver,  // the language driver id of the header
  Detected,        // read from the table's own texts
  Default,         // none of these: 437
};

struct TableCodePage {
  platform::CodePage Page = platform::CodePage::Console();
  CodePageSource From = CodePageSource::Default;
  // The .cpg file's name as found ("roads.cpg"), with From CodePageFile.
  std::string CodePageFile;
  // The header's language driver id, with From LanguageDriver.
  std::uint8_t LanguageDriver = 0;

  // Where the choice comes from, for the user: "option -c", the .cpg file's
  // name ("roads.cpg"), "language driver 0x58", "detected" or "default".
  std::string SourceText() const;
  // The code page and its source for the user: "1252 (language driver 0x58)".
  std::string Description() const;
};

// The code page a table names without its texts being read: `user_choice`,
// else its .cpg file beside `table_file_name` (the table path without
// extension), else its language driver id `language_driver`; nothing when
// none of these names one that can be used. Reads the .cpg file only.
std::optional<TableCodePage> NamedTableCodePage(
    const std::string& table_file_name, const std::optional<platform::CodePage>& user_choice,
    std::uint8_t language_driver);

// Decides the code page of the current table, opened from `table_file_name`
// (the table path without extension, where the .cpg file is looked for).
// `user_choice` is the code page the user named, when one was named.
TableCodePage ChooseTableCodePage(const std::string& table_file_name,
                                  const std::optional<platform::CodePage>& user_choice);

}  // namespace orvel::exporting
