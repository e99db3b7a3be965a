/*
 * Finds the table files of a folder or a database container and works out the names they are
 * exported under. Both FolderTables and ContainerTables give full file paths with their
 * extensions, the form ExportedTableName takes; names from there can then go through
 * NumberedNames, which makes a whole list distinct. No state is kept between calls.
 */
#include "export/table_folder.h"

#include <algorithm>

#include "engine/database_container.h"
#include "engine/dbf_file.h"
#include "engine/run_error.h"
#include "export/table_names.h"
#include "platform/ascii_case.h"
#include "platform/file_lookup.h"

namespace orvel::exporting {
namespace {

bool EndsWithIgnoringCase(const std::string& text, std::string_view end) {
  // The size test comes first: for a text shorter than `end` the unsigned difference would wrap
  // and substr would throw.
  return text.size() >= end.size() &&
         platform::EqualIgnoringAsciiCase(std::string_view(text).substr(text.size() - end.size()),
                                          end);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The slash is kept, so a file name can be put right after the result; a bare name gives "",
  // which leaves that file name relative.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The length of the first `limit` bytes of `name` that end with a whole UTF-8 character.
std::size_t WholeCharacters(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name.size();
  // Steps back while the first byte left out is a continuation byte. For the bytes 47 C3 BC and
  // limit 2, BC is one and C3 is not, so 1 byte stays.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace

bool IsContainerPath(const std::string& path) { return EndsWithIgnoringCase(path, ".dbc"); }

std::vector<std::string> FolderTables(const std::string& folder) {
  int error = 0;
  const auto names = platform::FolderFileNames(folder, error);
  if (error != 0) EndWithRunError(error, 0, folder);
  // An empty folder gets no slash, which would turn the names into paths from the root.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> tables;
  for (const auto& name : names) {
    if (EndsWithIgnoringCase(name, ".dbf")) tables.push_back(prefix + name);
  }
  return tables;
}

std::vector<std::string> ContainerTables(const std::string& container_path) {
  const engine::DatabaseContainer container = engine::ReadDatabaseContainer(container_path);
  const std::string folder = FolderOf(container_path);
  std::vector<std::string> tables;
  for (const auto& table : container.Tables) {
    std::string file = table.File.empty() ? table.Name + ".dbf" : table.File;
    // Comes before the test for a leading "/", so that a path starting with "\" counts as absolute
    // too.
    std::replace(file.begin(), file.end(), '\\', '/');
    if (file.front() != '/') file = folder + file;
    const std::string found = platform::ResolveFileName(file);
    tables.push_back(found.empty() ? file : found);
  }
  return tables;
}

std::string ExportedTableName(const std::string& table_path) {
  const std::string table_file_name = PathWithoutExtension(table_path);
  try {
    const engine::DbfFile table(table_file_name, table_path.substr(table_file_name.size()));
    if (table.TableState() != engine::TableNoFile) {
      const engine::LongNames names = engine::LookUpLongNames(table_path, table);
      if (!names.TableName.empty()) return SqlNameOf(names.TableName);
    }
  } catch (const RunError&) {
    // Its own export tells what is wrong with it.
  }
  return SqlTableName(table_file_name);
}

std::vector<std::string> NumberedNames(const std::vector<std::string>& names, std::size_t limit) {
  std::vector<std::string> numbered;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto fitting = [limit](const std::string& name) {
      return name.substr(0, WholeCharacters(name, limit));
    };
    // Looks at the names already given out, numbered ones included: "a", "a", "a_2" become "a",
    // "a_2", "a_2_3".
    const auto taken = [&numbered](const std::string& candidate) {
      return std::any_of(numbered.begin(), numbered.end(), [&](const std::string& earlier) {
        return platform::EqualIgnoringAsciiCase(earlier, candidate);
      });
    };
    std::string name = fitting(names[i]);
    for (int again = 1; taken(name); ++again) {
      // The number stays whole: the name gives way to it.
      std::string suffix = "_" + std::to_string(i + 1);
      if (again > 1) suffix += "_" + std::to_string(again);
      const std::size_t room = limit - std::min(limit, suffix.size());
      // Cuts the original name again, so suffixes of earlier rounds do not pile up: with limit 5,
      // a second "orders" becomes "ord_2".
      name = names[i].substr(0, WholeCharacters(names[i], room)) + suffix;
    }
    numbered.push_back(std::move(name));
  }
  return numbered;
}

}  // namespace orvel::exporting
