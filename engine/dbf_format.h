#pragma once

// The dBase table file: a 32-byte header (TableHeader), one 32-byte
// descriptor per field (FieldDescriptor), the end of the header area (the
// terminator 0x0D, which ends the descriptors, and whatever bytes a writer
// keeps after it), then fixed-length records from the header length on, and an end-of-file mark
// 0x1A after the last record. Numbers are little-endian. Record n starts at header length + (n - 1)
// x record length; its first byte is the deletion flag ("*" deleted, anything else not), the fields
// follow in descriptor order without separators.
//
// Writers coordinate through exclusive byte-range locks (Lock... below); all
// regions but the header's lie at or above LockOffsetBase, beyond any real
// data, so that readers of the data are never blocked.

#include <array>
#include <cstdint>

#include "engine/text.h"

namespace orvel::engine {

constexpr std::int32_t TableHeaderSize = 32;
constexpr std::int32_t FieldDescriptorSize = 32;
constexpr std::size_t FieldNameSize = 11;
// GetFieldName gives at most this many characters of a name.
constexpr std::size_t FieldNameShown = 10;

constexpr std::uint8_t EndOfFileMark = 0x1A;
constexpr std::uint8_t HeaderTerminator = 0x0D;
constexpr std::uint8_t DeletedFlag = '*';
constexpr std::uint8_t NotDeletedFlag = ' ';

// Accepted version bytes.
constexpr std::uint8_t VersionPlain = 0x03;  // no memo file
constexpr std::uint8_t VersionDbase3Memo = 0x83;
constexpr std::uint8_t VersionDbase4Memo = 0x8B;
constexpr std::uint8_t VersionOtherMemo = 0xF5;  // memo fields, no memo file we read

bool IsAcceptedVersion(std::uint8_t version);
// True for the versions whose tables have memo fields (0x83, 0x8B, 0xF5).
bool HasMemoFields(std::uint8_t version);

// Lock regions (first byte, length).
constexpr std::int64_t LockOffsetBase = 0x40000000;
struct LockRegion {
  std::int64_t Offset;
  std::int64_t Length;
};
// Header update: bytes 0..7.
constexpr LockRegion HeaderLockRegion{0, 8};
// Rewrite of record `record_number`.
LockRegion RecordLockRegion(std::int32_t header_length, std::int32_t record_length,
                            std::int32_t record_number);
// Append at the current end of a file of `file_size` bytes.
LockRegion AppendLockRegion(std::int64_t file_size, std::int32_t record_length);
// The whole table.
constexpr LockRegion TableLockRegion{LockOffsetBase, LockOffsetBase - 1};

// Little-endian numbers in byte arrays.
std::uint16_t ReadUint16(const std::uint8_t* bytes);
std::uint32_t ReadUint32(const std::uint8_t* bytes);
void WriteUint16(std::uint8_t* bytes, std::uint16_t value);
void WriteUint32(std::uint8_t* bytes, std::uint32_t value);

// The 32-byte header as read from the file.
struct TableHeader {
  std::array<std::uint8_t, TableHeaderSize> Bytes{};

  std::uint8_t Version() const { return Bytes[0]; }
  // Bytes 1..3: year - 1900, month, day of the last update.
  std::uint32_t StoredRecordCount() const { return ReadUint32(&Bytes[4]); }
  std::int32_t HeaderLength() const { return ReadUint16(&Bytes[8]); }
  std::int32_t RecordLength() const { return ReadUint16(&Bytes[10]); }
  // Byte 29: the language driver id (engine/language_driver.h), 0 for none.
  std::uint8_t LanguageDriver() const { return Bytes[29]; }
};

// One field, from its 32-byte descriptor, with its place in the record.
struct FieldDescriptor {
  // The 11 name bytes as stored (NUL-padded).
  std::array<std::uint8_t, FieldNameSize> NameBytes{};
  char Type = 0;
  std::uint8_t Length = 0;
  std::uint8_t Decimals = 0;
  // Offset of the field's first byte in the record (1 for the first field).
  std::int32_t Position = 0;
  // 1 for the first field.
  std::uint16_t Number = 0;

  // The stored name up to its first NUL byte (all 11 bytes when there is none).
  Text StoredName() const;
  // The name as GetFieldName gives it: at most the first 10 characters.
  Text ShownName() const;
};

// The descriptor in the 32 bytes at `bytes`; Position and Number stay 0.
FieldDescriptor ParseFieldDescriptor(const std::uint8_t* bytes);

}  // namespace orvel::engine
