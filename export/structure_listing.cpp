/*
 * Turns what the engine knows of the current table into the text lines of a structure listing. The
 * functions keep no state: each call asks the engine again, so the table must be the current one
 * whenever a line is built. InfoWriter joins the pieces: its Head holds the whole listing, made
 * from FileFactLines and one StructureLine per field, and its other methods add nothing to it.
 */
#include "export/structure_listing.h"

#include <algorithm>

#include "export/export_walk.h"
#include "export/number_text.h"

namespace orvel::exporting {

namespace {

// `text` with blanks added on the left up to `width`; a longer text stays whole.
std::string AlignRight(std::string text, std::size_t width) {
  // The sizes are unsigned: without this test, a longer text would make the difference wrap to a
  // huge count.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::int32_t RecordSize() {
  std::int32_t size = 0;
  const int field_count = engine::FieldCount();
  for (int field = 1; field <= field_count; ++field) {
    size += engine::FieldLength(static_cast<std::uint16_t>(field));
  }
  return size;
}

std::size_t NameColumnWidth() {
  std::size_t width = 10;
  const int field_count = engine::FieldCount();
  for (int field = 1; field <= field_count; ++field)
    width = std::max(width, engine::FieldName(static_cast<std::uint16_t>(field)).size());
  return width;
}

engine::Text StructureLine(std::uint16_t field) {
  engine::Text line = NumberText(field, 5);
  line += "  ";
  // The width is worked out again over all fields for each line, so lines built one at a time
  // still align: with a longest name of 12 characters, NAME gets 8 blanks before it.
  line += AlignRight(engine::FieldName(field), NameColumnWidth());
  line += "  ";
  line += engine::FieldType(field);
  line += "  ";
  line += NumberText(engine::FieldLength(field), 2);
  line += ',';
  line += NumberText(engine::FieldDecimals(field), 1);
  const engine::Text long_name = engine::FieldLongName(field);
  // A long name equal to the field name would only say the same twice, so the line then ends at
  // the decimal count.
  if (long_name != engine::FieldName(field)) {
    line += "  ";
    line += long_name;
  }
  return line;
}

std::string FieldCountText() {
  const int field_count = engine::FieldCount();
  int system = 0;
  for (int field = 1; field <= field_count; ++field) {
    // The value form marks a system field, not its name.
    if (engine::FieldValueForm(static_cast<std::uint16_t>(field)) == engine::ValueForm::NullFlags) {
      ++system;
    }
  }
  std::string text = NumberText(field_count - system, 0);
  if (system > 0) text += " (" + NumberText(system, 0) + " system)";
  return text;
}

std::array<std::string, 4> FileFactLines() {
  return {"Last update     : " + engine::TableFileDate(), "Number of fields: " + FieldCountText(),
          "Number of recs  : " + NumberText(engine::RecordCount(), 0),
          "Record size     : " + NumberText(RecordSize(), 0)};
}

namespace {

class InfoWriter final : public TableWriter {
 public:
  explicit InfoWriter(const TableFacts& facts) : facts_(facts) {}

  std::string Head() override {
    const int field_count = engine::FieldCount();
    std::string text;
    const auto add_line = [&text](std::string_view line) {
      text += line;
      text += CrLf;
    };
    add_line("FileName        : " + facts_.TablePath);
    if (const engine::Text long_name = engine::TableLongName(); !long_name.empty()) {
      add_line("Table name      : " + long_name);
    }
    for (const auto& line : FileFactLines()) add_line(line);
    add_line(std::string(CodePageLabel) + facts_.CodePageDescription);
    add_line("");
    add_line("Structure info:");
    add_line("");
    for (int field = 1; field <= field_count; ++field) {
      add_line(StructureLine(static_cast<std::uint16_t>(field)));
    }
    return text;
  }

  bool WritesRecords() const override { return false; }
  RecordLineBuilder MakeLineBuilder() override { return {}; }
  bool BuildsOnTwoThreads() const override { return false; }
  std::string Tail(bool) override { return {}; }

 private:
  // A copy, so the writer does not refer to the caller's TableFacts object.
  const TableFacts facts_;
};

}  // namespace

std::unique_ptr<TableWriter> MakeInfoWriter(const TableFacts& facts) {
  return std::make_unique<InfoWriter>(facts);
}

}  // namespace orvel::exporting
