/*
 * Block 0 serves as the allocation counter: a new text takes the block number stored there, and
 * the number moves past it before the text itself is written. With no stored length, the size of
 * an old memo is found by scanning for its end mark.
 */
#include "engine/dbase3_memo.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/dbf_format.h"

namespace orvel::engine {

Dbase3Memo::Dbase3Memo(const Text& table_name, const Text& memo_extension)
    : MemoFile(table_name, memo_extension) {}

void Dbase3Memo::ReserveBlocks(std::int32_t text_length) {
  // A text of 1000 bytes gives 1000 / 512 + 1 = 2 blocks.
  const std::int32_t needed = text_length / MemoBlockSize + 1;
  const std::int32_t old_start = StartBlock();
  if (old_start > 0 && CountMemoBlocks(old_start) >= needed) {
    SetBlocks(old_start, needed);
    return;
  }
  std::array<std::uint8_t, MemoBlockSize> header{};
  ReadBlockInto(0, header);
  // At least 1, so that a text never lands on the header block.
  const std::int64_t end_of_file = std::max<std::int64_t>(BlocksBegun(), 1);
  std::int64_t start = std::max<std::int64_t>(ReadUint32(header.data()), end_of_file);
  // A header number too large for 32-bit block numbers is dropped for the end of the file.
  if (start + needed > std::numeric_limits<std::int32_t>::max()) start = end_of_file;
  WriteUint32(header.data(), static_cast<std::uint32_t>(start + needed));
  WriteUnits(0, header.data(), 1);
  SetBlocks(static_cast<std::int32_t>(start), needed);
}

void Dbase3Memo::ReleaseBlocks(std::int32_t) {}

std::int32_t Dbase3Memo::CountMemoBlocks(std::int32_t start_block) {
  if (start_block <= 0) return 0;
  std::array<std::uint8_t, MemoBlockSize> block{};
  std::int32_t count = 0;
  for (std::int64_t b = start_block;; ++b) {
    const std::int32_t bytes = ReadBlockInto(b, block);
    if (bytes == 0) break;
    ++count;
    if (std::memchr(block.data(), EndOfFileMark, static_cast<std::size_t>(bytes))) break;
    if (bytes < MemoBlockSize) break;
  }
  return count;
}

void Dbase3Memo::EndMemoText() {
  WriteBuffer().push_back(EndOfFileMark);
  WriteBuffer().push_back(EndOfFileMark);
}

bool Dbase3Memo::BeginMemoText() {
  SetTextBounds(0, 0);
  return true;
}

}  // namespace orvel::engine
