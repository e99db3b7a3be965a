#pragma once

// Finding a file by name on a file system that distinguishes case. Tables and
// memo files made on systems that ignore case come with names in any case
// (customer.dbf beside CUSTOMER.DBT), so a name that does not exist as given
// is looked up again in its directory without regard to case.

#include <string>
#include <vector>

namespace orvel::platform {

// The path of the file `path` names: `path` itself when a file (anything but
// a directory) exists under it; otherwise the entry of its directory whose
// name equals its last component when ASCII letters are compared without case
// (the first such entry in byte order when there are several), joined to the
// directory part as given; otherwise "". Directories never match.
std::string ResolveFileName(const std::string& path);

// True when ResolveFileName finds a file for `path`; false for "".
bool FileExists(const std::string& path);

// True when something (a file, a directory ...) exists under `path` exactly
// as given.
bool PathExists(const std::string& path);

// The name the symbolic links of `path` finally point at (`path` itself when
// it is no link), which need not exist: the file that opening `path` for
// writing creates or writes. A relative link is taken from its own folder;
// at most 40 links are followed.
std::string FinalLinkTarget(const std::string& path);

// True when `path` names a folder (or a symbolic link to one).
bool IsFolder(const std::string& path);

// The names of the files (anything but folders) in folder `folder`, in byte
// order; `error` is set to the system's code when the folder cannot be read
// (the list is then empty), else to 0.
std::vector<std::string> FolderFileNames(const std::string& folder, int& error);

// True when `a` and `b` name one existing file, however each is spelled
// (another path, a symbolic or hard link): the same device and inode. False
// when either names nothing.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace orvel::platform
