// DrawRecordPage and ShowStatusBar: what the browse screen shows of the
// current record, and the key hints at the bottom.

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/table_slots.h"
#include "export/number_text.h"
#include "front/table_text.h"
#include "front/viewer.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {
namespace {

const char* StatusBarText(StatusBarMode mode) {
  switch (mode) {
    case StatusBarMode::Browse:
      return "F^1^ Help  F^2^ Info  F^3^ Export  F^4^ List  F^5^ Goto  F^7^ Find  F^8^ Del  "
             "F^1^0^ Quit";
    case StatusBarMode::List:
      return "F^1^ Help  F^2^ Info  F^3^ Export  F^4^ Page  F^5^ Goto  F^7^ Find  F^8^ Del  "
             "F^1^0^ Quit";
    case StatusBarMode::Value:
      return "E^s^c^ Close  \x1B^\x1A^ Record  F^7^ Find";
    case StatusBarMode::Exit:
      return "E^s^c^ Exit";
    case StatusBarMode::Info:
      return "E^s^c^ Exit  F^2^ Write Info to file";
    case StatusBarMode::Abort:
      return "E^s^c^ Abort";
    case StatusBarMode::Tables:
      return "F^1^ Help  E^n^t^e^r^ Open  \x18^\x19^ Table  \x1B^\x1A^ Columns  F^1^0^ E^s^c^ Quit";
  }
  return "";
}

}  // namespace

int FieldRow(std::int32_t field) { return field - Browse.PageFirstField + 3; }

int ValueColumn() { return FieldNameColumn + Browse.NameWidth + 1; }

int ValueRoom() { return screen::ScreenWidth() - ValueColumn(); }

int RecordPageNameWidth() {
  std::size_t width = 10;
  for (std::int32_t i = 1; i <= ShownFieldCount(); ++i)
    width = std::max(width, engine::FieldLongName(static_cast<std::uint16_t>(i)).size());
  return static_cast<int>(std::min<std::size_t>(width, MaxNameWidth));
}

engine::Text FieldShownText(std::uint16_t field) {
  if (engine::FieldType(field) != 'M') return engine::FieldText(field);
  if (!Browse.MemoFileFound) return "memofile not found";
  engine::LoadMemoFirstLine(engine::FieldName(field));
  return engine::MemoLineCount() > 0 ? engine::MemoLine(1) : engine::Text{};
}

std::int32_t ShownFieldCount() {
  std::int32_t count = engine::FieldCount();
  while (count > 0 && engine::FieldValueForm(static_cast<std::uint16_t>(count)) ==
                          engine::ValueForm::NullFlags) {
    --count;
  }
  return count;
}

void DrawRecordPage() {
  auto& console = screen::ActiveConsole();
  const int w = screen::ScreenWidth();
  const std::int32_t page_size = Browse.PageSize;
  console.SetCurrentAttribute(PageColour);

  const std::int32_t record_count = engine::RecordCount();
  const int count_width = static_cast<int>(exporting::NumberText(record_count, 0).size());
  const std::int32_t field_count = ShownFieldCount();
  // A table without fields still shows one page, an empty one.
  const std::int32_t pages = std::max<std::int32_t>(1, (field_count + page_size - 1) / page_size);
  // The record indicator (2L + 1 characters from column 2), a blank, and the
  // page indicator from column 2L + 4.
  DrawTopBar(exporting::NumberText(engine::RecordNumber(), count_width) + "/" +
             exporting::NumberText(record_count, count_width) + " page " +
             exporting::NumberText(Browse.PageFirstField / page_size + 1, 0) + "/" +
             exporting::NumberText(pages, 0));

  screen::WriteAt(2, 2, engine::IsDeleted() ? "Deleted    TRUE " : "Deleted    FALSE",
                  DeletedLineColour);

  Browse.PageLastField = std::min(field_count, Browse.PageFirstField + page_size - 1);
  const auto value_room = static_cast<std::size_t>(ValueRoom());
  for (std::int32_t i = Browse.PageFirstField; i <= Browse.PageLastField; ++i) {
    const auto field = static_cast<std::uint16_t>(i);
    const int row = FieldRow(i);
    // dBase 7 names reach 31 characters, a database container's long names
    // 128; the values start after the name column.
    const engine::Text name =
        engine::FieldLongName(field).substr(0, static_cast<std::size_t>(Browse.NameWidth));
    WriteTableText(FieldNameColumn, row, name, name.size(), FieldNameColour);
    if (engine::FieldType(field) == 'M') {
      console.MoveCursor(ValueColumn(), row);
      console.ClearLineEnd();
      WriteTableText(ValueColumn(), row, FieldShownText(field), value_room, PageColour);
      continue;
    }
    engine::Text value = engine::FieldText(field);
    // A value that fits in the columns from the value column to the last one
    // reaches the last column; a longer one is cut one column short of it.
    if (std::max<std::size_t>(engine::FieldLength(field), value.size()) >
        static_cast<std::size_t>(w - ValueColumn() + 1)) {
      value.resize(std::min(value.size(), value_room));
    }
    // Decoded values, and NULL or shorter ones, need not cover the value of
    // the record shown before.
    if (value.size() < engine::FieldLength(field) ||
        !engine::IsStoredForm(engine::FieldValueForm(field))) {
      console.MoveCursor(ValueColumn(), row);
      console.ClearLineEnd();
    }
    WriteTableText(ValueColumn(), row, value, value.size(), PageColour);
  }
}

void ShowStatusBar(StatusBarMode mode) {
  auto& console = screen::ActiveConsole();
  const int w = screen::ScreenWidth();
  const int h = screen::ScreenHeight();
  console.SetTextRegion(1, 1, w, h);
  screen::FillArea(1, h, w, h, BarColour, ' ');
  console.SetCurrentAttribute(BarColour);
  screen::WriteMarked(2, h, StatusBarText(mode), BarKeyColour);
  console.SetTextRegion(1, 2, w, h - 1);
  console.SetCurrentAttribute(PageColour);
}

}  // namespace orvel::front
