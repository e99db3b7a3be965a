#include "engine/dbf_file.h"

#include <algorithm>
#include <cstdint>

#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "platform/clock.h"
#include "platform/signals.h"

namespace orvel::engine {
namespace {

constexpr std::int32_t SmallestHeaderLength = TableHeaderSize + 1;

}  // namespace

std::int32_t LockRetryLimit = 1000;

DbfFile::DbfFile(const Text& name, const Text& extension)
    : BufferedFile(name + extension, ReadWriteShared) {
  if (!Exists()) {
    table_state_ = TableNoFile;
    ReportError(platform::FileNotFound, ContextTableFile);
    return;
  }
  BufferedFile::OpenExisting(1);
  if (!IsOpen()) return;
  if (!ReadHeaderAndFields()) {
    RejectTable();
    return;
  }
  BufferedFile::CloseFile();
  if (!IsWritableVersion(version_)) SetOpenMode(AccessRead | ShareDenyNone);
  record_buffer_.assign(static_cast<std::size_t>(record_length_) + 1, NotDeletedFlag);
  record_buffer_.back() = EndOfFileMark;
  load_buffer_ = record_buffer_;
  table_state_ = TableClosed;
}

bool DbfFile::ReadHeaderAndFields() {
  BufferedFile::ReadUnits(0, header_.Bytes.data(), TableHeaderSize);
  if (LastTransfer() < TableHeaderSize || !IsAcceptedVersion(header_.Version())) return false;
  header_length_ = header_.HeaderLength();
  record_length_ = header_.RecordLength();
  const std::int64_t file_size = BufferedFile::GetFileSize();
  const bool dbase7 = FamilyOf(header_.Version()) == TableFamily::Dbase7;
  const std::int32_t first_descriptor = dbase7 ? Dbase7HeaderSize : TableHeaderSize;
  const std::int32_t descriptor_size = dbase7 ? Dbase7DescriptorSize : FieldDescriptorSize;
  if (header_length_ < first_descriptor + 1 || header_length_ > file_size || record_length_ == 0) {
    return false;
  }

  // The header area after the first 32 bytes, without its last byte.
  const std::int32_t area_size = header_length_ - SmallestHeaderLength;
  std::vector<std::uint8_t> area(static_cast<std::size_t>(area_size));
  BufferedFile::ReadUnits(TableHeaderSize, area.data(), area_size);
  if (LastTransfer() < area_size) return false;
  if (dbase7) language_driver_name_ = FixedToText(area.data(), LanguageDriverNameSize);
  const std::int32_t descriptors_start = first_descriptor - TableHeaderSize;
  const std::int32_t field_count = (area_size - descriptors_start) / descriptor_size;
  for (std::int32_t k = 0; k < field_count; ++k) {
    const std::uint8_t* descriptor =
        &area[static_cast<std::size_t>(descriptors_start) +
              static_cast<std::size_t>(k) * static_cast<std::size_t>(descriptor_size)];
    // The terminator ends the descriptors: some writers keep more bytes
    // after it in the header (a FoxPro backlink of 263 bytes, the field
    // properties of dBase 7), which hold no fields.
    if (descriptor[0] == HeaderTerminator) {
      if (FamilyOf(header_.Version()) == TableFamily::VisualFoxPro) {
        const auto after = static_cast<std::size_t>(descriptor - area.data()) + 1;
        const std::size_t size = std::min(BacklinkSize, area.size() - std::min(after, area.size()));
        backlink_ = FixedToText(area.data() + after, size);
      }
      break;
    }
    fields_.push_back(dbase7 ? ParseDbase7FieldDescriptor(descriptor)
                             : ParseFieldDescriptor(descriptor));
  }
  if (!PlaceLongCharacterFields()) return false;
  AssignNullFlagBits();
  if (!CheckBinaryFormLengths()) return false;

  version_ = header_.Version();
  family_ = FamilyOf(version_);
  record_count_ = static_cast<std::int32_t>(
      std::min<std::int64_t>((file_size - header_length_) / record_length_, INT32_MAX));
  return true;
}

bool DbfFile::PlaceLongCharacterFields() {
  std::int64_t used_length = 1;
  std::int64_t long_length = 1;
  for (const auto& field : fields_) {
    used_length += field.Length;
    long_length += field.Type == 'C' ? field.Length + 256 * field.Decimals : field.Length;
  }
  // Clipper, FoxPro and Harbour keep the high byte of a C field's length in
  // its decimals byte; that reading holds when it makes the fields fill the
  // record exactly and the plain one does not.
  if (used_length != record_length_ && long_length == record_length_) {
    for (auto& field : fields_) {
      if (field.Type != 'C') continue;
      field.Length = static_cast<std::uint16_t>(field.Length + 256 * field.Decimals);
      field.Decimals = 0;
    }
    used_length = long_length;
  }
  // Every field must lie inside the record, or field operations would reach
  // past the record buffer. A longer record is a writer's padding: its bytes
  // after the last field are no value.
  if (used_length <= record_length_) return true;
  rejection_ = "record length " + std::to_string(record_length_) +
               " in the header, the fields need " + std::to_string(used_length);
  return false;
}

void DbfFile::AssignNullFlagBits() {
  const TableFamily family = FamilyOf(header_.Version());
  std::int16_t bit = 0;
  for (auto& field : fields_) {
    field.Form = ValueFormOf(family, field.Type, field.Decimals);
    if (family != TableFamily::VisualFoxPro || field.Form == ValueForm::NullFlags) continue;
    // A varying-length field takes a bit for its length before the bit for
    // NULL, in field order.
    if (field.Form == ValueForm::VarChar || field.Form == ValueForm::VarBinary) {
      field.LengthBit = bit++;
    }
    if ((field.Flags & FieldFlagNullable) != 0) field.NullBit = bit++;
  }
}

bool DbfFile::CheckBinaryFormLengths() {
  // A binary form read from more or fewer bytes than it has would hand the
  // record's raw bytes on where a number or a date belongs. Such a header
  // contradicts its own types: the table is damaged or made to harm, and is
  // refused rather than read with values changed silently.
  for (const auto& field : fields_) {
    const std::uint16_t size = BinaryFormSize(field.Form);
    if (size == 0 || field.Length == size) continue;
    std::string name = field.StoredName();
    // The name goes into a one-line message.
    for (char& c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    rejection_ = "field " + name + " of type " + field.Type + " takes " + std::to_string(size) +
                 " bytes, not " + std::to_string(field.Length);
    return false;
  }
  return true;
}

DbfFile::~DbfFile() = default;

void DbfFile::RejectTable() {
  fields_.clear();
  version_ = 0;
  family_ = FamilyOf(version_);
  header_length_ = 0;
  record_length_ = 0;
  table_state_ = TableNoFile;
  BufferedFile::CloseFile();
  if (rejection_.empty()) return ReportError(NotADbaseTable, ContextTableFile);
  ReportSystemError({NotADbaseTable, 0, rejection_.c_str()}, ContextTableFile);
}

bool DbfFile::RefuseWriteWhenReadOnly() {
  if (!IsReadOnly()) return false;
  ReportSystemError({platform::AccessDenied, 0}, ContextWrite,
                    "the table is open for reading only");
  return true;
}

template <typename Attempt>
bool DbfFile::RetryLock(Attempt attempt) {
  for (std::int32_t i = 0; i <= LockRetryLimit; ++i) {
    if (i > 0) platform::EndIfSignalled();
    if (attempt()) return true;
  }
  return false;
}

void DbfFile::CloseFile() {
  if (table_state_ <= TableClosed) return;
  if (table_state_ == TableWritten) WriteHeader();
  BufferedFile::CloseFile();
  table_state_ = TableClosed;
}

void DbfFile::FlushFile() {
  if (!IsOpen()) return;
  if (!IsReadOnly()) {
    const std::uint8_t mode = FlushMode();
    SetFlushMode(FlushNever);
    WriteHeader();
    SetFlushMode(mode);
  }
  BufferedFile::FlushFile();
}

void DbfFile::AppendRecord() {
  if (table_state_ < TableOpen || RefuseWriteWhenReadOnly()) return;
  if (!RetryLock([this] { return LockAppend(); })) {
    return ReportError(platform::AccessDenied, ContextAppendLock);
  }
  table_state_ = TableWritten;
  const std::int64_t size = GetFileSize();
  // The new record starts right after the last complete one: over the
  // end-of-file mark or an incomplete record.
  const std::int64_t start =
      size < header_length_ ? header_length_ : size - (size - header_length_) % record_length_;
  WriteAtEnd(record_buffer_.data(), record_length_ + 1, size - start);
  const bool written = LastTransfer() == record_length_ + 1;
  ReleaseLock();
  if (!written) return;
  current_record_ = static_cast<std::int32_t>((start - header_length_) / record_length_) + 1;
  deleted_ = record_buffer_[0] == DeletedFlag;
  WriteHeader();
}

void DbfFile::LoadRecord(std::int32_t record_number) {
  // An empty table may have gained records from another program since the
  // last count.
  if (record_count_ == 0) record_count_ = CountRecords();
  if (record_count_ == 0 || record_length_ == 0) {
    eof_ = true;
    bof_ = true;
    return;
  }
  eof_ = false;
  bof_ = false;
  std::int32_t n = record_number;
  switch (record_number) {
    case NextRecord:
      n = current_record_ + 1;
      break;
    case PreviousRecord:
      n = current_record_ - 1;
      if (n <= 0) {
        bof_ = true;
        return;
      }
      break;
    case FirstRecord:
      n = 1;
      break;
    case LastRecord:
      record_count_ = CountRecords();
      n = record_count_;
      if (n <= 0) {
        eof_ = true;
        bof_ = true;
        return;
      }
      break;
    default:
      if (record_number < 1) return ReportError(BadRecordNumber, ContextRecordNumber);
      if (record_number > record_count_) {
        record_count_ = CountRecords();
        if (record_number > record_count_) {
          eof_ = true;
          return;
        }
      }
  }
  ReadUnits(RecordPosition(n), load_buffer_.data(), record_length_);
  if (LastTransfer() < record_length_) {
    eof_ = true;
    return;
  }
  std::swap(load_buffer_, record_buffer_);
  record_buffer_.back() = EndOfFileMark;
  current_record_ = n;
  deleted_ = record_buffer_[0] == DeletedFlag;
}

void DbfFile::WriteHeader() {
  if (table_state_ < TableOpen || RefuseWriteWhenReadOnly()) return;
  bool header_locked = false;
  if (SharedAccess() && !table_locked_) {
    header_locked = RetryLock(
        [this] { return !File().Lock(HeaderLockRegion.Offset, HeaderLockRegion.Length); });
    if (!header_locked) return ReportError(platform::AccessDenied, ContextHeaderLock);
  }
  const platform::LocalDate today = platform::Today();
  header_.Bytes[1] = static_cast<std::uint8_t>(today.Year - 1900);
  header_.Bytes[2] = static_cast<std::uint8_t>(today.Month);
  header_.Bytes[3] = static_cast<std::uint8_t>(today.Day);
  record_count_ = CountRecords();
  WriteUint32(&header_.Bytes[4], static_cast<std::uint32_t>(record_count_));
  WriteUnits(0, header_.Bytes.data(), 8);
  if (header_locked) File().Unlock(HeaderLockRegion.Offset, HeaderLockRegion.Length);
  if (LastError() == 0) table_state_ = TableOpen;
}

bool DbfFile::RequestLock(const LockRegion& region) {
  if (!SharedAccess()) return true;
  if (!Locked()) lock_nesting_ = 0;
  if (!table_locked_ && LockRange(region.Offset, region.Length) != 0) return false;
  ++lock_nesting_;
  return true;
}

bool DbfFile::LockAppend() {
  for (;;) {
    const std::int64_t size = GetFileSize();
    if (!RequestLock(AppendLockRegion(size, record_length_))) return false;
    if (!SharedAccess() || table_locked_) return true;
    // Another writer may have appended between the size query and the
    // grant; a lock on a stale end would let both write at one offset.
    if (GetFileSize() == size) return true;
    ReleaseLock();
  }
}

bool DbfFile::LockTable() {
  table_locked_ = RequestLock(TableLockRegion) && SharedAccess();
  return table_locked_ || !SharedAccess();
}

void DbfFile::ReleaseLock() {
  if (!Locked()) {
    lock_nesting_ = 0;
    return;
  }
  if (--lock_nesting_ > 0) return;
  UnlockRange();
  if (FlushMode() == FlushAfterUnlock) WriteHeader();
  table_locked_ = false;
}

bool DbfFile::LockRecord() {
  return RequestLock(RecordLockRegion(header_length_, record_length_, current_record_));
}

void DbfFile::OpenTable() {
  if (table_state_ != TableClosed) return;
  OpenExisting(1);
  if (!IsOpen()) return;
  table_state_ = TableOpen;
  current_record_ = 0;
  lock_nesting_ = 0;
}

void DbfFile::PutRecord(std::int32_t record_number) {
  if (table_state_ < TableOpen) return;
  // A record another program appended since the last count may be current
  // (reached by stepping forward); it is rewritten, not appended once more.
  if (record_number > record_count_) Recount();
  if (record_number < 1 || record_number > record_count_) return AppendRecord();
  if (RefuseWriteWhenReadOnly()) return;
  const std::int32_t remembered = current_record_;
  current_record_ = record_number;
  if (!RetryLock([this] { return LockRecord(); })) {
    current_record_ = remembered;
    return ReportError(platform::AccessDenied, ContextRecordLock);
  }
  // Another program may have shortened the table meanwhile: writing at the
  // old place would leave a gap of NUL bytes that later counts as records.
  Recount();
  if (record_number > record_count_) {
    ReleaseLock();
    current_record_ = remembered;
    return AppendRecord();
  }
  table_state_ = TableWritten;
  WriteUnits(RecordPosition(record_number), record_buffer_.data(), record_length_);
  ReleaseLock();
}

bool DbfFile::RewriteDeletedMark(bool deleted) {
  const std::int32_t record_number = current_record_;
  if (record_number < 1 || table_state_ < TableOpen || RefuseWriteWhenReadOnly()) return false;
  if (!RetryLock([this] { return LockRecord(); })) {
    ReportError(platform::AccessDenied, ContextRecordLock);
    return false;
  }
  // Read again under the lock, past the read-ahead buffer, so that the
  // record shown holds the fields as another program left them. Only the
  // mark's byte is written: a field that a program taking no lock writes
  // meanwhile stays as it wrote it.
  Recount();
  bool exists = record_number <= record_count_;
  if (exists) {
    BufferedFile::ReadUnits(RecordPosition(record_number), load_buffer_.data(), record_length_);
    exists = LastTransfer() == record_length_;
  }
  if (exists) {
    load_buffer_[0] = deleted ? DeletedFlag : NotDeletedFlag;
    table_state_ = TableWritten;
    WriteUnits(RecordPosition(record_number), load_buffer_.data(), 1);
    std::swap(load_buffer_, record_buffer_);
    record_buffer_.back() = EndOfFileMark;
    deleted_ = deleted;
  }
  ReleaseLock();
  return exists;
}

std::int64_t DbfFile::RecordPosition(std::int32_t record_number) const {
  return header_length_ + static_cast<std::int64_t>(record_number - 1) * record_length_;
}

std::int32_t DbfFile::CountRecords() {
  if (record_length_ <= 0 || !IsOpen()) return record_count_;
  const std::int64_t size = GetFileSize();
  if (size <= header_length_) return 0;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>((size - header_length_) / record_length_, INT32_MAX));
}

void DbfFile::PutCurrentRecord() { PutRecord(current_record_); }

}  // namespace orvel::engine
