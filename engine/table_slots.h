#pragma once

// The procedural interface of the table engine: 40 numbered table slots and a
// current selection. Every operation below except SelectTable, UseTable,
// CloseAllTables and TableFileDate first checks that a table is selected and
// ends the program with run-time error 1008 when none is. All other failures
// end the program through the error hook with a RunError (engine/run_error.h).
// Texts are bytes in code page 437, unconverted.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/text.h"
#include "engine/value_form.h"

namespace orvel::engine {

// ---- Settings (engine-wide) ----
// Appended to every table name when a table is opened or created.
extern std::string DefaultTableExtension;  // ".DBF"
extern std::uint8_t DateFormat;            // 0..10, the picture of date texts
extern bool CenturyOn;                     // four-digit years in date texts
extern bool ShowDeleted;                   // deleted records count as acceptable
extern std::int32_t ReadAheadLimit;        // largest read-ahead buffer in bytes (32768)

// ---- Hooks ----
// Receives every error a table reports. The default throws RunError(code, context, file).
using ErrorHook = std::function<void(int code, std::int32_t context, const std::string& file)>;
extern ErrorHook EngineErrorHook;
using NotifyHook = std::function<void(std::int32_t, std::int32_t, std::int32_t)>;
extern NotifyHook EngineNotifyHook;

using RecordFilter = std::function<bool()>;
bool AcceptAllRecords();

// Start-up of the engine: sets the settings to their built-in values, creates
// the list of open files, registers the exit steps (locks, then slots), empties
// the slots and sets the default hooks. Safe to call again: tests and fuzz
// targets call it to start each case from a clean engine (any open tables are
// dropped without writing).
void StartEngine();

// ---- Slots ----
void SelectTable(std::uint8_t slot);  // 1..40; other numbers are ignored
// Opens the table `name` + DefaultTableExtension into the current slot; an
// empty name only closes the current slot.
void UseTable(const Text& name);
// Opens the table file `path` as named, whatever its extension (or none),
// into the current slot: the file of exactly that name when there is one,
// else one whose name differs only in case. Its memo file is looked up under
// the table's name with the extension ".dbt" spelled in the case of the
// table's extension first (t.dbt for t.dbf, T.DBT for T.DBF), then without
// regard to case.
void UseTableFile(const std::string& path);
void CloseAllTables();

// ---- Navigation ----
void GoTop();
void GoBottom();
void GoToRecord(std::int32_t record_number);  // ignored outside 1..record count
void SkipRecords(std::int32_t count);
std::int32_t RecordNumber();  // 0 before any record was read
std::int32_t RecordCount();   // from the file size
bool AtEof();
// True after a move backwards went past the first acceptable record.
bool AtBof();

// ---- Deleted mark ----
bool IsDeleted();
// Set or clear the deleted mark of the current record in the file at once:
// the record is read again under its lock, so only the mark changes, and it
// is what the field operations see afterwards. False, with nothing written,
// when no record is current or the record is no longer in the file.
bool DeleteRecord();
bool RecallRecord();
// True when the current table could be opened for reading only; writes to it
// end the program with run-time error 5.
bool IsReadOnly();

// ---- Fields (numbered from 1; out-of-range numbers give empty results) ----
std::uint16_t FieldCount();
Text FieldName(std::uint16_t field);
// The long name of the field: the name the table's Visual FoxPro database
// container gives it (engine/database_container.h), else FieldName.
Text FieldLongName(std::uint16_t field);
// The long name the database container gives the table; "" for none.
Text TableLongName();
// Why the table keeps its stored names although its header names a database
// container (not found, unreadable, or not listing the table or all its
// fields): one line; "" when nothing is amiss.
std::string LongNamesWarning();
char FieldType(std::uint16_t field);
// Up to 16 bits: C fields of FoxPro, Clipper and Harbour reach beyond 255.
std::uint16_t FieldLength(std::uint16_t field);
std::uint8_t FieldDecimals(std::uint16_t field);
// The value as a user reads it: the stored bytes in the tables of versions
// 0x03, 0x83, 0x8B and 0xF5; in the other versions the decoded value of the
// binary types (I + B O Y T @ V Q), "<binary, N bytes>" for a memo of binary
// data (G P W, B in dBase 7), and "" for a NULL value.
Text FieldText(std::uint16_t field);
// True when the table marks the value NULL (the _NullFlags field of Visual
// FoxPro).
bool FieldIsNull(std::uint16_t field);
// How the value of field `field` is read (engine/value_form.h): what
// FieldText gives for it is the stored bytes for the stored forms (every
// field of the versions 0x03, 0x83, 0x8B and 0xF5 but its binary memos), a
// decoded Int32, Double, Currency (4 decimals) or DateTime ("YYYY-MM-DD
// hh:mm:ss", "" for none), a VarChar or VarBinary cut to its length, for a
// BinaryMemo "<binary, N bytes>" (the bytes by FieldMemoBytes), and "" for the
// NullFlags system field, never shown as a field. A binary memo of a table of
// the engine's own versions without its memo file is Character: its stored
// block number. Character for no such field.
ValueForm FieldValueForm(std::uint16_t field);
// The bytes of the binary memo (G P W, B in dBase 7) of field `field` of the
// current record; "" for none or without a memo file.
std::string FieldMemoBytes(std::uint16_t field);
// The same bytes from byte `from` on, handed to `sink` in pieces of at most
// 32 KB until they end or `sink` gives false: a memo of any size is read in
// constant memory (MemoFile::ReadMemoBytes).
void FieldMemoBytes(std::uint16_t field, std::int64_t from,
                    const std::function<bool(std::string_view)>& sink);
// The stored bytes of the text of memo field `field` (M) from byte `from` on,
// in pieces as FieldMemoBytes gives them: up to where the text ends as
// LoadMemoText ends it, its line ends not yet joined. A text that ends at
// 0x1A (dBase III) is read from its start to find that end, except the first
// `seen` bytes, which the caller was handed before: reading on from a byte it
// has reached then costs as much as at the start.
void FieldMemoTextBytes(std::uint16_t field, std::int64_t from,
                        const std::function<bool(std::string_view)>& sink, std::int64_t seen = 0);
// The number of bytes FieldMemoBytes gives, from the memo's block header where
// it holds the length (nothing of the data is read then); 0 for none.
std::int64_t FieldMemoSize(std::uint16_t field);
// FieldText without a copy where the value is the stored bytes (a view into
// the record buffer); valid until the record changes or the next FieldBytes.
std::string_view FieldBytes(std::uint16_t field);
// The bytes of the current record as the table stores them: the deletion
// mark, then each field at its FieldOffset; valid until the record changes.
// For writers that walk many records: a field of a stored form
// (IsStoredForm) that is not NULL is then read without a call per field.
std::string_view RecordBytes();
// Where field `field` starts in RecordBytes; 0 for no such field.
std::uint32_t FieldOffset(std::uint16_t field);
Text FieldTextByName(const Text& name);
long double FieldNumericValue(std::uint16_t field);

// ---- Memos ----
// Reads the memo of field `field_name` of the current record into the memo
// line list. A table without a memo file gives an empty list.
void LoadMemo(const Text& field_name);
// LoadMemo for a reader that needs only the first line: reading stops soon
// after it (at the end of its memo block), so MemoLineCount may be below
// the memo's full count. A long memo costs nothing more to show than a short one.
void LoadMemoFirstLine(const Text& field_name);
std::int32_t MemoLineCount();
// Reads the memo of field `field_name` of the current record and hands its
// text to `sink` in pieces, joined the way the exports write a memo: the
// lines MemoLine gives, with one blank after a hard line end (but the last
// line's) and nothing after a soft one. Faster than LoadMemo and the lines;
// the memo line list is left empty. Nothing without a memo file.
void LoadMemoText(const Text& field_name, const std::function<void(std::string_view)>& sink);
// LoadMemoText of memo field number `field`: for walks, which know the
// number, without the look-up of the name.
void LoadMemoText(std::uint16_t field, const std::function<void(std::string_view)>& sink);
// Line `line` (from 1) without its line-end mark; outside 1..MemoLineCount
// ends the program with run-time error 213.
Text MemoLine(std::int32_t line);
// How line `line` ended in the memo: a hard line end (CR LF or the end of the
// text) or a soft one made by wrapping (0x8D). Run-time error 213 outside the range.
enum class LineEnd : std::uint8_t { Hard, Soft };
LineEnd MemoLineEnd(std::int32_t line);
// True when the current table has a memo file attached.
bool HasMemoFile();
// The extension of the current table's memo file, spelled as the table's
// (MemoExtensionFor): ".dbt" or ".DBT", ".fpt" or ".FPT" for the FoxPro
// versions; whether or not the file exists.
Text MemoFileExtension();

// ---- Other ----
Text TableFileDate();  // the table file's last-write date in the active picture
// The language driver id of the current table's header (byte 29), 0 for none.
std::uint8_t LanguageDriver();
void SetRecordFilter(RecordFilter filter);
// Switches the read-ahead buffer of the current table on or off; long walks
// through the whole table switch it on.
void SetReadAhead(bool on);

}  // namespace orvel::engine
