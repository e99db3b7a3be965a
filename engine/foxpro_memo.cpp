/*
 * Finds a memo by its block number and frames its text for MemoFile, which reads the lines.
 * OpenMemo has to come first: it takes the block size from the file header, and MemoPosition needs
 * it to turn block numbers into byte offsets. CountMemoBlocks and BeginMemoText both decode the
 * eight-byte block header, one from the file and the other from the block in the buffer.
 */
#include "engine/foxpro_memo.h"

#include <algorithm>
#include <array>

#include "engine/dbf_format.h"

namespace orvel::engine {
namespace {

constexpr std::int32_t FileHeaderSize = 512;
constexpr std::int32_t BlockHeaderSize = 8;
// A header without a block size: FoxPro's own default.
constexpr std::int32_t DefaultBlockSize = 64;

}  // namespace

FoxProMemo::FoxProMemo(const Text& table_name, const Text& memo_extension)
    : MemoFile(table_name, memo_extension, AccessRead | ShareDenyNone) {
  SetOpenUnitSize(1);
}

void FoxProMemo::ReserveBlocks(std::int32_t) {}

void FoxProMemo::ReleaseBlocks(std::int32_t) {}

std::int32_t FoxProMemo::CountMemoBlocks(std::int32_t start_block) {
  const std::int64_t position = MemoPosition(start_block);
  // Before the file is open block_size_ is 0 and the position -1, so the division at the end is
  // not reached with 0.
  if (start_block <= 0 || position < 0) return 0;
  const std::int64_t file_bytes = FileBytes();
  if (position + BlockHeaderSize > file_bytes) return 0;
  std::array<std::uint8_t, BlockHeaderSize> header{};
  ReadUnits(position, header.data(), BlockHeaderSize);
  if (LastTransfer() < BlockHeaderSize) return 0;
  const std::int64_t length =
      std::min<std::int64_t>(ReadBigUint32(&header[4]), file_bytes - position - BlockHeaderSize);
  // An empty picture is no memo.
  if (length == 0 && ReadBigUint32(header.data()) == 0) return 0;
  // Rounded up with the header included: 100 bytes of data in blocks of 64 give (8 + 100 + 63) /
  // 64 = 2.
  return static_cast<std::int32_t>((BlockHeaderSize + length + block_size_ - 1) / block_size_);
}

void FoxProMemo::ReadMemo(std::int32_t start_block) {
  MemoFile::ReadMemo(start_block);
  SetBlocks(start_block, CountMemoBlocks(start_block));
}

void FoxProMemo::EndMemoText() {}

bool FoxProMemo::BeginMemoText() {
  if (BlockBytes() < BlockHeaderSize) return false;
  const auto& block = BlockBuffer();
  if (ReadingText() && ReadBigUint32(block.data()) != FoxProTextMemo) return false;
  const std::int64_t length = ReadBigUint32(&block[4]);
  if (length == 0) return false;
  SetTextBounds(BlockHeaderSize, BlockHeaderSize + length);
  return true;
}

void FoxProMemo::OpenMemo() {
  if (MemoState() >= MemoOpen) return;
  MemoFile::OpenMemo();
  std::array<std::uint8_t, BlockHeaderSize> header{};
  ReadUnits(0, header.data(), BlockHeaderSize);
  block_size_ = LastTransfer() == BlockHeaderSize ? ReadBigUint16(&header[6]) : 0;
  if (block_size_ == 0) block_size_ = DefaultBlockSize;
}

// With blocks of 64, numbers 1 to 7 lie in the file header and 8 is the first accepted, at byte
// 512.
std::int64_t FoxProMemo::MemoPosition(std::int32_t start_block) {
  if (block_size_ <= 0) return -1;
  const std::int64_t position = std::int64_t{start_block} * block_size_;
  // Block numbers that point into the file header are no memos.
  return position < FileHeaderSize ? -1 : position;
}

}  // namespace orvel::engine
