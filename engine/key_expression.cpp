#include "engine/key_expression.h"

#include "engine/dbf_table.h"
#include "engine/run_error.h"
#include "engine/text.h"

namespace orvel::engine {
namespace {

constexpr std::int32_t ContextParseKey = 2101;

// The wrappers an item may carry; they leave the item's text as stored.
constexpr const char* Wrappers[] = {"STR(", "DTOC(", "DTOS("};

// Adds one item of a key expression to `key` at place `place`.
void AddKeyItem(DbfTable& table, Text item, int place, KeyDescriptor& key) {
  item = UpperText(TrimLeft(TrimRight(item)));
  if (item.empty()) return;  // the place stays 0
  bool wrapped = false;
  for (const Text wrapper : Wrappers) {
    if (item.starts_with(wrapper)) {
      item.erase(0, wrapper.size());
      item = item.substr(0, item.find(')'));
      wrapped = true;
      break;
    }
  }
  const FieldDescriptor* field = table.FindField(item);
  if (field == nullptr) {
    table.ReportError(NoSuchKeyField, ContextParseKey);
    return;
  }
  if (!wrapped && field->Type != 'C' && place == 0) {
    key.KeyType = field->Type;
    key.KeyDecimals = field->Decimals;
  }
  key.KeyLength = static_cast<std::int16_t>(key.KeyLength + field->Length);
  key.FieldNumbers[place] = static_cast<std::int16_t>(field->Number);
}

}  // namespace

KeyDescriptor ParseKey(DbfTable& table, const Text& expression) {
  KeyDescriptor key;
  Text rest = LimitText(expression);
  // A key whose first item is a bare non-character field is that field
  // alone: the loop ends as soon as the key type is no longer "C".
  for (int place = 0; !rest.empty() && place < KeyItemLimit && key.KeyType == 'C'; ++place) {
    const std::size_t plus = rest.find('+');
    AddKeyItem(table, rest.substr(0, plus), place, key);
    rest = plus == Text::npos ? Text() : TrimLeft(rest.substr(plus + 1));
  }
  return key;
}

Text EvaluateKey(DbfTable& table, const KeyDescriptor& descriptor) {
  Text key;
  for (const std::int16_t field : descriptor.FieldNumbers) {
    if (field == 0) break;
    key += table.GetStoredText(field);
    if (key.size() >= TextLimit) break;
  }
  return LimitText(key);
}

}  // namespace orvel::engine
