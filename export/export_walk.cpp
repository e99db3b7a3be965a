#include "export/export_walk.h"

#include <cerrno>
#include <cstring>

#include "engine/run_error.h"
#include "platform/posix_file.h"

namespace orvel::exporting {

namespace {

[[noreturn]] void EndWithWriteError(const std::string& output_name, int error_number) {
  EndWithRunError(platform::DiskWriteError, 0, output_name,
                  error_number != 0 ? std::strerror(error_number) : std::string());
}

}  // namespace

std::string_view TrimControls(std::string_view text) {
  const auto is_control = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && is_control(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_control(text.back())) text.remove_suffix(1);
  return text;
}

void AppendHex(std::string& out, std::string_view bytes) {
  constexpr char Digits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += Digits[byte >> 4];
    out += Digits[byte & 0x0F];
  }
}

std::vector<ExportField> ExportFields() {
  std::vector<ExportField> fields;
  const int field_count = engine::FieldCount();
  for (int number = 1; number <= field_count; ++number) {
    const auto field = static_cast<std::uint16_t>(number);
    fields.push_back({field, engine::FieldName(field), engine::FieldType(field),
                      engine::FieldLength(field), engine::FieldDecimals(field),
                      engine::FieldValueKind(field)});
  }
  return fields;
}

void WriteChecked(std::ostream& out, const std::string& output_name, std::string_view bytes) {
  errno = 0;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) EndWithWriteError(output_name, errno);
}

void FlushChecked(std::ostream& out, const std::string& output_name) {
  errno = 0;
  out.flush();
  if (!out) EndWithWriteError(output_name, errno);
}

bool WalkTable(const ExportProgress& progress, const std::function<void()>& visit) {
  engine::SetReadAhead(true);
  bool complete = true;
  // The count comes from the file's size; asking once spares a system call per record.
  const std::int32_t record_count = progress ? engine::RecordCount() : 0;
  engine::GoTop();
  while (!engine::AtEof()) {
    if (progress && !progress(engine::RecordNumber(), record_count)) {
      complete = false;
      break;
    }
    visit();
    engine::SkipRecords(1);
  }
  engine::SetReadAhead(false);
  return complete;
}

bool WalkRecords(std::ostream& out, const std::string& output_name, const ExportProgress& progress,
                 const RecordLineBuilder& build_line) {
  if (!out) EndWithWriteError(output_name, 0);
  std::string line;
  const bool complete = WalkTable(progress, [&] {
    line.clear();
    build_line(line);
    WriteChecked(out, output_name, line);
  });
  FlushChecked(out, output_name);
  return complete;
}

void AppendMemoValue(
    std::string& value, const std::string& field_name,
    const std::function<void(std::string& value, std::string_view line)>& append_line) {
  // The engine joins the lines in one pass over the memo's bytes.
  engine::LoadMemoText(field_name, [&](std::string_view piece) { append_line(value, piece); });
}

}  // namespace orvel::exporting
