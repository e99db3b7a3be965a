/*
 * Keeps up to 40 tables in numbered slots and forwards the front end's calls to the table in the
 * current slot. SelectTable chooses the slot, UseTable or UseTableFile fills it, and the record,
 * field and memo functions then reach the table through RequireTable, which ends with
 * NoTableSelected when there is none. The slots, the current number and a shortcut pointer to the
 * current table form one shared state that has to be changed together. Closing goes through
 * DestroySlotTable, whereas StartEngine drops the tables without it.
 */
#include "engine/table_slots.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "engine/buffered_file.h"
#include "engine/dates.h"
#include "engine/dbf_file.h"
#include "engine/line_list.h"
#include "engine/memo_file.h"
#include "engine/run_error.h"
#include "engine/slot_table.h"
#include "platform/exit_steps.h"
#include "platform/posix_file.h"

namespace orvel::engine {
namespace {

constexpr std::uint8_t SlotCount = 40;

struct TableSlotsState {
  // The list of open files must outlive the tables in the slots, which
  // leave it when they go: what is constructed first is destroyed last.
  TableSlotsState() { OpenFilesList(); }

  std::array<std::unique_ptr<SlotTable>, SlotCount> Slots;
  // Counted from 1: slot 1 is Slots[0] and slot 40 is Slots[39].
  std::uint8_t CurrentSlot = 1;
  // Does not own the table. It is either null or the table in the entry of CurrentSlot, so code
  // that empties or fills that entry must update it too.
  SlotTable* CurrentTable = nullptr;
};

TableSlotsState& TableSlots() {
  // Constructed at the first call, so the state is ready whenever it is first asked for, whatever
  // the order in which other static objects are set up.
  static TableSlotsState state;
  return state;
}

// Gives the owning entry itself by reference, so that callers can move a table in or out. The
// index relies on SelectTable keeping CurrentSlot within 1 to 40.
std::unique_ptr<SlotTable>& CurrentSlotEntry() {
  return TableSlots().Slots[TableSlots().CurrentSlot - 1];
}

void DefaultErrorHook(int code, std::int32_t context, const std::string& file) {
  // Since this throws, the table code that reported the error does not go on. Only a replaced hook
  // can return, and OpenIntoCurrentSlot checks the table's state for that case.
  EndWithRunError(code, context, file, CurrentErrorDetail());
}

void IgnoreNotification(std::int32_t, std::int32_t, std::int32_t) {}

SlotTable& RequireTable() {
  if (TableSlots().CurrentTable == nullptr) EndWithRunError(NoTableSelected);
  return *TableSlots().CurrentTable;
}

// Closes the table `slot` holds and empties the slot. The slot is emptied
// first, so a failing close never leaves a half-closed table behind in it.
void DestroySlotTable(std::unique_ptr<SlotTable>& slot) {
  std::unique_ptr<SlotTable> table = std::move(slot);
  // The shortcut is cleared before Destroy runs: if Destroy throws, the local owner frees the
  // table on the way out and nothing still points at it.
  if (TableSlots().CurrentTable == table.get()) TableSlots().CurrentTable = nullptr;
  if (table) table->Destroy();
}

// The exit step of the slots: every table is closed, also when closing one
// of them fails; the first failure is passed on once all are closed.
void SlotsExitStep() {
  std::optional<RunError> first_error;
  for (auto& slot : TableSlots().Slots) {
    try {
      DestroySlotTable(slot);
    } catch (const RunError& error) {
      // With failures in slots 2 and 5, the one from slot 2 is kept and the other is dropped.
      if (!first_error) first_error = error;
    }
  }
  TableSlots().CurrentTable = nullptr;
  if (first_error) throw *first_error;
}

}  // namespace

std::string DefaultTableExtension = ".DBF";
std::uint8_t DateFormat = 0;
bool CenturyOn = false;
bool ShowDeleted = true;
std::int32_t ReadAheadLimit = 32768;

ErrorHook EngineErrorHook = DefaultErrorHook;
NotifyHook EngineNotifyHook = IgnoreNotification;

bool AcceptAllRecords() { return true; }

SlotTable* CurrentSlotTable() { return TableSlots().CurrentTable; }

void StartEngine() {
  // Open tables are dropped without writing: a new run starts from nothing.
  for (auto& slot : TableSlots().Slots) slot.reset();
  // The loop above frees the tables without DestroySlotTable, so the shortcut has to be cleared
  // here.
  TableSlots().CurrentTable = nullptr;
  TableSlots().CurrentSlot = 1;

  // These settings repeat the initial values of the definitions above; a changed default has to be
  // changed in both places.
  DefaultTableExtension = ".DBF";
  DateFormat = 0;
  CenturyOn = false;
  ShowDeleted = true;
  ReadAheadLimit = 32768;
  LockRetryLimit = 1000;
  platform::LockWaitMilliseconds = 2000;
  ResetCurrentCentury();

  // Comes after the slots are emptied, because tables leave this list as they are destroyed.
  ResetOpenFilesList();
  platform::RegisterExitStep("release file locks", EngineExitStep);
  platform::RegisterExitStep("close all tables", SlotsExitStep);
  // Hooks installed before StartEngine are replaced here, so a caller sets its own afterwards.
  EngineErrorHook = DefaultErrorHook;
  EngineNotifyHook = IgnoreNotification;
}

void SelectTable(std::uint8_t slot) {
  // A number outside 1 to 40, such as 0 or 41, changes nothing: the former slot stays current.
  if (slot < 1 || slot > SlotCount) return;
  TableSlots().CurrentSlot = slot;
  // An empty slot makes this null. Selecting it is no error, but the next call that needs a table
  // ends with 1008.
  TableSlots().CurrentTable = CurrentSlotEntry().get();
}

namespace {

// Builds and opens the table in a local owner and moves it into the slot as the last step. An
// early return or an exception therefore frees it and leaves the slot empty, as the callers have
// already closed the former table.
void OpenIntoCurrentSlot(const Text& name, const Text& extension) {
  auto table = std::make_unique<SlotTable>(name, extension);
  // A table whose construction or opening was reported (and the hook
  // returned) never enters a slot: every later operation then ends with 1008
  // instead of working on a table that is not there.
  if (table->TableState() == TableNoFile) return;
  table->OpenTable();
  if (table->TableState() != TableOpen) return;
  // Needs the opened table as well as the full file name, so it cannot move ahead of OpenTable.
  table->SetContainerNames(LookUpLongNames(name + extension, *table));
  CurrentSlotEntry() = std::move(table);
  TableSlots().CurrentTable = CurrentSlotEntry().get();
}

}  // namespace

void UseTable(const Text& name) {
  // The old table goes first, even if the new one then fails to open. An empty name thus simply
  // closes the current slot.
  DestroySlotTable(CurrentSlotEntry());
  if (name.empty()) return;
  OpenIntoCurrentSlot(name, DefaultTableExtension);
}

void UseTableFile(const std::string& path) {
  DestroySlotTable(CurrentSlotEntry());
  if (path.empty()) return;
  // The extension starts at the last "." of the name part.
  const std::size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const std::size_t dot = path.rfind('.');
  // A dot in a directory name does not count. "dir/x.dbf" splits into "dir/x" and ".dbf", but in
  // "a.b/data" the dot at 1 lies before the name at 4, so the whole path is the name and the
  // extension is empty.
  const std::size_t split = dot == std::string::npos || dot < name_start ? path.size() : dot;
  OpenIntoCurrentSlot(path.substr(0, split), path.substr(split));
}

void CloseAllTables() {
  for (auto& slot : TableSlots().Slots) DestroySlotTable(slot);
  // CurrentSlot is kept, so the next UseTable fills the same slot as before.
  TableSlots().CurrentTable = nullptr;
}

void GoTop() { RequireTable().LoadRecord(FirstRecord); }

void GoBottom() { RequireTable().LoadRecord(LastRecord); }

// A number that cannot be reached leaves the position as it was. The stored count is compared
// first, so the records are counted again only for a number beyond it: with 10 stored and 11
// counted, record 11 is loaded and 12 is ignored.
void GoToRecord(std::int32_t record_number) {
  SlotTable& table = RequireTable();
  if (record_number < 1) return;
  // A record appended by another program since the last count is reachable too.
  if (record_number > table.StoredRecordCount() && record_number > table.CountRecords()) return;
  table.LoadRecord(record_number);
}

void SkipRecords(std::int32_t count) { RequireTable().SkipRecords(count); }

std::int32_t RecordNumber() { return RequireTable().CurrentRecord(); }

std::int32_t RecordCount() { return RequireTable().CountRecords(); }

bool AtEof() { return RequireTable().AtEof(); }

bool AtBof() { return RequireTable().AtBof(); }

bool IsDeleted() { return RequireTable().IsDeleted(); }

bool DeleteRecord() {
  SlotTable& table = RequireTable();
  table.SetDeletedMark();
  // Setting the mark gives no result here, so whether it was written is asked afterwards.
  return table.MarkWritten();
}

bool RecallRecord() {
  SlotTable& table = RequireTable();
  table.ClearDeletedMark();
  return table.MarkWritten();
}

bool IsReadOnly() { return RequireTable().IsReadOnly(); }

std::uint16_t FieldCount() { return static_cast<std::uint16_t>(RequireTable().FieldCount()); }

Text FieldName(std::uint16_t field) { return RequireTable().GetFieldName(field); }

Text FieldLongName(std::uint16_t field) {
  SlotTable& table = RequireTable();
  const auto& names = table.ContainerNames().FieldNames;
  // Fields count from 1 and the names from 0: with three container names, field 3 takes names[2],
  // while field 4 falls back to the table's own field name.
  if (field >= 1 && field <= names.size()) return names[field - 1U];
  return table.GetFieldName(field);
}

Text TableLongName() { return RequireTable().ContainerNames().TableName; }

std::string LongNamesWarning() { return RequireTable().ContainerNames().Warning; }

char FieldType(std::uint16_t field) { return RequireTable().GetFieldType(field); }

std::uint16_t FieldLength(std::uint16_t field) { return RequireTable().GetFieldLength(field); }

std::uint8_t FieldDecimals(std::uint16_t field) { return RequireTable().GetFieldDecimals(field); }

Text FieldText(std::uint16_t field) { return RequireTable().GetFieldText(field); }

bool FieldIsNull(std::uint16_t field) { return RequireTable().FieldIsNull(field); }

std::string FieldMemoBytes(std::uint16_t field) { return RequireTable().LoadMemoBytes(field); }

void FieldMemoBytes(std::uint16_t field, std::int64_t from,
                    const std::function<bool(std::string_view)>& sink) {
  RequireTable().LoadMemoBytes(field, from, sink);
}

void FieldMemoTextBytes(std::uint16_t field, std::int64_t from,
                        const std::function<bool(std::string_view)>& sink, std::int64_t seen) {
  RequireTable().LoadMemoTextBytes(field, from, sink, seen);
}

std::int64_t FieldMemoSize(std::uint16_t field) { return RequireTable().MemoByteCount(field); }

std::string_view FieldBytes(std::uint16_t field) { return RequireTable().FieldTextView(field); }

// A field number out of range is treated as plain character data instead of raising an error.
ValueForm FieldValueForm(std::uint16_t field) {
  SlotTable& table = RequireTable();
  if (field < 1 || field > table.FieldCount()) return ValueForm::Character;
  const ValueForm form = table.FieldArea()[field - 1U].Form;
  // Without its memo file a table of the engine's own versions shows the
  // block number of a binary memo as stored.
  if (form == ValueForm::BinaryMemo && !table.HasMemoFile() &&
      IsWritableVersion(table.VersionByte())) {
    return ValueForm::Character;
  }
  return form;
}

// The view refers to the table's record buffer without copying it, so it must not be kept beyond
// the table. Its length is the smaller of buffer and record length: a 20-byte buffer with 15-byte
// records shows 15 bytes.
std::string_view RecordBytes() {
  const SlotTable& table = RequireTable();
  const auto& record = table.RecordBuffer();
  return {reinterpret_cast<const char*>(record.data()),
          std::min(record.size(), static_cast<std::size_t>(table.RecordLength()))};
}

std::uint32_t FieldOffset(std::uint16_t field) {
  SlotTable& table = RequireTable();
  if (field < 1 || field > table.FieldCount()) return 0;
  return static_cast<std::uint32_t>(table.FieldArea()[field - 1U].Position);
}

Text FieldTextByName(const Text& name) { return RequireTable().GetStoredTextByName(name); }

long double FieldNumericValue(std::uint16_t field) { return RequireTable().GetNumber(field); }

void LoadMemo(const Text& field_name) { RequireTable().LoadMemo(field_name); }

void LoadMemoFirstLine(const Text& field_name) { RequireTable().LoadMemo(field_name, 1); }

void LoadMemoText(const Text& field_name, const std::function<void(std::string_view)>& sink) {
  RequireTable().LoadMemoText(field_name, sink);
}

void LoadMemoText(std::uint16_t field, const std::function<void(std::string_view)>& sink) {
  RequireTable().LoadMemoText(static_cast<std::int32_t>(field), sink);
}

std::int32_t MemoLineCount() { return RequireTable().MemoLineCount(); }

Text MemoLine(std::int32_t line) { return RequireTable().MemoLine(line); }

LineEnd MemoLineEnd(std::int32_t line) {
  // Any mark other than SoftLineEnd counts as a hard end.
  return RequireTable().MemoLineMark(line) == SoftLineEnd ? LineEnd::Soft : LineEnd::Hard;
}

bool HasMemoFile() { return RequireTable().HasMemoFile(); }

std::uint8_t LanguageDriver() { return RequireTable().Header().LanguageDriver(); }

Text MemoFileExtension() { return RequireTable().MemoFileExtension(); }

Text TableFileDate() {
  // Reads the shortcut directly because an empty slot gives an empty text here, not error 1008.
  SlotTable* table = TableSlots().CurrentTable;
  if (table == nullptr) return {};
  const platform::LocalDate date = table->LastWriteDate();
  return CalendarDateText(date.Year, date.Month, date.Day);
}

// The filter belongs to the table, not the slot: a table opened later starts with AcceptAllRecords
// and needs its filter set again.
void SetRecordFilter(RecordFilter filter) { RequireTable().SetRecordFilter(std::move(filter)); }

void SetReadAhead(bool on) { RequireTable().SetReadAhead(on); }

}  // namespace orvel::engine
