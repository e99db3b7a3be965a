#pragma once

// Names derived from the table path the user gives: the path without its
// extension (what the engine opens, `TableFileName`), the bare table name
// that exports propose and write, the memo file that belongs to a table, and
// whether a file name is the table or its memo file. Paths split at "/" only;
// "\" and ":" are ordinary characters of a file name on this platform.

#include <string>
#include <string_view>

namespace orvel::exporting {

// The path without its extension: the extension starts at the last "." after
// the last "/" and runs to the end; that dot goes too. A path without such a
// dot comes back whole ("data.v2/cust" stays as it is).
std::string PathWithoutExtension(const std::string& path);

// The name part of `table_file_name` (a path without extension, as
// PathWithoutExtension gives it): no directory and no extension, spelled as
// typed. "data/cust" and "data/cust.x" both give "cust".
std::string TableBaseName(const std::string& table_file_name);

// The memo file the current table `table_file_name` looks for: the name
// followed by the engine's memo extension in lower case, ".dbt", or ".fpt"
// for the FoxPro versions (found like the engine finds it, see MemoAvailable).
std::string MemoFileName(const std::string& table_file_name);

// For the current table: true when none of its fields has type "M", or when
// its memo file exists, by its exact name or by a case-insensitive match of
// the name in its directory (cust.DBT serves cust.dbf). When false, exports
// write memo fields empty and never call LoadMemo.
bool MemoAvailable(const std::string& table_file_name);

// True when `path` names the table file `table_path` or one of the files
// read with it: its memo file (.dbt, .fpt), its code page file (.cpg) and
// its index files (.cdx, .mdx, .ndx, .idx, .ntx named like the table),
// however it is named. `path` is taken as the name its symbolic links
// finally point at, which is the file written; it is refused when that is
// an existing file that is one of them (another spelling of the path, a
// different case that resolves to it, a hard link: the same device and
// inode), or a name in the table's folder that differs from one of theirs
// only in case, which would later be found in their place. Writing an
// export there would destroy the data being read or change how it reads,
// so exports and the listing refuse such a name.
bool IsTablesOwnFile(const std::string& path, const std::string& table_path);

// The name of the table in the scripts and databases: the table's file name
// without directory and extension, taken as code page 437 unless it is UTF-8
// already, without trailing blanks, at most 64 characters ("TABLE" when
// nothing is left).
std::string SqlTableName(const std::string& table_file_name);

// The name of the current table in the scripts and databases: the name
// GiveTableName gave, else SqlNameOf its long name where its database
// container gives one, else SqlTableName.
std::string CurrentSqlTableName(const std::string& table_file_name);

// Names the table that this process exports in the scripts and databases:
// orvel-export's run over many tables gives each table's process the name
// the table took among the others. "" goes back to the table's own name.
void GiveTableName(std::string name);

// `name` as a table name of the scripts and databases: taken as code page 437
// unless it is UTF-8 already, without trailing blanks, at most 64 characters
// ("TABLE" when nothing is left).
std::string SqlNameOf(std::string name);

}  // namespace orvel::exporting
