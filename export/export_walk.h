#pragma once

// What the writers share: the facts of the fields taken once before a walk,
// the walk through the table with progress before each record and a stop
// between two records, the checked writes, and the joining of a memo's lines
// into one value. Nothing here touches the screen; the viewer's dialogs and
// orvel-export drive the writers alike, so their bytes are identical.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_slots.h"
#include "platform/code_page.h"

namespace orvel::exporting {

// The line end of the MySQL script, the comma-separated file and the
// structure listing.
inline constexpr char CrLf[] = "\r\n";

class TextForm;

// Called before each record is written, with that record's number and the
// table's record count. Returns true to go on, false to stop the walk there
// (the record is then not written). An empty function never stops.
using ExportProgress = std::function<bool(std::int32_t record_number, std::int32_t record_count)>;

// The facts of one field, taken once before a walk.
struct ExportField {
  std::uint16_t Number = 0;
  // As the table stores it (code page 437), or the long name its database
  // container gives it (engine::FieldLongName).
  std::string Name;
  char Type = 0;
  std::uint16_t Length = 0;
  std::uint8_t Decimals = 0;
  // How its value is read (engine::FieldValueForm).
  engine::ValueForm Form = engine::ValueForm::Character;
  std::uint32_t Offset = 0;  // in engine::RecordBytes
};

// The stored bytes of `field` in `record` (engine::RecordBytes): the value of
// a field of a stored form (engine::IsStoredForm) when the table marks it not
// NULL, as engine::FieldBytes gives it but without a call into the engine.
inline std::string_view StoredBytes(std::string_view record, const ExportField& field) {
  return record.substr(field.Offset, field.Length);
}

// The fields of the current table, in order.
std::vector<ExportField> ExportFields();

// True when one of `fields` is the null flags of Visual FoxPro: only then may
// engine::FieldIsNull be true.
bool MarksNulls(const std::vector<ExportField>& fields);

// Takes the null flags of Visual FoxPro out of `fields`: they are no column
// of any export, they make other values null. True when there were any.
bool DropNullFlags(std::vector<ExportField>& fields);

// `text` without the characters of code 0 to 32 at both ends.
std::string_view TrimControls(std::string_view text);

struct LineOutput;

// The record whose line is being built, handed to the builder: its bytes
// (as engine::RecordBytes gives them) and its memos. On the walk's second
// thread it is a copy the walking thread took, with the texts of its memos;
// otherwise it is the engine's current record.
class WalkedRecord {
 public:
  // The engine's current record; `output`, when given, is where the line
  // being built goes (see SpillLongLine), `scratch` room for a memo's bytes.
  WalkedRecord(LineOutput* output, std::string* scratch);
  // A copy of a record: its bytes, and the texts of the memos of
  // `memo_fields` (field numbers, in order), one each in `memo_texts`.
  WalkedRecord(std::string_view bytes, const std::vector<std::uint16_t>& memo_fields,
               const std::string_view* memo_texts);

  std::string_view Bytes() const { return bytes_; }

  // Appends the memo of field `field` to `out` in the output form `form`
  // gives, its lines joined: one blank after a hard line end and nothing
  // after a soft one (a line that the memo reader wrapped), so wrapped words
  // and paths come back whole. A memo of more than a megabyte writes the
  // line out as it goes (SpillLongLine), so no value is held whole.
  void AppendMemoText(std::string& out, const ExportField& field, const TextForm& form) const;

  // Appends the bytes of the binary memo of field `field` to `out` as
  // `encode` writes them (AppendHex, AppendBase64), read in pieces: every
  // piece but the last holds a multiple of `group` bytes, so that an
  // encoding of groups of bytes runs on across pieces. As with
  // AppendMemoText, the line is written out as it grows. Only for the
  // engine's current record (a table with binary memos is walked on one
  // thread).
  void AppendMemoBytes(std::string& out, const ExportField& field,
                       const std::function<void(std::string&, std::string_view)>& encode,
                       std::size_t group = 1) const;

  // Writes `line` out and empties it when it is the line of the walk's
  // output and holds more than a megabyte; otherwise does nothing.
  void SpillLongLine(std::string& line) const;

 private:
  std::string_view bytes_;
  // A copy's memos; none for the engine's current record.
  const std::vector<std::uint16_t>* memo_fields_ = nullptr;
  const std::string_view* memo_texts_ = nullptr;
  LineOutput* output_ = nullptr;
  std::string* scratch_ = nullptr;
};

// Appends the line of `record` to `line`, which may hold the lines of
// earlier records not yet written.
using RecordLineBuilder = std::function<void(const WalkedRecord& record, std::string& line)>;

// Makes a RecordLineBuilder with state of its own (value buffers, counts in
// atomics): WalkRecords may build the lines of two blocks of records at once
// on two threads, each with a builder of its own.
using LineBuilderMaker = std::function<RecordLineBuilder()>;

// Walks the current table from GoTop to its end with read-ahead on: for each
// acceptable record (every record unless the engine's ShowDeleted is off)
// calls `progress` with the record count taken at the start (a false result
// stops the walk), then `visit` with the record. Returns true when the end
// was reached.
bool WalkTable(const ExportProgress& progress,
               const std::function<void(const WalkedRecord& record)>& visit);

// WalkTable writing one line per record: builds the record's line and writes
// it to `out`; flushes `out` at the end. Returns true when the end was
// reached. A failed write ends the program with run-time error 101 naming
// `output_name`.
bool WalkRecords(std::ostream& out, const std::string& output_name, const ExportProgress& progress,
                 const RecordLineBuilder& build_line);

// WalkRecords with builders from `make_builder`. When every field is read
// from the record's bytes alone (no null flags, no binary forms) and
// `two_threads` allows it, the walking thread copies the records and memo
// texts in blocks and the lines of a block are built on either of two
// threads, in the order of the records: the builders may then call no
// engine operation but those of the WalkedRecord they are handed. The bytes
// written are those of the walk on one thread; a record whose memos pass
// 256 KB is built on the walking thread as there.
bool WalkRecords(std::ostream& out, const std::string& output_name, const ExportProgress& progress,
                 const LineBuilderMaker& make_builder, bool two_threads);

// Writes `bytes` to `out`; a failed write ends the program with run-time
// error 101 naming `output_name`.
void WriteChecked(std::ostream& out, const std::string& output_name, std::string_view bytes);

// Flushes `out`; a failure ends the program with run-time error 101 naming
// `output_name`.
void FlushChecked(std::ostream& out, const std::string& output_name);

// Appends `bytes` to `out` as hexadecimal digits, two a byte, in capitals.
void AppendHex(std::string& out, std::string_view bytes);

}  // namespace orvel::exporting
