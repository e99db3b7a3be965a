/*
 * Finds the long table and field names that a database container keeps for a table.
 * LookUpLongNames takes the backlink stored in the table, resolves it to a path, has the container
 * read through the given reader, picks the table's entry and pairs its field names with the
 * table's fields by position. ReadDatabaseContainer builds the entries in one pass over the
 * container's rows, linking Field rows to Table rows by id. Problems met on the way in
 * LookUpLongNames become a warning, so the table can still be shown under its stored names.
 */
#include "engine/database_container.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <string_view>

#include "engine/dbf_file.h"
#include "engine/keyed_table.h"
#include "engine/run_error.h"
#include "platform/ascii_case.h"
#include "platform/file_lookup.h"

namespace orvel::engine {
namespace {

// The property of a Table row that names its file.
constexpr std::uint8_t FilePropertyId = 0x01;
// Each property: its length (these four bytes included), two bytes of kind,
// its id, then its value.
constexpr std::size_t PropertyHeadSize = 7;

// The value of property `id` in a PROPERTY memo, up to its first NUL; "" when
// the memo holds none.
Text PropertyValue(std::string_view properties, std::uint8_t id) {
  while (properties.size() >= PropertyHeadSize) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(properties.data());
    const std::uint32_t length = ReadUint32(bytes);
    // A length below 7 could not cover its own head, and 0 would keep the loop in place for ever;
    // a length beyond the rest would read past the memo. Either ends the search. For a length of
    // 13 the value has 13 - 7 = 6 bytes.
    if (length < PropertyHeadSize || length > properties.size()) break;
    if (bytes[6] == id) {
      return FixedToText(bytes + PropertyHeadSize, length - PropertyHeadSize);
    }
    properties.remove_prefix(length);
  }
  return {};
}

// std::from_chars accepts no leading blanks, so they are cut first: "  12 " gives 12. Blank text,
// text without a leading number and a number too large for 64 bits all give 0.
std::int64_t NumberOf(const Text& text) {
  const Text trimmed = TrimRight(text.substr(std::min(text.find_first_not_of(' '), text.size())));
  std::int64_t number = 0;
  std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
  return number;
}

// The file name of `path` without its folders, "\" and "/" both ending one.
std::string_view NamePart(std::string_view path) {
  // The result points into `path`, which must outlive it; SplitAt relies on this to work out an
  // offset.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Closes the table however reading it ends.
struct ContainerFile {
  explicit ContainerFile(const std::string& path)
      : Table(path.substr(0, SplitAt(path)), path.substr(SplitAt(path))) {}
  // This also runs while an error is leaving ReadDatabaseContainer, when a second exception out of
  // the destructor would end the program.
  ~ContainerFile() {
    try {
      Table.Destroy();
    } catch (const RunError&) {
      // Nothing was written, so a failing close loses nothing.
    }
  }
  ContainerFile(const ContainerFile&) = delete;
  ContainerFile& operator=(const ContainerFile&) = delete;

  // A dot in a folder's name does not count: for "/a.b/data" the dot at 2 lies before the name at
  // 5, so the split is at the end, 9, and the extension is empty. For "/a.b/data.dbc" it is at 9,
  // with ".dbc" as the extension.
  static std::size_t SplitAt(const std::string& path) {
    const std::size_t name_start = NamePart(path).data() - path.data();
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos || dot < name_start ? path.size() : dot;
  }

  KeyedTable Table;
};

}  // namespace

DatabaseContainer ReadDatabaseContainer(const std::string& path) {
  ContainerFile file(path);
  KeyedTable& table = file.Table;
  if (table.TableState() == TableNoFile) EndWithRunError(NotADbaseTable, 0, path);
  table.OpenTable();
  const FieldDescriptor* id_field = table.FindField("OBJECTID");
  const FieldDescriptor* parent_field = table.FindField("PARENTID");
  const FieldDescriptor* type_field = table.FindField("OBJECTTYPE");
  const FieldDescriptor* name_field = table.FindField("OBJECTNAME");
  const FieldDescriptor* property_field = table.FindField("PROPERTY");
  if (id_field == nullptr || parent_field == nullptr || type_field == nullptr ||
      name_field == nullptr || property_field == nullptr || table.TableState() != TableOpen) {
    EndWithRunError(NotADbaseTable, 0, path, "not a database container");
  }
  const std::int32_t id_number = id_field->Number;
  const std::int32_t parent_number = parent_field->Number;
  const std::int32_t type_number = type_field->Number;
  const std::int32_t name_number = name_field->Number;
  const std::int32_t property_number = property_field->Number;

  DatabaseContainer container;
  // Maps an object id to an index into container.Tables; pointers would become invalid when
  // push_back moves the entries.
  std::map<std::int64_t, std::size_t> table_of_id;
  const std::int32_t record_count = table.CountRecords();
  for (std::int32_t record = 1; record <= record_count; ++record) {
    table.LoadRecord(record);
    // When the record asked for does not become the current one, reading stops and the entries
    // gathered so far are returned.
    if (table.CurrentRecord() != record) break;
    if (table.IsDeleted()) continue;
    const Text type = TrimRight(table.GetValueText(type_number));
    if (platform::EqualIgnoringAsciiCase(type, "Table")) {
      const std::string properties = table.LoadMemoBytes(property_number);
      // The size before push_back is the index of the new entry, so this line must come first. If
      // an id occurs twice, later Field rows go to the later table.
      table_of_id[NumberOf(table.GetValueText(id_number))] = container.Tables.size();
      container.Tables.push_back({TrimRight(table.GetValueText(name_number)),
                                  PropertyValue(properties, FilePropertyId),
                                  {}});
    } else if (platform::EqualIgnoringAsciiCase(type, "Field")) {
      const auto parent = table_of_id.find(NumberOf(table.GetValueText(parent_number)));
      // A Field row is dropped when its parent is not a Table row already read, which includes the
      // fields of a deleted table.
      if (parent == table_of_id.end()) continue;
      container.Tables[parent->second].FieldNames.push_back(
          TrimRight(table.GetValueText(name_number)));
    }
  }
  return container;
}

// All entries are tried by file name before one is tried by table name, so a matching file wins
// over a matching name. For "/d/Cust.DBF" the first pass looks for "Cust.DBF" and the second for
// "Cust". The returned pointer leads into `container` and is valid only as long as that is
// unchanged.
const ContainerTable* FindContainerTable(const DatabaseContainer& container,
                                         const std::string& table_path) {
  const std::string_view file_name = NamePart(table_path);
  for (const ContainerTable& table : container.Tables) {
    if (!table.File.empty() && platform::EqualIgnoringAsciiCase(NamePart(table.File), file_name)) {
      return &table;
    }
  }
  const std::size_t dot = file_name.rfind('.');
  const std::string_view stem =
      dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
  for (const ContainerTable& table : container.Tables) {
    if (platform::EqualIgnoringAsciiCase(table.Name, stem)) return &table;
  }
  return nullptr;
}

// A relative link starts from the table's folder: "..\main.dbc" in "/d/sales.dbf" becomes
// "/d/../main.dbc". An empty result means no link or no such file.
std::string ResolveBacklink(const std::string& table_path, const Text& backlink) {
  std::string link = backlink;
  std::replace(link.begin(), link.end(), '\\', '/');
  if (link.empty()) return {};
  if (link.front() != '/') {
    const std::size_t slash = table_path.rfind('/');
    if (slash != std::string::npos) link = table_path.substr(0, slash + 1) + link;
  }
  return platform::ResolveFileName(link);
}

// Each early return leaves TableName and FieldNames empty. An empty backlink is the normal case of
// a table without a container and gives no warning.
LongNames LookUpLongNames(const std::string& table_path, const DbfFile& table,
                          const ContainerReader& read_container) {
  LongNames names;
  const Text& backlink = table.Backlink();
  if (backlink.empty()) return names;
  const std::string container_path = ResolveBacklink(table_path, backlink);
  if (container_path.empty()) {
    names.Warning = "database container not found: " + backlink;
    return names;
  }
  DatabaseContainer container;
  try {
    container = read_container(container_path);
  } catch (const RunError& error) {
    names.Warning = "database container unreadable: " + std::string(error.what());
    return names;
  }
  const ContainerTable* entry = FindContainerTable(container, table_path);
  if (entry == nullptr) {
    names.Warning = "the database container " + container_path + " does not list this table";
    return names;
  }
  const auto& fields = table.FieldArea();
  // Fields of the form NullFlags have no entry in the container. Names are paired by position, so
  // a table of five fields with one such field needs exactly four names; any other count would
  // shift names onto wrong fields.
  const auto named = static_cast<std::size_t>(std::count_if(
      fields.begin(), fields.end(),
      [](const FieldDescriptor& field) { return field.Form != ValueForm::NullFlags; }));
  if (named != entry->FieldNames.size()) {
    names.Warning = "the database container " + container_path + " lists " +
                    std::to_string(entry->FieldNames.size()) + " fields of this table, not " +
                    std::to_string(named);
    return names;
  }
  names.TableName = entry->Name;
  auto long_name = entry->FieldNames.begin();
  for (const FieldDescriptor& field : fields) {
    // The form is tested first because long_name may already be at the end when a NullFlags field
    // comes last. The equal counts checked above keep it valid for the other fields, and an empty
    // long name falls back to the stored one.
    const bool listed = field.Form != ValueForm::NullFlags && !long_name->empty();
    names.FieldNames.push_back(listed ? *long_name : field.StoredName());
    if (field.Form != ValueForm::NullFlags) ++long_name;
  }
  return names;
}

}  // namespace orvel::engine
