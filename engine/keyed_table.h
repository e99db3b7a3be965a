#pragma once

// KeyedTable: the table level between the dBase levels and SlotTable. It
// adds the memo file (chosen by the version byte: 0x83 a dBase III memo file,
// 0x8B and the dBase IV and 7 versions with memos a dBase IV one, 0xF5 and
// the Visual FoxPro versions a FoxPro ".FPT" file; 0x03, or a memo file that
// is missing give none),
// navigation that skips records that are not acceptable (rejected by the
// record filter, or deleted while ShowDeleted is false), key expressions, and
// a read-ahead buffer that serves record reads from one transfer of
// ReadAheadLimit bytes. No index type exists: SeekKey and SeekKeyNear find
// nothing and move nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dbf_table.h"
#include "engine/key_expression.h"
#include "engine/memo_file.h"

namespace orvel::engine {

// Error context of LoadMemo (code 1004: the name is no memo field).
constexpr std::int32_t ContextLoadMemo = 2102;

class KeyedTable : public DbfTable {
 public:
  // Constructs the dBase levels from `name` and `extension` and attaches the
  // memo object (MemoExtensionFor gives its file's extension).
  explicit KeyedTable(const Text& name, const Text& extension = DefaultTableExtension);
  ~KeyedTable() override;

  // ---- Replaced operations ----
  // Closes the table and destroys the memo object.
  void Destroy() override;
  // Closes the memo file, switches read-ahead off, then closes the table.
  void CloseFile() override;
  // With read-ahead on, a read of one record at or beyond the header length
  // is served from the read-ahead buffer, refilled by one read when the
  // record is not in it.
  void ReadUnits(std::int64_t position, void* buffer, std::int32_t count) override;
  // Writes, then empties the read-ahead buffer.
  void WriteUnits(std::int64_t position, const void* buffer, std::int32_t count) override;
  void WriteAtEnd(const void* buffer, std::int32_t count, std::int64_t back_off) override;
  // Moves to a record: a positive number loads that record whatever it
  // holds; FirstRecord, LastRecord, NextRecord and PreviousRecord land on
  // the nearest acceptable record in their direction. When there is none,
  // AtEof (forward) or AtBof (backward) is set and RecordBuffer keeps the
  // last record read.
  void LoadRecord(std::int32_t record_number) override;
  // Opens the table file, then the memo file.
  void OpenTable() override;

  // ---- Operations of this level, in order ----
  // Position on the record with this key through the master index; with no
  // index type, false and no movement.
  virtual bool SeekKey(const Text& key);
  virtual bool SeekKeyNear(const Text& key);
  // The built-in key parser (engine/key_expression.h); an item naming no
  // field reports 1006 / 2101.
  virtual KeyDescriptor ParseKey(const Text& expression);
  // The key text of the current record: the stored texts of the key's fields.
  virtual Text EvaluateKey(const KeyDescriptor& descriptor);
  // Inserts `text` as memo line `line` (from 1) with a hard line end; a line
  // of 0 or less appends, a line beyond the count + 1 does nothing.
  virtual void PutMemoLine(std::int32_t line, const Text& text);
  // Switches the read-ahead buffer on (ReadAheadLimit bytes rounded down to
  // whole records, at least one record) or off, and the memo file's
  // read-ahead with it.
  virtual void SetReadAhead(bool on);
  // Moves `count` physical records (rejected ones count too) and then to the
  // nearest acceptable record in the direction of movement. Past the end the
  // last record (or record 1) is loaded and AtEof (or AtBof) is set.
  virtual void SkipRecords(std::int32_t count);
  // A notification with three values; nothing at this level.
  virtual void Notify(std::int32_t first, std::int32_t second, std::int32_t third);
  // False when the record in RecordBuffer is deleted and ShowDeleted is false.
  virtual bool IsAcceptable();

  // ---- Memo operations ----
  // Reads the memo of the memo field `field_name` of the current record into
  // the memo line list. The field is found by name, or else as the first
  // memo field whose name as GetFieldName gives it matches in capitals (names
  // stored in lower case). A name that is no memo field
  // reports 1004 / 2102. Without a memo object the list stays empty. With a
  // `line_limit`, reading stops soon after that many lines (ReadFirstLines).
  void LoadMemo(const Text& field_name, std::int32_t line_limit = PointerList::MaxLimit);
  // The bytes of the memo field `field` (by number) of the current record,
  // unchanged: pictures and other binary data. "" without a memo object, for
  // a NULL value, and outside 1..FieldCount.
  std::string LoadMemoBytes(std::int32_t field);
  // The same bytes from byte `from` on, in pieces (MemoFile::ReadMemoBytes).
  void LoadMemoBytes(std::int32_t field, std::int64_t from, const MemoByteSink& sink);
  // The stored bytes of the text of memo field `field`, from byte `from` on,
  // in pieces: where the text ends as LoadMemoText ends it, its line ends not
  // yet joined (MemoFile::ReadMemoBytes as a text, the first `seen` bytes
  // known to the caller).
  void LoadMemoTextBytes(std::int32_t field, std::int64_t from, const MemoByteSink& sink,
                         std::int64_t seen = 0);
  // The number of bytes LoadMemoBytes gives (MemoFile::MemoByteCount).
  std::int64_t MemoByteCount(std::int32_t field);
  // GetValueText, with a memo of binary data given as "<binary, N bytes>"
  // ("" for none). Sets CurrentField.
  Text GetFieldText(std::int32_t field);
  // GetFieldText without a copy where the value is the stored bytes (a view
  // into the record buffer); other values are kept in the table and viewed
  // there until the next call. Valid until the record changes.
  std::string_view FieldTextView(std::int32_t field);
  // Reads the memo of that field as one text, as MemoFile::ReadMemoText
  // gives it to `sink`; the same failures as LoadMemo, and nothing without a
  // memo object. The line list is left empty.
  void LoadMemoText(const Text& field_name, const MemoTextSink& sink);
  // LoadMemoText of memo field number `field`, without looking its name up.
  void LoadMemoText(std::int32_t field, const MemoTextSink& sink);
  // The number of lines of the memo last loaded.
  std::int32_t MemoLineCount();
  // Line `line` (from 1) without its line end; run-time error 213 outside
  // 1..MemoLineCount.
  Text MemoLine(std::int32_t line);
  // The line-end mark (HardLineEnd or SoftLineEnd) of line `line`; run-time
  // error 213 outside 1..MemoLineCount.
  std::uint8_t MemoLineMark(std::int32_t line);
  // The extension of the table's memo file (MemoExtensionFor), whether or
  // not it exists.
  const Text& MemoFileExtension() const { return memo_extension_; }
  // True when a memo object is attached.
  bool HasMemoFile() const { return memo_ != nullptr; }
  MemoFile* Memo() { return memo_.get(); }

  // ---- Queries ----
  bool ReadAheadOn() const { return read_ahead_on_; }
  std::int32_t ReadAheadSize() const { return buffer_size_; }

 private:
  // The memo field LoadMemo reads for `field_name`, or nullptr.
  const FieldDescriptor* FindMemoField(const Text& field_name);
  // The start block of the memo of field `field` (by number) that
  // LoadMemoBytes reads; nothing without a memo object, for a NULL value and
  // outside 1..FieldCount.
  std::optional<std::int32_t> MemoBytesBlock(std::int32_t field);
  // The start block the memo field `field_name` holds; nothing after
  // reporting 1004 / 2102 when it is no memo field.
  std::optional<std::int32_t> MemoStartBlock(const Text& field_name);
  // Steps with `step_code` from the record just loaded until an acceptable
  // record is loaded or a flag is set.
  void StepToAcceptable(std::int32_t step_code);

  std::unique_ptr<MemoFile> memo_;
  Text field_text_;  // FieldTextView's value when it is not the stored bytes
  Text memo_extension_;
  bool read_ahead_on_ = false;
  std::vector<std::uint8_t> read_ahead_buffer_;
  std::int32_t buffer_size_ = 0;
  std::int64_t first_position_ = -1;
  std::int64_t last_position_ = -1;
};

}  // namespace orvel::engine
