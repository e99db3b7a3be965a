/*
 * Builds dBase table images in memory and writes them to disk, with small file helpers beside it.
 * The chained setters only store what they are given; nothing is laid out until Bytes() joins
 * header, descriptors, records and trailer. Fields and length overrides set after a record
 * therefore still shape it. WriteTo and the memo writer both end in WriteFileBytes.
 */
#include "testkit/dbf_builder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>

#include "engine/dbf_format.h"

namespace orvel::testkit {
namespace {

void PutUint16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutUint32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  // Shifting byte by byte gives little-endian order on any host: 0x0102 is stored as 02 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

DbfBuilder& DbfBuilder::Version(std::uint8_t version) {
  version_ = version;
  return *this;
}

DbfBuilder& DbfBuilder::Field(const std::string& name, char type, std::uint8_t length,
                              std::uint8_t decimals, std::uint8_t flags) {
  fields_.push_back({name, type, length, decimals, flags});
  return *this;
}

// The two pending vectors and records_ grow together, so index i means the same record in each.
// records_ gets an empty placeholder here, because the values are placed only when Bytes() runs.
DbfBuilder& DbfBuilder::Record(const std::vector<std::string>& values) {
  pending_values_.push_back(values);
  pending_flags_.push_back(' ');
  records_.emplace_back();
  return *this;
}

DbfBuilder& DbfBuilder::DeletedRecord(const std::vector<std::string>& values) {
  pending_values_.push_back(values);
  pending_flags_.push_back('*');
  records_.emplace_back();
  return *this;
}

DbfBuilder& DbfBuilder::RawRecord(const std::string& bytes) {
  pending_values_.emplace_back();
  // A flag of 0 tells Bytes() to copy records_[i] as it stands instead of placing values.
  pending_flags_.push_back(0);
  records_.push_back(bytes);
  return *this;
}

DbfBuilder& DbfBuilder::HeaderLength(std::uint16_t length) {
  header_length_ = length;
  return *this;
}

DbfBuilder& DbfBuilder::RecordLength(std::uint16_t length) {
  record_length_ = length;
  return *this;
}

DbfBuilder& DbfBuilder::StoredRecordCount(std::uint32_t count) {
  stored_count_ = count;
  return *this;
}

DbfBuilder& DbfBuilder::Date(int year, int month, int day) {
  year_ = year;
  month_ = month;
  day_ = day;
  return *this;
}

DbfBuilder& DbfBuilder::LanguageDriver(std::uint8_t id) {
  language_driver_ = id;
  return *this;
}

DbfBuilder& DbfBuilder::EndMark(bool present) {
  end_mark_ = present;
  return *this;
}

DbfBuilder& DbfBuilder::Trailing(const std::string& bytes) {
  trailing_ = bytes;
  return *this;
}

std::size_t DbfBuilder::BuiltRecordLength() const {
  if (record_length_) return *record_length_;
  // Starts at 1 for the deletion flag, so fields of 8 and 3 bytes give 12.
  std::size_t length = 1;
  for (const auto& field : fields_) length += field.Length;
  return length;
}

std::string DbfBuilder::PlaceValues(const std::vector<std::string>& values, char flag) const {
  std::string record(BuiltRecordLength(), ' ');
  // A record length overridden to 0 leaves no room even for the flag.
  if (!record.empty()) record[0] = flag;
  std::size_t position = 1;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const auto& field = fields_[i];
    std::string value = i < values.size() ? values[i] : std::string{};
    const bool left_aligned = field.Type == 'C' || field.Type == 'D' || field.Type == 'L';
    // A left-aligned value loses its end, a right-aligned one its front: "12345" in an N field of
    // length 3 becomes "345".
    if (value.size() > field.Length) {
      value =
          left_aligned ? value.substr(0, field.Length) : value.substr(value.size() - field.Length);
    }
    // The cut above leaves the value no longer than the field, so this subtraction cannot wrap.
    const std::size_t pad = field.Length - value.size();
    const std::string placed =
        left_aligned ? value + std::string(pad, ' ') : std::string(pad, ' ') + value;
    // The second bound matters when the record length is overridden to less than the fields need:
    // what lies beyond it is dropped. A larger override leaves blanks after the last field.
    for (std::size_t k = 0; k < placed.size() && position + k < record.size(); ++k) {
      record[position + k] = placed[k];
    }
    position += field.Length;
  }
  return record;
}

std::vector<std::uint8_t> DbfBuilder::Bytes() const {
  // The fixed header, 32 bytes per descriptor and the terminator: two fields give 97.
  const std::size_t natural_header = 32 + 32 * fields_.size() + 1;
  const std::size_t header_length = header_length_ ? *header_length_ : natural_header;
  // At least 32 bytes are allocated so that the fixed offsets written below exist even under a
  // smaller override; the resize after the descriptors then applies the requested length.
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(header_length, 32), 0);
  bytes[0] = version_;
  // The year is stored as its distance from 1900, so 1995 becomes 95 and 2024 becomes 124.
  bytes[1] = static_cast<std::uint8_t>(year_ - 1900);
  bytes[2] = static_cast<std::uint8_t>(month_);
  bytes[3] = static_cast<std::uint8_t>(day_);
  // The optional is tested, not its value, so an override of 0 is written as 0.
  PutUint32(bytes, 4, stored_count_ ? *stored_count_ : static_cast<std::uint32_t>(records_.size()));
  PutUint16(bytes, 8, static_cast<std::uint16_t>(header_length));
  PutUint16(bytes, 10, static_cast<std::uint16_t>(BuiltRecordLength()));
  bytes[29] = language_driver_;

  std::vector<std::uint8_t> descriptors;
  for (const auto& field : fields_) {
    std::vector<std::uint8_t> descriptor(32, 0);
    std::copy_n(field.Name.begin(), std::min<std::size_t>(field.Name.size(), 11),
                descriptor.begin());
    descriptor[11] = static_cast<std::uint8_t>(field.Type);
    descriptor[16] = field.Length;
    descriptor[17] = field.Decimals;
    descriptor[18] = field.Flags;
    descriptors.insert(descriptors.end(), descriptor.begin(), descriptor.end());
  }
  descriptors.push_back(0x0D);
  // A header too short for the descriptors cuts them here, terminator included: with two fields
  // and a length of 64, only the first descriptor is written.
  for (std::size_t i = 0; i < descriptors.size() && 32 + i < bytes.size(); ++i) {
    bytes[32 + i] = descriptors[i];
  }
  bytes.resize(header_length);  // a header length below 32 cuts the header itself

  for (std::size_t i = 0; i < records_.size(); ++i) {
    const std::string record =
        pending_flags_[i] == 0 ? records_[i] : PlaceValues(pending_values_[i], pending_flags_[i]);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  if (end_mark_) bytes.push_back(0x1A);
  bytes.insert(bytes.end(), trailing_.begin(), trailing_.end());
  return bytes;
}

std::filesystem::path DbfBuilder::WriteTo(const std::filesystem::path& path) const {
  WriteFileBytes(path, Bytes());
  return path;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadFileText(const std::filesystem::path& path) {
  const auto bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // A new file rather than a truncated one: some file systems flush a file
  // rewritten after truncation to disk at once, which makes tests that write
  // many files slow.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool SetLastWriteDate(const std::filesystem::path& path, int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 12;
  // A negative value makes mktime work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  // The entries are the access and the modification time; both get the same moment.
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::vector<std::string> WriteDbase3Memo(const std::filesystem::path& path,
                                         const std::vector<std::string>& memos) {
  // Block 0 is set aside for the header, so the first memo starts at block 1.
  std::vector<std::uint8_t> bytes(512, 0);
  std::vector<std::string> blocks;
  for (const auto& memo : memos) {
    // The size is a whole number of blocks at the top of each pass, so the division gives the
    // block where this memo starts.
    const std::string number = std::to_string(bytes.size() / 512);
    blocks.push_back(std::string(10 - number.size(), ' ') + number);
    bytes.insert(bytes.end(), memo.begin(), memo.end());
    bytes.push_back(0x1A);
    bytes.push_back(0x1A);
    // Rounds up to a whole block, end marks included: a memo of 510 bytes fills one block exactly,
    // one of 511 takes two.
    bytes.resize((bytes.size() + 511) / 512 * 512, 0);
  }
  PutUint32(bytes, 0, static_cast<std::uint32_t>(bytes.size() / 512));  // the next free block
  WriteFileBytes(path, bytes);
  return blocks;
}

// Only the last extension is removed: "dir/A.B.DBF" gives "dir/A.B".
std::string PathWithoutExtension(const std::filesystem::path& path) {
  return (path.parent_path() / path.stem()).string();
}

// The header length is fixed at 584 for these nine fields. A caller that chains another Field()
// must override it as well, or the new descriptor takes 32 bytes of the backlink area.
DbfBuilder VisualFoxProFields() {
  DbfBuilder builder;
  builder.Version(0x30)
      .Field("NAME", 'C', 6)
      .Field("CNT", 'I', 4)
      .Field("AMT", 'B', 8)
      .Field("PAY", 'Y', 8)
      .Field("AT", 'T', 8)
      .Field("V", 'V', 6, 0, engine::FieldFlagNullable)
      .Field("Q", 'Q', 4)
      .Field("N", 'N', 5, 0, engine::FieldFlagNullable)
      .Field("_NullFlags", '0', 1, 0, 0x05)
      .HeaderLength(32 + 9 * 32 + 1 + 263);
  return builder;
}

// LittleEndian(300, 2) gives the bytes 2C 01. `size` must not exceed 8, the width of `value`,
// because a shift by 64 or more is undefined.
std::string LittleEndian(std::uint64_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

}  // namespace orvel::testkit
