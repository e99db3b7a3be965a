#include "engine/dbf_table.h"

namespace orvel::engine {

DbfTable::DbfTable(const Text& name) : DbfFile(name) {
  std::int32_t position = 1;
  std::uint16_t number = 1;
  for (auto& field : MutableFieldArea()) {
    field.Position = position;
    field.Number = number++;
    position += field.Length;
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
  if (CurrentRecord() == 0 || TableState() < TableOpen || RefuseWriteWhenReadOnly()) return;
  SetDeleted(deleted);
  MutableRecordBuffer()[0] = deleted ? DeletedFlag : NotDeletedFlag;
  DbfFile::PutRecord(CurrentRecord());
}

}  // namespace orvel::engine
