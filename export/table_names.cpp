#include "export/table_names.h"

#include <utility>

#include "engine/table_slots.h"
#include "platform/ascii_case.h"
#include "platform/cp437.h"
#include "platform/file_lookup.h"

namespace orvel::exporting {

namespace {

// Where the name part starts: after the last "/".
std::size_t NameStart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The files read with a table, named like it: the memo files (dBase's, then
// FoxPro's), the code page file and the index files.
constexpr const char* CompanionExtensions[] = {".dbt", ".fpt", ".cpg", ".cdx",
                                               ".mdx", ".ndx", ".idx", ".ntx"};

constexpr std::size_t IdentifierLimit = 64;  // characters of a table name

// True when `text` is UTF-8 of characters of the Basic Multilingual Plane,
// the characters a MariaDB name may hold.
bool IsBmpUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (byte < 0x80) {
      length = 1;
    } else if ((byte & 0xE0) == 0xC0 && byte >= 0xC2) {
      length = 2;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
    }
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string PathWithoutExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot < NameStart(path)) return path;
  return path.substr(0, dot);
}

std::string TableBaseName(const std::string& table_file_name) {
  return PathWithoutExtension(table_file_name.substr(NameStart(table_file_name)));
}

std::string MemoFileName(const std::string& table_file_name) {
  return table_file_name + platform::LowerAscii(engine::MemoFileExtension());
}

bool MemoAvailable(const std::string& table_file_name) {
  const int field_count = engine::FieldCount();
  for (int field = 1; field <= field_count; ++field) {
    const auto number = static_cast<std::uint16_t>(field);
    if (engine::FieldType(number) == 'M' ||
        engine::FieldValueForm(number) == engine::ValueForm::BinaryMemo) {
      return platform::FileExists(MemoFileName(table_file_name));
    }
  }
  return true;
}

bool IsTablesOwnFile(const std::string& path, const std::string& table_path) {
  const std::string table_file_name = PathWithoutExtension(table_path);
  // Writing follows symbolic links: the name they end at is the one written.
  const std::string target = platform::FinalLinkTarget(path);
  // A file made under another case of a name would be found in its place
  // once the table's files are looked up without case.
  const std::string name = target.substr(NameStart(target));
  const auto folder_of = [](const std::string& file) {
    const std::string folder = file.substr(0, NameStart(file));
    return folder.empty() ? std::string(".") : folder;
  };
  const bool same_folder = platform::SameFile(folder_of(target), folder_of(table_path));
  if (same_folder &&
      platform::EqualIgnoringAsciiCase(name, table_path.substr(NameStart(table_path))))
    return true;
  if (platform::SameFile(target, platform::ResolveFileName(table_path))) return true;
  for (const char* extension : CompanionExtensions) {
    if (same_folder &&
        platform::EqualIgnoringAsciiCase(name, TableBaseName(table_file_name) + extension))
      return true;
    if (platform::SameFile(target, platform::ResolveFileName(table_file_name + extension)))
      return true;
  }
  return false;
}

std::string SqlTableName(const std::string& table_file_name) {
  return SqlNameOf(TableBaseName(table_file_name));
}

namespace {

// The name a run over many tables gives the table its process exports.
std::string& GivenTableName() {
  static std::string name;
  return name;
}

}  // namespace

void GiveTableName(std::string name) { GivenTableName() = std::move(name); }

std::string CurrentSqlTableName(const std::string& table_file_name) {
  if (!GivenTableName().empty()) return GivenTableName();
  const std::string long_name = engine::TableLongName();
  return long_name.empty() ? SqlTableName(table_file_name) : SqlNameOf(long_name);
}

std::string SqlNameOf(std::string base) {
  if (!IsBmpUtf8(base)) base = platform::Cp437ToUtf8(base);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::size_t characters = 0;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if ((static_cast<unsigned char>(base[i]) & 0xC0) == 0x80) continue;
    if (++characters > IdentifierLimit) {
      base.resize(i);
      break;
    }
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  return base.empty() ? "TABLE" : base;
}

}  // namespace orvel::exporting
