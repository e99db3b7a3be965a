/*
 * Answers questions about paths by asking the file system afresh on each call; nothing is cached,
 * so an answer holds only for the moment it was given. ResolveFileName tries the exact path first
 * and scans the directory only when that fails, and FileExists rests on it. The other functions
 * take names exactly as spelled.
 */
#include "platform/file_lookup.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/posix_file.h"

namespace orvel::platform {
namespace {

// stat follows symbolic links: a link to a file counts, a dangling link or one to a folder does
// not.
bool IsFileEntry(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

constexpr int SymbolicLinkLimit = 40;

// Keeps the slash so that a name can be appended directly; a bare name gives "", the current
// folder.
std::string FolderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string ResolveFileName(const std::string& path) {
  if (path.empty()) return {};
  if (IsFileEntry(path)) return path;

  const auto slash = path.rfind('/');
  const std::string directory_part = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path ending in a slash has no last component to look for.
  if (name.empty()) return {};

  std::unique_ptr<DIR, DirCloser> dir(
      ::opendir(directory_part.empty() ? "." : directory_part.c_str()));
  if (!dir) return {};
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string candidate = entry->d_name;
    if (!EqualIgnoringAsciiCase(candidate, name)) continue;
    if (!IsFileEntry(directory_part + candidate)) continue;
    // readdir gives no fixed order, so the smallest name is kept: CUSTOMER.DBF wins over
    // Customer.dbf on every run.
    if (!best || candidate < *best) best = candidate;
  }
  return best ? directory_part + *best : std::string{};
}

bool FileExists(const std::string& path) { return !ResolveFileName(path).empty(); }

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string FinalLinkTarget(const std::string& path) {
  std::string target = path;
  std::vector<char> link(PATH_MAX + 1);
  for (int i = 0; i < SymbolicLinkLimit; ++i) {
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size() - 1);
    // readlink fails on anything but a link, also on a missing name, and that ends the chain.
    if (length < 0) break;
    // readlink writes no terminating zero, so the length bounds the name.
    const std::string next(link.data(), static_cast<std::size_t>(length));
    // For data/a.dbf pointing at ../b.dbf this gives data/../b.dbf.
    target = !next.empty() && next[0] == '/' ? next : FolderPart(target) + next;
  }
  return target;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> FolderFileNames(const std::string& folder, int& error) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    // errno is read before another call can change it.
    error = SystemCode(errno, IoDirection::Read);
    return names;
  }
  error = 0;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    // This also drops "." and "..", which are folders.
    if (IsFileEntry(prefix + name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // Inode numbers are unique only within one device, so both must match.
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 &&
         ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace orvel::platform
