#include "platform/file_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

namespace orvel::platform {
namespace {

bool IsFileEntry(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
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
  if (name.empty()) return {};

  std::unique_ptr<DIR, DirCloser> dir(
      ::opendir(directory_part.empty() ? "." : directory_part.c_str()));
  if (!dir) return {};
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string candidate = entry->d_name;
    if (!EqualIgnoringCase(candidate, name)) continue;
    if (!IsFileEntry(directory_part + candidate)) continue;
    if (!best || candidate < *best) best = candidate;
  }
  return best ? directory_part + *best : std::string{};
}

bool FileExists(const std::string& path) { return !ResolveFileName(path).empty(); }

}  // namespace orvel::platform
