/*
 * Creates a uniquely named directory on construction and removes it with its contents on
 * destruction.
 */
#include "testkit/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace orvel::testkit {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvel-test-XXXXXX").string();
  // mkdtemp replaces the X characters inside `pattern` itself, so the real path can be read from
  // it only after the call succeeds.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary directory from " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may leave files read-only; make them removable first.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvel::testkit
