#pragma once

// SlotTable: the last level of a table, the one the table slots create. It
// sends every error of every level to EngineErrorHook, asks its record filter
// before the deleted-record rule whether a record is acceptable, and offers
// key expressions to its key hooks before the built-in parser and evaluation.

#include <functional>
#include <utility>

#include "engine/database_container.h"
#include "engine/keyed_table.h"
#include "engine/table_slots.h"

namespace orvel::engine {

// Fills the descriptor for an expression and gives true, or gives false to
// leave it to the built-in parser.
using KeyParseHook = std::function<bool(const Text& expression, KeyDescriptor& descriptor)>;
// Produces the key text and gives true, or gives false to leave it to the
// built-in evaluation.
using KeyEvaluationHook = std::function<bool(const KeyDescriptor& descriptor, Text& key)>;

class SlotTable final : public KeyedTable {
 public:
  // Constructs the table levels from `name` (without extension) and the
  // table file's `extension`; the record filter accepts every record and the
  // key hooks leave everything to the built-in operations.
  explicit SlotTable(const Text& name, const Text& extension = DefaultTableExtension);
  ~SlotTable() override;

  // Passes the error to EngineErrorHook with the table's file name.
  void ReportError(std::int32_t code, std::int32_t context) override;
  KeyDescriptor ParseKey(const Text& expression) override;
  Text EvaluateKey(const KeyDescriptor& descriptor) override;
  // Passes the three values to EngineNotifyHook.
  void Notify(std::int32_t first, std::int32_t second, std::int32_t third) override;
  // The record filter first, then the deleted-record rule.
  bool IsAcceptable() override;

  // Replaces the record filter; an empty filter accepts every record.
  void SetRecordFilter(RecordFilter filter);

  // The names the table's database container gives it (LookUpLongNames).
  const LongNames& ContainerNames() const { return container_names_; }
  void SetContainerNames(LongNames names) { container_names_ = std::move(names); }

 private:
  LongNames container_names_;
  RecordFilter record_filter_;
  KeyParseHook key_parse_hook_;
  KeyEvaluationHook key_evaluation_hook_;
};

// The table of the current slot, or nullptr when the slot is empty. For the
// engine's own tests and tools; the front end goes through table_slots.h.
SlotTable* CurrentSlotTable();

}  // namespace orvel::engine
