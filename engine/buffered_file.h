#pragma once

// BufferedFile: one disk file of the engine, held by name, read and written
// in units of UnitSize bytes at given positions (1 byte for tables, 512 for
// memo files). It holds at most one locked byte range for coordination with
// other programs; closing the file releases it. Every failure of the
// operating system becomes one call of ReportError (code, context), with the
// system's code (2 file not found, 5 access denied, 100 read error, 101
// write error ...) and the context of the operation:
//   1101 ReadUnits  1102 WriteUnits  1103 CloseFile  1104 EraseFile
//   1105 GetFileSize  1106 RenameFile  1107 OpenExisting  1108 CreateFile
//   1109 TruncateAt  1111 FlushFile  1112 WriteAtEnd
// When ReportError returns (a test's hook), the operation stops there.
//
// A file that cannot be opened for writing (read-only file or medium) is
// opened for reading only: IsReadOnly() tells so, and every write to it is
// refused with code 5 and writes nothing.
//
// Every BufferedFile is listed, without ownership, in OpenFilesList() from
// construction to destruction, so that EngineExitStep can release locks still
// held when the program ends.

#include <cstdint>
#include <string>

#include "engine/pointer_list.h"
#include "engine/text.h"
#include "platform/posix_file.h"

namespace orvel::engine {

// Open mode bits (low byte of the open-mode word): access in bits 0..2,
// sharing in bits 4..6. Tables and memo files use ReadWriteShared.
constexpr std::uint8_t AccessRead = 0x00;
constexpr std::uint8_t AccessWrite = 0x01;
constexpr std::uint8_t AccessReadWrite = 0x02;
constexpr std::uint8_t ShareDenyNone = 0x40;
constexpr std::uint8_t ReadWriteShared = AccessReadWrite | ShareDenyNone;  // 0x42

// The longest name a BufferedFile keeps in Name(); the file itself is bound to the whole name.
constexpr std::size_t FileNameLimit = 80;

// Error contexts of the disk-file layer.
constexpr std::int32_t ContextRead = 1101;
constexpr std::int32_t ContextWrite = 1102;
constexpr std::int32_t ContextClose = 1103;
constexpr std::int32_t ContextErase = 1104;
constexpr std::int32_t ContextFileSize = 1105;
constexpr std::int32_t ContextRename = 1106;
constexpr std::int32_t ContextOpen = 1107;
constexpr std::int32_t ContextCreate = 1108;
constexpr std::int32_t ContextTruncate = 1109;
constexpr std::int32_t ContextFlush = 1111;
constexpr std::int32_t ContextWriteAtEnd = 1112;

// Flush modes: when FlushFile runs by itself.
constexpr std::uint8_t FlushNever = 0;
constexpr std::uint8_t FlushAfterEveryWrite = 1;
constexpr std::uint8_t FlushAfterWriteAtEnd = 2;
constexpr std::uint8_t FlushAfterUnlock = 3;

class BufferedFile {
 public:
  // Binds the object to the file `name` (see AssignName) with `open_mode`; a
  // mode above 8 includes sharing, so byte-range locks are used. Nothing is
  // opened yet. The object enters OpenFilesList().
  BufferedFile(const Text& name, std::uint8_t open_mode);
  // Closes the file quietly (no report) and leaves OpenFilesList().
  virtual ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // ---- Virtual operations, in the order of the table and memo class chains ----

  // Receives every failure: `code` is a system code or an engine code from
  // 1001 up, `context` names the operation. This level passes it to the
  // engine's EngineErrorHook with the file's name, whose default ends the
  // program with run-time error `code`.
  virtual void ReportError(std::int32_t code, std::int32_t context);
  // Closes the file (CloseFile, which may report). The owner then deletes
  // the object; the destructor only frees quietly.
  virtual void Destroy();
  // Writes `count` units from `buffer` starting `back_off` units before the
  // end of the file. Context 1112.
  virtual void WriteAtEnd(const void* buffer, std::int32_t count, std::int64_t back_off);
  // Binds the object to `name`: the file found under exactly that name, else
  // the entry of its directory whose name matches without regard to case,
  // else the name as given (which then does not exist). Name() keeps its
  // first FileNameLimit characters; the position becomes 0.
  virtual void AssignName(const Text& name);
  // When the file is open: releases a locked range and closes it. Context 1103.
  virtual void CloseFile();
  // Deletes the file; refused with code 5 for a shared file. Context 1104.
  virtual void EraseFile();
  // The file's size in units, rounded down. Context 1105.
  virtual std::int64_t GetFileSize();
  // Forces written data to disk. Context 1111.
  virtual void FlushFile();
  // LockRange over the whole file.
  virtual int LockWholeFile();
  // Locks `length` bytes from byte `offset`: 0 when granted (also when
  // exactly this range is held already), 1 when the file is not shared (no
  // lock is taken), 33 when another range is held by this object or another
  // program keeps the range through every attempt's wait, another system code
  // otherwise. Reports nothing.
  virtual int LockRange(std::int64_t offset, std::int64_t length);
  // Reads `count` units at unit `position` (-1: the current position) into
  // `buffer`. Reaching the end of the file is no failure: LastTransfer() tells
  // how many units arrived. The position moves to `position` + `count`.
  // Context 1101.
  virtual void ReadUnits(std::int64_t position, void* buffer, std::int32_t count);
  // Renames the file; refused with code 5 for a shared file. Context 1106.
  virtual void RenameFile(const Text& new_name);
  // Opens the existing file with units of `unit_size` bytes (read-only when
  // writing is refused by the system). Context 1107.
  virtual void OpenExisting(std::int32_t unit_size);
  // Creates the file (emptying one already there) with units of `unit_size`
  // bytes. Context 1108.
  virtual void CreateFile(std::int32_t unit_size);
  // Sets FlushMode (FlushNever ... FlushAfterUnlock).
  virtual void SetFlushMode(std::uint8_t mode);
  // Cuts the file at unit `position` (-1: the current position); refused
  // with code 5 for a shared file. Context 1109.
  virtual void TruncateAt(std::int64_t position);
  // Releases the locked range: 0 when released or when none is held, else
  // the system code. Reports nothing.
  virtual int UnlockRange();
  // Writes `count` units from `buffer` at unit `position` (-1: the current
  // position). Context 1102.
  virtual void WriteUnits(std::int64_t position, const void* buffer, std::int32_t count);

  // ---- Queries ----
  // The name as passed (at most FileNameLimit characters).
  const Text& Name() const { return name_; }
  // The path the object is bound to (the whole name, after the lookup without case).
  const std::string& PathName() const { return path_; }
  // Whether the file existed when the name was assigned.
  bool Exists() const { return exists_; }
  bool IsOpen() const { return file_.IsOpen(); }
  // True when the file could be opened for reading only.
  bool IsReadOnly() const { return file_.IsReadOnly(); }
  std::int32_t LastError() const { return last_error_; }
  std::int64_t Position() const { return position_; }
  std::int32_t UnitSize() const { return unit_size_; }
  bool SharedAccess() const { return shared_access_; }
  std::uint8_t FlushMode() const { return flush_mode_; }
  // Units moved by the last ReadUnits, WriteUnits or WriteAtEnd.
  std::int32_t LastTransfer() const { return last_transfer_; }
  // Bytes moved by the last ReadUnits, WriteUnits or WriteAtEnd (a part of
  // a unit at the end of the file counts here, not in LastTransfer).
  std::int64_t LastTransferBytes() const { return last_transfer_bytes_; }
  bool Locked() const { return locked_; }
  // The local date of the file's last modification (of the open file, or of
  // the file under PathName() when closed); all 0 when it cannot be read.
  platform::LocalDate LastWriteDate() const;

  // Releases a held range without any report (EngineExitStep).
  void ReleaseLockQuietly();

 protected:
  // Reports a failed system call: keeps its code as LastError, offers the
  // system's text (or `detail` when given) to the error hook
  // (CurrentErrorDetail) and calls ReportError.
  void ReportSystemError(const platform::SystemError& error, std::int32_t context,
                         const std::string& detail = {});
  // The open descriptor, for levels that lock outside LockRange (the header
  // lock of a table).
  platform::PosixFile& File() { return file_; }
  void SetLastTransfer(std::int32_t units, std::int64_t bytes);
  // Changes the open mode for the next OpenExisting (a table found to be of
  // a version the engine only reads is opened for reading only).
  void SetOpenMode(std::uint8_t open_mode);
  void SetPosition(std::int64_t position) { position_ = position; }

 private:
  // Reads `count` units at `position` into `read_into`, or writes them from
  // `write_from` when `read_into` is null; keeps the transfer and the
  // position, reports a failure with `context`. True on success.
  bool MoveUnits(std::int64_t position, std::int32_t count, void* read_into, const void* write_from,
                 std::int32_t context);

  platform::PosixFile file_;
  std::int32_t last_error_ = 0;
  bool exists_ = false;
  Text name_;
  std::string path_;
  std::int64_t position_ = 0;
  std::int32_t unit_size_ = 0;
  bool shared_access_ = false;
  std::uint8_t open_mode_ = 0;
  std::uint8_t flush_mode_ = FlushNever;
  std::int32_t last_transfer_ = 0;
  std::int64_t last_transfer_bytes_ = 0;
  bool locked_ = false;
  std::int64_t lock_offset_ = 0;
  std::int64_t lock_length_ = 0;
};

// Every BufferedFile in existence (plain pointers, never owning). Created
// with room for 32 and growth by 16 at engine start-up.
PointerList& OpenFilesList();

// Empties OpenFilesList and gives it its start-up capacity again. Part of the
// engine's start-up (StartEngine); files still in existence are forgotten.
void ResetOpenFilesList();

// The exit step of the disk-file layer: releases every byte-range lock still
// held by a file in OpenFilesList. Never reports.
void EngineExitStep();

// The system's text of the operating-system failure being reported right
// now, for the error hook's message; "" while no such report runs.
const std::string& CurrentErrorDetail();

}  // namespace orvel::engine
