#pragma once

// The tables of a folder or of a Visual FoxPro database container, and the
// names they take when they are exported together: what orvel-export's
// folder run and the viewer's list of tables share.

#include <string>
#include <vector>

namespace orvel::exporting {

// True when `path` ends in ".dbc", in any case: a database container.
bool IsContainerPath(const std::string& path);

// The tables of folder `folder`: its files (not folders) whose names end in
// ".dbf" in any case, as paths `folder` + "/" + name, in byte order of their
// names. Memo, index and container files are left out by their extensions.
// A folder that cannot be read ends with the run-time error of its system
// code.
std::vector<std::string> FolderTables(const std::string& folder);

// The tables of the database container `container_path`, in its own order:
// the file each one names, taken from the container's folder ("\" read as
// "/", by exact name, then without regard to case), else the table's long
// name with ".dbf" there. A table whose file is nowhere keeps that path, and
// its export fails as a missing table. A container the engine cannot read
// ends with its RunError.
std::vector<std::string> ContainerTables(const std::string& container_path);

// The name under which the table file `table_path` is exported among
// others: its long name from its database container where it has one, else
// its file name without folder and extension. The table is only looked at:
// a table that cannot be opened gets its file name.
std::string ExportedTableName(const std::string& table_path);

// `names` made distinct for a target that compares names without regard to
// case and keeps at most `limit` bytes of them: each name cut to `limit`
// bytes (before a whole UTF-8 character), and a name already taken by an
// earlier one gets "_" and its position (from 1) added, as often as needed,
// as column names are numbered.
std::vector<std::string> NumberedNames(const std::vector<std::string>& names, std::size_t limit);

}  // namespace orvel::exporting
