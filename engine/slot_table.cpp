/*
 * Puts replaceable hooks in front of what the lower table levels do with keys, notifications and
 * record acceptance. A key hook that gives false hands the call on to KeyedTable, while the record
 * filter can only narrow what KeyedTable accepts.
 */
#include "engine/slot_table.h"

#include <utility>

namespace orvel::engine {
namespace {

bool LeaveParseToEngine(const Text&, KeyDescriptor&) { return false; }
bool LeaveEvaluationToEngine(const KeyDescriptor&, Text&) { return false; }

}  // namespace

SlotTable::SlotTable(const Text& name, const Text& extension)
    : KeyedTable(name, extension),
      record_filter_(AcceptAllRecords),
      key_parse_hook_(LeaveParseToEngine),
      key_evaluation_hook_(LeaveEvaluationToEngine) {}

SlotTable::~SlotTable() = default;

void SlotTable::ReportError(std::int32_t code, std::int32_t context) {
  // Naming the class makes this a direct call; a virtual one would come back here endlessly.
  BufferedFile::ReportError(code, context);
}

KeyDescriptor SlotTable::ParseKey(const Text& expression) {
  KeyDescriptor descriptor;
  if (key_parse_hook_(LimitText(expression), descriptor)) return descriptor;
  return KeyedTable::ParseKey(expression);
}

Text SlotTable::EvaluateKey(const KeyDescriptor& descriptor) {
  Text key;
  // Only a key made by the hook passes through LimitText; the built-in key is returned as it
  // comes.
  if (key_evaluation_hook_(descriptor, key)) return LimitText(key);
  return KeyedTable::EvaluateKey(descriptor);
}

void SlotTable::Notify(std::int32_t first, std::int32_t second, std::int32_t third) {
  if (EngineNotifyHook) EngineNotifyHook(first, second, third);
}

bool SlotTable::IsAcceptable() {
  if (record_filter_ && !record_filter_()) return false;
  return KeyedTable::IsAcceptable();
}

void SlotTable::SetRecordFilter(RecordFilter filter) {
  record_filter_ = filter ? std::move(filter) : RecordFilter(AcceptAllRecords);
}

}  // namespace orvel::engine
