#pragma once

// FoxProMemo: the memo file of the FoxPro tables (the table's name with
// ".FPT"), read only. Its header (the first 512 bytes) holds the number of
// the next free block at offset 0 and the block size at offset 6, both
// big-endian; a memo starts at its block (block number x block size) with
// its type and its length, 4 bytes each and big-endian, followed by the
// data. Type 1 is a text, read into lines as the dBase memos are; types 0
// (picture) and 2 (object) are binary data, which give no lines and are read
// by ReadMemoBytes. Reading walks the data as the dBase memos are walked, so
// no memo is held whole, and a length beyond the end of the file is read as
// far as the file goes. Writing is refused (the file is opened for reading
// only).

#include <cstdint>
#include <string>

#include "engine/memo_file.h"

namespace orvel::engine {

constexpr const char* FoxProMemoExtension = ".FPT";
// The type word of a memo block that holds a text.
constexpr std::uint32_t FoxProTextMemo = 1;

class FoxProMemo : public MemoFile {
 public:
  explicit FoxProMemo(const Text& table_name, const Text& memo_extension = FoxProMemoExtension);

  // Never used: writes are refused before blocks are reserved.
  void ReserveBlocks(std::int32_t text_length) override;
  void ReleaseBlocks(std::int32_t start_block) override;
  // The blocks the memo at `start_block` covers, header included (as far as
  // the file holds it); 0 when there is none. Reads the block header only.
  std::int32_t CountMemoBlocks(std::int32_t start_block) override;
  // A text memo into lines; a binary memo, block 0, or a block beyond the
  // end of the file give no lines. BlockCount() counts blocks of BlockSize().
  void ReadMemo(std::int32_t start_block) override;
  void EndMemoText() override;
  // Reads the block header: the data follows it, as long as it says. A
  // memo of binary data is no text; a header cut off by the end of the file
  // and an empty memo give nothing.
  bool BeginMemoText() override;
  // Opens the file in units of one byte: blocks need not be 512 bytes.
  void OpenMemo() override;

  // The block size of the header; 0 before the file was opened.
  std::int32_t BlockSize() const { return block_size_; }

 protected:
  // Block number x BlockSize(); -1 for a block inside the file header.
  std::int64_t MemoPosition(std::int32_t start_block) override;

 private:
  std::int32_t block_size_ = 0;
};

}  // namespace orvel::engine
