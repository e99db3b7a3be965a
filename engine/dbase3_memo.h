#pragma once

// Dbase3Memo: the dBase III memo file. A memo text starts at offset 0 of its
// first block and ends at the first 0x1A; the writer ends it with two 0x1A
// and zeros to the end of the block. Block 0 holds at offset 0 the number of
// the next free block, where new texts go; blocks of a replaced text are not
// reused unless the new text fits in them.

#include "engine/memo_file.h"

namespace orvel::engine {

class Dbase3Memo : public MemoFile {
 public:
  explicit Dbase3Memo(const Text& table_name, const Text& memo_extension = MemoExtension);

  // Rewrites in place when the old memo's blocks hold the new text;
  // otherwise takes the next free block of the header and moves that number
  // on. A next free block below the end of the file (a header left behind by
  // another writer) would overwrite memos, so the end of the file is taken
  // then instead.
  void ReserveBlocks(std::int32_t text_length) override;
  // Nothing: dBase III memo files keep no free blocks.
  void ReleaseBlocks(std::int32_t start_block) override;
  // The blocks up to and including the first that holds a 0x1A, or up to
  // the end of the file.
  std::int32_t CountMemoBlocks(std::int32_t start_block) override;
  void EndMemoText() override;
  // The text starts at offset 0 and has no length: only 0x1A ends it.
  bool BeginMemoText() override;
};

}  // namespace orvel::engine
