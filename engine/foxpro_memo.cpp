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
  const std::string data = ReadBlockData(start_block);
  if (data.empty() && last_type_ == 0) return 0;
  const std::int64_t bytes = BlockHeaderSize + static_cast<std::int64_t>(data.size());
  return static_cast<std::int32_t>((bytes + block_size_ - 1) / block_size_);
}

void FoxProMemo::ReadMemo(std::int32_t start_block) {
  const std::string data = ReadBlockData(start_block);
  if (last_type_ == FoxProTextMemo) {
    BreakIntoLines(data);
  } else {
    ClearLines();
  }
  SetBlocks(start_block, CountMemoBlocks(start_block));
}

void FoxProMemo::ReadMemoText(std::int32_t start_block, const MemoTextSink& sink) {
  ReadMemo(start_block);
  std::string joined;
  for (std::int32_t i = 0; i < LineCount(); ++i) {
    joined += Lines().LineText(i);
    if (i + 1 < LineCount() && LineMark(i) == HardLineEnd) joined += ' ';
  }
  ClearLines();
  if (!joined.empty()) sink(joined);
}

void FoxProMemo::EndMemoText() {}

bool FoxProMemo::BeginMemoText() { return false; }

void FoxProMemo::OpenMemo() {
  if (MemoState() >= MemoOpen) return;
  MemoFile::OpenMemo();
  std::array<std::uint8_t, BlockHeaderSize> header{};
  ReadUnits(0, header.data(), BlockHeaderSize);
  block_size_ = LastTransfer() == BlockHeaderSize ? ReadBigUint16(&header[6]) : 0;
  if (block_size_ == 0) block_size_ = DefaultBlockSize;
}

std::string FoxProMemo::ReadMemoBytes(std::int32_t start_block) {
  std::string data = ReadBlockData(start_block);
  SetBlocks(start_block, 0);
  return data;
}

std::string FoxProMemo::ReadBlockData(std::int32_t start_block) {
  last_type_ = 0;
  if (start_block <= 0 || block_size_ <= 0) return {};
  const std::int64_t offset = static_cast<std::int64_t>(start_block) * block_size_;
  const std::int64_t file_bytes = FileBytes();
  // Block numbers that point into the file header are no memos.
  if (offset < FileHeaderSize || offset + BlockHeaderSize > file_bytes) return {};
  std::array<std::uint8_t, BlockHeaderSize> header{};
  ReadUnits(offset, header.data(), BlockHeaderSize);
  if (LastTransfer() < BlockHeaderSize) return {};
  last_type_ = ReadBigUint32(header.data());
  const std::int64_t length = std::min<std::int64_t>(
      {ReadBigUint32(&header[4]), file_bytes - offset - BlockHeaderSize, std::int64_t{INT32_MAX}});
  std::string data(static_cast<std::size_t>(length), '\0');
  if (length > 0) {
    ReadUnits(offset + BlockHeaderSize, data.data(), static_cast<std::int32_t>(length));
    data.resize(static_cast<std::size_t>(LastTransfer()));
  }
  return data;
}

}  // namespace orvel::engine
