#include "engine/dbf_table.h"

namespace orvel::engine {

DbfTable::DbfTable(const Text& name, const Text& extension) : DbfFile(name, extension) {
  std::int32_t position = 1;
  std::uint16_t number = 1;
  for (auto& field : MutableFieldArea()) {
    field.Position = position;
    field.Number = number++;
    position += field.Length;
  }
  for (const auto& field : FieldArea()) {
    if (field.Form == ValueForm::NullFlags) {
      null_flags_ = &field;
      break;
    }
  }
  memo_flag_ = HasMemoFields(VersionByte());
  SetDeleted(false);
}

DbfTable::~DbfTable() = default;

void DbfTable::SetDeletedMark() { WriteDeletedMark(true); }

void DbfTable::ClearDeletedMark() { WriteDeletedMark(false); }

void DbfTable::WriteDeletedMark(bool deleted) {
  // With no record current there is nothing to mark; writing would append a
  // record the user never made.
  mark_written_ = RewriteDeletedMark(deleted);
}

}  // namespace orvel::engine
