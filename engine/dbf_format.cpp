/*
 * Translates between the raw bytes of a table file and the engine's own terms. The version byte
 * decides first: it settles whether a table is accepted or writable, which family of writers it
 * belongs to and which memo file goes with it. The family then decides, with a field's type letter
 * and decimals, how its value is read. The rest computes lock regions, converts numbers of either
 * byte order and splits descriptors into fields. The functions keep no state, and the byte readers
 * check no lengths, so the caller must supply enough bytes.
 */
#include "engine/dbf_format.h"

#include <algorithm>

namespace orvel::engine {

bool IsAcceptedVersion(std::uint8_t version) {
  switch (version) {
    case VersionPlain:
    case VersionDbase3Memo:
    case VersionDbase4Memo:
    case VersionOtherMemo:
    case VersionFoxBase:
    case VersionFoxBaseMemo:
    case VersionVisualFoxPro:
    case VersionVisualFoxProAutoIncrement:
    case VersionVisualFoxProVarchar:
    case VersionDbase4SqlTable:
    case VersionDbase4SqlSystem:
    case VersionDbase4SqlMemo:
    case VersionDbase7:
    case VersionDbase7Memo:
      return true;
    default:
      return false;
  }
}

bool IsWritableVersion(std::uint8_t version) {
  return version == VersionPlain || version == VersionDbase3Memo || version == VersionDbase4Memo ||
         version == VersionOtherMemo;
}

// Bytes that IsAcceptedVersion rejects also end up as Dbase here, so the result says nothing about
// whether a table can be opened.
TableFamily FamilyOf(std::uint8_t version) {
  switch (version) {
    case VersionOtherMemo:
    case VersionFoxBase:
    case VersionFoxBaseMemo:
      return TableFamily::FoxPro;
    case VersionVisualFoxPro:
    case VersionVisualFoxProAutoIncrement:
    case VersionVisualFoxProVarchar:
      return TableFamily::VisualFoxPro;
    case VersionDbase7:
    case VersionDbase7Memo:
      return TableFamily::Dbase7;
    default:
      return TableFamily::Dbase;
  }
}

MemoForm MemoFormOf(std::uint8_t version) {
  switch (version) {
    case VersionDbase3Memo:
      return MemoForm::Dbase3;
    case VersionDbase4Memo:
    case VersionDbase4SqlMemo:
    case VersionDbase7Memo:
      return MemoForm::Dbase4;
    case VersionOtherMemo:
    case VersionFoxBaseMemo:
    case VersionVisualFoxPro:
    case VersionVisualFoxProAutoIncrement:
    case VersionVisualFoxProVarchar:
      return MemoForm::FoxPro;
    default:
      return MemoForm::None;
  }
}

bool HasMemoFields(std::uint8_t version) { return MemoFormOf(version) != MemoForm::None; }

namespace {

// The form of a field whose value is its stored bytes.
ValueForm StoredFormOf(char type, std::uint8_t decimals) {
  switch (type) {
    case 'N':
    case 'F':
      return decimals > 0 ? ValueForm::Decimal : ValueForm::Integer;
    case 'D':
      return ValueForm::Date;
    case 'L':
      return ValueForm::Logical;
    case 'M':
      return ValueForm::Memo;
    default:
      return ValueForm::Character;
  }
}

}  // namespace

// The same letter can differ by family: 'B' is a Double in Visual FoxPro, a BinaryMemo in dBase 7
// and plain Character in the other two. Letters a family does not claim leave the switch and get
// their common meaning at the end.
ValueForm ValueFormOf(TableFamily family, char type, std::uint8_t decimals) {
  switch (family) {
    case TableFamily::Dbase:
      break;
    case TableFamily::FoxPro:
      if (type == 'G' || type == 'P' || type == 'W') return ValueForm::BinaryMemo;
      break;
    case TableFamily::VisualFoxPro:
      switch (type) {
        case 'I':
          return ValueForm::Int32;
        case 'B':
          return ValueForm::Double;
        case 'Y':
          return ValueForm::Currency;
        case 'T':
          return ValueForm::DateTime;
        case 'V':
          return ValueForm::VarChar;
        case 'Q':
          return ValueForm::VarBinary;
        case 'G':
        case 'P':
        case 'W':
          return ValueForm::BinaryMemo;
        case '0':
          return ValueForm::NullFlags;
        default:
          break;
      }
      break;
    case TableFamily::Dbase7:
      switch (type) {
        case 'I':
        case '+':
          return ValueForm::Int32;
        case 'O':
          return ValueForm::Double;
        case '@':
          return ValueForm::DateTime;
        case 'B':
        case 'G':
          return ValueForm::BinaryMemo;
        default:
          break;
      }
      break;
  }
  return StoredFormOf(type, decimals);
}

std::uint16_t BinaryFormSize(ValueForm form) {
  switch (form) {
    case ValueForm::Int32:
      return 4;
    case ValueForm::Double:
    case ValueForm::Currency:
    case ValueForm::DateTime:
      return 8;
    default:
      return 0;
  }
}

// The cast comes before the multiplication, so a large table cannot overflow 32 bits. Record 2
// with header length 97 and record length 12 locks 12 bytes from LockOffsetBase + 109.
LockRegion RecordLockRegion(std::int32_t header_length, std::int32_t record_length,
                            std::int32_t record_number) {
  return {
      LockOffsetBase + header_length + static_cast<std::int64_t>(record_number - 1) * record_length,
      record_length};
}

// The extra byte stands for the end mark written behind the new record. Writers that saw the same
// file size compute the same region and so exclude each other; 134 bytes and record length 12 give
// 13 bytes from LockOffsetBase + 134.
LockRegion AppendLockRegion(std::int64_t file_size, std::int32_t record_length) {
  return {LockOffsetBase + file_size, static_cast<std::int64_t>(record_length) + 1};
}

std::uint16_t ReadUint16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Without the casts a byte would be promoted to a signed int, and a top byte of 0x80 or more would
// not fit after the shift by 24.
std::uint32_t ReadUint32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint16_t ReadBigUint16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint32_t ReadBigUint32(const std::uint8_t* bytes) {
  return (static_cast<std::uint32_t>(bytes[0]) << 24) |
         (static_cast<std::uint32_t>(bytes[1]) << 16) |
         (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

void WriteUint16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteUint32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Text FieldDescriptor::StoredName() const { return FixedToText(NameBytes.data(), NameSize); }

// Form keeps its default because the family is not known here. Length gets only its own byte: for
// a long C field with length byte 44 and decimals byte 1, the caller still has to combine them to
// 300.
FieldDescriptor ParseFieldDescriptor(const std::uint8_t* bytes) {
  FieldDescriptor field;
  std::copy_n(bytes, FieldNameSize, field.NameBytes.begin());
  field.Type = static_cast<char>(bytes[11]);
  field.Length = bytes[16];
  field.Decimals = bytes[17];
  field.Flags = bytes[18];
  return field;
}

FieldDescriptor ParseDbase7FieldDescriptor(const std::uint8_t* bytes) {
  FieldDescriptor field;
  std::copy_n(bytes, Dbase7NameSize, field.NameBytes.begin());
  // Without this StoredName would stop after 11 bytes and cut longer dBase 7 names.
  field.NameSize = Dbase7NameSize;
  field.Type = static_cast<char>(bytes[32]);
  field.Length = bytes[33];
  field.Decimals = bytes[34];
  return field;
}

}  // namespace orvel::engine
