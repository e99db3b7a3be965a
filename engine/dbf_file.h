#pragma once

// DbfFile: the dBase level of a table over its disk file. Keeps a copy of the
// header, the field descriptors (FieldArea), one record buffer and the number
// of the current record; loads records into the buffer, writes the buffer
// back, appends, rewrites the header, and brackets every write with a
// byte-range lock on the regions of engine/dbf_format.h so that other
// programs can share the table.
//
// Errors go through ReportError (code, context):
//   2 / 1204     construction: the table file does not exist
//   1001 / 1204  construction: not a dBase table (unknown version byte, a file
//                shorter than 32 bytes, a header length below 33 or beyond the
//                end of the file, a record length of 0 or too small for the
//                fields)
//   1002 / 1207  LoadRecord with 0 or a value below -4
//   5 / 1201     WriteHeader: the header lock was not obtained
//   5 / 1202     PutRecord: the record lock was not obtained
//   5 / 1206     AppendRecord: the append lock was not obtained
//   5 / 1102     a write to a table opened for reading only
// and the disk-file codes of engine/buffered_file.h. When ReportError
// returns (a test's hook), the operation stops and nothing is written.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/buffered_file.h"
#include "engine/dbf_format.h"
#include "engine/table_slots.h"

namespace orvel::engine {

// Retries after a failed lock attempt (so at most LockRetryLimit + 1
// attempts, each waiting platform::LockWaitMilliseconds). Tests shorten it.
extern std::int32_t LockRetryLimit;  // 1000

// TableState values.
constexpr std::uint8_t TableNoFile = 0;
constexpr std::uint8_t TableClosed = 1;  // header loaded, file closed
constexpr std::uint8_t TableOpen = 2;
constexpr std::uint8_t TableWritten = 3;  // open, written since the last header update

// LoadRecord codes besides record numbers 1, 2, ...
constexpr std::int32_t NextRecord = -1;
constexpr std::int32_t PreviousRecord = -2;
constexpr std::int32_t FirstRecord = -3;
constexpr std::int32_t LastRecord = -4;

// Error contexts of the dBase level.
constexpr std::int32_t ContextHeaderLock = 1201;
constexpr std::int32_t ContextRecordLock = 1202;
constexpr std::int32_t ContextAppendLock = 1206;
constexpr std::int32_t ContextTableFile = 1204;
constexpr std::int32_t ContextRecordNumber = 1207;

class DbfFile : public BufferedFile {
 public:
  // Finds the table file `name` + `extension` (exact name first, then without
  // regard to case), reads and checks its header and field descriptors and
  // closes it again: TableState becomes TableClosed. A missing or malformed
  // file is reported (see above) and leaves TableState TableNoFile with no
  // fields and no record buffer.
  explicit DbfFile(const Text& name, const Text& extension = DefaultTableExtension);
  ~DbfFile() override;

  // ---- Replaced operations of BufferedFile ----
  // Rewrites the header first when the table was written, then closes the
  // file; TableState becomes TableClosed. Nothing when it is not open.
  void CloseFile() override;
  // Rewrites the header, then forces the file to disk.
  void FlushFile() override;

  // ---- Operations of this level, in order ----
  // Writes RecordBuffer as a new last record, followed by the end-of-file
  // mark, over the old mark or an incomplete last record; it becomes the
  // current record and the header is rewritten.
  virtual void AppendRecord();
  // Loads record `record_number` (from 1) or the record a code names
  // (NextRecord, PreviousRecord, FirstRecord, LastRecord) into RecordBuffer.
  // Past either end AtEof or AtBof is set and the current record and
  // RecordBuffer keep what they held. An empty table sets both.
  virtual void LoadRecord(std::int32_t record_number);
  // Rewrites header bytes 0..7: the version byte, today's date, and the
  // record count from the file size. TableState becomes TableOpen.
  virtual void WriteHeader();
  // Locks the append region at the current end of the file; the end is read
  // again once the lock is held, and a lock on an end that moved meanwhile is
  // given back and tried again.
  virtual bool LockAppend();
  // Locks the whole table.
  virtual bool LockTable();
  // Gives back one granted lock request; the last one releases the range.
  virtual void ReleaseLock();
  // Locks the region of the current record.
  virtual bool LockRecord();
  // Opens the table file (a closed table only); no record is current yet.
  virtual void OpenTable();
  // Writes RecordBuffer as record `record_number`; a number outside
  // 1..record count (counted again from the file size when the number lies
  // beyond the last count, and once more under the record lock) appends
  // instead, so nothing is ever written beyond the record after the last.
  virtual void PutRecord(std::int32_t record_number);
  // (file size - header length) div record length, from the file size now.
  virtual std::int32_t CountRecords();
  // PutRecord with the current record.
  virtual void PutCurrentRecord();

  // ---- Queries ----
  const TableHeader& Header() const { return header_; }
  std::uint8_t TableState() const { return table_state_; }
  // The record count as last computed (at construction or a recount).
  std::int32_t StoredRecordCount() const { return record_count_; }
  std::int32_t HeaderLength() const { return header_length_; }
  std::int32_t RecordLength() const { return record_length_; }
  // The number of fields, up to 16 bits.
  std::int32_t FieldCount() const { return static_cast<std::int32_t>(fields_.size()); }
  // The deleted mark of the record in RecordBuffer.
  bool IsDeleted() const { return deleted_; }
  // The number of the record in RecordBuffer; 0 before any was loaded.
  std::int32_t CurrentRecord() const { return current_record_; }
  bool AtEof() const { return eof_; }
  bool AtBof() const { return bof_; }
  // The accepted version byte; 0 when the file was rejected.
  std::uint8_t VersionByte() const { return version_; }
  TableFamily Family() const { return family_; }
  // dBase 7: the language driver name of the header (up to its first NUL); "" otherwise.
  const Text& LanguageDriverName() const { return language_driver_name_; }
  // Visual FoxPro: the database container the table belongs to, as the
  // 263-byte backlink after the field descriptors names it (up to its first
  // NUL, often a relative Windows path such as "..\data\sales.dbc"); ""
  // for a free table and in the other versions.
  const Text& Backlink() const { return backlink_; }
  // Record length + 1 bytes; the last one always holds EndOfFileMark.
  const std::vector<std::uint8_t>& RecordBuffer() const { return record_buffer_; }
  // The field descriptors in field order (FieldArea).
  const std::vector<FieldDescriptor>& FieldArea() const { return fields_; }

 protected:
  std::vector<std::uint8_t>& MutableRecordBuffer() { return record_buffer_; }
  std::vector<FieldDescriptor>& MutableFieldArea() { return fields_; }
  void SetDeleted(bool deleted) { deleted_ = deleted; }
  void SetEof(bool eof) { eof_ = eof; }
  void SetBof(bool bof) { bof_ = bof; }
  // Brings the stored record count up to date from the file size.
  void Recount() { record_count_ = CountRecords(); }
  // Reports (5, 1102) and gives true when the table is open for reading
  // only; every write path asks this first, so nothing is changed.
  bool RefuseWriteWhenReadOnly();
  // Sets or clears the deleted mark of the current record in the file: under
  // the record lock the record is read again and becomes RecordBuffer with
  // the new mark, and only the mark's byte is written, so a change another
  // program makes to its fields, with or without a lock, stays. False, with nothing written and
  // RecordBuffer kept, when no record is current or the record no longer exists (the table was
  // shortened). A lock not obtained reports 5 / 1202.
  bool RewriteDeletedMark(bool deleted);

 private:
  // The lock rule shared by LockAppend, LockTable and LockRecord.
  bool RequestLock(const LockRegion& region);
  // Reads and checks the header and the field descriptors of the open file;
  // false when it is no dBase table this engine can read safely.
  bool ReadHeaderAndFields();
  // Gives C fields their long length (length + 256 x decimals) where that
  // is what makes the fields fill the record; false when the fields do not
  // fit the record.
  bool PlaceLongCharacterFields();
  // Sets each field's ValueForm and, in Visual FoxPro, its _NullFlags bits.
  void AssignNullFlagBits();
  // False, with the reason in rejection_, when a field of a binary form
  // (BinaryFormSize) has another length than its form's size.
  bool CheckBinaryFormLengths();
  // Rejects the file as no dBase table: closes it and reports 1001, with
  // rejection_ as the detail when there is one.
  void RejectTable();
  // The byte offset of record `record_number` in the file.
  std::int64_t RecordPosition(std::int32_t record_number) const;
  // Runs `attempt` up to LockRetryLimit + 1 times; true once it succeeds.
  template <typename Attempt>
  bool RetryLock(Attempt attempt);

  TableHeader header_;
  std::string rejection_;
  std::uint8_t table_state_ = TableNoFile;
  std::int32_t record_count_ = 0;
  std::int32_t header_length_ = 0;
  std::int32_t record_length_ = 0;
  bool deleted_ = false;
  std::vector<FieldDescriptor> fields_;
  std::int32_t current_record_ = 0;
  std::vector<std::uint8_t> record_buffer_;
  // Receives each load, so that a short read never leaves RecordBuffer
  // holding bytes of two records.
  std::vector<std::uint8_t> load_buffer_;
  bool eof_ = false;
  bool bof_ = false;
  std::uint8_t version_ = 0;
  // FamilyOf(version_), which binary forms read their bytes by.
  TableFamily family_ = TableFamily::Dbase;
  Text language_driver_name_;
  Text backlink_;
  bool table_locked_ = false;
  std::int32_t lock_nesting_ = 0;
};

}  // namespace orvel::engine
