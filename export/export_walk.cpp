#include "export/export_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/run_error.h"
#include "export/text_form.h"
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
  // The blanks that pad a stored text go eight at a time: a byte above 32
  // sets its high bit once 0x5F is added (bytes from 0x80 have it already).
  constexpr std::uint64_t Above32 = 0x5F5F5F5F5F5F5F5F;
  constexpr std::uint64_t Highs = 0x8080808080808080;
  while (text.size() >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
    if (((word + Above32) | word) & Highs) break;
    text.remove_suffix(8);
  }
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
                      engine::FieldValueKind(field), engine::FieldOffset(field)});
  }
  return fields;
}

bool MarksNulls(const std::vector<ExportField>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const ExportField& field) {
    return field.Kind == engine::FieldKind::NullFlags;
  });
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

namespace {

// Lines gather in one buffer that is written once it passes ChunkSize: few
// large writes instead of one per record. A long memo writes its value's
// start early (SpillLongLine), so that no value is held whole.
constexpr std::size_t ChunkSize = std::size_t{1} << 16;
constexpr std::size_t LongLineSize = std::size_t{1} << 20;

struct LineOutput {
  std::ostream& Out;
  const std::string& Name;
  std::string& Lines;
};

// The output of the WalkRecords that runs, if one does.
thread_local LineOutput* running_output = nullptr;

// Pieces of a memo of a multi-byte code page, gathered to be converted whole.
thread_local std::string memo_bytes;

}  // namespace

bool WalkRecords(std::ostream& out, const std::string& output_name, const ExportProgress& progress,
                 const RecordLineBuilder& build_line) {
  if (!out) EndWithWriteError(output_name, 0);
  std::string lines;
  LineOutput output{out, output_name, lines};
  LineOutput* const outer = running_output;
  running_output = &output;
  const bool complete = WalkTable(progress, [&] {
    build_line(lines);
    if (lines.size() >= ChunkSize) {
      WriteChecked(out, output_name, lines);
      lines.clear();
    }
  });
  running_output = outer;
  WriteChecked(out, output_name, lines);
  FlushChecked(out, output_name);
  return complete;
}

void SpillLongLine(std::string& line) {
  if (running_output == nullptr || &line != &running_output->Lines || line.size() < LongLineSize) {
    return;
  }
  WriteChecked(running_output->Out, running_output->Name, line);
  line.clear();
}

void AppendMemoText(std::string& out, const ExportField& field, const TextForm& form) {
  // The engine joins the lines in one pass over the memo's bytes, in pieces.
  if (form.TakesPieces()) {
    engine::LoadMemoText(field.Number, [&](std::string_view piece) {
      form.Append(out, piece);
      SpillLongLine(out);
    });
    return;
  }
  // A line the memo reader wrapped may end inside a character of a
  // multi-byte code page: its memos are converted whole.
  memo_bytes.clear();
  engine::LoadMemoText(field.Number, [&](std::string_view piece) { memo_bytes.append(piece); });
  form.Append(out, memo_bytes);
}

}  // namespace orvel::exporting
