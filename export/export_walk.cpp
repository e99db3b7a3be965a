#include "export/export_walk.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/run_error.h"
#include "export/text_form.h"
#include "platform/bounded_queue.h"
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
#if defined(__SSE2__)
  // Sixteen bytes at a time: the last byte above 32 among them ends the text.
  const __m128i above_32 = _mm_set1_epi8(33);
  while (text.size() >= 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + text.size() - 16));
    const auto kept = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, above_32), bytes)));
    if (kept != 0) {
      text.remove_suffix(static_cast<std::size_t>(std::countl_zero(kept) - 16));
      return text;
    }
    text.remove_suffix(16);
  }
#endif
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
    fields.push_back({field, engine::FieldLongName(field), engine::FieldType(field),
                      engine::FieldLength(field), engine::FieldDecimals(field),
                      engine::FieldValueForm(field), engine::FieldOffset(field)});
  }
  return fields;
}

bool MarksNulls(const std::vector<ExportField>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const ExportField& field) {
    return field.Form == engine::ValueForm::NullFlags;
  });
}

bool DropNullFlags(std::vector<ExportField>& fields) {
  return std::erase_if(fields, [](const ExportField& field) {
           return field.Form == engine::ValueForm::NullFlags;
         }) > 0;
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

namespace {

// WalkTable, the records handed over with `output` as their line's output.
bool WalkEngineRecords(const ExportProgress& progress, LineOutput* output,
                       const std::function<void(const WalkedRecord& record)>& visit) {
  // Off again however the walk ends: the viewer goes on after a failed export.
  struct ReadAhead {
    ReadAhead() { engine::SetReadAhead(true); }
    ~ReadAhead() { engine::SetReadAhead(false); }
  } read_ahead;
  bool complete = true;
  // The count comes from the file's size; asking once spares a system call per record.
  const std::int32_t record_count = progress ? engine::RecordCount() : 0;
  std::string scratch;
  engine::GoTop();
  while (!engine::AtEof()) {
    if (progress && !progress(engine::RecordNumber(), record_count)) {
      complete = false;
      break;
    }
    visit(WalkedRecord(output, &scratch));
    engine::SkipRecords(1);
  }
  return complete;
}

}  // namespace

bool WalkTable(const ExportProgress& progress,
               const std::function<void(const WalkedRecord& record)>& visit) {
  return WalkEngineRecords(progress, nullptr, visit);
}

namespace {

// Lines gather in one buffer that is written once it passes ChunkSize: few
// large writes instead of one per record. A long memo writes its value's
// start early (SpillLongLine), so that no value is held whole.
constexpr std::size_t ChunkSize = std::size_t{1} << 16;
constexpr std::size_t LongLineSize = std::size_t{1} << 20;

}  // namespace

// Where the lines of a walk go.
struct LineOutput {
  std::ostream& Out;
  const std::string& Name;
  std::string& Lines;
};

WalkedRecord::WalkedRecord(LineOutput* output, std::string* scratch)
    : bytes_(engine::RecordBytes()), output_(output), scratch_(scratch) {}

WalkedRecord::WalkedRecord(std::string_view bytes, const std::vector<std::uint16_t>& memo_fields,
                           const std::string_view* memo_texts)
    : bytes_(bytes), memo_fields_(&memo_fields), memo_texts_(memo_texts) {}

namespace {

// A block of records the walking thread copied, and their lines once built.
struct RecordBlock {
  std::string Records;  // the records' bytes, one after another
  std::size_t RecordLength = 0;
  std::size_t Count = 0;
  std::string Memos;                  // the texts of their memos, in order
  std::vector<std::size_t> MemoEnds;  // where each text ends in Memos
  std::vector<std::int32_t> Numbers;  // the record numbers
  std::string Lines;                  // written in the order of the blocks
  std::vector<std::size_t> LineEnds;  // where each record's line ends in Lines
  bool Built = false;                 // the walking thread's
  std::exception_ptr Failure;         // what building the lines threw

  void Clear() {
    Records.clear();
    Count = 0;
    Memos.clear();
    MemoEnds.clear();
    Numbers.clear();
    Lines.clear();
    LineEnds.clear();
    Built = false;
    Failure = nullptr;
  }
};

// A block closes once its records and twice its memo texts pass BlockSize; the memos
// of one record are copied up to CopiedMemoSize only (a record with longer
// ones is built from the engine on the walking thread); at most
// BlocksInFlight blocks wait to be written. So memory stays bounded even
// where a writer's form of a text is six times as long.
constexpr std::size_t BlockSize = std::size_t{1} << 18;
constexpr std::size_t CopiedMemoSize = std::size_t{1} << 18;
constexpr std::size_t BlocksInFlight = 4;

// The walk on two threads: the walking thread copies the records into blocks,
// which the second thread builds the lines of from the oldest on; the walking
// thread builds the newest itself once enough blocks wait, and alone writes,
// block after block. The progress callback runs as each block is written,
// record by record, so that it follows the output and a stop there keeps
// exactly the records before it.
class BlockWalk {
 public:
  BlockWalk(LineOutput& output, const ExportProgress& progress, std::int32_t record_count,
            const LineBuilderMaker& make_builder, std::vector<std::uint16_t> memo_fields)
      : output_(output),
        progress_(progress),
        record_count_(record_count),
        make_builder_(make_builder),
        memo_fields_(std::move(memo_fields)),
        own_builder_(make_builder()) {}

  // After a failure: the second thread ends without building what waits.
  ~BlockWalk() {
    unbuilt_.Stop();
    built_.Stop();
    if (helper_.joinable()) helper_.join();
  }
  BlockWalk(const BlockWalk&) = delete;
  BlockWalk& operator=(const BlockWalk&) = delete;

  // True once the progress callback stopped the walk.
  bool Stopped() const { return stopped_; }
  // The record the walk stopped before.
  std::int32_t StoppedAt() const { return stopped_at_; }

  // Copies the current record, and the texts of its memos, into the open block.
  void Take() {
    if (open_ == nullptr) open_ = FreeBlock();
    RecordBlock& block = *open_;
    const std::size_t records_size = block.Records.size();
    const std::size_t memos_size = block.Memos.size();
    const std::size_t ends_size = block.MemoEnds.size();
    const std::string_view record = engine::RecordBytes();
    block.RecordLength = record.size();
    block.Records.append(record);
    bool too_long = false;
    for (const std::uint16_t field : memo_fields_) {
      engine::LoadMemoText(field, [&](std::string_view piece) {
        too_long = too_long || block.Memos.size() - memos_size + piece.size() > CopiedMemoSize;
        if (!too_long) block.Memos.append(piece);
      });
      if (too_long) break;
      block.MemoEnds.push_back(block.Memos.size());
    }
    if (too_long) {
      block.Records.resize(records_size);
      block.Memos.resize(memos_size);
      block.MemoEnds.resize(ends_size);
      BuildFromEngine();
      return;
    }
    block.Numbers.push_back(engine::RecordNumber());
    ++block.Count;
    // Memo texts count twice: the writers' forms of them grow the most.
    if (block.Records.size() + 2 * block.Memos.size() >= BlockSize) Close(false);
  }

  // Writes the lines of every record taken (up to a stop).
  void Finish() {
    Close(true);
    WriteFront(0);
    unbuilt_.Close();
    if (helper_.joinable()) helper_.join();
  }

 private:
  // The line of the current record built from the engine, as the walk on one
  // thread builds it, after the lines of the records before it: its memos are
  // too long to copy.
  void BuildFromEngine() {
    Close(true);
    WriteFront(0);
    if (stopped_ || !GoOn(engine::RecordNumber())) return;
    std::string& line = output_.Lines;
    line.clear();
    own_builder_(WalkedRecord(&output_, &scratch_), line);
    WriteChecked(output_.Out, output_.Name, line);
    line.clear();
  }

  // The progress callback before record `number` is written.
  bool GoOn(std::int32_t number) {
    stopped_ = progress_ && !progress_(number, record_count_);
    if (stopped_) stopped_at_ = number;
    return !stopped_;
  }

  // Writes the lines of `block` up to the record before which the progress
  // callback stops.
  void Write(const RecordBlock& block) {
    std::size_t end = block.Lines.size();
    for (std::size_t i = 0; progress_ && i < block.Count; ++i) {
      if (!GoOn(block.Numbers[i])) {
        end = i == 0 ? 0 : block.LineEnds[i - 1];
        break;
      }
    }
    WriteChecked(output_.Out, output_.Name, std::string_view(block.Lines).substr(0, end));
  }

  RecordBlock* FreeBlock() {
    if (free_.empty()) {
      blocks_.push_back(std::make_unique<RecordBlock>());
      return blocks_.back().get();
    }
    RecordBlock* block = free_.back();
    free_.pop_back();
    block->Clear();
    return block;
  }

  // Queues the open block for the second thread, started with the first
  // block; at the end of a table smaller than a block the lines are built
  // here, and the second thread never starts.
  void Close(bool at_end) {
    RecordBlock* block = open_;
    open_ = nullptr;
    if (block == nullptr) return;
    if (block->Count == 0) {
      free_.push_back(block);
      return;
    }
    queue_.push_back(block);
    if (!helper_.joinable() && !at_end) {
      helper_builder_ = make_builder_();
      helper_ = std::thread([this] { HelperLoop(); });
    }
    if (!helper_.joinable()) {
      Build(*block, own_builder_);
      block->Built = true;
    } else {
      unbuilt_.Push(block);
    }
    WriteFront(BlocksInFlight - 1);
  }

  // Writes the blocks at the front of the queue whose lines are built while
  // more than `keep` blocks wait. Rather than wait for the front block, this
  // thread builds the newest block the second thread has not taken, so that
  // both threads build while this one runs ahead.
  void WriteFront(std::size_t keep) {
    if (stopped_) {
      // Nothing more is written: the blocks no thread builds yet stay unbuilt.
      while (const auto block = unbuilt_.TakeNewest()) (*block)->Built = true;
    }
    while (!queue_.empty()) {
      RecordBlock* front = queue_.front();
      if (!front->Built) {
        if (queue_.size() <= keep) break;
        if (const auto newest = unbuilt_.TakeNewest()) {
          Build(**newest, own_builder_);
          (*newest)->Built = true;
        } else if (const auto built = built_.Pop()) {
          (*built)->Built = true;
        } else {
          break;  // the second thread is gone: only after a failure
        }
        continue;
      }
      queue_.pop_front();
      if (front->Failure) std::rethrow_exception(front->Failure);
      if (!stopped_) Write(*front);
      free_.push_back(front);
    }
  }

  void Build(RecordBlock& block, const RecordLineBuilder& builder) {
    std::vector<std::string_view> memo_texts(memo_fields_.size());
    try {
      const std::string_view records = block.Records;
      const std::string_view memos = block.Memos;
      std::size_t memo_start = 0;
      std::size_t end = 0;
      for (std::size_t i = 0; i < block.Count; ++i) {
        for (auto& text : memo_texts) {
          const std::size_t memo_end = block.MemoEnds[end++];
          text = memos.substr(memo_start, memo_end - memo_start);
          memo_start = memo_end;
        }
        const WalkedRecord record(records.substr(i * block.RecordLength, block.RecordLength),
                                  memo_fields_, memo_texts.data());
        builder(record, block.Lines);
        block.LineEnds.push_back(block.Lines.size());
      }
    } catch (...) {
      block.Failure = std::current_exception();
    }
  }

  // The second thread: builds the blocks in the order they come.
  void HelperLoop() {
    while (const auto block = unbuilt_.Pop()) {
      Build(**block, helper_builder_);
      if (!built_.Push(*block)) return;
    }
  }

  LineOutput& output_;
  const ExportProgress& progress_;
  const std::int32_t record_count_;
  bool stopped_ = false;
  std::int32_t stopped_at_ = 0;
  const LineBuilderMaker& make_builder_;
  const std::vector<std::uint16_t> memo_fields_;
  RecordLineBuilder own_builder_;
  RecordLineBuilder helper_builder_;
  std::string scratch_;  // a memo's bytes, for own_builder_
  std::vector<std::unique_ptr<RecordBlock>> blocks_;
  std::vector<RecordBlock*> free_;
  std::deque<RecordBlock*> queue_;  // blocks not yet written, in order
  RecordBlock* open_ = nullptr;
  std::thread helper_;
  // Blocks for the second thread to build, and those it built, in order.
  platform::BoundedQueue<RecordBlock*> unbuilt_{BlocksInFlight};
  platform::BoundedQueue<RecordBlock*> built_{BlocksInFlight};
};

}  // namespace

bool WalkRecords(std::ostream& out, const std::string& output_name, const ExportProgress& progress,
                 const RecordLineBuilder& build_line) {
  if (!out) EndWithWriteError(output_name, 0);
  std::string lines;
  LineOutput output{out, output_name, lines};
  const bool complete = WalkEngineRecords(progress, &output, [&](const WalkedRecord& record) {
    build_line(record, lines);
    if (lines.size() >= ChunkSize) {
      WriteChecked(out, output_name, lines);
      lines.clear();
    }
  });
  WriteChecked(out, output_name, lines);
  FlushChecked(out, output_name);
  return complete;
}

bool WalkRecords(std::ostream& out, const std::string& output_name, const ExportProgress& progress,
                 const LineBuilderMaker& make_builder, bool two_threads) {
  const auto fields = ExportFields();
  const bool by_bytes =
      two_threads && std::all_of(fields.begin(), fields.end(), [](const ExportField& field) {
        return engine::IsStoredForm(field.Form);
      });
  if (!by_bytes) return WalkRecords(out, output_name, progress, make_builder());

  if (!out) EndWithWriteError(output_name, 0);
  std::vector<std::uint16_t> memo_fields;
  for (const auto& field : fields) {
    if (field.Type == 'M') memo_fields.push_back(field.Number);
  }
  std::string lines;
  LineOutput output{out, output_name, lines};
  bool complete = false;
  {
    engine::SetReadAhead(true);
    // As WalkTable, but the progress callback runs as the lines are written.
    BlockWalk walk(output, progress, progress ? engine::RecordCount() : 0, make_builder,
                   std::move(memo_fields));
    engine::GoTop();
    while (!engine::AtEof() && !walk.Stopped()) {
      walk.Take();
      engine::SkipRecords(1);
    }
    walk.Finish();
    engine::SetReadAhead(false);
    complete = !walk.Stopped();
    // Where the walk on one thread stops: at the first record not written.
    if (!complete) engine::GoToRecord(walk.StoppedAt());
  }
  FlushChecked(out, output_name);
  return complete;
}

void WalkedRecord::SpillLongLine(std::string& line) const {
  if (output_ == nullptr || &line != &output_->Lines || line.size() < LongLineSize) return;
  WriteChecked(output_->Out, output_->Name, line);
  line.clear();
}

void WalkedRecord::AppendMemoBytes(
    std::string& out, const ExportField& field,
    const std::function<void(std::string&, std::string_view)>& encode, std::size_t group) const {
  std::string carry;  // the start of a group that the next piece completes
  engine::FieldMemoBytes(field.Number, 0, [&](std::string_view piece) {
    if (!carry.empty()) {
      const std::size_t take = std::min(piece.size(), group - carry.size());
      carry.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (carry.size() < group) return true;
      encode(out, carry);
      carry.clear();
    }
    const std::size_t whole = piece.size() / group * group;
    encode(out, piece.substr(0, whole));
    carry.assign(piece.substr(whole));
    SpillLongLine(out);
    return true;
  });
  if (!carry.empty()) encode(out, carry);
}

void WalkedRecord::AppendMemoText(std::string& out, const ExportField& field,
                                  const TextForm& form) const {
  if (memo_fields_ != nullptr) {
    for (std::size_t i = 0; i < memo_fields_->size(); ++i) {
      if ((*memo_fields_)[i] == field.Number) {
        form.Append(out, memo_texts_[i]);
        break;
      }
    }
    return;
  }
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
  std::string own;
  std::string& bytes = scratch_ != nullptr ? *scratch_ : own;
  bytes.clear();
  engine::LoadMemoText(field.Number, [&](std::string_view piece) { bytes.append(piece); });
  form.Append(out, bytes);
}

}  // namespace orvel::exporting
