#pragma once

// MemoFile: the memo file of a table (the table's name with ".DBT"), read
// and written in blocks of MemoBlockSize bytes. Block 0 is the header block;
// a memo text occupies whole blocks from its start block on, the number a
// memo field holds. Reading a memo breaks its text into lines of at most
// LineWidth characters (one more when that character is a blank or "-") and
// keeps them in a line list with each line's end mark: HardLineEnd for a line
// ended by CR LF or by the end of the text, SoftLineEnd for one that wrapping
// ended or that the file marked with 0x8D. The two file variants, Dbase3Memo
// (text ended by 0x1A) and Dbase4Memo (text after a block header holding its
// length, and a chain of free blocks), supply the block bookkeeping.
//
// Reading never goes past the end of the file: a start block beyond it gives
// no lines, and a text running past it ends there with the lines collected so
// far. A memo file that cannot be opened for writing is read only; writing a
// memo to it is refused with code 5.
//
// Where a memo keeps its length (dBase IV, FoxPro) the length ends its text
// and a 0x1A inside it is a character like any other; only a memo without a
// length (dBase III, or a length that ends before its text starts) ends at
// its first 0x1A. A dBase IV text may carry 0x1A bytes at the very end of its
// length as end marks: they are no part of the text.
//
// ReadMemoText gives a memo's text the way the exports write it, without a
// line list: the lines ReadMemo gives, joined with one blank after a hard line
// end and directly after a soft one. Joining undoes the wrapping, so it is
// one pass over the text bytes.
//
// Reading goes through a window over the file: one block at a time, or, with
// read-ahead on (long walks), up to ReadAheadBlocks blocks per read, so that
// the memos of consecutive records come from one system call; a memo that
// runs past its first block is read on ReadAheadBlocks at a time either way.
// Every write through this object empties the window.
//
// No reading holds a memo whole unless its caller asks for it (ReadMemo's line
// list, the string form of ReadMemoBytes): ReadMemoText and the piece form of
// ReadMemoBytes hand a memo on in pieces of about MemoPieceSize bytes, and
// MemoByteCount takes a memo's size from its block header. A block header
// that claims more than the file holds is read as far as the file goes.
//
// Errors do not go through the engine's error hook: ReportError ends the
// program at once with RunError (code, context, file): 2 / 6101 for a missing
// memo file, 1005 / 6199 for a dBase IV memo block without its 0xFFFF mark,
// 5 / 6102 when the lock of block 0 is not obtained for a write, and the
// disk-file codes of engine/buffered_file.h.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/buffered_file.h"
#include "engine/line_list.h"
#include "engine/text.h"

namespace orvel::engine {

constexpr std::int32_t MemoBlockSize = 512;
// Appended to the table's name (without extension) to name its memo file.
constexpr const char* MemoExtension = ".DBT";
// The wrapping width a memo file starts with.
constexpr std::int32_t DefaultLineWidth = 70;
// Blocks read at once with read-ahead on.
constexpr std::int32_t ReadAheadBlocks = 64;

// Receives a memo's text from ReadMemoText, piece by piece.
using MemoTextSink = std::function<void(std::string_view piece)>;
// Receives a memo's bytes from ReadMemoBytes, piece by piece; false ends the
// reading there.
using MemoByteSink = std::function<bool(std::string_view piece)>;
// The size of the pieces ReadMemoText hands on (about) and ReadMemoBytes (at most).
constexpr std::size_t MemoPieceSize = std::size_t{1} << 15;

// Error contexts of the memo files.
constexpr std::int32_t ContextMemoMissing = 6101;
constexpr std::int32_t ContextMemoLock = 6102;
constexpr std::int32_t ContextMemoBlock = 6199;

// MemoState values.
constexpr std::uint8_t MemoMissing = 0;
constexpr std::uint8_t MemoClosed = 1;
constexpr std::uint8_t MemoOpen = 2;

class MemoFile : public BufferedFile {
 public:
  // Binds the object to the memo file `table_name` + `memo_extension` (the
  // table's name without extension; the memo file is found by exact name,
  // then without regard to case). Nothing is opened yet. A memo file that
  // does not exist ends the program with run-time error 2, context 6101.
  explicit MemoFile(const Text& table_name, const Text& memo_extension = MemoExtension);
  ~MemoFile() override;

 protected:
  // The same with another open mode (a memo file read only).
  MemoFile(const Text& table_name, const Text& memo_extension, std::uint8_t open_mode);

 public:
  // ---- Operations replaced from BufferedFile ----
  // Ends the program at once with run-time error `code` (no error hook).
  void ReportError(std::int32_t code, std::int32_t context) override;
  // CloseFile; the owner then deletes the object.
  void Destroy() override;
  // Empties the line list and closes the file; MemoState becomes MemoClosed.
  void CloseFile() override;
  // Writes as BufferedFile does and empties the read window.
  void WriteUnits(std::int64_t position, const void* buffer, std::int32_t count) override;

  // ---- Memo operations, in order ----
  // Chooses the blocks for a text of `text_length` bytes (line ends
  // included) that replaces the memo at StartBlock() (0 for none), sets
  // StartBlock() and BlockCount() to them, updates the file's block
  // bookkeeping and puts the variant's block header into WriteBuffer().
  virtual void ReserveBlocks(std::int32_t text_length) = 0;
  // Gives the blocks of the memo at `start_block` back for reuse, where the
  // variant keeps free blocks.
  virtual void ReleaseBlocks(std::int32_t start_block) = 0;
  // The number of blocks the memo at `start_block` occupies; 0 when there is
  // no memo there (beyond the end of the file, or no valid block header).
  virtual std::int32_t CountMemoBlocks(std::int32_t start_block) = 0;
  // Empties the line list.
  virtual void ClearLines();
  // Reads the memo that starts at `start_block` into the line list, which is
  // emptied first. Block 0, a negative block and a block beyond the end of
  // the file give no lines. A SIGTERM or SIGHUP noted while a long memo is
  // read ends the program (platform/signals.h).
  virtual void ReadMemo(std::int32_t start_block);
  // The text of line `index` (from 0); LineBreakMark() becomes its end mark.
  // Outside 0..LineCount()-1 ends the program with run-time error 213.
  virtual Text GetLine(std::int32_t index);
  // Puts `text` (its first 255 characters) into the line list with a hard
  // line end: appended for a negative `index`, inserted before line `index`
  // when it is below LineCount(); nothing otherwise.
  virtual void PutLine(const Text& text, std::int32_t index);
  virtual std::int32_t LineCount();
  // Writes the lines of the line list as the memo that replaces the one at
  // `start_block` (0 for none), each line followed by its end mark and a
  // line feed. Gives the start block of the written text, or 0 when the
  // line list is empty (nothing is written then). Holds the lock of byte 0
  // of a shared file while it writes (10 attempts, else error 5 / 6102).
  virtual std::int32_t WriteMemo(std::int32_t start_block);
  // Appends the variant's end of text to WriteBuffer() (two 0x1A for dBase III).
  virtual void EndMemoText() = 0;
  // Prepares reading the memo whose first block is in BlockBuffer(): sets
  // where its text starts and how long it is. False when the block holds no
  // memo text to read (ReadingText()) or no memo bytes (otherwise).
  virtual bool BeginMemoText() = 0;
  // Sets the wrapping width, kept within 1..254 so that a line with its
  // extra character stays a Text.
  virtual void SetLineWidth(std::int32_t width);
  // Opens the file (for reading only when writing is refused) unless it is open.
  virtual void OpenMemo();
  // The bytes of the memo that starts at `start_block`, unchanged and not
  // broken into lines (pictures and other binary data): from where its text
  // starts to its length, or to the first 0x1A where the variant keeps no
  // length. "" for block 0, a negative block or one beyond the end of the
  // file. The line list stays as it is.
  std::string ReadMemoBytes(std::int32_t start_block);
  // The same bytes from byte `from` of them on, handed to `sink` in pieces of
  // at most MemoPieceSize bytes until they end or `sink` gives false. Where
  // the variant keeps a length, reading starts at `from` without reading the
  // bytes before it. Where the text ends at the first 0x1A, the bytes before
  // `from` are read to find it, except the first `seen`: the caller was
  // handed those before (no 0x1A among them), so that reading on from
  // anywhere in what it has read costs no more than at the start. The line
  // list stays as it is.
  // With `as_text` the bytes are those of the memo's text, as ReadMemoText
  // reads them before joining its lines: end marks are left out.
  void ReadMemoBytes(std::int32_t start_block, std::int64_t from, const MemoByteSink& sink,
                     bool as_text = false, std::int64_t seen = 0);
  // The number of bytes ReadMemoBytes gives for the memo at `start_block`:
  // taken from the block header where the variant keeps a length (no further
  // than the end of the file), counted up to the first 0x1A otherwise.
  std::int64_t MemoByteCount(std::int32_t start_block);

  // ReadMemo that stops at the end of the block in which `line_limit` lines
  // are complete: a page that shows only the first line of a memo does not
  // read the rest of it.
  void ReadFirstLines(std::int32_t start_block, std::int32_t line_limit);

  // ---- Reading for export ----
  // Reads the memo at `start_block` like ReadMemo and hands its lines to
  // `sink` as one text, in pieces: a blank after each hard line end except
  // the last line's, nothing after a soft one. The line list is left empty;
  // StartBlock() and BlockCount() are set as ReadMemo sets them.
  virtual void ReadMemoText(std::int32_t start_block, const MemoTextSink& sink);
  // Switches reading ReadAheadBlocks blocks at a time on or off.
  void SetReadAhead(bool on);

  // ---- Queries ----
  std::uint8_t MemoState() const { return memo_state_; }
  // The end mark of the line last returned by GetLine.
  std::uint8_t LineBreakMark() const { return line_break_mark_; }
  // The end mark of line `index`; error 213 outside 0..LineCount()-1.
  std::uint8_t LineMark(std::int32_t index) const { return lines_.LineMark(index); }
  const LineList& Lines() const { return lines_; }
  // The first block of the memo last read or written.
  std::int32_t StartBlock() const { return start_block_; }
  // Blocks read by the last ReadMemo, or reserved by the last write.
  std::int32_t BlockCount() const { return block_count_; }
  std::int32_t LineWidth() const { return line_width_; }

 protected:
  // The byte where the memo numbered `start_block` begins; -1 where that
  // number can hold no memo. MemoBlockSize bytes a block unless the variant
  // keeps blocks of another size.
  virtual std::int64_t MemoPosition(std::int32_t start_block);
  // True while the memo is read as a text (ReadMemo, ReadMemoText), false
  // while its bytes are read (ReadMemoBytes, MemoByteCount).
  bool ReadingText() const { return reading_text_; }
  // The first block of the memo being read, and how many of its bytes came
  // from the file.
  std::array<std::uint8_t, MemoBlockSize>& BlockBuffer() { return block_buffer_; }
  std::int32_t BlockBytes() const { return block_bytes_; }
  // Reads block `block` into `buffer`, zero-filling what the file does not
  // hold. Gives the number of bytes that came from the file.
  std::int32_t ReadBlockInto(std::int64_t block, std::array<std::uint8_t, MemoBlockSize>& buffer);
  // The file's size in whole blocks (rounded down), and in blocks begun
  // (rounded up): new blocks go at the latter.
  std::int64_t WholeBlocks();
  std::int64_t BlocksBegun();
  // The file's size in bytes. Context 1105.
  std::int64_t FileBytes();
  // Where the text starts in the first block, and the memo's length counted
  // from the start of that block (0: the text ends only at 0x1A).
  void SetTextBounds(std::int32_t offset, std::int64_t length) {
    text_offset_ = offset;
    text_length_ = length;
  }
  // Where the variant's texts may end in 0x1A end marks inside their length.
  void SetLengthHoldsEndMarks() { length_holds_end_marks_ = true; }
  // The bytes of the memo being written, from the start of its first block.
  std::vector<std::uint8_t>& WriteBuffer() { return write_buffer_; }
  // Fills the line list, emptied first, from a whole memo text in memory,
  // as ReadMemo does from the blocks.
  void BreakIntoLines(const std::string& text);
  // The unit size OpenMemo opens the file with (MemoBlockSize unless a
  // variant reads bytes at any position).
  void SetOpenUnitSize(std::int32_t unit_size) { open_unit_size_ = unit_size; }
  void SetBlocks(std::int32_t start_block, std::int32_t block_count) {
    start_block_ = start_block;
    block_count_ = block_count;
  }

 private:
  // Adds the line being built to the list with `mark`.
  void AppendLine(Text& line, std::uint8_t mark);
  // Adds one text byte to `line`, wrapping it when it grows past the width.
  // True when `byte` ends the text: 0x1A, where `mark_ends` says so.
  bool TakeByte(std::uint8_t byte, Text& line, bool mark_ends);
  // True where the memo being read keeps no length, so 0x1A ends its text.
  bool EndsAtMark() const { return text_length_ <= text_offset_; }
  // Leaves the 0x1A end marks at the end of the length out of the text.
  void DropEndMarks();
  // Takes the lock of byte 0 for a write, with up to 10 attempts.
  void LockForWrite();
  // The file's bytes from byte `position` on, as far as the read window
  // holds them (refilled with up to `blocks` blocks from `position` when it
  // does not hold it); empty at or beyond the end of the file.
  std::span<const std::uint8_t> WindowAt(std::int64_t position, std::int32_t blocks);
  // Reads the block header of the memo at `start_block` (BeginMemoText) as a
  // text or as bytes. Sets StartBlock(); false when there is no memo there.
  bool BeginMemo(std::int32_t start_block, bool as_text);
  // Where the bytes ReadMemoBytes gives start, and where they end: a byte
  // position, or -1 for the first 0x1A; after BeginMemo.
  std::int64_t DataStart() const { return memo_position_ + text_offset_; }
  std::int64_t DataEnd();
  // Runs through the text bytes of the memo at `start_block` as ReadMemo
  // reads them, handing them to `take` a run of one block at a time; `take`
  // gives true when a byte ends the text. After each whole block that does
  // not end the text, `stop_after_block` may end the walk: the result is then
  // true. Sets StartBlock() and BlockCount().
  template <class Take, class StopAfterBlock>
  bool WalkText(std::int32_t start_block, Take&& take, StopAfterBlock&& stop_after_block);

  std::uint8_t memo_state_ = MemoMissing;
  LineList lines_;
  std::uint8_t line_break_mark_ = HardLineEnd;
  std::int32_t start_block_ = 0;
  std::int32_t block_count_ = 0;
  std::int32_t line_width_ = DefaultLineWidth;
  std::array<std::uint8_t, MemoBlockSize> block_buffer_{};
  std::int32_t block_bytes_ = 0;
  std::int32_t text_offset_ = 0;
  std::int64_t text_length_ = 0;
  std::vector<std::uint8_t> write_buffer_;
  std::int32_t open_unit_size_ = MemoBlockSize;
  std::vector<std::uint8_t> window_;
  std::int64_t window_start_ = -1;  // the byte at the window's start; -1 when empty
  std::int64_t window_bytes_ = 0;
  bool window_to_end_ = false;      // the window holds the file up to its end
  std::int64_t memo_position_ = 0;  // the byte where the memo being read begins
  bool reading_text_ = true;
  bool length_holds_end_marks_ = false;
  std::int32_t window_blocks_ = 1;
  std::string joined_;  // ReadMemoText's piece being built
};

// The extension of the memo file of the table file `table_name` +
// `table_extension`, spelled as that table is: ".dbt" for "t.dbf", ".DBT" for
// "T.DBF", ".Dbt" for "t.Dbf", each letter in the case of the extension's
// letter at its place (the last one for a shorter extension). A table file
// without extension takes ".dbt" when its name holds no capital letter, else
// ".DBT". The FoxPro versions (`version`) keep their memos in ".fpt" files,
// a Visual FoxPro database container (".dbc") in a ".dct" file, spelled the
// same way.
Text MemoExtensionFor(const Text& table_name, const Text& table_extension,
                      std::uint8_t version = 0x83);

// True when the table `table_name` (without extension) has a memo file
// `table_name` + `memo_extension`, by exact name or without regard to case.
bool MemoFileExists(const Text& table_name, const Text& memo_extension = MemoExtension);

// The memo object for a table with version byte `version`: a Dbase3Memo for
// 0x83, a Dbase4Memo for 0x8B and the dBase IV and 7 versions with memos, a
// FoxProMemo for 0xF5 and the other FoxPro versions with memos, none for
// every other version byte. A missing memo file ends the program with
// run-time error 2, context 6101.
std::unique_ptr<MemoFile> NewMemoFile(const Text& table_name, std::uint8_t version,
                                      const Text& memo_extension = MemoExtension);

}  // namespace orvel::engine
