#pragma once

// TempDir: a fresh directory for one test's files, removed with everything
// in it when the TempDir goes.

#include <filesystem>
#include <string>

namespace orvel::testkit {

class TempDir {
 public:
  // Creates a new directory under the system's temporary folder.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` inside the directory.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace orvel::testkit
