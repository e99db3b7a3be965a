/*
 * Steps a table from record to record, passing over those IsAcceptable rejects, and hands memo
 * work to the attached memo object. LoadRecord and SkipRecords load a candidate record first and
 * test it afterwards, because the test looks at the loaded record. Record reads can come from a
 * window of the file whose bounds are first_position_ and last_position_; a first_position_ of -1
 * means the window is empty, and both write methods reset it. Memo reads turn a field into a start
 * block and pass that block to memo_, and the line methods then work on the list it holds.
 */
#include "engine/keyed_table.h"

#include <algorithm>
#include <cstring>

#include "engine/memo_file.h"
#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "platform/signals.h"

namespace orvel::engine {
KeyedTable::KeyedTable(const Text& name, const Text& extension) : DbfTable(name, extension) {
  // A table whose memo file is missing still opens: its other fields are
  // intact, and its memo fields read as empty.
  memo_extension_ = MemoExtensionFor(name, extension, VersionByte());
  if (TableState() != TableNoFile && MemoFlag() && MemoFileExists(name, memo_extension_)) {
    memo_ = NewMemoFile(name, VersionByte(), memo_extension_);
  }
}

KeyedTable::~KeyedTable() = default;

// CloseFile runs while memo_ is still set, so the memo file is closed before its object is
// destroyed. The memo flag is cleared only when a memo object was attached.
void KeyedTable::Destroy() {
  CloseFile();
  if (memo_) {
    memo_->Destroy();
    memo_.reset();
    ClearMemoFlag();
  }
}

// Read-ahead does not survive a close: a table opened again reads record by record until
// SetReadAhead(true) is called.
void KeyedTable::CloseFile() {
  if (memo_) memo_->CloseFile();
  SetReadAhead(false);
  DbfTable::CloseFile();
}

void KeyedTable::ReadUnits(std::int64_t position, void* buffer, std::int32_t count) {
  if (!read_ahead_on_ || position < HeaderLength() || count != RecordLength()) {
    return DbfTable::ReadUnits(position, buffer, count);
  }
  // The window is marked empty before the refill, so a failed read cannot leave old bounds over
  // new buffer contents.
  if (first_position_ < 0 || position < first_position_ || position > last_position_) {
    first_position_ = -1;
    DbfTable::ReadUnits(position, read_ahead_buffer_.data(), buffer_size_);
    if (LastError() != 0) return SetLastTransfer(0, 0);
    first_position_ = position;
    // This is the last position at which a whole record fits. With 7-byte records, 32767 bytes
    // read from position 65 give 32825, the start of the 4681st record; a read of 0 bytes gives a
    // value below `position`, which the test further down treats as end of file.
    last_position_ = position + LastTransferBytes() - RecordLength();
  }
  // A refill reads many records and a hit reads none, so the position is set to where a plain read
  // of `count` bytes would end.
  SetPosition(position + count);
  // Less than one whole record is left here: zero bytes are reported and the caller's buffer stays
  // untouched.
  if (position > last_position_) {
    SetLastTransfer(0, 0);
    return;
  }
  std::memcpy(buffer, read_ahead_buffer_.data() + (position - first_position_),
              static_cast<std::size_t>(count));
  SetLastTransfer(count, count);
}

// No overlap test is made: a write anywhere, header included, drops the whole window, and the next
// read of one record refills it from the file.
void KeyedTable::WriteUnits(std::int64_t position, const void* buffer, std::int32_t count) {
  DbfTable::WriteUnits(position, buffer, count);
  first_position_ = -1;
}

void KeyedTable::WriteAtEnd(const void* buffer, std::int32_t count, std::int64_t back_off) {
  DbfTable::WriteAtEnd(buffer, count, back_off);
  first_position_ = -1;
}

// Calls the base LoadRecord, since the override clears both flags and would come back into this
// loop. The flags are tested first because at either end the buffer still holds the last record
// read, which may be a rejected one.
void KeyedTable::StepToAcceptable(std::int32_t step_code) {
  while (!AtEof() && !AtBof() && !IsAcceptable()) {
    // A filter that rejects everything walks the whole table.
    platform::EndIfSignalled();
    DbfTable::LoadRecord(step_code);
  }
}

void KeyedTable::LoadRecord(std::int32_t record_number) {
  SetEof(false);
  SetBof(false);
  // The movement codes are negative and LastRecord is the lowest of them, so 0 and anything below
  // it is neither a code nor a record.
  if (record_number == 0 || record_number < LastRecord) {
    return DbfTable::LoadRecord(record_number);  // reports the bad record number
  }
  DbfTable::LoadRecord(record_number);
  if (record_number > 0) return;  // an explicit number bypasses the filter
  std::int32_t step_code = record_number;
  // Repeating FirstRecord or LastRecord would load the same rejected record for ever, so the walk
  // goes on with a relative step. With records 1 and 2 deleted, FirstRecord loads 1 and NextRecord
  // then loads 2 and 3.
  if (record_number == FirstRecord) step_code = NextRecord;
  if (record_number == LastRecord) step_code = PreviousRecord;
  StepToAcceptable(step_code);
}

void KeyedTable::OpenTable() {
  DbfTable::OpenTable();
  if (memo_ && TableState() == TableOpen) memo_->OpenMemo();
}

bool KeyedTable::SeekKey(const Text& /*key*/) { return false; }

bool KeyedTable::SeekKeyNear(const Text& /*key*/) { return false; }

// The engine:: qualifier selects the free function; a bare ParseKey would name this member.
// EvaluateKey does the same.
KeyDescriptor KeyedTable::ParseKey(const Text& expression) {
  return engine::ParseKey(*this, expression);
}

Text KeyedTable::EvaluateKey(const KeyDescriptor& descriptor) {
  return engine::EvaluateKey(*this, descriptor);
}

void KeyedTable::PutMemoLine(std::int32_t line, const Text& text) {
  if (memo_) memo_->PutLine(text, line - 1);
}

void KeyedTable::SetReadAhead(bool on) {
  // A changed ReadAheadLimit has no effect while read-ahead is on; it must be switched off and on
  // again.
  if (on == read_ahead_on_) return;
  // A record length of 0 would divide by zero below, so such a table stays without read-ahead even
  // when asked for it.
  if (!on || RecordLength() <= 0) {
    if (memo_) memo_->SetReadAhead(false);
    read_ahead_on_ = false;
    read_ahead_buffer_ = {};
    buffer_size_ = 0;
    first_position_ = -1;
    return;
  }
  if (memo_) memo_->SetReadAhead(true);
  read_ahead_on_ = true;
  buffer_size_ = std::max(ReadAheadLimit / RecordLength() * RecordLength(), RecordLength());
  read_ahead_buffer_.assign(static_cast<std::size_t>(buffer_size_), 0);
  first_position_ = -1;
}

void KeyedTable::SkipRecords(std::int32_t count) {
  if (count == 0) return;
  const bool forward = count > 0;
  // The sum is 64 bits wide, so a large `count` cannot overflow before it is clamped.
  std::int64_t target = static_cast<std::int64_t>(CurrentRecord()) + count;
  // Records appended by another program since the last count are reached too.
  if (target > StoredRecordCount()) Recount();
  const std::int32_t record_count = StoredRecordCount();
  if (record_count == 0) {
    SetEof(true);
    SetBof(true);
    return;
  }
  // Both tests must come before the clamp, which hides the overshoot: from record 3 of 5, a count
  // of 5 gives 8, which is then clamped to 5.
  const bool past_end = target > record_count;
  const bool before_start = target < 1;
  target = std::clamp<std::int64_t>(target, 1, record_count);
  LoadRecord(static_cast<std::int32_t>(target));
  // The flag is set after LoadRecord because LoadRecord clears it. An overshoot stays on the end
  // record even if that record is rejected.
  if (past_end) return SetEof(true);
  if (before_start) return SetBof(true);
  if (!IsAcceptable()) LoadRecord(forward ? NextRecord : PreviousRecord);
}

void KeyedTable::Notify(std::int32_t /*first*/, std::int32_t /*second*/, std::int32_t /*third*/) {}

bool KeyedTable::IsAcceptable() { return !(IsDeleted() && !ShowDeleted); }

const FieldDescriptor* KeyedTable::FindMemoField(const Text& field_name) {
  const FieldDescriptor* field = FindField(field_name);
  // A field of another type does not end the search; the scan below may still find a memo field
  // whose name differs only in case.
  if (field != nullptr && field->Type == 'M') return field;
  // Names stored in lower or mixed case are never found by name; such a memo
  // field is found by the name GetFieldName gives.
  const Text wanted = TrimRight(UpperText(field_name));
  for (const auto& candidate : FieldArea()) {
    if (candidate.Type == 'M' && UpperText(candidate.StoredName()) == wanted) return &candidate;
  }
  return nullptr;
}

// The name is checked before the callers look at memo_, so a wrong name is reported even in a
// table without a memo object.
std::optional<std::int32_t> KeyedTable::MemoStartBlock(const Text& field_name) {
  const FieldDescriptor* field = FindMemoField(field_name);
  if (field == nullptr) {
    ReportError(WrongFieldType, ContextLoadMemo);
    return std::nullopt;
  }
  GetStoredText(field->Number);  // selects the field
  return MemoBlockNumber(*field);
}

void KeyedTable::LoadMemo(const Text& field_name, std::int32_t line_limit) {
  const auto block = MemoStartBlock(field_name);
  if (!block || !memo_) return;
  if (line_limit >= PointerList::MaxLimit) return memo_->ReadMemo(*block);
  memo_->ReadFirstLines(*block, line_limit);
}

void KeyedTable::LoadMemoText(const Text& field_name, const MemoTextSink& sink) {
  const auto block = MemoStartBlock(field_name);
  if (block && memo_) memo_->ReadMemoText(*block, sink);
}

void KeyedTable::LoadMemoText(std::int32_t field, const MemoTextSink& sink) {
  if (field < 1 || field > FieldCount() ||
      FieldArea()[static_cast<std::size_t>(field - 1)].Type != 'M') {
    ReportError(WrongFieldType, ContextLoadMemo);
    return;
  }
  if (memo_) {
    memo_->ReadMemoText(MemoBlockNumber(FieldArea()[static_cast<std::size_t>(field - 1)]), sink);
  }
}

// Fails without reporting an error. A returned block also proves that memo_ is set, so callers use
// memo_ without testing it.
std::optional<std::int32_t> KeyedTable::MemoBytesBlock(std::int32_t field) {
  const FieldDescriptor* selected = field >= 1 && field <= FieldCount()
                                        ? &FieldArea()[static_cast<std::size_t>(field - 1)]
                                        : nullptr;
  if (selected == nullptr || !memo_ || FieldIsNull(field)) return std::nullopt;
  return MemoBlockNumber(*selected);
}

std::string KeyedTable::LoadMemoBytes(std::int32_t field) {
  const auto block = MemoBytesBlock(field);
  return block ? memo_->ReadMemoBytes(*block) : std::string();
}

void KeyedTable::LoadMemoBytes(std::int32_t field, std::int64_t from, const MemoByteSink& sink) {
  if (const auto block = MemoBytesBlock(field)) memo_->ReadMemoBytes(*block, from, sink);
}

void KeyedTable::LoadMemoTextBytes(std::int32_t field, std::int64_t from, const MemoByteSink& sink,
                                   std::int64_t seen) {
  if (const auto block = MemoBytesBlock(field))
    memo_->ReadMemoBytes(*block, from, sink, true, seen);
}

std::int64_t KeyedTable::MemoByteCount(std::int32_t field) {
  const auto block = MemoBytesBlock(field);
  return block ? memo_->MemoByteCount(*block) : 0;
}

Text KeyedTable::GetFieldText(std::int32_t field) {
  // This must come first: it selects the field that CurrentField returns.
  Text text = GetValueText(field);
  const FieldDescriptor* selected = CurrentField();
  if (selected == nullptr || selected->Number != field || selected->Form != ValueForm::BinaryMemo) {
    return text;
  }
  // Without its memo file a table of the engine's own versions shows the
  // block number as stored; the other versions show nothing.
  if (!memo_) return IsWritableVersion(VersionByte()) ? text : Text{};
  if (FieldIsNull(field)) return {};
  const std::int64_t size = MemoByteCount(field);
  if (size == 0) return {};
  return "<binary, " + std::to_string(size) + " bytes>";
}

std::string_view KeyedTable::FieldTextView(std::int32_t field) {
  if (field >= 1 && field <= FieldCount() &&
      IsStoredForm(FieldArea()[static_cast<std::size_t>(field - 1)].Form) && !FieldIsNull(field)) {
    return StoredBytes(field);
  }
  // The text is kept in a member because a view of the returned temporary would dangle.
  field_text_ = GetFieldText(field);
  return field_text_;
}

std::int32_t KeyedTable::MemoLineCount() { return memo_ ? memo_->LineCount() : 0; }

Text KeyedTable::MemoLine(std::int32_t line) {
  // Relies on EndWithRunError not returning, since memo_ is null here and is used next.
  if (!memo_) EndWithRunError(ListIndexOutOfRange);
  return memo_->GetLine(line - 1);
}

std::uint8_t KeyedTable::MemoLineMark(std::int32_t line) {
  if (!memo_) EndWithRunError(ListIndexOutOfRange);
  return memo_->LineMark(line - 1);
}

}  // namespace orvel::engine
