/*
 * Turns table files into rows of facts for display. FactsOf does the work for one table and takes
 * the container reader as an argument: ReadTableList passes one that remembers what it read for
 * the length of the call, while ReadTableFacts reads afresh. A RunError met while reading a table
 * becomes text in its Problem, whereas one from listing the folder or container passes on to the
 * caller.
 */
#include "front/table_facts.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <variant>

#include "engine/database_container.h"
#include "engine/dates.h"
#include "engine/dbf_file.h"
#include "engine/dbf_format.h"
#include "engine/run_error.h"
#include "export/table_code_page.h"
#include "export/table_folder.h"
#include "export/table_names.h"

namespace orvel::front {
namespace {

// The containers read so far by path, or the error reading one ended with,
// so that the tables of one container read it once between them.
class ContainerCache {
 public:
  // A miss stores either outcome first, then hit and miss share the last two lines, so a container
  // that failed once throws the same error for each further table without being read again. The
  // caller gets its own copy.
  engine::DatabaseContainer Read(const std::string& path) {
    auto found = read_.find(path);
    if (found == read_.end()) {
      try {
        found = read_.emplace(path, engine::ReadDatabaseContainer(path)).first;
      } catch (const RunError& error) {
        found = read_.emplace(path, error).first;
      }
    }
    if (const auto* error = std::get_if<RunError>(&found->second)) throw *error;
    return std::get<engine::DatabaseContainer>(found->second);
  }

 private:
  std::map<std::string, std::variant<engine::DatabaseContainer, RunError>> read_;
};

TableFacts FactsOf(const std::string& path, const std::optional<platform::CodePage>& user_choice,
                   const engine::ContainerReader& read_container) {
  TableFacts facts;
  facts.Path = path;
  facts.Name = std::filesystem::path(path).filename().string();
  const std::string table_file_name = exporting::PathWithoutExtension(path);
  try {
    // Relies on table_file_name being the leading part of path, so that what is left is the
    // extension in its own spelling.
    const engine::DbfFile table(table_file_name, path.substr(table_file_name.size()));
    facts.LongName = engine::LookUpLongNames(path, table, read_container).TableName;
    facts.Records = table.StoredRecordCount();
    facts.Version = table.VersionByte();
    const platform::LocalDate date = table.LastWriteDate();
    facts.LastUpdate = engine::CalendarDateText(date.Year, date.Month, date.Day);
    if (const auto page = exporting::NamedTableCodePage(table_file_name, user_choice,
                                                        table.Header().LanguageDriver())) {
      facts.CodePage = page->Page.ShownName();
    }
  } catch (const RunError& error) {
    // The file stays out of it: the list names the table beside the reason.
    facts.Problem = RunError(error.Code(), 0, {}, error.Detail()).what();
    // Size is still 0 here and facts stored before the error stay set, so Problem has to be tested
    // first.
    return facts;
  }
  // This overload reports failure without throwing, which matters outside the try block. It then
  // returns the largest uintmax_t, which the cast would turn into -1, hence the 0.
  std::error_code ignored;
  const auto size = std::filesystem::file_size(path, ignored);
  facts.Size = ignored ? 0 : static_cast<std::int64_t>(size);
  return facts;
}

}  // namespace

std::vector<TableFacts> ReadTableList(const std::string& path,
                                      const std::optional<platform::CodePage>& user_choice) {
  const std::vector<std::string> tables = exporting::IsContainerPath(path)
                                              ? exporting::ContainerTables(path)
                                              : exporting::FolderTables(path);
  // Lives for one call only, so the next listing reads the containers again and sees their
  // changes.
  ContainerCache containers;
  std::vector<TableFacts> list;
  list.reserve(tables.size());
  const auto read = [&containers](const std::string& at) { return containers.Read(at); };
  for (const auto& table : tables) list.push_back(FactsOf(table, user_choice, read));
  return list;
}

TableFacts ReadTableFacts(const std::string& path,
                          const std::optional<platform::CodePage>& user_choice) {
  return FactsOf(path, user_choice, engine::ReadDatabaseContainer);
}

std::string VersionText(std::uint8_t version) {
  const char* family = "";
  switch (engine::FamilyOf(version)) {
    case engine::TableFamily::Dbase:
      family = "dBase";
      break;
    case engine::TableFamily::FoxPro:
      family = "FoxPro";
      break;
    case engine::TableFamily::VisualFoxPro:
      family = "Visual FoxPro";
      break;
    case engine::TableFamily::Dbase7:
      family = "dBase 7";
      break;
  }
  // The longest text, "0x30 Visual FoxPro", takes 18 characters and the closing null.
  char text[32];
  std::snprintf(text, sizeof text, "0x%02X %s", version, family);
  return text;
}

}  // namespace orvel::front
