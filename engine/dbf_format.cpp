#include "engine/dbf_format.h"

#include <algorithm>

namespace orvel::engine {

bool IsAcceptedVersion(std::uint8_t version) {
  return version == VersionPlain || HasMemoFields(version);
}

bool HasMemoFields(std::uint8_t version) {
  return version == VersionDbase3Memo || version == VersionDbase4Memo ||
         version == VersionOtherMemo;
}

LockRegion RecordLockRegion(std::int32_t header_length, std::int32_t record_length,
                            std::int32_t record_number) {
  return {
      LockOffsetBase + header_length + static_cast<std::int64_t>(record_number - 1) * record_length,
      record_length};
}

LockRegion AppendLockRegion(std::int64_t file_size, std::int32_t record_length) {
  return {LockOffsetBase + file_size, static_cast<std::int64_t>(record_length) + 1};
}

std::uint16_t ReadUint16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ReadUint32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void WriteUint16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteUint32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Text FieldDescriptor::StoredName() const { return FixedToText(NameBytes.data(), FieldNameSize); }

Text FieldDescriptor::ShownName() const { return FixedToText(NameBytes.data(), FieldNameShown); }

FieldDescriptor ParseFieldDescriptor(const std::uint8_t* bytes) {
  FieldDescriptor field;
  std::copy_n(bytes, FieldNameSize, field.NameBytes.begin());
  field.Type = static_cast<char>(bytes[11]);
  field.Length = bytes[16];
  field.Decimals = bytes[17];
  return field;
}

}  // namespace orvel::engine
