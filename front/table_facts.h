#pragma once

// The tables of a folder or of a Visual FoxPro database container, each with
// the facts the list of tables shows: read from the table's header alone,
// its file closed again at once, so that a folder of hundreds of tables is
// listed at once and holds no slot and no descriptor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/text.h"
#include "platform/code_page.h"

namespace orvel::front {

struct TableFacts {
  std::string Path;       // the table file as the viewer opens it (UTF-8)
  std::string Name;       // its file name without folders (UTF-8)
  engine::Text LongName;  // from its database container; "" for none
  // Why the table cannot be opened, as its run-time error without the file
  // ("run-time error 1001: not a dBase table"); "" when it can be, and only
  // then do the facts below hold.
  std::string Problem;
  std::int32_t Records = 0;  // counted from the file size, as the viewer counts
  std::int64_t Size = 0;     // of the table file, in bytes
  std::uint8_t Version = 0;  // the header's version byte
  std::string CodePage;      // the code page the table names; "" for none
  engine::Text LastUpdate;   // the file's last-write date, as the info screen shows it
};

// The tables of `path`: for a database container (exporting::IsContainerPath)
// its tables in its own order, for a folder its tables by name
// (exporting::FolderTables). Each table's long name comes from its container
// as when the viewer opens it (engine::LookUpLongNames), each container read
// once; its code page is `user_choice` when given, else the one its .cpg file
// or language driver names (exporting::NamedTableCodePage): its texts are not
// read. A folder or a container that cannot be read ends with its RunError;
// a table that cannot be read only gets its Problem.
std::vector<TableFacts> ReadTableList(const std::string& path,
                                      const std::optional<platform::CodePage>& user_choice);

// The facts of the one table file `path`, as ReadTableList gives them.
TableFacts ReadTableFacts(const std::string& path,
                          const std::optional<platform::CodePage>& user_choice);

// The version byte in hexadecimal and the family of tables it stands for:
// "0x03 dBase", "0xF5 FoxPro", "0x30 Visual FoxPro", "0x04 dBase 7".
std::string VersionText(std::uint8_t version);

}  // namespace orvel::front
