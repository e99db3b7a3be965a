#include "engine/line_list.h"

#include <memory>

namespace orvel::engine {
namespace {

// One line of the list; the list holds it through a plain pointer and
// releases it in FreeItem.
struct LineBlock {
  std::uint8_t Mark;
  Text Line;
};

const LineBlock& BlockAt(const LineList& list, std::int32_t position) {
  return *static_cast<const LineBlock*>(list.At(position));
}

}  // namespace

LineList::LineList(std::int32_t limit, std::int32_t delta) : PointerList(limit, delta) {}

LineList::~LineList() { FreeAll(); }

void LineList::FreeItem(void* item) {
  std::unique_ptr<LineBlock> release(static_cast<LineBlock*>(item));
}

std::int32_t LineList::TextSize() const {
  std::int32_t size = 0;
  for (std::int32_t i = 0; i < Count(); ++i) {
    if (At(i) != nullptr) size += static_cast<std::int32_t>(BlockAt(*this, i).Line.size()) + 2;
  }
  return size;
}

void LineList::AddLine(const Text& text, std::uint8_t mark) { InsertLine(Count(), text, mark); }

void LineList::InsertLine(std::int32_t position, const Text& text, std::uint8_t mark) {
  auto block = std::make_unique<LineBlock>(LineBlock{mark, LimitText(text)});
  AtInsert(position, block.get());
  block.release();  // the list holds it now
}

const Text& LineList::LineText(std::int32_t position) const {
  return BlockAt(*this, position).Line;
}

std::uint8_t LineList::LineMark(std::int32_t position) const {
  return BlockAt(*this, position).Mark;
}

}  // namespace orvel::engine
