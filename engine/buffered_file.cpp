/*
 * Implements a disk file read and written in whole units on top of platform::PosixFile. A name is
 * bound to a path first; opening or creating the file then sets the unit size by which positions
 * are multiplied. ReadUnits and WriteUnits meet in MoveUnits, while WriteAtEnd works out its own
 * position from the file's size. Failures go through ReportSystemError to ReportError, which may
 * return, so the failing operation returns right after it. The sharing flag, the one lock range
 * and the last error are state that the methods have in common.
 */
#include "engine/buffered_file.h"

#include <algorithm>
#include <utility>

#include "engine/run_error.h"
#include "engine/table_slots.h"
#include "platform/file_lookup.h"

namespace orvel::engine {
namespace {

constexpr std::int32_t OpenFilesStartLimit = 32;
constexpr std::int32_t OpenFilesDelta = 16;

// One text for the whole program: the end of an inner ErrorDetailScope also clears the text of an
// outer one.
std::string& ErrorDetail() {
  static std::string detail;
  return detail;
}

// Offers `detail` to the error hook while a report runs, and takes it back
// afterwards, also when the report ends the program.
class ErrorDetailScope {
 public:
  explicit ErrorDetailScope(std::string detail) { ErrorDetail() = std::move(detail); }
  ~ErrorDetailScope() { ErrorDetail().clear(); }
  ErrorDetailScope(const ErrorDetailScope&) = delete;
  ErrorDetailScope& operator=(const ErrorDetailScope&) = delete;
};

// Stands for refusals decided here without a system call. It is reported together with one of the
// two details below, so its own Text() is not asked for.
const platform::SystemError Refused{platform::AccessDenied, 0};
const std::string ReadOnlyDetail = "the file is open for reading only";
const std::string SharedDetail = "the file is shared with other programs";

}  // namespace

// A BufferedFile calls this in its constructor, so the list is complete before a static file
// object is, and is destroyed after it.
PointerList& OpenFilesList() {
  static PointerList list(OpenFilesStartLimit, OpenFilesDelta);
  return list;
}

void ResetOpenFilesList() {
  OpenFilesList().FreeAll();
  OpenFilesList().SetLimit(OpenFilesStartLimit);
}

// The cast back from the untyped pointer holds because the constructor inserts `this` as a
// BufferedFile. Releasing a lock does not change the list, so the index stays valid.
void EngineExitStep() {
  PointerList& files = OpenFilesList();
  for (std::int32_t i = 0; i < files.Count(); ++i) {
    static_cast<BufferedFile*>(files.At(i))->ReleaseLockQuietly();
  }
}

const std::string& CurrentErrorDetail() { return ErrorDetail(); }

// A mode of 0x42 is above 8 and shares; 0x02 is not. AssignName is named with its class because an
// override in a derived class cannot run during construction.
BufferedFile::BufferedFile(const Text& name, std::uint8_t open_mode)
    : shared_access_(open_mode > 8), open_mode_(open_mode) {
  BufferedFile::AssignName(name);
  OpenFilesList().Insert(this);
}

// The range is released while the descriptor is still open. CloseFile is avoided because it may
// report. After ResetOpenFilesList the object may no longer be listed, hence the test of the
// index.
BufferedFile::~BufferedFile() {
  ReleaseLockQuietly();
  file_.Close();
  PointerList& files = OpenFilesList();
  const std::int32_t index = files.IndexOf(this);
  if (index >= 0) files.AtDelete(index);
}

void BufferedFile::ReportError(std::int32_t code, std::int32_t context) {
  const std::string& file = path_.empty() ? name_ : path_;
  if (EngineErrorHook) {
    EngineErrorHook(code, context, file);
  } else {
    EndWithRunError(code, context, file, CurrentErrorDetail());
  }
}

// The code is stored first, so that an error hook already sees it in LastError(). The scope must
// live until ReportError is done, because the hook gets the detail only through
// CurrentErrorDetail().
void BufferedFile::ReportSystemError(const platform::SystemError& error, std::int32_t context,
                                     const std::string& detail) {
  last_error_ = error.Code;
  ErrorDetailScope scope(detail.empty() ? error.Text() : detail);
  ReportError(error.Code, context);
}

void BufferedFile::SetLastTransfer(std::int32_t units, std::int64_t bytes) {
  last_transfer_ = units;
  last_transfer_bytes_ = bytes;
}

void BufferedFile::Destroy() { CloseFile(); }

void BufferedFile::WriteAtEnd(const void* buffer, std::int32_t count, std::int64_t back_off) {
  if (IsReadOnly()) return ReportSystemError(Refused, ContextWriteAtEnd, ReadOnlyDetail);
  std::int64_t size = 0;
  if (const auto error = file_.Size(size)) return ReportSystemError(error, ContextWriteAtEnd);
  const std::int32_t unit = std::max(unit_size_, 1);
  // With units of 10 bytes, a size of 1910 and a back_off of 1 this gives 191 - 1 = 190, so
  // writing starts at byte 1900. A partial unit at the end is rounded away and gets overwritten
  // when back_off is 0.
  const std::int64_t position = size / unit - back_off;
  std::size_t moved = 0;
  const auto error = file_.WriteAt(position * unit, buffer,
                                   static_cast<std::size_t>(std::max(count, 0)) * unit, moved);
  SetLastTransfer(static_cast<std::int32_t>(moved / unit), static_cast<std::int64_t>(moved));
  position_ = position + count;
  if (error) return ReportSystemError(error, ContextWriteAtEnd);
  if (flush_mode_ == FlushAfterEveryWrite || flush_mode_ == FlushAfterWriteAtEnd) FlushFile();
}

void BufferedFile::AssignName(const Text& name) {
  name_ = name.substr(0, FileNameLimit);
  const std::string found = platform::ResolveFileName(name);
  // An empty result means that no file was found; path_ then keeps the whole given name, so that
  // CreateFile can still use it.
  exists_ = !found.empty();
  path_ = exists_ ? found : name;
  position_ = 0;
}

void BufferedFile::CloseFile() {
  if (!file_.IsOpen()) return;
  // The unlock comes before the close, as it needs the open descriptor. In mode FlushAfterUnlock
  // it also flushes, so a report with ContextFlush can come before the close.
  if (locked_) UnlockRange();
  const auto error = file_.Close();
  last_error_ = error.Code;
  if (error) ReportSystemError(error, ContextClose);
}

void BufferedFile::EraseFile() {
  if (shared_access_) return ReportSystemError(Refused, ContextErase, SharedDetail);
  if (const auto error = platform::EraseFile(path_)) return ReportSystemError(error, ContextErase);
  last_error_ = 0;
}

// After a failure whose report returns, the result is 0 as for an empty file; LastError() tells
// the two apart. The std::max keeps the division valid before a unit size is set.
std::int64_t BufferedFile::GetFileSize() {
  std::int64_t size = 0;
  if (const auto error = file_.Size(size)) {
    ReportSystemError(error, ContextFileSize);
    return 0;
  }
  last_error_ = 0;
  return size / std::max(unit_size_, 1);
}

void BufferedFile::FlushFile() {
  if (const auto error = file_.Flush()) return ReportSystemError(error, ContextFlush);
  last_error_ = 0;
}

int BufferedFile::LockWholeFile() { return LockRange(0, GetFileSize() * std::max(unit_size_, 1)); }

int BufferedFile::LockRange(std::int64_t offset, std::int64_t length) {
  if (!shared_access_) {
    last_error_ = platform::LocksUnsupported;
    return platform::LocksUnsupported;
  }
  // Asking again for the held range is granted without a system call and is not counted, so one
  // UnlockRange releases it. With 10 bytes held, asking for 11 at the same offset gives
  // LockViolation.
  if (locked_) {
    return offset == lock_offset_ && length == lock_length_ ? 0 : platform::LockViolation;
  }
  lock_offset_ = offset;
  lock_length_ = length;
  const auto error = file_.Lock(offset, length);
  last_error_ = error.Code;
  // A SystemError converts to true on failure, so the stored range has a meaning only while
  // locked_ is set.
  locked_ = !error;
  return error.Code;
}

// `buffer` must not be null, since MoveUnits takes a null read_into as the sign to write.
void BufferedFile::ReadUnits(std::int64_t position, void* buffer, std::int32_t count) {
  MoveUnits(position, count, buffer, nullptr, ContextRead);
}

void BufferedFile::RenameFile(const Text& new_name) {
  if (shared_access_) return ReportSystemError(Refused, ContextRename, SharedDetail);
  if (const auto error = platform::RenameFile(path_, new_name)) {
    return ReportSystemError(error, ContextRename);
  }
  last_error_ = 0;
  name_ = new_name.substr(0, FileNameLimit);
  path_ = new_name;
}

// Sharing changes at once, while the access bits count from the next OpenExisting. This also
// brings back sharing that an earlier open had switched off.
void BufferedFile::SetOpenMode(std::uint8_t open_mode) {
  open_mode_ = open_mode;
  shared_access_ = open_mode > 8;
}

void BufferedFile::OpenExisting(std::int32_t unit_size) {
  // Only bits 0..2 decide: 0x42 gives 2 and tries to write, 0x40 gives 0 and opens for reading
  // only.
  const bool read_access_only = (open_mode_ & 0x07) == AccessRead;
  const auto error =
      file_.OpenExisting(path_, read_access_only ? platform::OpenAccess::ReadOnly
                                                 : platform::OpenAccess::ReadWriteOrReadOnly);
  last_error_ = error.Code;
  if (error) return ReportSystemError(error, ContextOpen);
  exists_ = true;
  position_ = 0;
  unit_size_ = unit_size;
  // A file read only is never written, so it needs no coordination; a file
  // system without byte-range locks cannot take part in it.
  if (shared_access_ && (file_.IsReadOnly() || !file_.SupportsLocks())) shared_access_ = false;
}

void BufferedFile::CreateFile(std::int32_t unit_size) {
  const auto error = file_.Create(path_);
  last_error_ = error.Code;
  if (error) return ReportSystemError(error, ContextCreate);
  exists_ = true;
  position_ = 0;
  unit_size_ = unit_size;
  if (shared_access_ && !file_.SupportsLocks()) shared_access_ = false;
}

void BufferedFile::SetFlushMode(std::uint8_t mode) { flush_mode_ = mode; }

void BufferedFile::TruncateAt(std::int64_t position) {
  if (shared_access_) return ReportSystemError(Refused, ContextTruncate, SharedDetail);
  if (IsReadOnly()) return ReportSystemError(Refused, ContextTruncate, ReadOnlyDetail);
  if (position == -1) position = position_;
  if (const auto error = file_.Truncate(position * std::max(unit_size_, 1))) {
    return ReportSystemError(error, ContextTruncate);
  }
  last_error_ = 0;
}

int BufferedFile::UnlockRange() {
  if (!locked_) return 0;
  const auto error = file_.Unlock(lock_offset_, lock_length_);
  // A failed release keeps the range marked as held, so that it can be tried again.
  locked_ = static_cast<bool>(error);
  if (flush_mode_ == FlushAfterUnlock) FlushFile();
  return error.Code;
}

void BufferedFile::WriteUnits(std::int64_t position, const void* buffer, std::int32_t count) {
  if (IsReadOnly()) return ReportSystemError(Refused, ContextWrite, ReadOnlyDetail);
  // The flush runs only after a successful write; otherwise its success would set LastError() back
  // to 0 and hide the write's failure.
  if (MoveUnits(position, count, nullptr, buffer, ContextWrite) &&
      flush_mode_ == FlushAfterEveryWrite) {
    FlushFile();
  }
}

// With units of 10 bytes, reading 100 units at position 90 of a 1000-byte file asks for 1000 bytes
// from byte 900 and gets 100. LastTransfer() is then 10, but the position becomes 190, because it
// moves by the count asked for, even on failure.
bool BufferedFile::MoveUnits(std::int64_t position, std::int32_t count, void* read_into,
                             const void* write_from, std::int32_t context) {
  if (position == -1) position = position_;
  const std::int32_t unit = std::max(unit_size_, 1);
  const std::size_t bytes = static_cast<std::size_t>(std::max(count, 0)) * unit;
  std::size_t moved = 0;
  const auto error = read_into != nullptr
                         ? file_.ReadAt(position * unit, read_into, bytes, moved)
                         : file_.WriteAt(position * unit, write_from, bytes, moved);
  SetLastTransfer(static_cast<std::int32_t>(moved / unit), static_cast<std::int64_t>(moved));
  position_ = position + std::max(count, 0);
  last_error_ = error.Code;
  if (error) ReportSystemError(error, context);
  return !error;
}

platform::LocalDate BufferedFile::LastWriteDate() const {
  platform::LocalDate date;
  if (file_.IsOpen()) {
    file_.LastWriteDate(date);
    return date;
  }
  // A separate descriptor keeps file_ closed, so this query leaves the object as it was.
  platform::PosixFile probe;
  if (!probe.OpenExisting(path_, platform::OpenAccess::ReadOnly)) probe.LastWriteDate(date);
  return date;
}

// Unlike UnlockRange this drops the result, clears locked_ in any case and does not flush, so
// nothing here can lead to a report.
void BufferedFile::ReleaseLockQuietly() {
  if (!locked_) return;
  file_.Unlock(lock_offset_, lock_length_);
  locked_ = false;
}

}  // namespace orvel::engine
