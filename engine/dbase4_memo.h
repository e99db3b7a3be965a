#pragma once

// Dbase4Memo: the dBase IV memo file. The first block of a memo starts with
// an 8-byte block header: 0xFFFF, the offset of the text in the block (8),
// and the memo's length including the header. Block 0 holds at offset 0 the
// first block of the chain of free blocks, and equals the file's size in
// blocks when the chain is empty. The first block of a free chunk holds the
// number of the next free chunk at offset 0 and its own size in blocks at
// offset 4.
//
// The chain is walked with care: a link outside the file ends it, and a
// walk never takes more steps than the file has blocks, so that a chain
// that loops cannot hang the writer.

#include "engine/memo_file.h"

namespace orvel::engine {

class Dbase4Memo : public MemoFile {
 public:
  explicit Dbase4Memo(const Text& table_name, const Text& memo_extension = MemoExtension);

  // Releases the old memo's blocks, then takes the first free chunk large
  // enough (its remainder stays in the chain), or the end of the file; puts
  // the block header into WriteBuffer().
  void ReserveBlocks(std::int32_t text_length) override;
  // Makes the memo at `start_block` the first chunk of the free chain. A
  // block without a memo's block header is left alone.
  void ReleaseBlocks(std::int32_t start_block) override;
  // (length div 512) + 1 from the block header, no further than the end of
  // the file; 0 without a valid block header.
  std::int32_t CountMemoBlocks(std::int32_t start_block) override;
  // Nothing: the length in the block header ends the text.
  void EndMemoText() override;
  // Reads the block header. A block that starts with anything but 0xFFFF
  // ends the program with run-time error 1005, context 6199; a header cut
  // off by the end of the file gives no text.
  bool BeginMemoText() override;
};

}  // namespace orvel::engine
