#pragma once

// The Visual FoxPro database container (.DBC): a Visual FoxPro table of its
// own, with its memos in a ".dct" file, holding one row per object of a
// database. A row of OBJECTTYPE "Table" gives a table's long name
// (OBJECTNAME) and, in its PROPERTY memo, the table's file; the rows of
// OBJECTTYPE "Field" whose PARENTID is that table's OBJECTID give the long
// names of its fields, in field order. A table of the database names its
// container in the backlink of its header (DbfFile::Backlink), and the
// table's own header keeps only the first ten characters of each name.
//
// The container is read here, once, for every reader of long names: the
// table slots attach them to a table as it is opened, the exports and the
// viewer show them. Reading never writes to the container.

#include <functional>
#include <string>
#include <vector>

#include "engine/text.h"

namespace orvel::engine {

class DbfFile;

struct ContainerTable {
  Text Name;  // the long table name
  // The table file as the container names it ("expense categories.dbf",
  // maybe with a Windows path); "" when its properties name none.
  Text File;
  std::vector<Text> FieldNames;  // the long field names, in field order
};

struct DatabaseContainer {
  std::vector<ContainerTable> Tables;  // in the container's own order
};

// Reads the container file `path` with the engine's table reading; rows
// marked deleted are left out. A file the engine cannot read ends with its
// RunError; a table without the columns of a container ends with run-time
// error 1001 naming `path`.
DatabaseContainer ReadDatabaseContainer(const std::string& path);

// The table of `container` kept in the file `table_path`: the one whose file
// has the same name (folders left out, letters compared without case), else
// the one whose long name is that file's name without its extension;
// nullptr when none is.
const ContainerTable* FindContainerTable(const DatabaseContainer& container,
                                         const std::string& table_path);

// The file the backlink `backlink` of the table file `table_path` names:
// "\" read as "/", a relative path taken from the table's folder, the file of
// exactly that name, else one whose name differs only in case; "" when none
// is there.
std::string ResolveBacklink(const std::string& table_path, const Text& backlink);

// The names a table takes from its database container.
struct LongNames {
  Text TableName;                // "" for none
  std::vector<Text> FieldNames;  // one per field of the table, or none at all
  // Why the stored names stay although the header names a container: one
  // line such as "database container not found: sales.dbc"; "" otherwise.
  std::string Warning;
};

// The long names of `table`, opened from the file `table_path`: from the
// container its backlink names, when that container is found, can be read,
// lists the table and gives a name to each of its fields (the _NullFlags
// field, which no container lists, keeps its stored name). Nothing for a
// table without backlink; the stored names and a warning otherwise.
// `read_container` reads the container (ReadDatabaseContainer, or a reader
// that keeps what it read for the next table of the same container).
using ContainerReader = std::function<DatabaseContainer(const std::string& path)>;
LongNames LookUpLongNames(const std::string& table_path, const DbfFile& table,
                          const ContainerReader& read_container = ReadDatabaseContainer);

}  // namespace orvel::engine
