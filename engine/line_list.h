#pragma once

// LineList: the lines of a memo text. Each item is a line block that the list
// owns: the line's text (without its line end) and its line-end mark,
// HardLineEnd for a line that ended with CR LF or with the end of the text,
// SoftLineEnd for a line that word wrapping ended. Positions count from 0; a
// position outside the list ends the program with run-time error 213.

#include <cstdint>

#include "engine/pointer_list.h"
#include "engine/text.h"

namespace orvel::engine {

// Line-end marks: the bytes that end a line in a memo file.
constexpr std::uint8_t HardLineEnd = 0x0D;
constexpr std::uint8_t SoftLineEnd = 0x8D;

class LineList : public PointerList {
 public:
  // Empty, with room for `limit` lines, growing by `delta`.
  LineList(std::int32_t limit, std::int32_t delta);
  ~LineList() override;

  // Releases the line block `item`.
  void FreeItem(void* item) override;
  // The size of the text when every line is followed by CR LF: the sum of the
  // line lengths plus 2 per line.
  virtual std::int32_t TextSize() const;
  // Appends a line with its line-end mark.
  virtual void AddLine(const Text& text, std::uint8_t mark);
  // Inserts a line before `position` (Count appends); error 213 outside 0..Count.
  virtual void InsertLine(std::int32_t position, const Text& text, std::uint8_t mark);

  // The text of the line at `position`; error 213 outside 0..Count-1.
  const Text& LineText(std::int32_t position) const;
  // The line-end mark of the line at `position`; error 213 outside 0..Count-1.
  std::uint8_t LineMark(std::int32_t position) const;
};

}  // namespace orvel::engine
