#include "engine/memo_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dbase3_memo.h"
#include "engine/dbase4_memo.h"
#include "engine/dbf_format.h"
#include "engine/foxpro_memo.h"
#include "engine/run_error.h"
#include "platform/ascii_case.h"
#include "platform/file_lookup.h"
#include "platform/posix_file.h"
#include "platform/signals.h"

namespace orvel::engine {
namespace {

constexpr std::int32_t LineListLimit = 50;
constexpr std::int32_t LineListDelta = 10;
constexpr int WriteLockAttempts = 10;
constexpr std::uint8_t SoftLineEndByte = 0x8D;
constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t CarriageReturn = 0x0D;
// A wrapped line keeps one character more than the width, and a Text holds
// at most TextLimit characters.
constexpr std::int32_t WidestLine = static_cast<std::int32_t>(TextLimit) - 1;

// The bytes that end a run of plain text bytes in a memo: 0x1A, 0x8D, CR and
// LF, marked in a table so that the scan costs one look-up per byte.
constexpr std::array<bool, 256> EndsPlainRun = [] {
  std::array<bool, 256> table{};
  for (const std::uint8_t byte : {EndOfFileMark, SoftLineEndByte, CarriageReturn, LineFeed}) {
    table[byte] = true;
  }
  return table;
}();

// The first byte from `from` on, before `end`, that ends a plain run, or
// `end`: the scan goes over the plain text sixteen or eight bytes at a time.
const std::uint8_t* PlainRunEnd(const std::uint8_t* from, const std::uint8_t* end) {
#if defined(__SSE2__)
  const __m128i eof = _mm_set1_epi8(static_cast<char>(EndOfFileMark));
  const __m128i soft = _mm_set1_epi8(static_cast<char>(SoftLineEndByte));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(CarriageReturn));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(LineFeed));
  while (end - from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i ends =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, eof), _mm_cmpeq_epi8(bytes, soft)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends)); mask != 0) {
      return from + std::countr_zero(mask);
    }
    from += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t Highs = 0x8080808080808080;
    while (end - from >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, from, sizeof word);
      std::uint64_t found = 0;
      for (const std::uint8_t byte : {EndOfFileMark, SoftLineEndByte, CarriageReturn, LineFeed}) {
        const std::uint64_t x = word ^ (Ones * byte);
        found |= (x - Ones) & ~x & Highs;
      }
      // Only bytes above a found one can be marked wrongly: the lowest mark is exact.
      if (found != 0) return from + std::countr_zero(found) / 8;
      from += 8;
    }
  }
  while (from < end && !EndsPlainRun[*from]) ++from;
  return from;
}

// Releases the write lock of byte 0 when WriteMemo ends by a run-time
// error; the normal end unlocks with UnlockRange.
class WriteLockScope {
 public:
  explicit WriteLockScope(MemoFile& file) : file_(file) {}
  ~WriteLockScope() { file_.ReleaseLockQuietly(); }
  WriteLockScope(const WriteLockScope&) = delete;
  WriteLockScope& operator=(const WriteLockScope&) = delete;

 private:
  MemoFile& file_;
};

}  // namespace

MemoFile::MemoFile(const Text& table_name, const Text& memo_extension)
    : MemoFile(table_name, memo_extension, ReadWriteShared) {}

MemoFile::MemoFile(const Text& table_name, const Text& memo_extension, std::uint8_t open_mode)
    : BufferedFile(table_name + memo_extension, open_mode), lines_(LineListLimit, LineListDelta) {
  if (!Exists()) {
    ReportError(platform::FileNotFound, ContextMemoMissing);
    return;
  }
  memo_state_ = MemoClosed;
}

MemoFile::~MemoFile() = default;

void MemoFile::ReportError(std::int32_t code, std::int32_t context) {
  EndWithRunError(code, context, PathName().empty() ? Name() : PathName(), CurrentErrorDetail());
}

void MemoFile::Destroy() { CloseFile(); }

void MemoFile::CloseFile() {
  ClearLines();
  window_start_ = -1;
  BufferedFile::CloseFile();
  if (memo_state_ == MemoOpen) memo_state_ = MemoClosed;
}

void MemoFile::ClearLines() {
  if (lines_.Count() > 0) lines_.FreeAll();
}

bool MemoFile::BeginMemo(std::int32_t start_block, bool as_text) {
  start_block_ = start_block;
  block_count_ = 0;
  if (start_block <= 0) return false;
  memo_position_ = MemoPosition(start_block);
  if (memo_position_ < 0) return false;
  // Without read-ahead every memo is read afresh from the file.
  if (window_blocks_ == 1) window_start_ = -1;
  const auto bytes = WindowAt(memo_position_, window_blocks_);
  if (bytes.empty()) return false;  // beyond the end of the file
  // The variant reads its block header from the first block.
  block_bytes_ = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), MemoBlockSize));
  block_buffer_.fill(0);
  std::copy_n(bytes.begin(), block_bytes_, block_buffer_.begin());
  reading_text_ = as_text;
  if (!BeginMemoText()) return false;
  if (as_text && length_holds_end_marks_ && !EndsAtMark()) DropEndMarks();
  return true;
}

void MemoFile::DropEndMarks() {
  constexpr std::int64_t Look = 64;
  std::int64_t end = DataEnd();
  const std::int64_t start = DataStart();
  while (end > start) {
    const std::int64_t from = std::max(start, end - Look);
    const auto bytes = WindowAt(from, 1);
    if (bytes.size() < static_cast<std::size_t>(end - from)) break;
    std::int64_t at = end;
    while (at > from && bytes[static_cast<std::size_t>(at - from - 1)] == EndOfFileMark) --at;
    end = at;
    if (at > from) break;
  }
  // A text of nothing but end marks keeps no length past its start: it then
  // ends at its first byte, a 0x1A, as a text without a length does.
  text_length_ = end - memo_position_;
}

std::int64_t MemoFile::DataEnd() {
  if (text_length_ == 0) return -1;
  const std::int64_t file_bytes = FileBytes();
  // A length that ends before the text starts is no length: the text runs
  // to the end of the file.
  if (text_length_ <= text_offset_) return file_bytes;
  return std::min(memo_position_ + text_length_, file_bytes);
}

template <class Take, class StopAfterBlock>
bool MemoFile::WalkText(std::int32_t start_block, Take&& take, StopAfterBlock&& stop_after_block) {
  if (!BeginMemo(start_block, true)) return false;
  std::int64_t step = memo_position_;
  auto bytes = WindowAt(step, window_blocks_);
  std::int64_t position = text_offset_;
  std::int64_t consumed = text_offset_;
  for (;;) {
    ++block_count_;
    const auto in_block =
        static_cast<std::int64_t>(std::min<std::size_t>(bytes.size(), MemoBlockSize));
    if (position < in_block) {
      auto run = in_block - position;
      // The length, where the variant keeps one, ends the text inside this block.
      const bool last_run = text_length_ > consumed && text_length_ - consumed <= run;
      if (last_run) run = text_length_ - consumed;
      if (take(bytes.data() + position, static_cast<std::size_t>(run))) return false;
      if (last_run) return false;
      consumed += run;
    }
    // A block the file holds only in part is its last one.
    if (in_block < MemoBlockSize) return false;
    if (stop_after_block()) return true;
    platform::EndIfSignalled();
    step += MemoBlockSize;
    bytes = WindowAt(step, ReadAheadBlocks);
    if (bytes.empty()) return false;
    position = 0;
  }
}

void MemoFile::ReadMemo(std::int32_t start_block) {
  ReadFirstLines(start_block, PointerList::MaxLimit);
}

void MemoFile::ReadFirstLines(std::int32_t start_block, std::int32_t line_limit) {
  ClearLines();
  Text line;
  const bool stopped = WalkText(
      start_block,
      [&](const std::uint8_t* run, std::size_t count) {
        const bool mark_ends = EndsAtMark();
        for (std::size_t i = 0; i < count; ++i) {
          if (TakeByte(run[i], line, mark_ends)) return true;
        }
        return false;
      },
      [&] { return lines_.Count() >= line_limit; });
  // The end of the length, and a text that runs into the end of the file,
  // end the line being built.
  if (!stopped && !line.empty()) AppendLine(line, HardLineEnd);
}

void MemoFile::ReadMemoText(std::int32_t start_block, const MemoTextSink& sink) {
  ClearLines();
  joined_.clear();
  // What the line list would hold: whether the line being built has
  // characters, its last one, and a hard line end whose blank is written
  // only when another line follows.
  bool line_started = false;
  char last = 0;
  bool blank_due = false;
  const auto append = [&](const std::uint8_t* from, std::size_t count) {
    if (blank_due) {
      joined_ += ' ';
      blank_due = false;
    }
    joined_.append(reinterpret_cast<const char*>(from), count);
    line_started = true;
    last = static_cast<char>(from[count - 1]);
  };
  static constexpr std::uint8_t Blank[] = {' '};
  WalkText(
      start_block,
      [&](const std::uint8_t* run, std::size_t count) {
        const std::uint8_t* end = run + count;
        while (run < end) {
          const std::uint8_t* plain = PlainRunEnd(run, end);
          if (plain > run) append(run, static_cast<std::size_t>(plain - run));
          if (plain == end) break;
          switch (*plain) {
            case EndOfFileMark:
              if (EndsAtMark()) return true;
              append(plain, 1);
              break;
            case SoftLineEndByte:
              if (line_started && last != ' ' && last != '-') append(Blank, 1);
              break;
            case CarriageReturn:
              if (blank_due) joined_ += ' ';
              blank_due = true;
              line_started = false;
              break;
            default:  // a line feed
              break;
          }
          run = plain + 1;
        }
        if (joined_.size() >= MemoPieceSize) {
          sink(joined_);
          joined_.clear();
        }
        return false;
      },
      [] { return false; });
  if (!joined_.empty()) sink(joined_);
  joined_.clear();
}

std::string MemoFile::ReadMemoBytes(std::int32_t start_block) {
  std::string bytes;
  ReadMemoBytes(start_block, 0, [&](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  return bytes;
}

void MemoFile::ReadMemoBytes(std::int32_t start_block, std::int64_t from, const MemoByteSink& sink,
                             bool as_text, std::int64_t seen) {
  if (from < 0 || !BeginMemo(start_block, as_text)) return;
  const std::int64_t end = as_text && EndsAtMark() ? -1 : DataEnd();
  // Only a memo without a length ends at 0x1A, so only there are the bytes
  // before `from` read, from the first the caller has not seen; data with a
  // length may hold any byte.
  const std::int64_t first = end < 0 ? std::clamp<std::int64_t>(seen, 0, from) : from;
  std::int64_t at = DataStart() + first;
  std::int64_t skip = from - first;
  while (end < 0 || at < end) {
    auto bytes = WindowAt(at, ReadAheadBlocks);
    if (bytes.empty()) return;
    std::size_t count = std::min(bytes.size(), MemoPieceSize);
    if (end >= 0) count = static_cast<std::size_t>(std::min<std::int64_t>(count, end - at));
    const auto* run = reinterpret_cast<const char*>(bytes.data());
    const char* mark =
        end < 0 ? std::find(run, run + count, static_cast<char>(EndOfFileMark)) : run + count;
    std::string_view piece(run, static_cast<std::size_t>(mark - run));
    const auto skipped = static_cast<std::size_t>(std::min<std::int64_t>(skip, piece.size()));
    skip -= static_cast<std::int64_t>(skipped);
    piece.remove_prefix(skipped);
    if (!piece.empty() && !sink(piece)) return;
    if (mark != run + count) return;
    at += static_cast<std::int64_t>(count);
    platform::EndIfSignalled();
  }
}

std::int64_t MemoFile::MemoByteCount(std::int32_t start_block) {
  if (!BeginMemo(start_block, false)) return 0;
  if (const std::int64_t end = DataEnd(); end >= 0) {
    return std::max<std::int64_t>(end - DataStart(), 0);
  }
  std::int64_t count = 0;
  ReadMemoBytes(start_block, 0, [&](std::string_view piece) {
    count += static_cast<std::int64_t>(piece.size());
    return true;
  });
  return count;
}

void MemoFile::BreakIntoLines(const std::string& text) {
  ClearLines();
  Text line;
  for (const char c : text) {
    if (TakeByte(static_cast<std::uint8_t>(c), line, true)) break;
  }
  if (!line.empty()) AppendLine(line, HardLineEnd);
}

bool MemoFile::TakeByte(std::uint8_t byte, Text& line, bool mark_ends) {
  switch (byte) {
    case EndOfFileMark:
      if (mark_ends) return true;
      line += static_cast<char>(byte);
      break;
    case SoftLineEndByte:
      // The writer wrapped here: the two pieces join with one blank.
      if (!line.empty() && line.back() != ' ' && line.back() != '-') line += ' ';
      break;
    case LineFeed:
      break;
    case CarriageReturn:
      AppendLine(line, HardLineEnd);
      return false;
    default:
      line += static_cast<char>(byte);
      break;
  }
  if (static_cast<std::int32_t>(line.size()) > line_width_) {
    // Break after the last blank or "-" among the width + 1 characters, so
    // that the blank or hyphen stays at the end of the line; a word without
    // either is cut at the width.
    const std::size_t last_break = line.find_last_of(" -");
    const std::size_t cut =
        last_break == Text::npos ? static_cast<std::size_t>(line_width_) : last_break + 1;
    Text rest = line.substr(cut);
    line.resize(cut);
    AppendLine(line, SoftLineEnd);
    line = std::move(rest);
  }
  return false;
}

void MemoFile::AppendLine(Text& line, std::uint8_t mark) {
  lines_.AddLine(line, mark);
  line.clear();
}

Text MemoFile::GetLine(std::int32_t index) {
  const Text& text = lines_.LineText(index);
  line_break_mark_ = lines_.LineMark(index);
  return text;
}

void MemoFile::PutLine(const Text& text, std::int32_t index) {
  if (index < 0) {
    lines_.AddLine(LimitText(text), HardLineEnd);
  } else if (index < lines_.Count()) {
    lines_.InsertLine(index, LimitText(text), HardLineEnd);
  }
}

std::int32_t MemoFile::LineCount() { return lines_.Count(); }

std::int32_t MemoFile::WriteMemo(std::int32_t start_block) {
  if (IsReadOnly()) {
    // Refused before anything is reserved, so the file stays as it was.
    ReportSystemError(platform::SystemError{platform::AccessDenied, 0}, ContextWrite,
                      "the memo file is open for reading only");
    return 0;
  }
  LockForWrite();
  WriteLockScope unlock(*this);
  start_block_ = start_block;
  const std::int32_t text_length = lines_.TextSize();
  if (text_length == 0) {
    UnlockRange();
    return 0;
  }

  write_buffer_.clear();
  ReserveBlocks(text_length);
  for (std::int32_t i = 0; i < lines_.Count(); ++i) {
    const Text& text = lines_.LineText(i);
    write_buffer_.insert(write_buffer_.end(), text.begin(), text.end());
    write_buffer_.push_back(lines_.LineMark(i));
    write_buffer_.push_back(LineFeed);
  }
  EndMemoText();
  // The reserved blocks always hold the text and one end byte; the rest of
  // the last block is zeros.
  write_buffer_.resize(static_cast<std::size_t>(block_count_) * MemoBlockSize, 0);
  WriteUnits(start_block_, write_buffer_.data(), block_count_);
  UnlockRange();
  return start_block_;
}

void MemoFile::LockForWrite() {
  for (int attempt = 0; attempt < WriteLockAttempts; ++attempt) {
    const int result = LockRange(0, 1);
    if (result == 0 || result == platform::LocksUnsupported) return;
  }
  ReportError(platform::AccessDenied, ContextMemoLock);
}

void MemoFile::SetLineWidth(std::int32_t width) { line_width_ = std::clamp(width, 1, WidestLine); }

void MemoFile::OpenMemo() {
  if (memo_state_ >= MemoOpen) return;
  OpenExisting(open_unit_size_);
  memo_state_ = MemoOpen;
}

void MemoFile::WriteUnits(std::int64_t position, const void* buffer, std::int32_t count) {
  window_start_ = -1;
  BufferedFile::WriteUnits(position, buffer, count);
}

void MemoFile::SetReadAhead(bool on) {
  window_blocks_ = on ? ReadAheadBlocks : 1;
  window_start_ = -1;
  if (!on) window_ = {};
}

std::span<const std::uint8_t> MemoFile::WindowAt(std::int64_t position, std::int32_t blocks) {
  if (position < 0) return {};
  // The window serves when it holds a whole block from `position` on, or all
  // the file has from there.
  if (window_start_ >= 0 && position >= window_start_ && position < window_start_ + window_bytes_) {
    const std::int64_t from = position - window_start_;
    if (window_to_end_ || window_bytes_ - from >= MemoBlockSize) {
      return {window_.data() + from, static_cast<std::size_t>(window_bytes_ - from)};
    }
  }
  window_start_ = -1;
  // The file is read in its units: the window starts at the unit that holds
  // `position`.
  const std::int64_t unit = std::max(UnitSize(), 1);
  const std::int64_t start = position / unit * unit;
  // Only what the file's size covers counts: a device such as /dev/zero never
  // gives a short read, so reading until one comes back would never end.
  const std::int64_t left = FileBytes() - start;
  if (left <= position - start) return {};
  const std::int64_t room = std::int64_t{std::max(blocks, 1)} * MemoBlockSize;
  const auto units = static_cast<std::int32_t>(std::min(room / unit, (left + unit - 1) / unit));
  window_.resize(static_cast<std::size_t>(room));
  ReadUnits(start / unit, window_.data(), units);
  window_bytes_ = std::clamp<std::int64_t>(std::min<std::int64_t>(LastTransferBytes(), left), 0,
                                           std::int64_t{units} * unit);
  if (window_bytes_ <= position - start) return {};
  window_start_ = start;
  window_to_end_ = window_bytes_ >= left;
  const std::int64_t from = position - start;
  return {window_.data() + from, static_cast<std::size_t>(window_bytes_ - from)};
}

std::int64_t MemoFile::MemoPosition(std::int32_t start_block) {
  return std::int64_t{start_block} * MemoBlockSize;
}

std::int32_t MemoFile::ReadBlockInto(std::int64_t block,
                                     std::array<std::uint8_t, MemoBlockSize>& buffer) {
  buffer.fill(0);
  if (block < 0) return 0;
  // Only what the file's size covers counts: a device such as /dev/zero never
  // gives a short read, so reading until one comes back would never end.
  const std::int64_t left = FileBytes() - block * MemoBlockSize;
  if (left <= 0) return 0;
  ReadUnits(block, buffer.data(), 1);
  const std::int64_t bytes = std::min<std::int64_t>(LastTransferBytes(), left);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(bytes, 0, MemoBlockSize));
}

std::int64_t MemoFile::WholeBlocks() { return FileBytes() / MemoBlockSize; }

std::int64_t MemoFile::BlocksBegun() { return (FileBytes() + MemoBlockSize - 1) / MemoBlockSize; }

std::int64_t MemoFile::FileBytes() {
  std::int64_t size = 0;
  if (const auto error = File().Size(size)) ReportSystemError(error, ContextFileSize);
  return size;
}

Text MemoExtensionFor(const Text& table_name, const Text& table_extension, std::uint8_t version) {
  const auto is_upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
  Text extension = MemoFormOf(version) == MemoForm::FoxPro ? ".fpt" : ".dbt";
  // A Visual FoxPro database container keeps its memos in a ".dct" file.
  if (platform::EqualIgnoringAsciiCase(table_extension, ".dbc")) extension = ".dct";
  const Text letters = table_extension.empty() || table_extension[0] != '.'
                           ? table_extension
                           : table_extension.substr(1);
  if (letters.empty()) {
    const std::size_t slash = table_name.rfind('/');
    const Text base = slash == Text::npos ? table_name : table_name.substr(slash + 1);
    if (std::any_of(base.begin(), base.end(), is_upper)) {
      for (char& c : extension) c = platform::UpperAscii(c);
    }
    return extension;
  }
  // A digit or sign in the extension (".db2") follows its letters.
  const bool any_lower = std::any_of(letters.begin(), letters.end(), is_lower);
  for (std::size_t i = 1; i < extension.size(); ++i) {
    const char model = letters[std::min(i - 1, letters.size() - 1)];
    if (is_upper(model) || (!is_lower(model) && !any_lower)) {
      extension[i] = platform::UpperAscii(extension[i]);
    }
  }
  return extension;
}

bool MemoFileExists(const Text& table_name, const Text& memo_extension) {
  return platform::FileExists(table_name + memo_extension);
}

std::unique_ptr<MemoFile> NewMemoFile(const Text& table_name, std::uint8_t version,
                                      const Text& memo_extension) {
  switch (MemoFormOf(version)) {
    case MemoForm::Dbase3:
      return std::make_unique<Dbase3Memo>(table_name, memo_extension);
    case MemoForm::Dbase4:
      return std::make_unique<Dbase4Memo>(table_name, memo_extension);
    case MemoForm::FoxPro:
      return std::make_unique<FoxProMemo>(table_name, memo_extension);
    default:
      return nullptr;
  }
}

}  // namespace orvel::engine
