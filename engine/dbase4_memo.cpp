/*
 * Free space is a linked chain that starts in block 0. Reserving first gives the old memo back to
 * that chain, then searches it for the first chunk that fits and otherwise extends the file. The
 * block header put into the write buffer is what counting, releasing and reading later rely on.
 */
#include "engine/dbase4_memo.h"

#include <algorithm>

#include "engine/dbf_format.h"
#include "engine/run_error.h"

namespace orvel::engine {
namespace {

constexpr std::int32_t BlockHeaderSize = 8;
constexpr std::uint16_t BlockHeaderMark = 0xFFFF;

using Block = std::array<std::uint8_t, MemoBlockSize>;

}  // namespace

Dbase4Memo::Dbase4Memo(const Text& table_name, const Text& memo_extension)
    : MemoFile(table_name, memo_extension) {
  SetLengthHoldsEndMarks();
}

void Dbase4Memo::ReserveBlocks(std::int32_t text_length) {
  const std::int64_t total_length = static_cast<std::int64_t>(text_length) + BlockHeaderSize;
  // The 8 header bytes count too: 503 bytes of text need 1 block, 504 need 2.
  const std::int32_t needed = static_cast<std::int32_t>(total_length / MemoBlockSize + 1);
  // Must come before block 0 is read below, since it changes the chain's start. The old blocks are
  // then the first chunk tried.
  if (StartBlock() > 0) ReleaseBlocks(StartBlock());

  // Walk the chain from block 0; `link` is the block whose offset 0 led to
  // the chunk being looked at.
  const std::int64_t whole_blocks = WholeBlocks();
  Block link_block{};
  ReadBlockInto(0, link_block);
  std::int64_t link = 0;
  std::int64_t chunk = ReadUint32(link_block.data());
  std::int64_t taken = -1;
  for (std::int64_t steps = 0; chunk >= 1 && chunk < whole_blocks && steps < whole_blocks;
       ++steps) {
    Block chunk_block{};
    ReadBlockInto(chunk, chunk_block);
    const std::int64_t next = ReadUint32(chunk_block.data());
    // A size reaching past the end of the file is cut there; a size of 0 never fits, as at least
    // one block is needed.
    const std::int64_t size =
        std::min<std::int64_t>(ReadUint32(&chunk_block[4]), whole_blocks - chunk);
    if (size >= needed) {
      std::int64_t replacement = next;
      // Chunk 10 of 5 blocks with 2 needed: the text gets 10 and 11, and block 12 becomes a chunk
      // of 3.
      if (size > needed) {
        // The rest of the chunk stays free, in the chunk's place in the chain.
        replacement = chunk + needed;
        Block rest{};
        ReadBlockInto(replacement, rest);
        WriteUint32(rest.data(), static_cast<std::uint32_t>(next));
        WriteUint32(&rest[4], static_cast<std::uint32_t>(size - needed));
        WriteUnits(replacement, rest.data(), 1);
      }
      // Only the link changes; when the link block is itself a free chunk, its size at offset 4
      // stays.
      WriteUint32(link_block.data(), static_cast<std::uint32_t>(replacement));
      WriteUnits(link, link_block.data(), 1);
      taken = chunk;
      break;
    }
    link = chunk;
    link_block = chunk_block;
    chunk = next;
  }
  if (taken < 0) {
    // No chunk fits: the text goes to the end of the file, and the chain's
    // end moves with it.
    taken = std::max<std::int64_t>(BlocksBegun(), 1);
    // In a file of 20 blocks, a text needing 3 starts at block 20 and the last link becomes 23.
    WriteUint32(link_block.data(), static_cast<std::uint32_t>(taken + needed));
    WriteUnits(link, link_block.data(), 1);
  }
  SetBlocks(static_cast<std::int32_t>(taken), needed);

  auto& buffer = WriteBuffer();
  buffer.assign(BlockHeaderSize, 0);
  WriteUint16(buffer.data(), BlockHeaderMark);
  WriteUint16(&buffer[2], BlockHeaderSize);
  WriteUint32(&buffer[4], static_cast<std::uint32_t>(total_length));
}

void Dbase4Memo::ReleaseBlocks(std::int32_t start_block) {
  const std::int32_t count = CountMemoBlocks(start_block);
  if (count == 0) return;
  // The released blocks become the first free chunk, pointing to the chunk
  // that was first before.
  Block header{};
  // Offset 0 already holds the old first chunk, so the same buffer, with the count added, serves
  // as the released block's chunk header. That block is written before block 0 points to it.
  ReadBlockInto(0, header);
  WriteUint32(&header[4], static_cast<std::uint32_t>(count));
  WriteUnits(start_block, header.data(), 1);
  WriteUint32(header.data(), static_cast<std::uint32_t>(start_block));
  WriteUint32(&header[4], 0);
  WriteUnits(0, header.data(), 1);
}

std::int32_t Dbase4Memo::CountMemoBlocks(std::int32_t start_block) {
  if (start_block <= 0) return 0;
  Block block{};
  if (ReadBlockInto(start_block, block) < BlockHeaderSize) return 0;
  if (ReadUint16(block.data()) != BlockHeaderMark) return 0;
  const auto length = static_cast<std::int32_t>(ReadUint32(&block[4]));
  const std::int64_t to_end = BlocksBegun() - start_block;
  // At least one block and none beyond the file, whatever length is stored: 1000 gives 2, a
  // negative one gives 1.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{length} / MemoBlockSize + 1, 1, to_end));
}

void Dbase4Memo::EndMemoText() {}

// Works on the block already in the block buffer and reads nothing itself.
bool Dbase4Memo::BeginMemoText() {
  const auto& block = BlockBuffer();
  if (BlockBytes() < BlockHeaderSize) return false;
  if (ReadUint16(block.data()) != BlockHeaderMark) {
    ReportError(BadMemoBlock, ContextMemoBlock);
    return false;
  }
  const std::int32_t offset = ReadUint16(&block[2]);
  const auto length = static_cast<std::int32_t>(ReadUint32(&block[4]));
  // An empty memo: the stored length includes the header, so 8 and 8 leave no text, while 8 and
  // 108 leave 100 bytes.
  if (offset == length) return false;
  SetTextBounds(offset, length);
  return true;
}

}  // namespace orvel::engine
