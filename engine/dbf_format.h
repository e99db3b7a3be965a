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
#include "engine/value_form.h"

namespace orvel::engine {

constexpr std::int32_t TableHeaderSize = 32;
constexpr std::int32_t FieldDescriptorSize = 32;
constexpr std::size_t FieldNameSize = 11;
// dBase 7: the header goes on with the language driver name (32 bytes) and 4
// reserved bytes; its descriptors are 48 bytes long and hold 32-byte names.
constexpr std::int32_t Dbase7HeaderSize = 68;
constexpr std::int32_t Dbase7DescriptorSize = 48;
constexpr std::size_t Dbase7NameSize = 32;
constexpr std::size_t LanguageDriverNameSize = 32;
// Visual FoxPro: the path of the database container after the terminator.
constexpr std::size_t BacklinkSize = 263;

constexpr std::uint8_t EndOfFileMark = 0x1A;
constexpr std::uint8_t HeaderTerminator = 0x0D;
constexpr std::uint8_t DeletedFlag = '*';
constexpr std::uint8_t NotDeletedFlag = ' ';

// Accepted version bytes. The first four are the engine's own: it reads and
// writes them. The others are read only: their writers lock by conventions
// of their own, so the engine never writes to them.
constexpr std::uint8_t VersionPlain = 0x03;  // no memo file
constexpr std::uint8_t VersionDbase3Memo = 0x83;
constexpr std::uint8_t VersionDbase4Memo = 0x8B;
constexpr std::uint8_t VersionOtherMemo = 0xF5;  // FoxPro 2, memo file ".FPT"
constexpr std::uint8_t VersionFoxBase = 0x02;
constexpr std::uint8_t VersionFoxBaseMemo = 0xFB;
constexpr std::uint8_t VersionVisualFoxPro = 0x30;
constexpr std::uint8_t VersionVisualFoxProAutoIncrement = 0x31;
constexpr std::uint8_t VersionVisualFoxProVarchar = 0x32;
constexpr std::uint8_t VersionDbase4SqlTable = 0x43;
constexpr std::uint8_t VersionDbase4SqlSystem = 0x63;
constexpr std::uint8_t VersionDbase4SqlMemo = 0xCB;
constexpr std::uint8_t VersionDbase7 = 0x04;
constexpr std::uint8_t VersionDbase7Memo = 0x8C;

// The writers behind the version bytes; they decide the header's layout and
// how fields beyond C N F D L M are stored.
enum class TableFamily : std::uint8_t {
  Dbase,         // 0x03 0x83 0x8B and the dBase IV SQL tables 0x43 0x63 0xCB
  FoxPro,        // 0xF5 and FoxBASE 0x02 0xFB
  VisualFoxPro,  // 0x30 0x31 0x32: a 263-byte backlink follows the descriptors
  Dbase7,        // 0x04 0x8C: 68-byte header, 48-byte descriptors
};

// The memo file a version keeps its memos in.
enum class MemoForm : std::uint8_t { None, Dbase3, Dbase4, FoxPro };

bool IsAcceptedVersion(std::uint8_t version);
// True for the engine's own versions 0x03, 0x83, 0x8B and 0xF5.
bool IsWritableVersion(std::uint8_t version);
TableFamily FamilyOf(std::uint8_t version);
MemoForm MemoFormOf(std::uint8_t version);
// True for the versions whose tables have memo fields (MemoFormOf is not None).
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
// Big-endian numbers (FoxPro memo files, dBase 7 binary fields).
std::uint16_t ReadBigUint16(const std::uint8_t* bytes);
std::uint32_t ReadBigUint32(const std::uint8_t* bytes);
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

// How a field of type `type` with `decimals` decimals is read in a table of
// family `family`.
ValueForm ValueFormOf(TableFamily family, char type, std::uint8_t decimals);

// The bytes a value of form `form` takes: 4 for Int32, 8 for Double,
// Currency and DateTime; 0 for the forms whose length the descriptor decides.
std::uint16_t BinaryFormSize(ValueForm form);

// Flag bits of a Visual FoxPro descriptor (byte 18).
constexpr std::uint8_t FieldFlagSystem = 0x01;
constexpr std::uint8_t FieldFlagNullable = 0x02;

// One field, from its descriptor, with its place in the record.
struct FieldDescriptor {
  // The name bytes as stored (NUL-padded): 11, or 32 in dBase 7.
  std::array<std::uint8_t, Dbase7NameSize> NameBytes{};
  std::uint8_t NameSize = FieldNameSize;
  char Type = 0;
  // Up to 16 bits: a long C field keeps its high byte in the decimals byte.
  std::uint16_t Length = 0;
  std::uint8_t Decimals = 0;
  // Byte 18 of a FoxPro descriptor (FieldFlag...); 0 elsewhere.
  std::uint8_t Flags = 0;
  ValueForm Form = ValueForm::Character;
  // Bits of the _NullFlags field: the value is NULL, and (V, Q) the length
  // is in the last byte; -1 for none.
  std::int16_t NullBit = -1;
  std::int16_t LengthBit = -1;
  // Offset of the field's first byte in the record (1 for the first field).
  std::int32_t Position = 0;
  // 1 for the first field.
  std::uint16_t Number = 0;

  // The name as GetFieldName gives it: the stored name up to its first NUL
  // byte, all its bytes (11, or 32 in dBase 7) when there is none.
  Text StoredName() const;
};

// The descriptor in the 32 bytes at `bytes`; Position and Number stay 0.
FieldDescriptor ParseFieldDescriptor(const std::uint8_t* bytes);
// The dBase 7 descriptor in the 48 bytes at `bytes`.
FieldDescriptor ParseDbase7FieldDescriptor(const std::uint8_t* bytes);

}  // namespace orvel::engine
